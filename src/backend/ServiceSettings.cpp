/*
 * Turns text into checked service settings and works out the address at which the chosen engine is
 * reached. Each parser returns a value only when the whole text is acceptable; otherwise it
 * returns nullopt and, if error is not null, fills in a reason. ApplyEnvironment runs two of these
 * parsers and stores what passes, so a rejected value leaves the earlier setting in place.
 */
#include "backend/ServiceSettings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QString TServiceSettings::EngineAddress() const
{
    // DefaultAddress doubles as the mark for no address chosen, so Apy and LibreTranslate replace
    // it with their local address even when it was entered explicitly.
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

namespace {

// QUrl takes "http://host:" as the default port; a port, when the address
// names one, is 1 to 65535 in digits.
bool HasUsablePort(QStringView address)
{
    QStringView authority = address.sliced(address.indexOf(u"://") + 3);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        authority = authority.sliced(close + 1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        authority = colon < 0 ? QStringView() : authority.sliced(colon);
    }
    if (authority.isEmpty())
        return true;
    const QStringView port = authority.sliced(1);
    if (!authority.startsWith(u':') || port.isEmpty() || port.size() > 5)
        return false;
    // isDigit() also accepts the digits of other scripts; the comparison with '9' leaves only
    // ASCII ones.
    for (const QChar c : port)
        if (!c.isDigit() || c.unicode() > u'9')
            return false;
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

} // namespace

std::optional<QString> TServiceSettings::NormalizeAddress(const QString &address, QString *error)
{
    QString text = address.trimmed();
    if (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const bool ok = url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
        && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty() && text.startsWith(url.scheme() + u"://"_s) && HasUsablePort(text);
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
    // A variable set to empty text still counts as set, and the parser refuses it.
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
            // With both variables bad, the reason for the address is kept and this one is not
            // reported.
            if (ok && error)
                *error = u"QUILLORY_TIMEOUT_MS: "_s + reason;
            ok = false;
        }
    }
    return ok;
}
