// The tab control: a row of tabs with texts and application values above a display
// area; clicking a tab or moving with the arrows selects it, announced to the parent with
// TCN_SELCHANGING (which may refuse) and TCN_SELCHANGE.
#include "platform/win/CommCtrl.h"

#include "platform/win/CtrlInternal.h"

#include <algorithm>
#include <vector>

namespace {

// Runs the tab control from a TabState that TabProc fetches for each message. No positions are
// stored: TabRects measures the texts anew for painting, clicks, hit tests and item rectangles, so
// these agree after a change of text or font. Clicks and arrow keys go through UserSelect, which
// asks and then tells the parent, while messages from the program change the tabs or the current
// index directly and send no notification. Insertions and deletions also adjust the current index,
// which is -1 when there are no tabs.
constexpr LPCWSTR kProp = u"VellumorTabControl";
// Added once to the text width, so centred text gets about 6 pixels on either side.
constexpr int kTabPad = 12;

struct Tab {
  std::u16string text;
  LPARAM param = 0;
  int image = -1;
  bool rtlReading = false; // the text reads right to left (TCIF_RTLREADING with it)
};

// Measuring and drawing both take their flags from here, so a text is laid out the same way in
// each.
UINT ReadingFlags(const Tab& t) {
  return t.rtlReading ? DT_RTLREADING : 0;
}

struct TabState {
  std::vector<Tab> tabs;
  int cur = -1;
  bool focused = false;
  HFONT font = nullptr;
};

int TabHeight(HWND wnd, const TabState& s) {
  return vctl::FontHeight(wnd, vctl::ControlFont(s.font)) + 6;
}

// Gives one rectangle per tab, in the same order, so callers may use a tab index directly. Texts
// 40 and 30 pixels wide give tabs from x 2 to 54 and from 54 to 96. The margin of 2 at the left
// and top leaves room for the selected tab, which Paint enlarges by 2.
std::vector<RECT> TabRects(HWND wnd, const TabState& s) {
  const int h = TabHeight(wnd, s);
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s.font));
  std::vector<RECT> r;
  int x = 2;
  for (const Tab& t : s.tabs) {
    RECT calc{0, 0, 0, 0};
    DrawTextW(dc, t.text.c_str(), static_cast<int>(t.text.size()), &calc,
              DT_CALCRECT | DT_SINGLELINE | ReadingFlags(t));
    int w = calc.right + kTabPad;
    r.push_back(RECT{x, 2, x + w, 2 + h});
    x += w;
  }
  // The control's font must be out of the device context before it is released.
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return r;
}

// The display area below the tabs.
RECT DisplayRect(HWND wnd, const TabState& s) {
  // With a client area of 200 by 100 and a tab height of 22, top becomes 24, the inset gives {4,
  // 28, 196, 96}, and the last step moves top to 30.
  RECT r;
  GetClientRect(wnd, &r);
  r.top += 2 + TabHeight(wnd, s);
  InflateRect(&r, -4, -4);
  r.top += 2;
  return r;
}

