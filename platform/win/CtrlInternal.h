// Helpers shared by the standard control classes (not part of the public interface): the
// per-window state object kept in a window property, notifications to the parent, the
// control's font and the colours the parent chooses for it.
#pragma once

#include "platform/win/WinCtrls.h"
#include "platform/win/WinGdi.h"

#include <functional>
#include <string>
#include <vector>

namespace vctl {

// The state object of type T that a control keeps under the property name; nullptr before
// WM_NCCREATE and after WM_NCDESTROY.
template <class T>
T* StateOf(HWND wnd, LPCWSTR prop) {
  return static_cast<T*>(GetPropW(wnd, prop));
}

// Creates the state on WM_NCCREATE and deletes it on WM_NCDESTROY; returns the state (or
// nullptr once it is gone).
template <class T>
T* AttachState(HWND wnd, UINT msg, LPCWSTR prop) {
  if (msg == WM_NCCREATE && !GetPropW(wnd, prop)) SetPropW(wnd, prop, new T());
  T* s = StateOf<T>(wnd, prop);
  if (msg == WM_NCDESTROY && s) {
    RemovePropW(wnd, prop);
    delete s;
    return nullptr;
  }
  return s;
}

// An item of a list box or combo box.
struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
};

// Inserts text into items at index (-1: the end; sorted: its place among equal-or-lesser
// texts, without case); the index, or -1 for an index beyond the end.
int InsertItem(std::vector<ListItem>& items, std::u16string text, int index, bool sorted);

// Removes the item at index (which must exist) and keeps cur, the index of the current
// item, pointing at the same item: -1 when that item was the one removed.
void DeleteItem(std::vector<ListItem>& items, int index, int& cur);

// The first item after start (-1: from the first; going round) whose text begins with
// (exact: equals) text, without case; -1 when none.
int FindItem(const std::vector<ListItem>& items, int start, const std::u16string& text, bool exact);

// Sends WM_COMMAND(code) to the control's parent, as a control notification.
void NotifyParent(HWND wnd, WORD code);

// The font a control draws with: the one WM_SETFONT gave, else the default GUI font.
HFONT ControlFont(HFONT set);

// The character height (tmHeight) of font on a device context of wnd (nullptr: the screen).
int FontHeight(HWND wnd, HFONT font);

// Asks the parent for the control's colours (WM_CTLCOLOR...) and sets them on dc; returns
// the background brush.
HBRUSH ParentColors(HWND wnd, HDC dc, UINT ctlColorMsg);

// The DrawText flags of the window's reading order: DT_RTLREADING with WS_EX_RTLREADING,
// DT_RIGHT (in place of the left alignment) with WS_EX_RIGHT.
UINT ReadingOrderFormat(HWND wnd);

// A control's painting, from BeginPaint to EndPaint: the device context and the client
// rectangle. The font chosen with SelectFont is put back before EndPaint.
class PaintScope {
public:
  explicit PaintScope(HWND wnd) : wnd_(wnd), dc(BeginPaint(wnd, &ps_)) {
    GetClientRect(wnd, &client);
  }
  ~PaintScope() {
    if (oldFont_) SelectObject(dc, oldFont_);
    EndPaint(wnd_, &ps_);
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  // Fills the client rectangle with brush.
  void Fill(HBRUSH brush) { FillRect(dc, &client, brush); }
  // Selects font (once) into the context.
  void SelectFont(HFONT font) { oldFont_ = SelectObject(dc, font); }
  // The start of a control drawn on the button face: the client rectangle filled with it,
  // the control's font (ControlFont of set) selected, text drawn transparently in the
  // button-text colour.
  void FaceText(HFONT set) {
    Fill(GetSysColorBrush(COLOR_BTNFACE));
    SelectFont(ControlFont(set));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }

private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HGDIOBJ oldFont_ = nullptr;

public:
  HDC dc;
  RECT client{};
};

// The messages answered alike by the controls that draw themselves wholly in WM_PAINT:
// WM_PAINT calls paint, WM_ERASEBKGND is left to the painting, WM_SETFONT keeps the font in
// font and then calls fontSet (none: the control is redrawn when lp asks), WM_GETFONT gives
// the font. True, with result set, for these messages.
inline bool PaintAndFontMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, HFONT& font,
                                const std::function<void()>& paint, LRESULT& result,
                                const std::function<void()>& fontSet = nullptr) {
  switch (msg) {
  case WM_PAINT:
    paint();
    result = 0;
    return true;
  case WM_ERASEBKGND:
    result = 1;
    return true;
  case WM_SETFONT:
    font = reinterpret_cast<HFONT>(wp);
    if (fontSet)
      fontSet();
    else if (lp)
      InvalidateRect(wnd, nullptr, TRUE);
    result = 0;
    return true;
  case WM_GETFONT:
    result = reinterpret_cast<LRESULT>(font);
    return true;
  default:
    return false;
  }
}

// Draws a 3-D sunken client edge inside r and shrinks r by it.
void DrawSunkenEdge(HDC dc, RECT& r);

// Calls proc with a text message of the standard controls (LB_ADDSTRING, CB_GETLBTEXT,
// EM_REPLACESEL...) from a caller of the other character set, converting the text in and
// out; false (proc not called) for any other message.
bool ConvertControlText(WNDPROC proc, bool procUnicode, HWND wnd, UINT msg, WPARAM wParam,
                        LPARAM lParam, LRESULT& result);

// Creates a control of a dialog window, with the dialog font, below the controls made
// before it: as with the dialog manager, the window order (and so the tab order) is the
// order of creation.
HWND DialogControl(HWND dlg, LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h,
                   int id, DWORD exStyle = 0);

// Runs the loop of a modal dialog until done is set: messages of the dialog go through the
// dialog keyboard interface, input for other windows is dropped, and the dialog hook is
// called whenever no message waits. A quit message ends the loop and is posted again for
// the loop outside.
void RunDialogLoop(HWND dlg, const bool& done);

// Width in pixels of text on dc.
int TextWidth(HDC dc, const std::u16string& text);

// Registers a control class: global, with the arrow cursor and the class style given.
void RegisterCommonClass(LPCWSTR name, WNDPROC proc, UINT style);

// Calls f with the structure lp points to, as S<char> for the ANSI form of a message (ansi)
// and as S<char16_t> for the wide form; returns what f returns.
template <template <class> class S, class F>
decltype(auto) WithMessageStruct(bool ansi, LPARAM lp, F&& f) {
  if (ansi) return f(*reinterpret_cast<S<char>*>(lp));
  return f(*reinterpret_cast<S<char16_t>*>(lp));
}

// The text an ANSI (system code page) or wide message brings; empty for none.
std::u16string MessageText(const char* text);
std::u16string MessageText(const char16_t* text);
// Copies text into the caller's ANSI or wide buffer of size units, cut to fit and ended
// with a zero; nothing for a missing buffer.
void CopyMessageText(const std::u16string& text, char* buffer, int size);
void CopyMessageText(const std::u16string& text, char16_t* buffer, int size);

} // namespace vctl
