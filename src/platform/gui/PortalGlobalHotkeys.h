#pragma once

#include "platform/gui/GlobalHotkeys.h"

#include <QDBusMessage>
#include <QHash>
#include <QVariantMap>

class QDBusServiceWatcher;

// Hotkeys on Wayland through the desktop portal's GlobalShortcuts interface
// (KDE Plasma offers it): the program asks for its shortcuts with the
// combinations it would like, and the desktop binds them, after asking the
// user where it wants to. The answer comes later, so a registration here is
// a wish; the desktop tells when a shortcut is pressed.
//
// The session always has the same token: KDE names the shortcuts' group
// after it, so the keys the user assigned there stay with the program across
// changes and restarts. The shortcuts go with the session's creation (KDE
// 5.27 reads them only there) and, where the session does not hold them yet,
// to BindShortcuts (which KDE 5.27 answers by opening its settings).
class TPortalGlobalHotkeys final : public TGlobalHotkeys
{
    Q_OBJECT

public:
    explicit TPortalGlobalHotkeys(QObject *parent = nullptr);
    ~TPortalGlobalHotkeys() override;

    // The portal's text for a combination ("CTRL+ALT+t").
    static QString Trigger(QKeyCombination combination);
    // The token of every session, and so the name of the desktop's group.
    static QString SessionToken();

    // Until the session bus answered whether it has a portal with global
    // shortcuts, hotkeys count as available.
    bool IsAvailable() const override { return FPortal != TPortal::Absent; }
    QString TriggerDescription(int id) const override;

protected:
    TResult DoRegister(int id, QKeyCombination combination) override;
    void DoUnregister(int id) override;

private Q_SLOTS:
    void RequestAnswered(const QDBusMessage &message);
    void ShortcutActivated(const QDBusMessage &message);
    void ShortcutsChanged(const QDBusMessage &message);

private:
    enum class TPortal
    {
        Asking,
        Offered,
        Absent
    };
    enum class TRequest
    {
        Create,
        List,
        Bind
    };

    void AskForPortal();
    void PortalOwnerChanged(const QString &owner);
    void Rebind();
    void Call(TRequest kind, const QString &method, const QList<QVariant> &arguments, QVariantMap options);
    void SessionCreated(const QVariantMap &results);
    void Listed(const QVariantMap &results);
    void TakeDescriptions(const QVariant &shortcuts);
    QString RequestPath(const QString &token) const;
    void CloseSession();

    QHash<int, QKeyCombination> FWanted;
    QHash<QString, QString> FDescriptions;
    QHash<QString, TRequest> FRequests;
    QString FSession;
    QDBusServiceWatcher *FOwnerWatcher = nullptr;
    TPortal FPortal = TPortal::Asking;
    bool FRebindQueued = false;
    int FTokens = 0;
};
