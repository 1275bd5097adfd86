#pragma once

#include "platform/RemoteActions.h"

#include <thread>

// The actions on the session bus: the service io.github.quillory.Quillory
// with the object /io/github/quillory/Quillory, whose interface of the same
// name has the methods ShowHide, Translate, TranslateSelection and
// ReplaceSelection. The bus lets only programs of
// the same user call them.
class TSessionBusActions final : public TRemoteActions
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.quillory.Quillory")

public:
    static const QString ServiceName;
    static const QString ObjectPath;

    using TRemoteActions::TRemoteActions;
    ~TSessionBusActions() override;

    bool Offer(QString *error = nullptr) override;
    void ConnectAhead() override;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowHide();
    Q_SCRIPTABLE void Translate();
    Q_SCRIPTABLE void TranslateSelection();
    Q_SCRIPTABLE void ReplaceSelection();

private:
    bool FOffered = false;
    std::thread FConnector;
};
