// Message boxes shown to a person end when their owner window goes.
#pragma once

#include "win/types.h"

namespace platform::gui {

void CloseMessageBoxesOwnedBy(HWND owner);

}  // namespace platform::gui
