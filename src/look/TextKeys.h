#pragma once

#include <QList>

class QObject;
class QWidget;
class TLanguageSection;

// A control's interface texts come from the language data under keys the
// control carries: its text (a caption, a label, a menu entry or a menu's
// title) and its hint. Controls that show the same text carry the same key.
void SetTextKey(QObject *control, const char16_t *key);
void SetHintKey(QWidget *control, const char16_t *key);

// Gives root and every control below it, but the subtrees in except, the
// texts the section has for their keys; a text the section leaves out keeps
// the control's own.
void ApplyTextKeys(const TLanguageSection &section, QObject *root, const QList<QObject *> &except = {});
