#pragma once

#include <QRect>
#include <QString>

#include <utility>

class QWidget;

// Makes a control under the name the program and its tests know it by.
template<typename T, typename... Args> T *NewControl(const QString &name, Args &&...args)
{
    auto *control = new T(std::forward<Args>(args)...);
    control->setObjectName(name);
    return control;
}

// Puts a control on its page with the key of its interface text (none when
// null) at bounds; with an empty size it only moves there, so that a label
// takes the size of its text when the page is first shown.
void PlaceControl(QWidget *control, QWidget *page, const char16_t *textKey, const QRect &bounds);
