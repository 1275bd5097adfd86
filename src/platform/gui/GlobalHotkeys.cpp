/*
 * Keeps FRegistered in step with what the backend holds, so a combination is released only for an
 * id that was registered.
 */
#include "platform/gui/GlobalHotkeys.h"

TGlobalHotkeys::TResult TGlobalHotkeys::Register(int id, QKeyCombination combination)
{
    Unregister(id);
    if (!IsAvailable())
        return TResult::Unavailable;
    const Qt::Key key = combination.key();
    if (key == Qt::Key(0) || key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Shift || key == Qt::Key_Meta)
        return TResult::NotSupported;
    // The id is entered only after the backend agreed, so a refused combination is never passed to
    // DoUnregister.
    const TResult result = DoRegister(id, combination);
    if (result == TResult::Registered)
        FRegistered.insert(id, combination);
    return result;
}

void TGlobalHotkeys::Unregister(int id)
{
    if (FRegistered.remove(id))
        DoUnregister(id);
}
