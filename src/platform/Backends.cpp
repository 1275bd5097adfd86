/*
 * Picks one implementation of each desktop interface at compile time and hands it out behind its
 * abstract type, so callers need no platform header. The three macros are tested separately, so
 * one build may mix real and null backends. Each call makes a new object that the caller owns.
 */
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

#if defined(QUILLORY_SESSION_BUS_DBUS)
#include "platform/SessionBusActions.h"
using TRemoteActionsImpl = TSessionBusActions;
#else
#include "platform/RemoteActions.h"
using TRemoteActionsImpl = TNullRemoteActions;
#endif

std::unique_ptr<TAutostart> CreateAutostart()
{
    return std::make_unique<TAutostartImpl>();
}

std::unique_ptr<TQuitSignals> CreateQuitSignals()
{
    return std::make_unique<TQuitSignalsImpl>();
}

std::unique_ptr<TRemoteActions> CreateRemoteActions()
{
    return std::make_unique<TRemoteActionsImpl>();
}
