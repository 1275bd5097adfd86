/*
 * Stores language keys on objects as dynamic properties and later replaces their texts by looking
 * the keys up in a language section. The keys stay on the objects, so ApplyTextKeys can run again
 * with another section.
 */
#include "look/TextKeys.h"

#include "languages/LanguageData.h"
#include "look/QuSpeedButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {

const char *const TextKeyProperty = "quilloryTextKey";
const char *const HintKeyProperty = "quilloryHintKey";

// TQuSpeedButton is tested first because its text goes through SetCaption. An object of none of
// these types is left alone.
void SetText(QObject *control, const QString &text)
{
    if (auto *button = qobject_cast<TQuSpeedButton *>(control))
        button->SetCaption(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else if (auto *check = qobject_cast<QAbstractButton *>(control))
        check->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(control))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(control))
        action->setText(text);
}

void Apply(const TLanguageSection &section, QObject *object, const QList<QObject *> &except)
{
    // Tested before the recursion, so the whole subtree is skipped.
    if (except.contains(object))
        return;
    // An object without the property gives an empty string and only passes the walk on to its
    // children.
    const QString textKey = object->property(TextKeyProperty).toString();
    if (!textKey.isEmpty())
        if (const QString text = section.Value(textKey); !text.isEmpty())
            SetText(object, text);
    const QString hintKey = object->property(HintKeyProperty).toString();
    // The cast below relies on SetHintKey, which takes only widgets, to set this property.
    if (!hintKey.isEmpty())
        if (const QString hint = section.Value(hintKey); !hint.isEmpty())
            static_cast<QWidget *>(object)->setToolTip(hint);
    for (QObject *child : object->children())
        Apply(section, child, except);
}

} // namespace

void SetTextKey(QObject *control, const char16_t *key)
{
    control->setProperty(TextKeyProperty, QString::fromUtf16(key));
}

void SetHintKey(QWidget *control, const char16_t *key)
{
    control->setProperty(HintKeyProperty, QString::fromUtf16(key));
}

void ApplyTextKeys(const TLanguageSection &section, QObject *root, const QList<QObject *> &except)
{
    Apply(section, root, except);
}
