#pragma once

#include "platform/gui/DismissWatch.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;

// On an X server: a passive grab of Escape and of the mouse buttons on the
// root window. A press of a button is held by the server until the program
// lets it go on to the window it was meant for (ReplayPointer), so the click
// still reaches the program the user clicked into.
class TX11DismissWatch final : public TDismissWatch, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TX11DismissWatch(QObject *parent = nullptr);
    ~TX11DismissWatch() override;

    void Start(const QRect &area) override;
    void Stop() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xcb_connection_t *FConnection = nullptr;
    uint32_t FRoot = 0;
    QList<uint8_t> FEscapeCodes;
    QRect FArea;
    qreal FScale = 1;
    bool FWatching = false;
};
