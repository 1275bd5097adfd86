/*
 * Puts the texts of a language section into the interface, row by row. ApplyTextRows looks up a
 * row's key and passes the value to its Set, for which the functions below make ready setters.
 * These hold plain pointers, so the control must still exist when a row runs.
 */
#include "languages/TextRows.h"

#include "languages/LanguageData.h"
#include "look/QuSpeedButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>

void ApplyTextRows(const TLanguageSection &section, std::initializer_list<TTextRow> rows)
{
    for (const TTextRow &row : rows) {
        if (!row.Key) {
            // The empty string only fills the parameter.
            row.Set(QString());
            continue;
        }
        const QString value = section.Value(QString::fromUtf16(row.Key));
        if (!value.isEmpty())
            row.Set(value);
    }
}

std::function<void(const QString &)> CaptionOf(TQuSpeedButton *button)
{
    return [button](const QString &value) { button->SetCaption(value); };
}

std::function<void(const QString &)> TextOf(QWidget *control)
{
    // The kind of control is found when the setter runs; one that is neither label nor button is
    // left unchanged.
    return [control](const QString &value) {
        if (auto *label = qobject_cast<QLabel *>(control))
            label->setText(value);
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->setText(value);
    };
}

std::function<void(const QString &)> TextOf(QAction *action)
{
    return [action](const QString &value) { action->setText(value); };
}

std::function<void(const QString &)> HintOf(QWidget *control)
{
    return [control](const QString &value) { control->setToolTip(value); };
}
