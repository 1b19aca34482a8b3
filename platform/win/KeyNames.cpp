// Scan codes and key names of the keyboard: the names are those a user sees on an
// English keyboard, as shortcut texts show them.
#include "platform/win/KeyNames.h"

#include <algorithm>
#include <string>

namespace {

// Translates in two directions over constant tables: from a virtual key to its scan code, and from
// the scan code in a key message's lParam to the text for that key. ScanCodeOfVirtualKey works out
// letters and digits from their position and looks the other keys up. GetKeyNameTextW runs it
// backwards for letters and digits by trying each one, then turns to the function keys and kNames.
// Both mark an extended key with 0x100, which keeps Home (0x147) apart from the number pad's 7
// (0x47).
struct VkScan {
  UINT vk;
  UINT scan;
};
// Keys of the extended block carry 0x100.
constexpr VkScan kScanCodes[] = {
    {VK_ESCAPE, 0x01},   {VK_BACK, 0x0E},     {VK_TAB, 0x0F},       {VK_RETURN, 0x1C},
    {VK_CONTROL, 0x1D},  {VK_SHIFT, 0x2A},    {VK_MENU, 0x38},      {VK_SPACE, 0x39},
    {VK_CAPITAL, 0x3A},  {VK_NUMLOCK, 0x145}, {VK_SCROLL, 0x46},    {VK_MULTIPLY, 0x37},
    {VK_SUBTRACT, 0x4A}, {VK_ADD, 0x4E},      {VK_DECIMAL, 0x53},   {VK_DIVIDE, 0x135},
    {VK_HOME, 0x147},    {VK_UP, 0x148},      {VK_PRIOR, 0x149},    {VK_LEFT, 0x14B},
    {VK_RIGHT, 0x14D},   {VK_END, 0x14F},     {VK_DOWN, 0x150},     {VK_NEXT, 0x151},
    {VK_INSERT, 0x152},  {VK_DELETE, 0x153},  {VK_OEM_MINUS, 0x0C}, {VK_OEM_PLUS, 0x0D},
    {VK_OEM_4, 0x1A},    {VK_OEM_6, 0x1B},    {VK_OEM_1, 0x27},     {VK_OEM_7, 0x28},
    {VK_OEM_3, 0x29},    {VK_OEM_5, 0x2B},    {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34},
    {VK_OEM_2, 0x35},
};

// Letters by row, digits, the number pad and the function keys.
constexpr char kRowQ[] = "QWERTYUIOP"; // 0x10..
// A letter's place in the string is its offset from the first code, so the order matters: D, at 2,
// gives 0x1E + 2 = 0x20.
constexpr char kRowA[] = "ASDFGHJKL";  // 0x1E..
constexpr char kRowZ[] = "ZXCVBNM";    // 0x2C..
// Indexed by the digit on the key: entry 7 is 0x47.
constexpr UINT kNumPad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
// Indexed from F1 at 0; the codes are not continuous, F10 being 0x44 and F11 0x57, hence a table.
constexpr UINT kFunction[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                              0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67,
                              0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};

struct ScanName {
  UINT scan; // with 0x100 for the extended key of that code
  const char* name;
};
// Letters, digits and function keys are absent because GetKeyNameTextW names them before it looks
// here.
constexpr ScanName kNames[] = {
    {0x01, "Esc"},        {0x0C, "-"},           {0x0D, "="},           {0x0E, "Backspace"},
    {0x0F, "Tab"},        {0x1A, "["},           {0x1B, "]"},           {0x1C, "Enter"},
    {0x1D, "Ctrl"},       {0x27, ";"},           {0x28, "'"},           {0x29, "`"},
    {0x2A, "Shift"},      {0x2B, "\\"},          {0x33, ","},           {0x34, "."},
    {0x35, "/"},          {0x36, "Right Shift"}, {0x37, "Num *"},       {0x38, "Alt"},
    {0x39, "Space"},      {0x3A, "Caps Lock"},   {0x45, "Pause"},       {0x46, "Scroll Lock"},
    {0x47, "Num 7"},      {0x48, "Num 8"},       {0x49, "Num 9"},       {0x4A, "Num -"},
    {0x4B, "Num 4"},      {0x4C, "Num 5"},       {0x4D, "Num 6"},       {0x4E, "Num +"},
    {0x4F, "Num 1"},      {0x50, "Num 2"},       {0x51, "Num 3"},       {0x52, "Num 0"},
    {0x53, "Num Del"},    {0x11C, "Num Enter"},  {0x11D, "Right Ctrl"}, {0x135, "Num /"},
    {0x138, "Right Alt"}, {0x145, "Num Lock"},   {0x147, "Home"},       {0x148, "Up"},
    {0x149, "Page Up"},   {0x14B, "Left"},       {0x14D, "Right"},      {0x14F, "End"},
    {0x150, "Down"},      {0x151, "Page Down"},  {0x152, "Insert"},     {0x153, "Delete"},
};

// N counts the string's closing null, so the search stops at N - 1. The result 0 can mean "not in
// this row" because no row starts at code 0.
template <size_t N>
UINT InRow(const char (&row)[N], UINT vk, UINT first) {
  const char* p = std::find(row, row + N - 1, static_cast<char>(vk));
  return p == row + N - 1 ? 0 : first + static_cast<UINT>(p - row);
}

} // namespace

