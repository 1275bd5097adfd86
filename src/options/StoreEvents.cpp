/*
 * Hands out the one shared emitter, built at the first call.
 */
#include "options/StoreEvents.h"

TStoreEvents &TStoreEvents::Instance()
{
    static TStoreEvents events;
    return events;
}
