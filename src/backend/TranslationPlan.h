#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One place in a translated text: a piece to send as one request, or text that
// is passed through as it is and never sent.
struct TPlanSlot
{
    QString Text;
    bool Send = true;
};

// What a translation will send, worked out from the text alone: its slots in
// the order their results are joined.
struct TTranslationPlan
{
    QList<TPlanSlot> Slots;
    // Each line of the text is a text of its own (a document's runs).
    bool LinesApart = false;

    void AddRequest(QString text) { Slots.append({std::move(text), true}); }
    void AddLiteral(QString text) { Slots.append({std::move(text), false}); }

    int RequestCount() const
    {
        int count = 0;
        for (const TPlanSlot &slot : Slots)
            count += slot.Send;
        return count;
    }

    QStringList RequestTexts() const
    {
        QStringList texts;
        for (const TPlanSlot &slot : Slots)
            if (slot.Send)
                texts.append(slot.Text);
        return texts;
    }
};
