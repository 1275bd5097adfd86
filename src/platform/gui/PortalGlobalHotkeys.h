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

    // The portal's text for a combination ("CTRL+ALT+t").
    static QString Trigger(QKeyCombination combination);

    // Until the session bus answered whether it has a portal with global
    // shortcuts, hotkeys count as available.
    bool IsAvailable() const override { return FPortal != TPortal::Absent; }

protected:
    TResult DoRegister(int id, QKeyCombination combination) override;
    void DoUnregister(int id) override;

private Q_SLOTS:
    void SessionCreated(uint response, const QVariantMap &results);
    void ShortcutActivated(const QDBusMessage &message);

private:
    enum class TPortal
    {
        Asking,
        Offered,
        Absent
    };

    void AskForPortal();
    void Rebind();
    QString RequestPath(const QString &token) const;
    void CloseSession();

    QHash<int, QKeyCombination> FWanted;
    QString FSession;
    QString FPendingRequest;
    TPortal FPortal = TPortal::Asking;
    bool FRebindQueued = false;
    int FTokens = 0;
};
