#include "platform/Backends.h"

#if defined(QUILLORY_AUTOSTART_XDG)
#include "platform/XdgAutostart.h"
using TAutostartImpl = TXdgAutostart;
#else
#include "platform/NullAutostart.h"
using TAutostartImpl = TNullAutostart;
#endif

std::unique_ptr<TAutostart> CreateAutostart()
{
    return std::make_unique<TAutostartImpl>();
}
