#pragma once

#include <QByteArray>
#include <QString>

// The HTTP client the translation engine sends its requests through; stands in
// for the Indy HTTP component with its anti-freeze. One client serves all the
// requests of a command, one after another.
class THttpClient
{
public:
    virtual ~THttpClient() = default;

    // Sends a GET request and waits for the whole reply while the event loop
    // keeps running. Returns the body with any content coding removed, or an
    // empty array on any failure; LastError() then says what went wrong.
    virtual QByteArray Get(const QString &url) = 0;

    // Closes the connection kept open between requests. Never throws.
    virtual void Disconnect() noexcept = 0;

    virtual void SetTimeoutMs(int timeoutMs) = 0;
    virtual QString LastError() const = 0;
};
