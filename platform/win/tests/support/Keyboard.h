// Keys given to the program as the user presses them, for the tests of every folder that
// takes input. Nothing here handles what the keys cause: each test does so with the loop
// it runs (the window system's, the application's, or a modal loop already running).
#pragma once

#include "platform/win/WinUser.h"

#include <initializer_list>

// Vk pressed and released at the focus window, with the modifiers (VK_SHIFT, VK_CONTROL,
// VK_MENU, ...) held down around it: each pressed, in the order given, before vk, and
// each released, in the same order, after it.
void PressKey(WORD vk, std::initializer_list<WORD> modifiers = {});
