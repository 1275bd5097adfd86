/*
 * Makes the page the control's parent before placing it, since a child's position counts from its
 * parent's corner.
 */
#include "look/NewControl.h"

#include "look/TextKeys.h"

#include <QWidget>

void PlaceControl(QWidget *control, QWidget *page, const char16_t *textKey, const QRect &bounds)
{
    control->setParent(page);
    if (textKey)
        SetTextKey(control, textKey);
    if (bounds.isEmpty())
        control->move(bounds.topLeft());
    else
        control->setGeometry(bounds);
}
