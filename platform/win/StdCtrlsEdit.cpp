// The EDIT control: single-line and multi-line text with a caret, a selection made with
// keys or the mouse, clipboard commands (keys and the context menu send the clipboard
// messages to the control), one level of undo, read-only and password modes,
// a length limit and the EN_CHANGE/EN_UPDATE notifications. Lines of a multi-line edit
// end at CR LF; positions are UTF-16 units of the text. The x of every position is kept
// from one change to the next and measured again only from the first unit changed, and
// undo keeps the changed piece alone, so typing at the end of any text costs the same
// per character and a paint draws only the part in view. Lines that fit stand at the
// left, at the right (ES_RIGHT, WS_EX_RIGHT) or in the middle (ES_CENTER); text read right
// to left (WS_EX_RTLREADING) is measured and drawn with a right-to-left base direction.
// A line holding right-to-left text is drawn whole in the order of the bidirectional
// algorithm: the caret stands at the visual place of its position and moves visually with
// the arrow keys, a selection is highlighted over the unchanged text, and a click finds the
// position of the character under it.
#include "platform/win/CtrlInternal.h"
#include "platform/win/WinMenu.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr LPCWSTR kProp = u"VellumorEdit";
constexpr int kMargin = 2;

struct Lines {
  std::vector<size_t> starts, ends;
};

// Where the characters of one line holding right-to-left text stand, from its left end.
struct VisualLine {
  bool valid = false;
  size_t start = 0, end = 0;
  bool bidi = false;    // some character reads right to left
  bool rtlBase = false; // the line reads right to left (WS_EX_RTLREADING)
  std::vector<int> left, width;
  std::vector<bool> rtl;
  int total = 0;
};

struct EditState {
  std::u16string text;
  size_t anchor = 0; // the fixed end of the selection
  size_t caret = 0;  // the moving end, where the caret is
  size_t limit = 0x7FFFFFFE;
  WCHAR password = 0;
  bool modified = false;
  bool focused = false;
  bool tracking = false;
  HFONT font = nullptr;
  int scrollX = 0;    // pixels scrolled off the left (single-line)
  size_t topLine = 0; // first visible line (multi-line)
  // The last change, for undo: at undoPos, undoInserted units took the place of
  // undoRemoved; the caret stood at undoCaret before it.
  size_t undoPos = 0;
  size_t undoInserted = 0;
  std::u16string undoRemoved;
  size_t undoCaret = 0;
  bool canUndo = false;
  // x after each unit of the shown text (control characters take no room), measured
  // with the control's font; the first extentsValid entries belong to the text as it is.
  std::vector<int> extents;
  size_t extentsValid = 0;
  // The lines as laid out last, for the wrap width linesWidth (0: no wrapping); the text
  // from linesChangedFrom on has changed since (npos: nothing).
  Lines lines;
  bool linesKept = false;
  int linesWidth = 0;
  size_t linesChangedFrom = 0;
  // The last line placed for drawing, caret and hit testing.
  VisualLine visual;
  // Text was just typed: the caret stands after the character typed, whichever way it reads.
  bool afterTyping = false;
};

// The text from pos on changed (or all of it looks different: font, password character).
void Invalidate(EditState& s, size_t pos) {
  s.extentsValid = std::min(s.extentsValid, pos);
  s.linesChangedFrom = std::min(s.linesChangedFrom, pos);
  s.visual.valid = false;
}

DWORD StyleOf(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
}

bool Multi(HWND wnd) {
  return StyleOf(wnd) & ES_MULTILINE;
}

size_t SelMin(const EditState& s) {
  return std::min(s.anchor, s.caret);
}
size_t SelMax(const EditState& s) {
  return std::max(s.anchor, s.caret);
}

// What the control shows for a piece of its text (password characters hide it).
std::u16string Shown(const EditState& s, const std::u16string& piece) {
  return s.password ? std::u16string(piece.size(), s.password) : piece;
}

// Selects the control's font into dc, and the reading order: text read right to left
// (WS_EX_RTLREADING) is measured with a right-to-left base direction, as it is drawn.
HGDIOBJ SelectTextOf(HWND wnd, HDC dc, HFONT f) {
  if (vctl::ReadingOrderFormat(wnd) & DT_RTLREADING)
    SetTextAlign(dc, GetTextAlign(dc) | TA_RTLREADING);
  return SelectObject(dc, vctl::ControlFont(f));
}

struct DcFont {
  explicit DcFont(HWND w, HFONT f) : wnd(w), dc(GetDC(w)), old(SelectTextOf(w, dc, f)) {}
  ~DcFont() {
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
  }
  HWND wnd;
  HDC dc;
  HGDIOBJ old;
};

int LineHeight(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return std::max<int>(1, tm.tmHeight);
}

