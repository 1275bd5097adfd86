#pragma once

// What the tests of the window under a desktop's compositor (KWin, GNOME
// Shell) share: another program's window, the pointer as the window sees it,
// the tray's menu layout, and calls to the program made without blocking.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEnterEvent>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QSignalSpy>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <iostream>

using namespace Qt::StringLiterals;

// A window of another program that takes the focus and says so.
inline int TakeFocus(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(u"other program"_s);
    window.resize(300, 200);
    window.show();
    QObject::connect(window.windowHandle(), &QWindow::activeChanged, &window, [&window] {
        if (window.isActiveWindow())
            std::cout << "focused" << std::endl;
    });
    return app.exec();
}

// What the pointer does in a window, in the window's own coordinates: on
// Wayland the place where the pointer enters is the only way to learn where
// the window is on the screen.
class TPointerProbe : public QObject
{
public:
    QPoint Last {-1, -1};
    // Every place the pointer was seen at, in order.
    QList<QPoint> Seen;
    int Moves = 0;
    int Presses = 0;
    int Leaves = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            Last = static_cast<QEnterEvent *>(event)->position().toPoint();
            Seen.append(Last);
            ++Moves;
            break;
        case QEvent::MouseMove:
            Last = static_cast<QMouseEvent *>(event)->position().toPoint();
            Seen.append(Last);
            ++Moves;
            break;
        case QEvent::MouseButtonPress:
            ++Presses;
            break;
        case QEvent::Leave:
            ++Leaves;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// No tooltips: one shown under the pointer would take it from the window.
class TNoToolTips : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::ToolTip || QObject::eventFilter(watched, event);
    }
};

// The labels of a DBusMenu layout, each with its item's id.
inline void ReadLayout(const QDBusArgument &arg, QMap<QString, int> &labels)
{
    int id = 0;
    QVariantMap props;
    arg.beginStructure();
    arg >> id >> props;
    if (props.contains(u"label"_s))
        labels.insert(props.value(u"label"_s).toString(), id);
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        ReadLayout(child.variant().value<QDBusArgument>(), labels);
    }
    arg.endArray();
    arg.endStructure();
}

// A call made without blocking: the program answers it on this thread.
inline QDBusMessage CallAndWait(const QDBusMessage &message)
{
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message);
    QDBusPendingCallWatcher watcher(call);
    QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
    if (!call.isFinished())
        done.wait(10000);
    return call.reply();
}
