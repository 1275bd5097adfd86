#pragma once

#include "platform/gui/ScreenPicture.h"

// The screen's picture on an X server: the root window's content, read
// through Qt, of the screen the pointer is on.
class TX11ScreenPicture final : public TScreenPicture
{
    Q_OBJECT

public:
    using TScreenPicture::TScreenPicture;
    void Take() override;
};
