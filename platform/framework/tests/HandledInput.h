// Input given to the program and handled by the application's loop, as the framework's
// tests and those of the folders above it give it: the queue handled, a key pressed, a
// text typed.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/Keyboard.h"

#include <initializer_list>
#include <string>

// Lets the application handle what input and messages are queued, rounds times over (a
// drag or a dock causes messages that the first round only queues).
inline void HandleQueued(int rounds = 1) {
  for (int i = 0; i < rounds; ++i)
    Application->ProcessMessages();
}

// A key pressed and released with modifiers held down around it (see PressKey), then
// handled.
inline void PressAndHandle(WORD vk, std::initializer_list<WORD> modifiers = {}) {
  PressKey(vk, modifiers);
  HandleQueued();
}

// Text typed (UTF-16 units) at the focus window, then handled.
inline void TypeAndHandle(const std::u16string& text) {
  WinDriver::Text(text);
  HandleQueued();
}
