#pragma once

#include <QHash>
#include <QKeyCombination>
#include <QObject>

// System-wide key combinations that reach the program whatever window has
// the focus, each registered under an id of the caller's. Stands in for the
// system's hotkey registration: a backend grabs the combination from the
// desktop and says activated(id) when it is pressed.
class TGlobalHotkeys : public QObject
{
    Q_OBJECT

public:
    enum class TResult
    {
        Registered,
        // Another program holds the combination. Backends that can tell at
        // once (an X server answers a grab synchronously) say so here.
        Taken,
        // The combination has no key, or a key this desktop cannot grab.
        NotSupported,
        // No hotkeys on this desktop (IsAvailable() is false).
        Unavailable,
    };
    Q_ENUM(TResult)

    using QObject::QObject;

    // Whether this desktop gives hotkeys at all, decided at run time (an X
    // server does, a Wayland compositor only through its portal).
    virtual bool IsAvailable() const = 0;

    // Drops what id held, then registers the combination under it.
    TResult Register(int id, QKeyCombination combination);
    void Unregister(int id);
    bool IsRegistered(int id) const { return FRegistered.contains(id); }

    // The desktop's own words for the keys it bound under id, where the
    // desktop binds them and may differ from what was asked (a portal);
    // empty where the program's combination is the key.
    virtual QString TriggerDescription(int id) const
    {
        Q_UNUSED(id);
        return {};
    }

Q_SIGNALS:
    void activated(int id);
    // The desktop bound the keys, bound other keys, or told what it bound
    // (TriggerDescription).
    void triggersChanged();

protected:
    // A backend ungrabs what it still holds in its own destructor.
    virtual TResult DoRegister(int id, QKeyCombination combination) = 0;
    virtual void DoUnregister(int id) = 0;

private:
    QHash<int, QKeyCombination> FRegistered;
};
