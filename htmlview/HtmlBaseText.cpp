// The viewer's text routines: selection sinks, searching and case conversion of wide
// strings, measuring and drawing text, conversions between byte strings in a code page
// and wide strings, and file URLs.
#include "htmlview/HtmlBase.h"

#include "platform/framework/Graphics.h"
#include "platform/rtl/WinBase.h"

#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Selection sinks

void SelTextCount::AddText(const char16_t* chars, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (chars[i] != FmCtlChar && chars[i] != ImgPanChar) ++length;
}

int32_t SelTextCount::Terminate() {
  return length;
}

void SelTextBuf::AddText(const char16_t* chars, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    char16_t ch = chars[i];
    if (ch == FmCtlChar || ch == ImgPanChar || ch == BrkChar) continue;
    if (length >= bufferLength - 1) break;
    buffer[length++] = ch;
  }
}

int32_t SelTextBuf::Terminate() {
  if (bufferLength > 0) buffer[length] = 0;
  return length + 1;
}

void AddTextLine(SelTextCount* sink, const char16_t* chars, int32_t count) {
  sink->AddText(chars, count);
  sink->AddText(u"\r\n", 2);
}

// ---------------------------------------------------------------------------
// Wide strings

namespace {

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

} // namespace

const char16_t* StrPosW(const char16_t* str, const char16_t* sub) {
  if (!str || !sub) return nullptr;
  size_t subLength = WideLength(sub);
  size_t strLength = WideLength(str);
  if (subLength == 0 || subLength >= strLength + 1) return nullptr;
  size_t at = std::u16string_view(str, strLength).find(std::u16string_view(sub, subLength));
  return at == std::u16string_view::npos ? nullptr : str + at;
}

const char16_t* StrScanW(const char16_t* str, char16_t ch) {
  if (!str) return nullptr;
  for (const char16_t* p = str;; ++p) {
    if (*p == ch) return p;
    if (*p == 0) return nullptr;
  }
}

const char16_t* StrRScanW(const char16_t* str, char16_t ch) {
  if (!str) return nullptr;
  const char16_t* found = nullptr;
  for (const char16_t* p = str;; ++p) {
    if (*p == ch) found = p;
    if (*p == 0) return found;
  }
}