LRESULT Notify(HWND wnd, UINT code) {
  HWND parent = GetParent(wnd);
  if (!parent) return 0;
  // The record may live on the stack because SendMessageW returns after the parent has handled it.
  // Without a parent the answer is 0, which UserSelect takes as consent.
  NMHDR nm{wnd, static_cast<UINT_PTR>(GetDlgCtrlID(wnd)), code};
  return SendMessageW(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The user selects tab i: the parent may refuse (TCN_SELCHANGING answers TRUE).
void UserSelect(HWND wnd, TabState& s, int i) {
  // The range check lets the arrow keys pass cur - 1 or cur + 1 unchecked: at either end nothing
  // happens. Choosing the current tab again sends nothing either.
  if (i < 0 || i >= static_cast<int>(s.tabs.size()) || i == s.cur) return;
  if (Notify(wnd, TCN_SELCHANGING)) return;
  // Set between the two notifications, so a parent that asks TCM_GETCURSEL gets the old tab during
  // TCN_SELCHANGING and the new one during TCN_SELCHANGE.
  s.cur = i;
  InvalidateRect(wnd, nullptr, TRUE);
  Notify(wnd, TCN_SELCHANGE);
}

void Paint(HWND wnd, TabState& s) {
  vctl::PaintScope paint(wnd);
  HDC dc = paint.dc;
  paint.Fill(vctl::ParentColors(wnd, dc, WM_CTLCOLORSTATIC));
  paint.SelectFont(vctl::ControlFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  auto rects = TabRects(wnd, s);
  RECT body = paint.client;
  body.top = 2 + TabHeight(wnd, s);
  // The body's edge is drawn before the tabs so that the selected tab can cover part of it. With a
  // tab height of 22 the body starts at y 24, while the selected tab reaches to 26 and its fill to
  // 28, which joins the tab to the body.
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    RECT r = rects[i];
    bool sel = static_cast<int>(i) == s.cur;
    if (sel) InflateRect(&r, 2, 2);
    RECT fill = r;
    fill.bottom += sel ? 2 : 0;
    FillRect(dc, &fill, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    const Tab& t = s.tabs[i];
    DrawTextW(dc, t.text.c_str(), static_cast<int>(t.text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | ReadingFlags(t));
    if (sel && s.focused) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
}

// Sets the fields of tab t named by mask from an ANSI or wide item.
template <class Char>
void SetItem(Tab& t, const TCITEMT<Char>& item) {
  // Fields without a mask bit keep their values. The reading direction changes just together with
  // a text: TCIF_RTLREADING alone does nothing, and a new text without it goes back to left to
  // right.
  if ((item.mask & TCIF_TEXT) && item.pszText) {
    t.text = vctl::MessageText(item.pszText);
    t.rtlReading = (item.mask & TCIF_RTLREADING) != 0;
  }
  if (item.mask & TCIF_PARAM) t.param = item.lParam;
  if (item.mask & TCIF_IMAGE) t.image = item.iImage;
}

// Fills in the fields the caller asked for by mask and leaves the others as they were.
template <class Char>
void GetItem(const Tab& t, TCITEMT<Char>& item) {
  if (item.mask & TCIF_TEXT) vctl::CopyMessageText(t.text, item.pszText, item.cchTextMax);
  if (item.mask & TCIF_PARAM) item.lParam = t.param;
  if (item.mask & TCIF_IMAGE) item.iImage = t.image;
}

LRESULT TabProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TabState* s = vctl::AttachState<TabState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  // Worked out for every message but meaningful just where the WPARAM is a tab index; the other
  // cases must not rely on index or valid.
  auto index = static_cast<int>(wp);
  bool valid = index >= 0 && index < static_cast<int>(s->tabs.size());
  LRESULT answered = 0;
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered))
    return answered;
  switch (msg) {
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    s->focused = msg == WM_SETFOCUS;
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // Without this answer a dialog would use the arrow keys to move between its controls, and
    // WM_KEYDOWN below wouldn't see them.
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN: {
    auto rects = TabRects(wnd, *s);
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    for (size_t i = 0; i < rects.size(); ++i)
      if (PtInRect(&rects[i], p)) {
        if (!(GetWindowLongPtrW(wnd, GWL_STYLE) & TCS_FOCUSNEVER) && GetFocus() != wnd)
          SetFocus(wnd);
        UserSelect(wnd, *s, static_cast<int>(i));
        // Leaves the loop, not the case, so NM_CLICK follows whether or not a tab was hit.
        break;
      }
    Notify(wnd, NM_CLICK);
    return 0;
  }
  case WM_KEYDOWN:
    if (wp == VK_LEFT || wp == VK_UP) UserSelect(wnd, *s, s->cur - 1);
    if (wp == VK_RIGHT || wp == VK_DOWN) UserSelect(wnd, *s, s->cur + 1);
    return 0;
  case TCM_GETITEMCOUNT:
    return static_cast<LRESULT>(s->tabs.size());
  case TCM_INSERTITEMA:
  case TCM_INSERTITEMW: {
    if (!lp || index < 0) return -1;
    // An index past the end appends: 99 with three tabs inserts at 3, and 3 is returned.
    size_t at = std::min(static_cast<size_t>(index), s->tabs.size());
    Tab t;
    vctl::WithMessageStruct<TCITEMT>(msg == TCM_INSERTITEMA, lp,
                                     [&](const auto& item) { SetItem(t, item); });
    s->tabs.insert(s->tabs.begin() + static_cast<ptrdiff_t>(at), t);
    // Keeps the same tab current when one is put at or before it: with cur 1, inserting at 1 makes
    // cur 2. The first tab of an empty control becomes current by the next line.
    if (s->cur >= static_cast<int>(at)) ++s->cur;
    if (s->cur < 0) s->cur = 0;
    InvalidateRect(wnd, nullptr, TRUE);
    return static_cast<LRESULT>(at);
  }
  case TCM_SETITEMA:
  case TCM_SETITEMW:
    if (!valid || !lp) return FALSE;
    vctl::WithMessageStruct<TCITEMT>(msg == TCM_SETITEMA, lp, [&](const auto& item) {
      SetItem(s->tabs[static_cast<size_t>(index)], item);
    });
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case TCM_GETITEMA:
  case TCM_GETITEMW:
    if (!valid || !lp) return FALSE;
    vctl::WithMessageStruct<TCITEMT>(msg == TCM_GETITEMA, lp, [&](auto& item) {
      GetItem(s->tabs[static_cast<size_t>(index)], item);
    });
    return TRUE;
  case TCM_DELETEITEM:
    if (!valid) return FALSE;
    s->tabs.erase(s->tabs.begin() + index);
    // The size is already the reduced one. Of three tabs with cur 2, deleting tab 0 gives cur 1,
    // the same tab as before; with cur 1, deleting tab 1 leaves cur at 1, now the tab that
    // followed.
    if (s->cur >= static_cast<int>(s->tabs.size()) || s->cur > index) --s->cur;
    if (s->cur < 0 && !s->tabs.empty()) s->cur = 0;
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case TCM_DELETEALLITEMS:
    s->tabs.clear();
    s->cur = -1;
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case TCM_GETCURSEL:
  // The focused tab and the selected tab are one and the same here, so both queries share an
  // answer.
  case TCM_GETCURFOCUS:
    return s->cur;
  case TCM_SETCURSEL:
  case TCM_SETCURFOCUS: {
    // Set by the program: no notification.
    int old = s->cur;
    if (!valid) return -1;
    s->cur = index;
    InvalidateRect(wnd, nullptr, TRUE);
    return old;
  }
  case TCM_GETROWCOUNT:
    // TabRects places all tabs side by side and never wraps them.
    return 1;
  case TCM_GETITEMRECT: {
    if (!valid || !lp) return FALSE;
    *reinterpret_cast<RECT*>(lp) = TabRects(wnd, *s)[static_cast<size_t>(index)];
    return TRUE;
  }
  case TCM_HITTEST: {
    auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
    if (!info) return -1;
    auto rects = TabRects(wnd, *s);
    for (size_t i = 0; i < rects.size(); ++i)
      if (PtInRect(&rects[i], info->pt)) {
        info->flags = 6; // TCHT_ONITEM
        return static_cast<LRESULT>(i);
      }
    info->flags = 1; // TCHT_NOWHERE
    return -1;
  }
  case TCM_ADJUSTRECT: {
    // WParam FALSE: window rectangle to display area; TRUE: the reverse.
    auto* r = reinterpret_cast<RECT*>(lp);
    if (!r) return 0;
    RECT cr;
    GetClientRect(wnd, &cr);
    // Just the margins between client area and display area are applied, so the caller's rectangle
    // may have any size or position. With the client 200 by 100 and the display area {4, 30, 196,
    // 96}, {0, 0, 200, 100} becomes {4, 30, 196, 96}, and the reverse restores it.
    RECT d = DisplayRect(wnd, *s);
    if (wp) {
      r->left -= d.left;
      r->top -= d.top;
      r->right += cr.right - d.right;
      r->bottom += cr.bottom - d.bottom;
    } else {
      r->left += d.left;
      r->top += d.top;
      r->right -= cr.right - d.right;
      r->bottom -= cr.bottom - d.bottom;
    }
    return 0;
  }
  case CCM_SETUNICODEFORMAT:
  case CCM_GETUNICODEFORMAT:
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterTabControlClass() {
  // The body's edge runs around the whole client area, so a change of width or height must repaint
  // everything.
  vctl::RegisterCommonClass(WC_TABCONTROLW, TabProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
}
