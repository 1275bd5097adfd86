#include "platform/Backends.h"

#if defined(QUILLORY_AUTOSTART_XDG)
#include "platform/XdgAutostart.h"
using TAutostartImpl = TXdgAutostart;
#else
#include "platform/NullAutostart.h"
using TAutostartImpl = TNullAutostart;
#endif

#if defined(QUILLORY_QUIT_SIGNALS_UNIX)
#include "platform/UnixQuitSignals.h"
using TQuitSignalsImpl = TUnixQuitSignals;
#else
#include "platform/NullQuitSignals.h"
using TQuitSignalsImpl = TNullQuitSignals;
#endif

std::unique_ptr<TAutostart> CreateAutostart()
{
    return std::make_unique<TAutostartImpl>();
}

std::unique_ptr<TQuitSignals> CreateQuitSignals()
{
    return std::make_unique<TQuitSignalsImpl>();
}
