/*
 * Loads libcurl at run time and fills a table of function pointers from it. Open does the work in
 * a fixed order: open the library, look up each symbol, then run libcurl's global initialisation.
 * Its result, success or failure, sits in a function-local static that CurlLibrary reads, so a
 * failed load is remembered and not tried again.
 */
#include "http/CurlLibrary.h"

#include <dlfcn.h>

namespace {

// What one attempt to load gave: the table may be used only while Ok is true, and Error says why
// when it is not.
struct TOpened
{
    TCurlLibrary Library;
    QString Error;
    bool Ok = false;
};

// T is deduced from the pointer passed in, so the looked-up address takes the type libcurl's
// header declares. A missing symbol leaves the pointer null and puts its name in error.
template<typename T> bool Resolve(void *handle, const char *name, T &function, QString &error)
{
    function = reinterpret_cast<T>(::dlsym(handle, name));
    if (!function)
        error = QStringLiteral("libcurl has no %1").arg(QLatin1StringView(name));
    return function != nullptr;
}

TOpened Open()
{
    TOpened opened;
    // Kept open until the program ends.
    void *handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror describes the latest failure and clears it when read, so it is read before any
        // other dl call.
        opened.Error =
            QStringLiteral("libcurl cannot be opened: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return opened;
    }
    TCurlLibrary &l = opened.Library;
    QString &e = opened.Error;
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first symbol not found, so Error names that one and the pointers
    // after it stay null.
    opened.Ok = Resolve(handle, "curl_global_init", globalInit, e)
        && Resolve(handle, "curl_easy_cleanup", l.easy_cleanup, e)
        && Resolve(handle, "curl_easy_getinfo", l.easy_getinfo, e)
        && Resolve(handle, "curl_easy_init", l.easy_init, e)
        && Resolve(handle, "curl_easy_reset", l.easy_reset, e)
        && Resolve(handle, "curl_easy_setopt", l.easy_setopt, e)
        && Resolve(handle, "curl_easy_strerror", l.easy_strerror, e)
        && Resolve(handle, "curl_free", l.free, e) && Resolve(handle, "curl_getdate", l.getdate, e)
        && Resolve(handle, "curl_multi_add_handle", l.multi_add_handle, e)
        && Resolve(handle, "curl_multi_cleanup", l.multi_cleanup, e)
        && Resolve(handle, "curl_multi_info_read", l.multi_info_read, e)
        && Resolve(handle, "curl_multi_init", l.multi_init, e)
        && Resolve(handle, "curl_multi_remove_handle", l.multi_remove_handle, e)
        && Resolve(handle, "curl_multi_setopt", l.multi_setopt, e)
        && Resolve(handle, "curl_multi_socket_action", l.multi_socket_action, e)
        && Resolve(handle, "curl_slist_append", l.slist_append, e)
        && Resolve(handle, "curl_slist_free_all", l.slist_free_all, e)
        && Resolve(handle, "curl_url", l.url, e) && Resolve(handle, "curl_url_cleanup", l.url_cleanup, e)
        && Resolve(handle, "curl_url_get", l.url_get, e) && Resolve(handle, "curl_url_set", l.url_set, e);
    // Runs only when all symbols were found. A failure here also withdraws the filled table, since
    // Ok decides what callers get.
    if (opened.Ok && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        opened.Ok = false;
        opened.Error = QStringLiteral("libcurl cannot be initialised");
    }
    return opened;
}

} // namespace

const TCurlLibrary *CurlLibrary(QString *error)
{
    // Opened on the first call, once for the process, from whichever thread.
    static const TOpened opened = Open();
    // error is written only on failure; after a success the caller's string keeps what it held.
    if (!opened.Ok && error)
        *error = opened.Error;
    return opened.Ok ? &opened.Library : nullptr;
}
