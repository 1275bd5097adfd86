#pragma once

#include "platform/gui/GlobalHotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

// Hotkeys on an X server: a passive grab of the key on the root window, once
// for every state of Caps Lock and Num Lock so that they fire whatever the
// lock keys say. The server answers a grab at once, so a combination that
// another client holds is known as taken when it is registered. Qt hands
// the key presses of a grab only to native event filters.
class TX11GlobalHotkeys final : public TGlobalHotkeys, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TX11GlobalHotkeys(QObject *parent = nullptr);
    ~TX11GlobalHotkeys() override;

    // Whether the program runs on an X server.
    static bool Usable();

    bool IsAvailable() const override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    TResult DoRegister(int id, QKeyCombination combination) override;
    void DoUnregister(int id) override;

private:
    struct TGrab
    {
        int Id;
        uint8_t KeyCode;
        uint16_t Modifiers;
    };

    void FindNumLock();
    QList<uint16_t> LockVariants();
    void Ungrab(const TGrab &grab);

    xcb_connection_t *FConnection = nullptr;
    xcb_key_symbols_t *FSymbols = nullptr;
    uint32_t FRoot = 0;
    uint16_t FNumLockMask = 0;
    QList<TGrab> FGrabs;
};
