#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

class QMenu;
class TTrayIcon;

// The program's icon in the desktop's tray: its hint, its popup menu, and
// a left click that asks for the window. Shown through the desktop's tray
// backend.
class TQuSysTray : public QObject
{
    Q_OBJECT

public:
    explicit TQuSysTray(QObject *parent = nullptr);
    ~TQuSysTray() override;

    void SetIcon(const QIcon &icon);
    void SetHint(const QString &hint);
    QString Hint() const;
    // Opened by a right click.
    void SetPopupMenu(QMenu *menu);
    void SetActive(bool active);
    bool Active() const;

Q_SIGNALS:
    void leftClicked();

private:
    std::unique_ptr<TTrayIcon> FIcon;
};