int32_t WidePos(const std::u16string& sub, const std::u16string& s) {
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::u16string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

std::u16string WideUpperCase(const std::u16string& s) {
  std::u16string result = s;
  CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

std::u16string WideLowerCase(const std::u16string& s) {
  std::u16string result = s;
  CharLowerBuffW(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

bool WideSameStr(const std::u16string& a, const std::u16string& b) {
  return a == b;
}

std::u16string WideTrim(const std::u16string& s) {
  size_t first = 0, end = s.size();
  while (first < end && s[first] < 33)
    ++first;
  while (end > first && s[end - 1] < 33)
    --end;
  return s.substr(first, end - first);
}

int32_t PosFrom(const std::string& sub, const std::string& s, int32_t from) {
  if (sub.empty()) return 0;
  size_t start = from <= 1 ? 0 : static_cast<size_t>(from - 1);
  if (start > s.size()) return 0;
  size_t at = s.find(sub, start);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// ---------------------------------------------------------------------------
// Measuring and drawing

int32_t TextWidth(HDC dc, const char16_t* text, int32_t count) {
  SIZE size{0, 0};
  GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, &size);
  return size.cx;
}

int32_t FitText(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t& extent) {
  extent = 0;
  if (maxExtent <= 0 || count <= 0) return 0;
  // Lines are fitted a few words at a time: the extents go into one buffer per thread.
  thread_local std::vector<int> partial;
  partial.assign(static_cast<size_t>(count), 0);
  int fit = 0;
  SIZE size{0, 0};
  GetTextExtentExPointW(dc, text, count, maxExtent, &fit, partial.data(), &size);
  if (fit > 0) extent = partial[static_cast<size_t>(fit - 1)];
  return fit;
}

void DrawWrappedText(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const std::u16string& text) {
  // The text is measured and drawn in the canvas's font and over its brush (a clear brush
  // leaves the background alone), which the handle alone does not select.
  canvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
  HDC dc = canvas->GetHandle();
  UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  RECT rect{left, top, right, bottom};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, DT_WORDBREAK);
  SetTextAlign(dc, oldAlign);
}

// ---------------------------------------------------------------------------
// Code pages

std::u16string ToWideWithCodePage(int32_t codePage, const std::string& s) {
  if (s.empty()) return {};
  // No code page gives more UTF-16 units than it has bytes.
  std::u16string w(s.size(), u'\0');
  int length = static_cast<int>(s.size());
  int n = MultiByteToWideChar(static_cast<UINT>(codePage), 0, s.data(), length, w.data(), length);
  if (n == 0) n = MultiByteToWideChar(CP_ACP, 0, s.data(), length, w.data(), length);
  w.resize(static_cast<size_t>(n));
  return w;
}

std::string FromWideWithCodePage(int32_t codePage, const std::u16string& w) {
  if (codePage == static_cast<int32_t>(CP_UTF8)) return UTF8Encode(w);
  if (w.empty()) return {};
  std::string s(w.size() * 3, '\0');
  int length = static_cast<int>(w.size());
  int room = static_cast<int>(s.size());
  int n = WideCharToMultiByte(static_cast<UINT>(codePage), 0, w.data(), length, s.data(), room,
                              nullptr, nullptr);
  if (n == 0)
    n = WideCharToMultiByte(CP_ACP, 0, w.data(), length, s.data(), room, nullptr, nullptr);
  s.resize(static_cast<size_t>(n));
  return s;
}

int32_t CharLengthInCodePage(int32_t codePage, const char* p, int32_t available) {
  auto b = static_cast<unsigned char>(*p);
  if (b == 0) return 0;
  int32_t length = 1;
  // The system ANSI code page (0) measures as the page it stands for.
  if (codePage == static_cast<int32_t>(CP_UTF8) ||
      (codePage == static_cast<int32_t>(CP_ACP) && GetACP() == CP_UTF8)) {
    if (b >= 0xC0 && b <= 0xDF)
      length = 2;
    else if (b >= 0xE0 && b <= 0xEF)
      length = 3;
    else if (b >= 0xF0 && b <= 0xF7)
      length = 4;
  } else if (available >= 2 && p[1] != 0 && IsDBCSLeadByteEx(static_cast<UINT>(codePage), b)) {
    length = 2;
  }
  return length < available ? length : available;
}

// ---------------------------------------------------------------------------
// File URLs

void PercentDecode(std::string& s) {
  // The first "%" of the text is always the next one at or after the read index: what
  // lies before it holds none. A decoded character is put in place of the second digit,
  // where the next search starts, so that a decoded "%" is decoded again.
  std::string out;
  size_t read = 0;
  for (;;) {
    size_t at = s.find('%', read);
    if (at == std::string::npos) break;
    out.append(s, read, at - read);
    read = at;
    if (out.empty() || at + 2 >= s.size()) break;
    int high = HexDigitValue(s[at + 1]);
    int low = HexDigitValue(s[at + 2]);
    if (high < 0 || low < 0) break;
    s[at + 2] = static_cast<char>(high * 16 + low);
    read = at + 2;
  }
  out.append(s, read, std::string::npos);
  s = std::move(out);
}

std::string FileUrlToPath(const std::string& url) {
  std::string path = url;
  PercentDecode(path);
  if (path.find('/') == std::string::npos) return path;
  std::string lower = LowerCase(path);
  for (const char* prefix : {"file:///", "file://", "file:/"}) {
    size_t at = lower.find(prefix);
    if (at != std::string::npos) {
      path.replace(at, std::string_view(prefix).size(), 1, PathDelim);
      break;
    }
  }
  for (char& c : path)
    if (c == '|') c = ':';
  return path;
}
