#include "look/QuSysTray.h"

#include "platform/GuiBackends.h"
#include "platform/TrayIcon.h"

TQuSysTray::TQuSysTray(QObject *parent)
    : QObject(parent)
    , FIcon(CreateTrayIcon())
{
    // The right button opens the popup menu by itself.
    connect(FIcon.get(), &TTrayIcon::clicked, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            Q_EMIT leftClicked();
    });
}

TQuSysTray::~TQuSysTray() = default;

void TQuSysTray::SetIcon(const QIcon &icon)
{
    FIcon->SetIcon(icon);
}

void TQuSysTray::SetHint(const QString &hint)
{
    FIcon->SetToolTip(hint);
}

QString TQuSysTray::Hint() const
{
    return FIcon->ToolTip();
}

void TQuSysTray::SetPopupMenu(QMenu *menu)
{
    FIcon->SetMenu(menu);
}

void TQuSysTray::SetActive(bool active)
{
    FIcon->SetVisible(active);
}

bool TQuSysTray::Active() const
{
    return FIcon->IsWanted();
}