// x of position pos from the start of the text (dc holds the control's font): what was
// measured before is kept, the rest of the text measured at once. Letters that join their
// neighbours (Arabic) change their shapes with the text after them: the ones just before
// the change are measured again, beside the units before them.
int Extent(HDC dc, EditState& s, size_t pos) {
  if (pos == 0) return 0;
  if (s.extentsValid < pos) {
    size_t from = s.extentsValid;
    for (int k = 0; from > 0 && k < TextContextUnits && !IsContextFreeChar(s.text[from - 1]); ++k)
      --from;
    s.extents.resize(s.text.size());
    std::u16string rest = Shown(s, s.text.substr(from));
    const size_t beside = std::min<size_t>(from, TextContextUnits);
    const std::u16string before = Shown(s, s.text.substr(from - beside, beside));
    SetTextContext(dc, before.c_str(), static_cast<int>(before.size()), nullptr, 0);
    std::vector<int> dx(rest.size());
    SIZE sz;
    GetTextExtentExPointW(dc, rest.c_str(), static_cast<int>(rest.size()), 0, nullptr, dx.data(),
                          &sz);
    SetTextContext(dc, nullptr, 0, nullptr, 0);
    const int base = from == 0 ? 0 : s.extents[from - 1];
    for (size_t i = 0; i < rest.size(); ++i)
      s.extents[from + i] = base + dx[i];
    s.extentsValid = s.text.size();
  }
  return s.extents[pos - 1];
}

// x of position pos within its line starting at start, relative to the text origin.
int XOfPos(HDC dc, EditState& s, size_t start, size_t pos) {
  return Extent(dc, s, pos) - Extent(dc, s, start);
}

// The first position of the line [start, end) whose x reaches x.
size_t FirstPosFrom(HDC dc, EditState& s, size_t start, size_t end, int x) {
  if (end <= start) return start;
  const int base = Extent(dc, s, start);
  Extent(dc, s, end);
  const auto first = s.extents.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = s.extents.begin() + static_cast<std::ptrdiff_t>(end);
  return start + static_cast<size_t>(std::lower_bound(first, last, base + x) - first);
}

// The position in the line [start, end) nearest to x (relative to the text origin).
size_t PosOfX(HDC dc, EditState& s, size_t start, size_t end, int x) {
  if (end <= start || x <= 0) return start;
  // The unit whose right edge first reaches x holds x; its nearer edge decides.
  const size_t i = FirstPosFrom(dc, s, start, end, x);
  if (i >= end) return end;
  const int left = XOfPos(dc, s, start, i), right = XOfPos(dc, s, start, i + 1);
  return x < left + (right - left + 1) / 2 ? i : i + 1;
}

// The places of the characters of the line [start, end) as drawn (dc holds the control's
// font and reading order); kept until the text changes.
const VisualLine& Visual(HDC dc, EditState& s, size_t start, size_t end) {
  VisualLine& v = s.visual;
  if (v.valid && v.start == start && v.end == end) return v;
  v = VisualLine{};
  v.valid = true;
  v.start = start;
  v.end = end;
  const std::u16string shown = Shown(s, s.text.substr(start, end - start));
  const int n = static_cast<int>(shown.size());
  v.rtlBase = (GetTextAlign(dc) & TA_RTLREADING) != 0;
  std::vector<BYTE> levels(shown.size());
  GetBidiLevels(shown.c_str(), n, v.rtlBase, levels.data());
  v.bidi = std::any_of(levels.begin(), levels.end(), [](BYTE l) { return l % 2 != 0; });
  if (!v.bidi) return v;
  std::vector<int> caret(shown.size());
  v.width.resize(shown.size());
  GCP_RESULTSW r{
      sizeof(GCP_RESULTSW), nullptr, nullptr, v.width.data(), caret.data(), nullptr, nullptr, 0, 0};
  GetCharacterPlacementW(dc, shown.c_str(), n, 0, &r, GCP_REORDER);
  v.total = XOfPos(dc, s, start, end);
  for (size_t i = 0; i < shown.size(); ++i) {
    v.rtl.push_back(levels[i] % 2 != 0);
    v.left.push_back(caret[i] - (v.rtl[i] ? v.width[i] : 0));
  }
  return v;
}

int LeadingX(const VisualLine& v, size_t i) {
  return v.rtl[i] ? v.left[i] + v.width[i] : v.left[i];
}
int TrailingX(const VisualLine& v, size_t i) {
  return v.rtl[i] ? v.left[i] : v.left[i] + v.width[i];
}

// x of the caret at position pos of a line with right-to-left text, from the line's left
// end: after the character before it when that reads in the line's direction (or was just
// typed), else before the character after it; the line's own ends at its start and end.
int VisualCaretX(const VisualLine& v, size_t pos, bool afterTyping) {
  const size_t k = pos - v.start, n = v.end - v.start;
  if (k > 0 && (afterTyping || v.rtl[k - 1] == v.rtlBase)) return TrailingX(v, k - 1);
  if (k == 0) return v.rtlBase ? v.total : 0;
  if (k < n) return LeadingX(v, k);
  return v.rtlBase ? 0 : v.total;
}

// x of the caret at pos in the line [start, end), from the line's text origin.
int CaretX(HDC dc, EditState& s, size_t start, size_t end, size_t pos) {
  const VisualLine& v = Visual(dc, s, start, end);
  return v.bidi ? VisualCaretX(v, pos, s.afterTyping) : XOfPos(dc, s, start, pos);
}

// The position of the line [start, end) under x (from its text origin): before the character
// there when x lies on the half of it at its leading edge, else after it; beyond either end
// of the line the position whose caret stands there.
size_t PosAtX(HDC dc, EditState& s, size_t start, size_t end, int x) {
  const VisualLine& v = Visual(dc, s, start, end);
  if (!v.bidi) return PosOfX(dc, s, start, end, x);
  size_t best = start;
  int bestDistance = INT_MAX;
  for (size_t i = 0; i < v.left.size(); ++i) {
    if (x >= v.left[i] && x < v.left[i] + v.width[i]) {
      const int intoLeading = v.rtl[i] ? v.left[i] + v.width[i] - x : x - v.left[i];
      return start + i + (intoLeading > v.width[i] / 2 ? 1 : 0);
    }
  }
  for (size_t p = start; p <= end; ++p) {
    const int distance = std::abs(VisualCaretX(v, p, false) - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = p;
    }
  }
  return best;
}

