// The keyboard's scan codes and key names (an English keyboard layout), for
// MapVirtualKeyW and GetKeyNameTextW. Nothing outside platform/win includes this header.
#pragma once

#include "platform/win/WinUser.h"

namespace vwin {
// The scan code of a virtual key, with 0x100 added for keys of the extended block
// (arrows, Insert, Delete, Home, End, Page Up, Page Down, right Ctrl and Alt, Num /);
// 0 for a key without one.
UINT ScanCodeOfVirtualKey(UINT vk);
} // namespace vwin
