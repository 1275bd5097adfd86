#pragma once

#include "engine/ServiceSettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class THttpClient;
class TTranslationEngine;

class TTranslationJob : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QString Result() const { return FResult; }
    int Total() const { return FTotal; }
    int RequestCount() const { return FSent; }
    int FailedCount() const { return FFailed; }
    QString FirstFailure() const { return FFirstFailure; }
    bool IsFinished() const { return FFinished; }
Q_SIGNALS:
    void progress(int done, int total);
    void requestFinished(qsizetype urlLength, bool ok, const QString &detail);
    void finished();

private:
    friend class TTranslationController;
    QString FResult;
    int FTotal = 0, FSent = 0, FFailed = 0;
    QString FFirstFailure;
    bool FFinished = false;
};

class TTranslationController : public QObject
{
    Q_OBJECT
public:
    explicit TTranslationController(QObject *parent = nullptr);
    ~TTranslationController() override;
    void ApplySettings(const TServiceSettings &settings);
    QString ServiceAddress() const;
    int MaxUrlLen() const;
    bool Busy() const { return FJob; }
    TTranslationJob *TranslateText(const QString &text, const QString &srcCode, const QString &dstCode);
    void Terminate();
Q_SIGNALS:
    void busyChanged(bool busy);

private:
    TTranslationEngine *FEngine;
    QPointer<TTranslationJob> FJob;
};