// The position whose caret stands next to the caret at pos in the line [start, end), to the
// right (step 1) or the left (step -1); npos when pos stands at that end of the line.
size_t VisualStep(HDC dc, EditState& s, size_t start, size_t end, size_t pos, int step) {
  const VisualLine& v = Visual(dc, s, start, end);
  const int from = VisualCaretX(v, pos, s.afterTyping);
  size_t best = std::u16string::npos;
  int bestX = 0;
  for (size_t p = start; p <= end; ++p) {
    const int x = VisualCaretX(v, p, false);
    if (p == pos || (step > 0 ? x <= from : x >= from)) continue;
    if (best == std::u16string::npos || (step > 0 ? x < bestX : x > bestX)) {
      best = p;
      bestX = x;
    }
  }
  return best;
}

// How far the line [start, end) stands off the left edge of a text area width wide: a
// right-aligned line (ES_RIGHT, or WS_EX_RIGHT) ends at the right edge, keeping a pixel
// for the caret after its last unit, a centred one (ES_CENTER) stands in the middle; a
// line wider than the area starts at its left edge and scrolls as a left-aligned one.
int LineIndent(HWND wnd, HDC dc, EditState& s, size_t start, size_t end, int width) {
  const DWORD style = StyleOf(wnd);
  const bool right =
      (style & ES_RIGHT) || (static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE)) & WS_EX_RIGHT);
  const bool centre = !right && (style & ES_CENTER);
  if (!right && !centre) return 0;
  const int room = width - 1 - XOfPos(dc, s, start, end);
  if (room <= 0) return 0;
  return right ? room : room / 2;
}

RECT TextArea(HWND wnd) {
  RECT r;
  GetClientRect(wnd, &r);
  InflateRect(&r, -kMargin, -kMargin / 2);
  return r;
}

// The lines of the control as shown: each line's start and end. Lines end before CR LF
// (or a lone LF); a multi-line edit without horizontal scrolling also breaks them to the
// text area's width, after the last blank that fits (or, in a word longer than the line,
// after the last character that fits), blanks staying at the end of their line. The lines
// are kept from one change to the next: a change lays out again from the line before the
// one it touches (which may take back a word), so the layout takes linear time once and
// then time in proportion to what changed and follows.

size_t LineOf(const Lines& lines, size_t pos) {
  return static_cast<size_t>(std::upper_bound(lines.starts.begin(), lines.starts.end(), pos) -
                             lines.starts.begin()) -
         1;
}

const Lines& Layout(HWND wnd, EditState& s) {
  Lines& r = s.lines;
  const std::u16string& t = s.text;
  if (!Multi(wnd)) {
    r.starts.assign(1, 0);
    r.ends.assign(1, t.size());
    s.linesKept = false;
    return r;
  }
  bool wrap = !(StyleOf(wnd) & (ES_AUTOHSCROLL | WS_HSCROLL));
  int width = 0;
  if (wrap) {
    RECT a = TextArea(wnd);
    width = std::max<int>(1, a.right - a.left);
  }
  // Where to lay out again from: nothing when the text is as laid out, else the line
  // before the first one changed.
  size_t i = 0;
  if (s.linesKept && s.linesWidth == width && !r.starts.empty()) {
    if (s.linesChangedFrom == std::u16string::npos) return r;
    const size_t changed = LineOf(r, s.linesChangedFrom);
    const size_t from = changed > 0 ? changed - 1 : 0;
    i = r.starts[from];
    r.starts.resize(from);
    r.ends.resize(from);
  } else {
    r.starts.clear();
    r.ends.clear();
  }
  s.linesKept = true;
  s.linesWidth = width;
  s.linesChangedFrom = std::u16string::npos;
  std::unique_ptr<DcFont> d;
  if (wrap) d = std::make_unique<DcFont>(wnd, s.font);
  for (;;) {
    size_t e = i;
    while (e < t.size() && t[e] != u'\n' &&
           !(t[e] == u'\r' && e + 1 < t.size() && t[e + 1] == u'\n'))
      ++e;
    size_t ls = i;
    if (wrap && e > i) {
      auto extent = [&](size_t pos) { return Extent(d->dc, s, pos); };
      for (;;) {
        int base = extent(ls);
        size_t fit = ls;
        while (fit < e && extent(fit + 1) - base <= width)
          ++fit;
        if (fit >= e) break;
        size_t brk = std::max(fit, ls + 1);
        for (size_t k = fit; k > ls; --k)
          if (t[k - 1] == u' ') {
            brk = k;
            break;
          }
        while (brk < e && t[brk] == u' ')
          ++brk;
        if (brk >= e) break;
        r.starts.push_back(ls);
        r.ends.push_back(brk);
        ls = brk;
      }
    }
    r.starts.push_back(ls);
    r.ends.push_back(e);
    if (e >= t.size()) break;
    i = t[e] == u'\r' ? e + 2 : e + 1;
    if (i >= t.size()) {
      r.starts.push_back(t.size());
      r.ends.push_back(t.size());
      break;
    }
  }
  return r;
}

