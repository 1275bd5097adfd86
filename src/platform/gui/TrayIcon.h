#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QMenu;

// The program's icon in the desktop's notification area, with a tool tip and
// a menu that the right button opens. Stands in for the system tray icon.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    // Longer tool tips are cut to their first 63 characters.
    static constexpr qsizetype MaxToolTipLength = 63;

    using QObject::QObject;

    // Whether the desktop shows such icons now, decided at run time.
    virtual bool IsAvailable() const = 0;
    // Whether the icon is shown: asked for, and the desktop shows it.
    virtual bool IsVisible() const = 0;

    void SetIcon(const QIcon &icon);
    QIcon Icon() const { return FIcon; }
    void SetToolTip(const QString &text);
    QString ToolTip() const { return FToolTip; }
    // The menu is the caller's.
    void SetMenu(QMenu *menu);
    QMenu *Menu() const;
    void SetVisible(bool visible);
    bool IsWanted() const { return FWanted; }
    // Where the icon is on the screen; empty where the desktop does not say.
    virtual QRect Geometry() const { return {}; }

Q_SIGNALS:
    // A button went down and up on the icon. The right button also opens the
    // menu.
    void clicked(Qt::MouseButton button);
    void doubleClicked(Qt::MouseButton button);

protected:
    // Brings the desktop's icon in line with the state above.
    virtual void Update() = 0;

private:
    QIcon FIcon;
    QString FToolTip;
    QPointer<QMenu> FMenu;
    bool FWanted = false;
};
