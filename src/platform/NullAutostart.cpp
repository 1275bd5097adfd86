/*
 * Answers each query as if no entry existed and turns down each write or removal, so callers need
 * no special case; only WriteCommand can give a reason.
 */
#include "platform/NullAutostart.h"

using namespace Qt::StringLiterals;

bool TNullAutostart::Exists(const QString &) const
{
    return false;
}

std::optional<QString> TNullAutostart::ReadCommand(const QString &) const
{
    return std::nullopt;
}

bool TNullAutostart::WriteCommand(const QString &name, const QString &, QString *error)
{
    if (error)
        *error = u"cannot write the autostart entry \"%1\": this desktop starts nothing at login"_s.arg(name);
    return false;
}

bool TNullAutostart::Remove(const QString &)
{
    return false;
}

QStringList TNullAutostart::Names() const
{
    return {};
}