// Moves the scroll position so that the caret is visible; places the caret.
void ScrollToCaret(HWND wnd, EditState& s) {
  DcFont d(wnd, s.font);
  RECT area = TextArea(wnd);
  int h = LineHeight(d.dc);
  const Lines& lines = Layout(wnd, s);
  const auto& starts = lines.starts;
  size_t line = Multi(wnd) ? LineOf(lines, s.caret) : 0;
  size_t start = Multi(wnd) ? starts[line] : 0;
  int width = area.right - area.left;
  const size_t end = Multi(wnd) ? lines.ends[line] : s.text.size();
  const int indent = LineIndent(wnd, d.dc, s, start, end, width);
  // A line that fits, aligned within the area, is not scrolled.
  if (indent > 0 && !Multi(wnd)) s.scrollX = 0;
  int x = indent + CaretX(d.dc, s, start, end, s.caret);
  if (x - s.scrollX > width - 1) s.scrollX = x - width + 1 + width / 4;
  if (x < s.scrollX) s.scrollX = std::max(0, x - width / 4);
  if (Multi(wnd)) {
    size_t visible = static_cast<size_t>(std::max<LONG>(1, (area.bottom - area.top) / h));
    if (line < s.topLine) s.topLine = line;
    if (line >= s.topLine + visible) s.topLine = line - visible + 1;
  }
  if (s.focused) {
    int y = static_cast<int>(line - (Multi(wnd) ? s.topLine : 0)) * h;
    SetCaretPos(area.left + x - s.scrollX, area.top + y);
  }
}

void Changed(HWND wnd, EditState& s, bool notify) {
  ScrollToCaret(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
  if (notify) {
    vctl::NotifyParent(wnd, EN_UPDATE);
    vctl::NotifyParent(wnd, EN_CHANGE);
  }
}

// Count units at pos are about to be replaced by inserted units.
void SaveUndo(EditState& s, size_t pos, size_t count, size_t inserted) {
  s.undoPos = pos;
  s.undoRemoved = s.text.substr(pos, count);
  s.undoInserted = inserted;
  s.undoCaret = s.caret;
  s.canUndo = true;
}

// Replaces the selection with text (cut to the length limit); returns false when nothing
// could be inserted and nothing was selected.
bool ReplaceSel(HWND wnd, EditState& s, std::u16string text, bool undoable) {
  if (!Multi(wnd)) {
    // A single line: what follows the first line break is dropped.
    auto br = text.find_first_of(u"\r\n");
    if (br != std::u16string::npos) text.resize(br);
  }
  DWORD style = StyleOf(wnd);
  for (auto& c : text) {
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  size_t a = SelMin(s), b = SelMax(s);
  size_t room = s.limit > s.text.size() - (b - a) ? s.limit - (s.text.size() - (b - a)) : 0;
  bool cut = text.size() > room;
  if (cut) text.resize(room);
  if (a == b && text.empty()) {
    if (cut) vctl::NotifyParent(wnd, EN_MAXTEXT);
    return false;
  }
  // A change that cannot be undone leaves no earlier change to undo either.
  if (undoable)
    SaveUndo(s, a, b - a, text.size());
  else
    s.canUndo = false;
  s.text.replace(a, b - a, text);
  Invalidate(s, a);
  s.anchor = s.caret = a + text.size();
  s.afterTyping = !text.empty();
  s.modified = true;
  Changed(wnd, s, true);
  if (cut) vctl::NotifyParent(wnd, EN_MAXTEXT);
  return true;
}

void CopySel(HWND wnd, const EditState& s) {
  if (s.password || SelMin(s) == SelMax(s)) return;
  std::u16string sel = s.text.substr(SelMin(s), SelMax(s) - SelMin(s));
  if (!OpenClipboard(wnd)) return;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (sel.size() + 1) * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(mem));
  std::memcpy(p, sel.c_str(), (sel.size() + 1) * sizeof(char16_t));
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
}

void Paste(HWND wnd, EditState& s) {
  if (!OpenClipboard(wnd)) return;
  std::u16string text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    auto* p = static_cast<const char16_t*>(GlobalLock(h));
    if (p) text = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  ReplaceSel(wnd, s, text, true);
}

// The context menu at screen point (x, y), or for (-1, -1) (asked from the keyboard) at
// the middle of the control: the system's standard edit commands, each enabled when it can
// act. A chosen command is sent to the control as its message, so that a window which
// refuses the message refuses the command too.
void ContextMenu(HWND wnd, const EditState& s, int x, int y) {
  if (GetFocus() != wnd) SetFocus(wnd);
  if (x == -1 && y == -1) {
    RECT r;
    GetClientRect(wnd, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(wnd, &p);
    x = p.x;
    y = p.y;
  }
  const bool ro = StyleOf(wnd) & ES_READONLY;
  const bool selected = SelMin(s) != SelMax(s);
  const bool all = SelMin(s) == 0 && SelMax(s) == s.text.size();
  auto state = [](bool enabled) { return MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED); };
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, state(s.canUndo && !ro), WM_UNDO, u"&Undo");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, state(selected && !ro && !s.password), WM_CUT, u"Cu&t");
  AppendMenuW(menu, state(selected && !s.password), WM_COPY, u"&Copy");
  AppendMenuW(menu, state(!ro && IsClipboardFormatAvailable(CF_UNICODETEXT)), WM_PASTE, u"&Paste");
  AppendMenuW(menu, state(selected && !ro), WM_CLEAR, u"&Delete");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, state(!s.text.empty() && !all), EM_SETSEL, u"Select &All");
  const auto command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, wnd, nullptr));
  DestroyMenu(menu);
  if (!command || !IsWindow(wnd)) return;
  if (command == EM_SETSEL)
    SendMessageW(wnd, EM_SETSEL, 0, -1);
  else
    SendMessageW(wnd, command, 0, 0);
}

