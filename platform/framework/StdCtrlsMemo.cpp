// The memo (TMemo), a multi-line edit, and its lines as a string list (TMemoStrings), which
// changes lines in the window where they stand.
#include "platform/framework/StdCtrls.h"

#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Gives a multi-line edit window its styles and key handling, and presents its text as a string
// list. The list stores no lines of its own: Get, GetCount, Put, Delete and Insert each start from
// a fresh Split, which reads the window's lines while a handle exists and cuts up the stored text
// otherwise. Changes to single lines then go through ReplaceInWindow, which edits a character
// range in the window, or through Join, which rewrites the whole text. With word wrap on, a line
// index counts displayed lines, so it holds only until the text or its wrapping changes.
TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
  FWidth = 185;
  FHeight = 89;
  AutoSelect = false;
}

void TMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  p.Style |= ES_MULTILINE;
  // Automatic horizontal scrolling is what keeps a multi-line edit from wrapping, so the style is
  // taken out again for WordWrap in case the base class set it.
  if (!WordWrap)
    p.Style |= ES_AUTOHSCROLL;
  else
    p.Style &= ~ES_AUTOHSCROLL;
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth)
    p.Style |= WS_VSCROLL;
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth)
    p.Style |= WS_HSCROLL;
}

void TMemo::SetScrollBars(TScrollStyle value) {
  if (value == FScrollBars) return;
  FScrollBars = value;
  // The scroll bar styles are read only in CreateParams, so the window is made anew.
  RecreateWnd();
}

void TMemo::WndProc(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // The base class answers first, because the flags below are changed in its Result.
    TCustomEdit::WndProc(m);
    if (WantTabs)
      m.Result |= DLGC_WANTTAB;
    else
      m.Result &= ~DLGC_WANTTAB;
    // Without this flag the edit no longer claims keys such as Enter for itself.
    if (!WantReturns) m.Result &= ~DLGC_WANTALLKEYS;
    return;
  }
  TCustomEdit::WndProc(m);
}

POINT TMemo::GetCaretPos() {
  DWORD a = 0, b = 0;
  // GetHandle comes first; the calls below use FHandle directly. The end of the selection stands
  // for the caret.
  SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  auto line = static_cast<LONG>(SendMessageW(FHandle, EM_LINEFROMCHAR, b, 0));
  auto start =
      static_cast<DWORD>(SendMessageW(FHandle, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  // Both parts count from 0: position 12 in a line that starts at 10 gives x = 2.
  return POINT{static_cast<LONG>(b - start), line};
}

std::vector<std::string> TMemoStrings::Split() const {
  std::vector<std::string> r;
  if (FMemo->HandleAllocated()) {
    // The lines as the memo shows them (word wrap included).
    HWND h = FMemo->GetHandle();
    auto n = static_cast<int32_t>(SendMessageW(h, EM_GETLINECOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) {
      auto start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
      // EM_LINELENGTH takes a character position, not a line number, hence the start fetched
      // before.
      auto len = static_cast<size_t>(SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
      // EM_GETLINE reads the buffer's size from its first word, so even an empty line needs room
      // for one character. It writes no closing null; the count it returns cuts the string to
      // length.
      std::u16string line(std::max<size_t>(len, 1), u'\0');
      *reinterpret_cast<WORD*>(line.data()) = static_cast<WORD>(std::min<size_t>(len, 0xFFFF));
      line.resize(static_cast<size_t>(SendMessageW(h, EM_GETLINE, static_cast<WPARAM>(i),
                                                   reinterpret_cast<LPARAM>(line.data()))));
      r.push_back(WideToAnsi(line));
    }
    // An empty last line after a final line break is no line of the list.
    if (!r.empty() && r.back().empty()) r.pop_back();
    return r;
  }
  std::string t = FMemo->GetText();
  size_t start = 0;
  // A final break adds no empty line, but breaks in a row do: "a\r\n\r\nb\r\n" gives "a", "" and
  // "b".
  while (start < t.size()) {
    size_t e = t.find_first_of("\r\n", start);
    if (e == std::string::npos) {
      r.push_back(t.substr(start));
      break;
    }
    r.push_back(t.substr(start, e - start));
    // CR LF is one break of two characters; a CR or LF alone is a break too.
    start = e + ((t[e] == '\r' && e + 1 < t.size() && t[e + 1] == '\n') ? 2 : 1);
  }
  return r;
}

void TMemoStrings::Join(const std::vector<std::string>& lines) {
  std::string t;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) t += "\r\n";
    t += lines[i];
  }
  FMemo->SetText(t);
}

std::string TMemoStrings::Get(int32_t index) const {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  return lines[static_cast<size_t>(index)];
}

int32_t TMemoStrings::GetCount() const {
  // Each call splits the whole text again, so a loop over many lines should keep the result.
  return static_cast<int32_t>(Split().size());
}

// With a window, lines are changed where they stand, through the edit messages: the
// rest of the text never passes through the ANSI code page.
void TMemoStrings::ReplaceInWindow(LRESULT start, LRESULT end, const std::string& s) {
  HWND h = FMemo->GetHandle();
  // EM_REPLACESEL works on the selection, so the range is selected first; equal ends make it an
  // insertion. The selection the user had is not restored.
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TMemoStrings::Put(int32_t index, const std::string& s) {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    HWND h = FMemo->GetHandle();
    // The range stops before the line break, which therefore stays in place.
    LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    ReplaceInWindow(start, start + SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0),
                    s);
    return;
  }
  lines[static_cast<size_t>(index)] = s;
  Join(lines);
}

void TMemoStrings::Clear() {
  FMemo->SetText("");
}

void TMemoStrings::Delete(int32_t index) {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    // The line with the break after it; the last line without one.
    HWND h = FMemo->GetHandle();
    LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    LRESULT end = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index + 1), 0);
    if (end < 0) end = start + SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    ReplaceInWindow(start, end, "");
    return;
  }
  lines.erase(lines.begin() + index);
  Join(lines);
}

void TMemoStrings::Insert(int32_t index, const std::string& s) {
  auto lines = Split();
  auto count = static_cast<int32_t>(lines.size());
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > count) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    HWND h = FMemo->GetHandle();
    if (index < count) {
      LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
      ReplaceInWindow(start, start, s + "\r\n");
      return;
    }
    // After the last line: a text that does not end with a line break gets one first.
    LRESULT end = GetWindowTextLengthW(h);
    auto last = SendMessageW(h, EM_GETLINECOUNT, 0, 0) - 1;
    // The last line is open when it holds characters. "ab" gets "\r\ncd", while "ab\r\n" and an
    // empty text get just "cd".
    bool open = SendMessageW(h, EM_LINELENGTH,
                             static_cast<WPARAM>(
                                 SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(last), 0)),
                             0) > 0;
    ReplaceInWindow(end, end, open ? "\r\n" + s : s);
    return;
  }
  lines.insert(lines.begin() + index, s);
  Join(lines);
}

std::string TMemoStrings::GetTextStr() const {
  std::string t;
  // Every line gets a break, the last one too, and so do lines that only word wrap has parted.
  for (auto& l : Split())
    t += l + "\r\n";
  return t;
}

void TMemoStrings::SetTextStr(const std::string& text) {
  TStrings::SetTextStr(text);
}
