#pragma once

#include "platform/Autostart.h"

// A desktop that starts nothing at login: there are no entries, and none can
// be written.
class TNullAutostart final : public TAutostart
{
public:
    bool IsAvailable() const override { return false; }
    bool Exists(const QString &name) const override;
    std::optional<QString> ReadCommand(const QString &name) const override;
    bool WriteCommand(const QString &name, const QString &command, QString *error = nullptr) override;
    bool Remove(const QString &name) override;
    QStringList Names() const override;
};
