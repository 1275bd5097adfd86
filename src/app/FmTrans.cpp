#include "FmTrans.h"

#include "Settings.h"
#include "TranslationEngine.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFmTrans::TFmTrans(QWidget *parent)
    : QWidget(parent)
    , FEngine(new TTranslationEngine(this))
{
    setWindowTitle(u"Quillory"_s);
    TServiceSettings settings;
    LoadServiceSettings(settings);
    settings.ApplyEnvironment();
    FEngine->ApplySettings(settings);

    quwbSrc = new QPlainTextEdit(this);
    quwbDst = new QPlainTextEdit(this);
    edtSrc = new QLineEdit(u"auto"_s, this);
    edtDst = new QLineEdit(u"en"_s, this);
    btnTrans = new QPushButton(u"Translate"_s, this);
    connect(btnTrans, &QPushButton::clicked, this, &TFmTrans::btnTransClick);

    auto *bar = new QHBoxLayout;
    bar->addWidget(edtSrc);
    bar->addWidget(edtDst);
    bar->addWidget(btnTrans);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(quwbSrc);
    layout->addLayout(bar);
    layout->addWidget(quwbDst);
    resize(414, 516);
}

TFmTrans::~TFmTrans() = default;

void TFmTrans::btnTransClick()
{
    RunTextTranslation();
}

void TFmTrans::RunTextTranslation()
{
    if (FBusy || edtSrc->text().isEmpty() || edtDst->text().isEmpty() || edtDst->text() == u"auto"_s)
        return;
    const QString text = quwbSrc->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    quwbDst->setPlainText(u"Please wait for translation..."_s);
    btnTrans->setEnabled(false);
    FBusy = true;
    const auto idle = qScopeGuard([this] {
        FBusy = false;
        btnTrans->setEnabled(true);
        FEngine->Disconnect();
    });
    quwbDst->setPlainText(FEngine->TranslateText(text, edtSrc->text(), edtDst->text()));
}
