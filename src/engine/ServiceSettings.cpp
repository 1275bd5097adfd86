/*
 * Checks and resolves the settings of the translation service. The parsers return an empty
 * optional on bad input and fill error if the caller gave one. ApplyEnvironment feeds two
 * environment variables through them and changes a field only when its value passed. EngineAddress
 * gives the address the chosen engine is reached at.
 */
#include "engine/ServiceSettings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// An address other than DefaultAddress wins for any engine; only the default is exchanged for the
// local port of the two server engines.
QString TServiceSettings::EngineAddress() const
{
    if (Address != DefaultAddress)
        return Address;
    switch (Engine) {
    case TEngineKind::Apy:
        return u"http://127.0.0.1:2737"_s;
    case TEngineKind::LibreTranslate:
        return u"http://127.0.0.1:5000"_s;
    default:
        return Address;
    }
}

std::optional<QString> TServiceSettings::NormalizeAddress(const QString &address, QString *error)
{
    QString text = address.trimmed();
    // Dropping one closing slash leaves an empty path, which the check below demands; a second
    // slash or a real path is refused.
    if (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const bool ok = url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
        && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty() && text.startsWith(url.scheme() + u"://"_s);
    if (!ok) {
        if (error)
            *error = u"invalid service address \"%1\": expected http://host or https://host"_s.arg(address);
        return std::nullopt;
    }
    return text;
}

std::optional<int> TServiceSettings::ParseTimeout(const QString &text, QString *error)
{
    bool ok = false;
    const qlonglong ms = text.trimmed().toLongLong(&ok);
    // The range is tested on the 64-bit value, before it is narrowed to int.
    if (!ok || ms < 1 || ms > MaxTimeoutMs) {
        if (error)
            *error =
                u"invalid time-out \"%1\": expected milliseconds from 1 to %2"_s.arg(text).arg(MaxTimeoutMs);
        return std::nullopt;
    }
    return int(ms);
}

std::optional<int> TServiceSettings::ParseCount(const QString &text, int low, int high, QString *error)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high) {
        if (error)
            *error = u"invalid number \"%1\": expected a whole number from %2 to %3"_s.arg(text).arg(low).arg(
                high);
        return std::nullopt;
    }
    return int(n);
}

bool TServiceSettings::ApplyEnvironment(QString *error)
{
    bool ok = true;
    QString reason;
    if (qEnvironmentVariableIsSet("QUILLORY_SERVICE")) {
        if (auto address = NormalizeAddress(qEnvironmentVariable("QUILLORY_SERVICE"), &reason)) {
            Address = *address;
        } else {
            ok = false;
            if (error)
                *error = u"QUILLORY_SERVICE: "_s + reason;
        }
    }
    if (qEnvironmentVariableIsSet("QUILLORY_TIMEOUT_MS")) {
        if (auto ms = ParseTimeout(qEnvironmentVariable("QUILLORY_TIMEOUT_MS"), &reason)) {
            TimeoutMs = *ms;
        } else {
            // The first failure keeps its place in error: a bad time-out is reported only if the
            // address was fine, though both variables are tried.
            if (ok && error)
                *error = u"QUILLORY_TIMEOUT_MS: "_s + reason;
            ok = false;
        }
    }
    return ok;
}