namespace vwin {

UINT ScanCodeOfVirtualKey(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') {
    if (UINT s = InRow(kRowQ, vk, 0x10)) return s;
    if (UINT s = InRow(kRowA, vk, 0x1E)) return s;
    // The three rows together hold all 26 letters, so a letter missing from the first two is found
    // here.
    return InRow(kRowZ, vk, 0x2C);
  }
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  // The 0 key comes after 9, whose code is 0x0A, so the formula for 1 to 9 does not fit it.
  if (vk == '0') return 0x0B;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return kNumPad[vk - VK_NUMPAD0];
  if (vk >= VK_F1 && vk <= VK_F24) return kFunction[vk - VK_F1];
  for (const VkScan& k : kScanCodes)
    if (k.vk == vk) return k.scan;
  return 0;
}

} // namespace vwin

// Bits 16 to 23 of lParam hold the scan code and bit 24 the extended flag: 0x01470000 gives
// "Home", 0x00470000 gives "Num 7". A code without a name leaves an empty string and returns 0.
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  auto bits = static_cast<uint32_t>(lParam);
  UINT scan = (bits >> 16) & 0xFF;
  bool extended = (bits >> 24) & 1;
  std::string name;
  // The empty-name test in this and the following loops makes the first match win.
  for (UINT vk = 'A'; vk <= 'Z' && name.empty(); ++vk)
    if (!extended && vwin::ScanCodeOfVirtualKey(vk) == scan)
      name = std::string(1, static_cast<char>(vk));
  for (UINT vk = '0'; vk <= '9' && name.empty(); ++vk)
    if (!extended && vwin::ScanCodeOfVirtualKey(vk) == scan)
      name = std::string(1, static_cast<char>(vk));
  for (int f = 0; f < 24 && name.empty(); ++f)
    if (kFunction[f] == scan) name = "F" + std::to_string(f + 1);
  UINT key = scan | (extended ? 0x100 : 0);
  for (const ScanName& n : kNames)
    if (name.empty() && n.scan == key) name = n.name;
  // An extended code without a name of its own is named as its plain key.
  for (const ScanName& n : kNames)
    if (name.empty() && n.scan == scan) name = n.name;
  // The size includes the closing null: with size 4, "Backspace" is cut to "Bac" and 3 is
  // returned.
  int count = std::min(static_cast<int>(name.size()), size - 1);
  for (int i = 0; i < count; ++i)
    buffer[i] = static_cast<WCHAR>(name[static_cast<size_t>(i)]);
  buffer[count] = 0;
  return count;
}
