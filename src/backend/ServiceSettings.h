#pragma once

#include "backend/TranslationBackend.h"

#include <QString>

#include <optional>

// Where the translation service is and how long to wait for it. The address
// is a scheme and a host (with an optional port); the rest of the request URL
// is fixed by the engine.
struct TServiceSettings
{
    static inline const QString DefaultAddress = QStringLiteral("https://translate.googleapis.com");
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int MaxTimeoutMs = 24 * 60 * 60 * 1000;

    static constexpr int DefaultRetries = 3;
    static constexpr int MaxRetries = 10;
    static constexpr int DefaultParallel = 4;
    static constexpr int MaxParallel = 6; // the connections QtNetwork opens to one host

    // Which engine translates, and the address of its server: the web
    // service's by default; a server engine's own default where the address
    // is left at the web service's.
    TEngineKind Engine = TEngineKind::Web;
    QString Address = DefaultAddress;
    // The key a LibreTranslate server may ask for.
    QString ApiKey;
    // Whether a text goes through Apertium on this computer when the web
    // service cannot be reached and the pair is installed.
    bool OfflineFallback = true;
    // Whether Apertium's marks of unknown words (*, #, @) stay in the
    // translations of the apertium and apy engines; left out by default.
    bool MarkUnknown = false;
    int TimeoutMs = DefaultTimeoutMs;
    // How often a request the service turned away for now (429, 503) is
    // tried again, and how many requests may be on their way at a time.
    int Retries = DefaultRetries;
    int Parallel = DefaultParallel;

    QString EngineAddress() const;

    // "http://host[:port]" or "https://host[:port]", one trailing slash
    // allowed; anything else (a path, a query, user data) is refused.
    static std::optional<QString> NormalizeAddress(const QString &address, QString *error = nullptr);
    // A whole number of milliseconds from 1 to MaxTimeoutMs.
    static std::optional<int> ParseTimeout(const QString &text, QString *error = nullptr);

    // A whole number from low to high.
    static std::optional<int> ParseCount(const QString &text, int low, int high, QString *error = nullptr);

    // Overrides from QUILLORY_SERVICE and QUILLORY_TIMEOUT_MS. A bad value is
    // left out and described in error, named by its variable; the caller is
    // to refuse translating rather than use what is left.
    bool ApplyEnvironment(QString *error = nullptr);
};