bool IsWordChar(char16_t c) {
  return c > u' ' && c != u'\r' && c != u'\n';
}

// The start of the word before pos (ctrl+left) or after it (ctrl+right).
size_t WordLeft(const std::u16string& t, size_t pos) {
  while (pos > 0 && !IsWordChar(t[pos - 1]))
    --pos;
  while (pos > 0 && IsWordChar(t[pos - 1]))
    --pos;
  return pos;
}
size_t WordRight(const std::u16string& t, size_t pos) {
  while (pos < t.size() && IsWordChar(t[pos]))
    ++pos;
  while (pos < t.size() && !IsWordChar(t[pos]))
    ++pos;
  return pos;
}

void MoveCaret(HWND wnd, EditState& s, size_t pos, bool extend) {
  s.caret = pos;
  s.afterTyping = false;
  if (!extend) s.anchor = pos;
  ScrollToCaret(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Moves the caret by whole lines in a multi-line edit, keeping its x.
size_t LineMove(HWND wnd, EditState& s, long count) {
  const Lines& lines = Layout(wnd, s);
  const auto& starts = lines.starts;
  size_t line = LineOf(lines, s.caret);
  long target =
      std::clamp<long>(static_cast<long>(line) + count, 0, static_cast<long>(starts.size()) - 1);
  DcFont d(wnd, s.font);
  int x = CaretX(d.dc, s, starts[line], lines.ends[line], s.caret);
  auto t = static_cast<size_t>(target);
  return PosAtX(d.dc, s, starts[t], lines.ends[t], x);
}

// The right arrow in logical order: the next character (over a CR LF at once) or, with Ctrl,
// the next word; a selection collapses to its end.
void MoveRight(HWND wnd, EditState& s, bool shift, bool ctrl) {
  if (!shift && SelMin(s) != SelMax(s))
    MoveCaret(wnd, s, SelMax(s), false);
  else if (s.caret < s.text.size()) {
    size_t p = ctrl ? WordRight(s.text, s.caret) : s.caret + 1;
    if (!ctrl && p < s.text.size() && s.text[p - 1] == u'\r' && s.text[p] == u'\n') ++p;
    MoveCaret(wnd, s, p, shift);
  }
}

void KeyDown(HWND wnd, EditState& s, WORD vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  bool ro = StyleOf(wnd) & ES_READONLY;
  const Lines& lines = Layout(wnd, s);
  const auto& starts = lines.starts;
  size_t line = LineOf(lines, s.caret);
  switch (vk) {
  case VK_LEFT:
  case VK_RIGHT:
    if (!ctrl && (shift || SelMin(s) == SelMax(s))) {
      // A line holding right-to-left text: the caret moves to its visual neighbour.
      DcFont d(wnd, s.font);
      const size_t end = lines.ends[line];
      if (Visual(d.dc, s, starts[line], end).bidi) {
        const size_t p = VisualStep(d.dc, s, starts[line], end, s.caret, vk == VK_RIGHT ? 1 : -1);
        // At the line's visual end the caret goes on to the next or previous line.
        if (p == std::u16string::npos && vk == VK_RIGHT && line + 1 < starts.size())
          MoveCaret(wnd, s, starts[line + 1], shift);
        else if (p == std::u16string::npos && vk == VK_LEFT && line > 0)
          MoveCaret(wnd, s, lines.ends[line - 1], shift);
        else if (p != std::u16string::npos)
          MoveCaret(wnd, s, p, shift);
        break;
      }
    }
    if (vk == VK_RIGHT) {
      MoveRight(wnd, s, shift, ctrl);
      break;
    }
    if (!shift && SelMin(s) != SelMax(s))
      MoveCaret(wnd, s, SelMin(s), false);
    else if (s.caret > 0) {
      size_t p = ctrl ? WordLeft(s.text, s.caret) : s.caret - 1;
      if (!ctrl && p > 0 && s.text[p] == u'\n' && s.text[p - 1] == u'\r') --p;
      MoveCaret(wnd, s, p, shift);
    }
    break;
  case VK_HOME:
    MoveCaret(wnd, s, ctrl || !Multi(wnd) ? 0 : starts[line], shift);
    break;
  case VK_END:
    MoveCaret(wnd, s, ctrl || !Multi(wnd) ? s.text.size() : lines.ends[line], shift);
    break;
  case VK_UP:
  case VK_DOWN:
  case VK_PRIOR:
  case VK_NEXT:
    if (Multi(wnd)) {
      long page = 1;
      if (vk == VK_PRIOR || vk == VK_NEXT) {
        DcFont d(wnd, s.font);
        RECT a = TextArea(wnd);
        page = std::max<long>(1, (a.bottom - a.top) / LineHeight(d.dc));
      }
      long n = (vk == VK_UP || vk == VK_PRIOR) ? -page : page;
      MoveCaret(wnd, s, LineMove(wnd, s, n), shift);
    }
    break;
  case VK_DELETE:
    if (shift) {
      SendMessageW(wnd, WM_CUT, 0, 0);
    } else if (!ro) {
      if (SelMin(s) == SelMax(s) && s.caret < s.text.size()) {
        size_t n = s.text.compare(s.caret, 2, u"\r\n") == 0 ? 2 : 1;
        s.anchor = s.caret + n;
      }
      ReplaceSel(wnd, s, u"", true);
    }
    break;
  case VK_INSERT:
    if (ctrl)
      SendMessageW(wnd, WM_COPY, 0, 0);
    else if (shift)
      SendMessageW(wnd, WM_PASTE, 0, 0);
    break;
  default:
    break;
  }
}

void Char(HWND wnd, EditState& s, WCHAR ch) {
  bool ro = StyleOf(wnd) & ES_READONLY;
  // The clipboard keys ask the control through its messages, so that a window that
  // refuses a message refuses the key too.
  switch (ch) {
  case 1: // ctrl+A: a single line only, as the system's multi-line edit has no such key
    if (!Multi(wnd)) SendMessageW(wnd, EM_SETSEL, 0, -1);
    return;
  case 3: // ctrl+C
    SendMessageW(wnd, WM_COPY, 0, 0);
    return;
  case 22: // ctrl+V
    SendMessageW(wnd, WM_PASTE, 0, 0);
    return;
  case 24: // ctrl+X
    SendMessageW(wnd, WM_CUT, 0, 0);
    return;
  case 26: // ctrl+Z
    if (!ro) SendMessageW(wnd, EM_UNDO, 0, 0);
    return;
  case VK_BACK:
    if (ro) return;
    if (SelMin(s) == SelMax(s) && s.caret > 0) {
      size_t n = s.caret >= 2 && s.text.compare(s.caret - 2, 2, u"\r\n") == 0 ? 2 : 1;
      s.anchor = s.caret - n;
    }
    ReplaceSel(wnd, s, u"", true);
    return;
  case u'\r':
  case u'\n':
    if (!ro && Multi(wnd)) ReplaceSel(wnd, s, u"\r\n", true);
    return;
  case u'\t':
    if (!ro && Multi(wnd)) ReplaceSel(wnd, s, u"\t", true);
    return;
  default:
    break;
  }
  if (ch < 32 || ro) return;
  if ((StyleOf(wnd) & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  ReplaceSel(wnd, s, std::u16string(1, ch), true);
}

size_t PosFromPoint(HWND wnd, EditState& s, int x, int y) {
  DcFont d(wnd, s.font);
  RECT a = TextArea(wnd);
  const Lines& lines = Layout(wnd, s);
  const auto& starts = lines.starts;
  size_t line = 0;
  if (Multi(wnd)) {
    long l = static_cast<long>(s.topLine) + (y - a.top) / LineHeight(d.dc);
    if (y < a.top) l = static_cast<long>(s.topLine) - 1;
    line = static_cast<size_t>(std::clamp<long>(l, 0, static_cast<long>(starts.size()) - 1));
  }
  size_t start = Multi(wnd) ? starts[line] : 0;
  size_t end = Multi(wnd) ? lines.ends[line] : s.text.size();
  const int indent = LineIndent(wnd, d.dc, s, start, end, a.right - a.left);
  return PosAtX(d.dc, s, start, end, x - a.left - indent + s.scrollX);
}

void Paint(HWND wnd, EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  DWORD style = StyleOf(wnd);
  bool enabled = IsWindowEnabled(wnd);
  UINT ctl = (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HBRUSH bg = vctl::ParentColors(wnd, dc, ctl);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT cr;
  GetClientRect(wnd, &cr);
  FillRect(dc, &cr, bg);
  HGDIOBJ old = SelectTextOf(wnd, dc, s.font);
  RECT a = TextArea(wnd);
  IntersectClipRect(dc, a.left, a.top, a.right, a.bottom);
  int h = LineHeight(dc);
  const Lines& lines = Layout(wnd, s);
  const auto& starts = lines.starts;
  size_t first = Multi(wnd) ? s.topLine : 0;
  size_t count = Multi(wnd) ? starts.size() : 1;
  bool showSel = s.focused || (style & ES_NOHIDESEL);
  COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
  SetBkMode(dc, OPAQUE);
  // Text read right to left is drawn with a right-to-left base direction.
  const UINT reading = (GetTextAlign(dc) & TA_RTLREADING) ? ETO_RTLREADING : 0;
  // A few units more on either side of the area, so that text shaped across the edge
  // still looks as it does in the middle.
  constexpr size_t kSpare = 8;
  for (size_t l = first; l < count; ++l) {
    int y = a.top + static_cast<int>(l - first) * h;
    if (y >= a.bottom) break;
    size_t ls = Multi(wnd) ? starts[l] : 0;
    size_t le = Multi(wnd) ? lines.ends[l] : s.text.size();
    const int indent = LineIndent(wnd, dc, s, ls, le, a.right - a.left);
    const int left = a.left + indent - s.scrollX;
    const VisualLine& v = Visual(dc, s, ls, le);
    // The text drawn: a line holding right-to-left text whole, in its visual order; any
    // other only the units in view.
    size_t from = ls, to = le;
    if (!v.bidi) {
      const size_t va = FirstPosFrom(dc, s, ls, le, s.scrollX - indent + 1);
      const size_t vb = FirstPosFrom(dc, s, ls, le, s.scrollX - indent + (a.right - a.left));
      from = va > ls + kSpare ? va - kSpare : ls;
      to = std::min(le, vb + kSpare + 1);
    }
    if (to <= from) continue;
    const std::u16string piece = Shown(s, s.text.substr(from, to - from));
    const int x = left + XOfPos(dc, s, ls, from);
    const auto draw = [&](COLORREF fore, COLORREF background) {
      SetTextColor(dc, fore);
      SetBkColor(dc, background);
      ExtTextOutW(dc, x, y, reading, nullptr, piece.c_str(), static_cast<UINT>(piece.size()),
                  nullptr);
    };
    draw(text, back);
    // The selected units, as spans of the line from left to right: the same text again
    // over them, in the highlight colours.
    const size_t sa = std::max(SelMin(s), from), sb = std::min(SelMax(s), to);
    if (!showSel || sa >= sb) continue;
    std::vector<std::pair<int, int>> spans;
    if (!v.bidi) {
      spans.emplace_back(XOfPos(dc, s, ls, sa), XOfPos(dc, s, ls, sb));
    } else {
      std::vector<std::pair<int, int>> cells;
      for (size_t i = sa; i < sb; ++i)
        cells.emplace_back(v.left[i - ls], v.left[i - ls] + v.width[i - ls]);
      std::sort(cells.begin(), cells.end());
      for (const auto& cell : cells)
        if (!spans.empty() && cell.first <= spans.back().second)
          spans.back().second = std::max(spans.back().second, cell.second);
        else
          spans.push_back(cell);
    }
    for (const auto& [x0, x1] : spans) {
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, left + x0, y, left + x1, y + h);
      draw(GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT));
      RestoreDC(dc, saved);
    }
  }
  SelectObject(dc, old);
  EndPaint(wnd, &ps);
}

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  EditState* s = vctl::AttachState<EditState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  LRESULT answered = 0;
  const auto fontSet = [&] {
    Invalidate(*s, 0);
    if (lp) InvalidateRect(wnd, nullptr, TRUE);
  };
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered, fontSet))
    return answered;
  switch (msg) {
  case WM_NCCREATE: {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (cs->lpszName) s->text = cs->lpszName;
    Invalidate(*s, 0);
    if (cs->style & ES_PASSWORD) s->password = u'*';
    if (!(cs->style & ES_MULTILINE)) s->text = s->text.substr(0, s->text.find_first_of(u"\r\n"));
    return TRUE;
  }
  case WM_SETTEXT:
    s->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
    if (s->text.size() > s->limit) s->text.resize(s->limit);
    Invalidate(*s, 0);
    s->anchor = s->caret = 0;
    s->afterTyping = false;
    s->scrollX = 0;
    s->topLine = 0;
    s->modified = false;
    s->canUndo = false;
    Changed(wnd, *s, true);
    return TRUE;
  case WM_GETTEXT: {
    if (wp == 0) return 0;
    size_t n = std::min(s->text.size(), static_cast<size_t>(wp) - 1);
    std::memcpy(reinterpret_cast<char16_t*>(lp), s->text.data(), n * sizeof(char16_t));
    reinterpret_cast<char16_t*>(lp)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(s->text.size());
  case WM_SETFOCUS: {
    s->focused = true;
    DcFont d(wnd, s->font);
    CreateCaret(wnd, nullptr, 1, LineHeight(d.dc));
    ScrollToCaret(wnd, *s);
    ShowCaret(wnd);
    InvalidateRect(wnd, nullptr, TRUE);
    vctl::NotifyParent(wnd, EN_SETFOCUS);
    return 0;
  }
  case WM_KILLFOCUS:
    s->focused = false;
    DestroyCaret();
    InvalidateRect(wnd, nullptr, TRUE);
    vctl::NotifyParent(wnd, EN_KILLFOCUS);
    return 0;
  case WM_GETDLGCODE: {
    LRESULT r = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (Multi(wnd)) r |= DLGC_WANTALLKEYS;
    return r;
  }
  case WM_KEYDOWN:
    KeyDown(wnd, *s, static_cast<WORD>(wp));
    return 0;
  case WM_CHAR:
    Char(wnd, *s, static_cast<WCHAR>(wp));
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    if (GetFocus() != wnd) SetFocus(wnd);
    size_t p = PosFromPoint(wnd, *s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    if (msg == WM_LBUTTONDBLCLK) {
      s->anchor = p > 0 && IsWordChar(s->text[p - 1]) ? WordLeft(s->text, p) : p;
      size_t e = p;
      while (e < s->text.size() && IsWordChar(s->text[e]))
        ++e;
      MoveCaret(wnd, *s, e, true);
      return 0;
    }
    MoveCaret(wnd, *s, p, (wp & MK_SHIFT) != 0);
    s->tracking = true;
    SetCapture(wnd);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s->tracking)
      MoveCaret(wnd, *s, PosFromPoint(wnd, *s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
    return 0;
  case WM_LBUTTONUP:
  case WM_CAPTURECHANGED:
    if (s->tracking) {
      s->tracking = false;
      if (GetCapture() == wnd) ReleaseCapture();
    }
    return 0;
  case WM_SETCURSOR:
    if (LOWORD(static_cast<uintptr_t>(lp)) == HTCLIENT) {
      SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
      return TRUE;
    }
    break;
  case WM_CONTEXTMENU:
    ContextMenu(wnd, *s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    return 0;
  case WM_COPY:
    CopySel(wnd, *s);
    return 0;
  case WM_CUT:
    if (!(StyleOf(wnd) & ES_READONLY) && !s->password) {
      CopySel(wnd, *s);
      ReplaceSel(wnd, *s, u"", true);
    }
    return 0;
  case WM_PASTE:
    if (!(StyleOf(wnd) & ES_READONLY)) Paste(wnd, *s);
    return 0;
  case WM_CLEAR:
    if (!(StyleOf(wnd) & ES_READONLY)) ReplaceSel(wnd, *s, u"", true);
    return 0;
  case WM_UNDO:
  case EM_UNDO: {
    if (!s->canUndo) return FALSE;
    // The change is undone; undoing again makes it once more.
    std::u16string inserted = s->text.substr(s->undoPos, s->undoInserted);
    s->text.replace(s->undoPos, s->undoInserted, s->undoRemoved);
    Invalidate(*s, s->undoPos);
    s->undoInserted = s->undoRemoved.size();
    s->undoRemoved = std::move(inserted);
    std::swap(s->caret, s->undoCaret);
    s->caret = std::min(s->caret, s->text.size());
    s->anchor = s->caret;
    s->modified = true;
    Changed(wnd, *s, true);
    return TRUE;
  }
  case EM_CANUNDO:
    return s->canUndo;
  case EM_EMPTYUNDOBUFFER:
    s->canUndo = false;
    return 0;
  case EM_GETSEL: {
    auto a = static_cast<DWORD>(SelMin(*s)), b = static_cast<DWORD>(SelMax(*s));
    if (wp) *reinterpret_cast<DWORD*>(wp) = a;
    if (lp) *reinterpret_cast<DWORD*>(lp) = b;
    return MAKELRESULT(static_cast<int>(std::min<DWORD>(a, 0xFFFF)),
                       static_cast<int>(std::min<DWORD>(b, 0xFFFF)));
  }
  case EM_SETSEL: {
    // (0, -1) selects everything; a start of -1 removes the selection.
    auto start = static_cast<long>(static_cast<int>(wp)),
         end = static_cast<long>(static_cast<int>(lp));
    long len = static_cast<long>(s->text.size());
    if (start < 0) {
      s->anchor = s->caret;
    } else {
      if (end < 0) end = len;
      s->anchor = static_cast<size_t>(std::min(start, len));
      s->caret = static_cast<size_t>(std::min(end, len));
    }
    s->afterTyping = false;
    ScrollToCaret(wnd, *s);
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  }
  case EM_REPLACESEL:
    ReplaceSel(wnd, *s, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", wp != 0);
    return 0;
  case EM_SCROLLCARET:
    ScrollToCaret(wnd, *s);
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case EM_GETMODIFY:
    return s->modified;
  case EM_SETMODIFY:
    s->modified = wp != 0;
    return 0;
  case EM_LIMITTEXT:
    s->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
    return 0;
  case EM_GETLIMITTEXT:
    return static_cast<LRESULT>(s->limit);
  case EM_SETREADONLY: {
    DWORD st = StyleOf(wnd);
    SetWindowLongPtrW(wnd, GWL_STYLE,
                      static_cast<LONG_PTR>(wp ? st | ES_READONLY : st & ~ES_READONLY));
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  }
  case EM_SETPASSWORDCHAR:
    if (!Multi(wnd)) {
      s->password = static_cast<WCHAR>(wp);
      Invalidate(*s, 0);
      Changed(wnd, *s, false);
    }
    return 0;
  case EM_GETPASSWORDCHAR:
    return s->password;
  case EM_GETLINECOUNT:
    return static_cast<LRESULT>(Layout(wnd, *s).starts.size());
  case EM_GETFIRSTVISIBLELINE:
    return static_cast<LRESULT>(Multi(wnd) ? s->topLine : 0);
  case EM_LINEINDEX: {
    const Lines& lines = Layout(wnd, *s);
    const auto& starts = lines.starts;
    long l = static_cast<int>(wp);
    if (l < 0) return static_cast<LRESULT>(starts[LineOf(lines, s->caret)]);
    if (static_cast<size_t>(l) >= starts.size()) return -1;
    return static_cast<LRESULT>(starts[static_cast<size_t>(l)]);
  }
  case EM_LINEFROMCHAR: {
    const Lines& lines = Layout(wnd, *s);
    long p = static_cast<int>(wp);
    size_t pos = p < 0 ? s->caret : std::min(static_cast<size_t>(p), s->text.size());
    return static_cast<LRESULT>(LineOf(lines, pos));
  }
  case EM_LINELENGTH: {
    const Lines& lines = Layout(wnd, *s);
    const auto& starts = lines.starts;
    long p = static_cast<int>(wp);
    size_t pos = p < 0 ? s->caret : std::min(static_cast<size_t>(p), s->text.size());
    size_t l = LineOf(lines, pos);
    return static_cast<LRESULT>(lines.ends[l] - starts[l]);
  }
  case EM_GETLINE: {
    // The first WORD of the buffer holds its size in characters; no terminator is written.
    const Lines& lines = Layout(wnd, *s);
    const auto& starts = lines.starts;
    if (wp >= starts.size() || !lp) return 0;
    auto* buf = reinterpret_cast<char16_t*>(lp);
    size_t room = *reinterpret_cast<WORD*>(buf);
    size_t a = starts[wp], n = std::min(lines.ends[wp] - a, room);
    std::memcpy(buf, s->text.data() + a, n * sizeof(char16_t));
    return static_cast<LRESULT>(n);
  }
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterEditClass() {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = EditProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = u"EDIT";
  RegisterClassW(&wc);
}
