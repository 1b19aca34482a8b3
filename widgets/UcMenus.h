// Wide menus: captions with their accelerator marks, shortcut texts in the keyboard's own
// key names, and menu items, main menus and popup menus whose wide captions are written
// into the menu handles after the framework has built them with ANSI text.
#pragma once

#include "platform/framework/ActnList.h"

#include <string>

// Captions (positions count from 1). The accelerator is the character after the last
// single "&" that is not the caption's last character; "&&" is a literal "&".
int32_t HotKeyCharPos(const std::u16string& caption);
std::u16string HotKeyCharOf(const std::u16string& caption);
// The caption without its "&" marks ("&&" becomes "&").
std::u16string RemoveHotKeyMarks(const std::u16string& caption);
bool CaptionsMatch(const std::u16string& a, const std::u16string& b);
bool CaptionsMatchIgnoringCase(const std::u16string& a, const std::u16string& b);

// The shortcut's text from the keyboard's key names: the names of Ctrl, Alt and Shift as
// present, then the key, joined by "+".
std::u16string ShortCutToWideText(TShortCut shortCut);
