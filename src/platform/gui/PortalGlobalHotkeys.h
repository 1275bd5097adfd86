#pragma once

#include "platform/gui/GlobalHotkeys.h"

#include <QDBusMessage>
#include <QHash>
#include <QVariantMap>

// Hotkeys on Wayland through the desktop portal's GlobalShortcuts interface
// (KDE Plasma offers it): the program asks for its shortcuts with the
// combinations it would like, and the desktop binds them, after asking the
// user where it wants to. The answer comes later, so a registration here is
// a wish; the desktop tells when a shortcut is pressed.
class TPortalGlobalHotkeys final : public TGlobalHotkeys
{
    Q_OBJECT

public:
    explicit TPortalGlobalHotkeys(QObject *parent = nullptr);
    ~TPortalGlobalHotkeys() override;

    // Whether the session bus has a portal with global shortcuts.
    static bool Offered();
    // The portal's text for a combination ("CTRL+ALT+t").
    static QString Trigger(QKeyCombination combination);

    bool IsAvailable() const override { return true; }

protected:
    TResult DoRegister(int id, QKeyCombination combination) override;
    void DoUnregister(int id) override;

private Q_SLOTS:
    void SessionCreated(uint response, const QVariantMap &results);
    void ShortcutActivated(const QDBusMessage &message);

private:
    void Rebind();
    QString RequestPath(const QString &token) const;
    void CloseSession();

    QHash<int, QKeyCombination> FWanted;
    QString FSession;
    QString FPendingRequest;
    bool FRebindQueued = false;
    int FTokens = 0;
};
