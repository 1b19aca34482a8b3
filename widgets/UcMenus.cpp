// Wide menus: captions, shortcut texts and the wide menu classes.
#include "widgets/UcMenus.h"

#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include "platform/win/WinUser.h"

// ---------------------------------------------------------------------------
// Captions

int32_t HotKeyCharPos(const std::u16string& caption) {
  int32_t result = 0;
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') result = static_cast<int32_t>(i) + 2;
    ++i; // the marked character, or the second "&" of a literal one
  }
  return result;
}

std::u16string HotKeyCharOf(const std::u16string& caption) {
  int32_t pos = HotKeyCharPos(caption);
  return pos == 0 ? u"" : caption.substr(static_cast<size_t>(pos) - 1, 1);
}

std::u16string RemoveHotKeyMarks(const std::u16string& caption) {
  std::u16string result;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        result += u'&';
        ++i;
      }
      continue;
    }
    result += caption[i];
  }
  return result;
}

bool CaptionsMatch(const std::u16string& a, const std::u16string& b) {
  return RemoveHotKeyMarks(a) == RemoveHotKeyMarks(b);
}

bool CaptionsMatchIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return WideUpperCaseText(RemoveHotKeyMarks(a)) == WideUpperCaseText(RemoveHotKeyMarks(b));
}

// ---------------------------------------------------------------------------
// Shortcut texts

namespace {

// The key's name as the keyboard gives it for scan code, capitalised: the first character
// kept, the rest lower case, and the first character after a "(" upper case.
std::u16string FormattedKeyName(UINT scanCode) {
  char16_t buffer[32];
  int n = GetKeyNameTextW(static_cast<LONG>((scanCode & 0x1FF) << 16), buffer, 32);
  std::u16string name(buffer, static_cast<size_t>(std::max(n, 0)));
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  size_t paren = name.find(u'(');
  if (paren != std::u16string::npos && paren + 1 < name.size())
    CharUpperBuffW(name.data() + paren + 1, 1);
  return name;
}

std::u16string KeyName(WORD key) {
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC) & 0xFF;
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
      (key >= VK_F1 && key <= VK_F24))
    return FormattedKeyName(scan);
  if ((key >= VK_SPACE && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE)
    return FormattedKeyName(scan + 0x100);
  if (scan == 0) return u"";
  char16_t buffer[256];
  int n = GetKeyNameTextW(static_cast<LONG>(scan << 16), buffer, 256);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

std::u16string ModifierName(WORD key) {
  return FormattedKeyName(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
}

} // namespace

std::u16string ShortCutToWideText(TShortCut shortCut) {
  std::u16string text;
  if (shortCut & scCtrl) text += ModifierName(VK_CONTROL) + u"+";
  if (shortCut & scAlt) text += ModifierName(VK_MENU) + u"+";
  if (shortCut & scShift) text += ModifierName(VK_SHIFT) + u"+";
  return text + KeyName(static_cast<WORD>(shortCut & 0xFF));
}
