// Keys pressed through the window system's injected input.
#include "platform/win/tests/support/Keyboard.h"

#include "platform/win/WinDriver.h"

void PressKey(WORD vk, std::initializer_list<WORD> modifiers) {
  for (WORD m : modifiers)
    WinDriver::Key(m, true);
  WinDriver::Key(vk, true);
  WinDriver::Key(vk, false);
  for (WORD m : modifiers)
    WinDriver::Key(m, false);
}
