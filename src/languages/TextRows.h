#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QWidget;
class TLanguageSection;
class TQuSpeedButton;

// One row of an interface text table: the key of a text in the language
// data and what takes it. A row without a key copies a text that an earlier
// row set, and always runs.
struct TTextRow
{
    const char16_t *Key;
    std::function<void(const QString &)> Set;
};

// Runs the rows in order; a keyed row only when the section gives its text,
// so a text the section leaves out keeps the control's own.
void ApplyTextRows(const TLanguageSection &section, std::initializer_list<TTextRow> rows);

// What a row sets: a button's caption, a control's or an action's text, a
// control's hint.
std::function<void(const QString &)> CaptionOf(TQuSpeedButton *button);
std::function<void(const QString &)> TextOf(QWidget *control);
std::function<void(const QString &)> TextOf(QAction *action);
std::function<void(const QString &)> HintOf(QWidget *control);
