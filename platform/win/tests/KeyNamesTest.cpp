// Tests of the keyboard's scan codes and key names.
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string NameOf(UINT scanWithExtended, int size = 64) {
  char16_t buffer[64] = {};
  LONG lParam = static_cast<LONG>((scanWithExtended & 0xFF) << 16 |
                                  ((scanWithExtended & 0x100) ? 1u << 24 : 0u));
  int n = GetKeyNameTextW(lParam, buffer, size);
  EXPECT_EQ(n, static_cast<int>(std::u16string(buffer).size()));
  return buffer;
}

TEST(KeyNames, VirtualKeysMapToScanCodesAndNames) {
  struct Case {
    UINT vk;
    UINT scan;
    std::u16string name;
  } cases[] = {
      {'A', 0x1E, u"A"},
      {'Q', 0x10, u"Q"},
      {'M', 0x32, u"M"},
      {'1', 0x02, u"1"},
      {'0', 0x0B, u"0"},
      {VK_F1, 0x3B, u"F1"},
      {VK_F12, 0x58, u"F12"},
      {VK_ESCAPE, 0x01, u"Esc"},
      {VK_BACK, 0x0E, u"Backspace"},
      {VK_CONTROL, 0x1D, u"Ctrl"},
      {VK_SHIFT, 0x2A, u"Shift"},
      {VK_MENU, 0x38, u"Alt"},
      {VK_SPACE, 0x39, u"Space"},
      {VK_NEXT, 0x151, u"Page Down"},
      {VK_DELETE, 0x153, u"Delete"},
      {VK_LEFT, 0x14B, u"Left"},
      {VK_NUMPAD0 + 7, 0x47, u"Num 7"},
      {VK_DIVIDE, 0x135, u"Num /"},
      {VK_OEM_COMMA, 0x33, u","},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC), c.scan) << c.vk;
    EXPECT_EQ(NameOf(c.scan), c.name) << c.vk;
  }
  // The extended code of a key without a name of its own is named as its plain key.
  EXPECT_EQ(NameOf(0x139), u"Space");
  // Keys without a scan code or a name.
  EXPECT_EQ(MapVirtualKeyW(0x07, MAPVK_VK_TO_VSC), 0u);
  EXPECT_EQ(NameOf(0x7F), u"");
  // A buffer too small takes what fits.
  EXPECT_EQ(NameOf(0x0E, 5), u"Back");
  EXPECT_EQ(GetKeyNameTextW(0x0E << 16, nullptr, 10), 0);
}

} // namespace
