// The header control (SysHeader32): a row of column captions above a report. With
// HDS_BUTTONS a caption is a button that sinks while pressed and reports a click
// (HDN_ITEMCLICKW) to the parent; dragging the edge between two captions resizes the left
// one (HDN_ITEMCHANGEDW, HDN_ENDTRACKW), and a double click on it asks the parent to fit
// the column (HDN_DIVIDERDBLCLICKW).
#include "platform/win/CommCtrlListView.h"

#include "platform/win/CtrlInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Lays captions side by side, paints them and turns the mouse into clicks, resizes and requests to
// fit a column. ItemAt decides whether a point lies on a caption's body or on an edge, so a press
// in HeaderProc sets either pressed or tracking in HeaderState, and the moves and the release that
// follow read it. Left edges are not stored: ItemLeft sums the widths, so one changed width moves
// the captions after it. The vctl functions further down register window classes and carry text
// between UTF-16 and the character set of a message, and the list view uses them too.
constexpr LPCWSTR kHeaderProp = u"VellumorHeader";
// Pixels on either side of a caption's right edge where a press resizes it.
constexpr int kDividerGrip = 4;
constexpr int kTextPad = 6;

struct HeaderItem {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT;
  LPARAM data = 0;
};

struct HeaderState {
  std::vector<HeaderItem> items;
  HFONT font = nullptr;
  int pressed = -1; // the caption held down
  bool pressedIn = false;
  int tracking = -1;   // the caption being resized
  int trackOffset = 0; // the mouse's distance from the edge being dragged
};

// Sums the widths before index, so 50, 80, 30 give 130 for index 2; index must not exceed the
// caption count.
int ItemLeft(const HeaderState& s, int index) {
  int x = 0;
  for (int i = 0; i < index; ++i)
    x += s.items[static_cast<size_t>(i)].width;
  return x;
}

RECT ItemRect(HWND wnd, const HeaderState& s, int index) {
  RECT cr;
  GetClientRect(wnd, &cr);
  int left = ItemLeft(s, index);
  return RECT{left, 0, left + s.items[static_cast<size_t>(index)].width, cr.bottom};
}

// The caption at x, or -1; divider: the caption whose right edge is at x.
int ItemAt(const HeaderState& s, int x, bool& divider) {
  int left = 0;
  divider = false;
  for (size_t i = 0; i < s.items.size(); ++i) {
    int right = left + s.items[i].width;
    // The edge is tested before the body and reaches both ways: with widths 100 and 80, x from 96
    // to 104 is the divider of caption 0 and 105 is the body of caption 1.
    if (std::abs(x - right) <= kDividerGrip) {
      // Past a zero-width caption the grip belongs to the last one there.
      size_t j = i;
      // With widths 100, 0, 0, 60 three edges lie at 100; j goes from 0 to 2, so a drag to the
      // right opens hidden caption 2 instead of widening caption 0.
      while (j + 1 < s.items.size() && s.items[j + 1].width == 0)
        ++j;
      divider = true;
      return static_cast<int>(j);
    }
    if (x >= left && x < right) return static_cast<int>(i);
    left = right;
  }
  return -1;
}

LRESULT Notify(HWND wnd, UINT code, int item, HDITEMW* pitem) {
  NMHEADERW nm{{wnd, static_cast<UINT_PTR>(GetDlgCtrlID(wnd)), code}, item, 0, pitem};
  HWND parent = GetParent(wnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

void NotifyWidth(HWND wnd, const HeaderState& s, UINT code, int item) {
  HDITEMW hi{};
  hi.mask = HDI_WIDTH;
  // The width is read back from the item, so callers store a new one before they notify.
  hi.cxy = s.items[static_cast<size_t>(item)].width;
  Notify(wnd, code, item, &hi);
}

void Paint(HWND wnd, HeaderState& s) {
  vctl::PaintScope paint(wnd);
  paint.FaceText(s.font);
  HDC dc = paint.dc;
  const RECT& cr = paint.client;
  const bool buttons = GetWindowLongPtrW(wnd, GWL_STYLE) & HDS_BUTTONS;
  int right = 0;
  for (size_t i = 0; i < s.items.size(); ++i) {
    RECT r = ItemRect(wnd, s, static_cast<int>(i));
    right = r.right;
    if (r.right <= r.left) continue;
    // A press whose pointer has left the caption is drawn raised but not forgotten.
    const bool down = buttons && s.pressed == static_cast<int>(i) && s.pressedIn;
    if (down)
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    else
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    RECT t = r;
    InflateRect(&t, -kTextPad, -2);
    if (down) OffsetRect(&t, 1, 1);
    const HeaderItem& item = s.items[i];
    UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                 : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                              : DT_LEFT;
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &t,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS |
                  vctl::ReadingOrderFormat(wnd));
  }
  // The space right of the last caption is one wide empty button.
  if (right < cr.right) {
    RECT rest{right, 0, cr.right, cr.bottom};
    DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
  }
}

template <class Char>
void TakeItem(HeaderItem& item, const HDITEMT<Char>& hi) {
  // Fields outside the mask keep their values, which lets one function serve inserting and
  // setting; a negative width becomes 0 so that left edges never run backwards.
  if (hi.mask & HDI_WIDTH) item.width = std::max(0, hi.cxy);
  if (hi.mask & HDI_FORMAT) item.fmt = hi.fmt;
  if (hi.mask & HDI_LPARAM) item.data = hi.lParam;
  if (hi.mask & HDI_TEXT) item.text = vctl::MessageText(hi.pszText);
}

template <class Char>
BOOL GiveItem(const HeaderItem& item, HDITEMT<Char>& hi) {
  if (hi.mask & HDI_WIDTH) hi.cxy = item.width;
  if (hi.mask & HDI_FORMAT) hi.fmt = item.fmt;
  if (hi.mask & HDI_LPARAM) hi.lParam = item.data;
  if (hi.mask & HDI_TEXT) vctl::CopyMessageText(item.text, hi.pszText, hi.cchTextMax);
  return TRUE;
}

void Redraw(HWND wnd) {
  InvalidateRect(wnd, nullptr, TRUE);
}

LRESULT HeaderProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  HeaderState* s = vctl::AttachState<HeaderState>(wnd, msg, kHeaderProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  const int index = static_cast<int>(wp);
  // For mouse messages wParam holds key flags, so index and valid mean something just for the HDM_
  // messages that take an index.
  const bool valid = index >= 0 && index < static_cast<int>(s->items.size());
  LRESULT answered = 0;
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered))
    return answered;
  switch (msg) {
  case WM_SETCURSOR: {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(wnd, &p);
    bool divider = false;
    if (ItemAt(*s, p.x, divider) >= 0 && divider) {
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;
    }
    break;
  }
  case WM_LBUTTONDOWN: {
    bool divider = false;
    const int x = GET_X_LPARAM(lp);
    int i = ItemAt(*s, x, divider);
    if (i < 0) return 0;
    // The capture keeps moves and the release coming here when the pointer leaves the window.
    SetCapture(wnd);
    if (divider) {
      s->tracking = i;
      // A press at 103 on an edge at 100 stores 3; moving to 123 then puts the edge at 120, so it
      // does not jump to the pointer.
      s->trackOffset = x - (ItemLeft(*s, i) + s->items[static_cast<size_t>(i)].width);
    } else if (GetWindowLongPtrW(wnd, GWL_STYLE) & HDS_BUTTONS) {
      s->pressed = i;
      s->pressedIn = true;
      Redraw(wnd);
    }
    return 0;
  }
  // CS_DBLCLKS turns the second of two quick presses into this message; on a caption's body it is
  // handled as a plain press, so quick clicks all count.
  case WM_LBUTTONDBLCLK: {
    bool divider = false;
    int i = ItemAt(*s, GET_X_LPARAM(lp), divider);
    if (i >= 0 && divider)
      Notify(wnd, HDN_DIVIDERDBLCLICKW, i, nullptr);
    else if (i >= 0)
      return HeaderProc(wnd, WM_LBUTTONDOWN, wp, lp);
    return 0;
  }
  case WM_MOUSEMOVE: {
    const int x = GET_X_LPARAM(lp);
    if (s->tracking >= 0) {
      HeaderItem& item = s->items[static_cast<size_t>(s->tracking)];
      int width = std::max(0, x - s->trackOffset - ItemLeft(*s, s->tracking));
      if (width != item.width) {
        item.width = width;
        Redraw(wnd);
        NotifyWidth(wnd, *s, HDN_ITEMCHANGEDW, s->tracking);
      }
    } else if (s->pressed >= 0) {
      RECT r = ItemRect(wnd, *s, s->pressed);
      bool in = PtInRect(&r, POINT{x, GET_Y_LPARAM(lp)});
      if (in != s->pressedIn) {
        s->pressedIn = in;
        Redraw(wnd);
      }
    }
    return 0;
  }
  case WM_LBUTTONUP: {
    // Releasing the capture ends any press; what it ended is read first.
    const int tracking = s->tracking, pressed = s->pressed;
    const bool in = s->pressedIn;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED comes back into this procedure and
    // then finds nothing to cancel.
    s->tracking = s->pressed = -1;
    s->pressedIn = false;
    if (GetCapture() == wnd) ReleaseCapture();
    if (tracking >= 0) {
      NotifyWidth(wnd, *s, HDN_ENDTRACKW, tracking);
    } else if (pressed >= 0) {
      Redraw(wnd);
      if (in) Notify(wnd, HDN_ITEMCLICKW, pressed, nullptr);
    }
    return 0;
  }
  // Losing the capture midway cancels a press without a click and ends a resize without
  // HDN_ENDTRACKW; the width reached stays.
  case WM_CAPTURECHANGED:
    s->tracking = -1;
    if (s->pressed >= 0) {
      s->pressed = -1;
      Redraw(wnd);
    }
    return 0;
  case HDM_GETITEMCOUNT:
    return static_cast<LRESULT>(s->items.size());
  case HDM_INSERTITEMA:
  case HDM_INSERTITEMW: {
    HeaderItem item;
    vctl::WithMessageStruct<HDITEMT>(msg == HDM_INSERTITEMA, lp,
                                     [&](const auto& hi) { TakeItem(item, hi); });
    // An index past either end is brought in, so 99 with three captions inserts at 3, and the real
    // position is returned.
    int at = std::clamp(index, 0, static_cast<int>(s->items.size()));
    s->items.insert(s->items.begin() + at, item);
    Redraw(wnd);
    return at;
  }
  case HDM_DELETEITEM:
    if (!valid) return FALSE;
    s->items.erase(s->items.begin() + index);
    Redraw(wnd);
    return TRUE;
  case HDM_SETITEMA:
  case HDM_SETITEMW:
    if (!valid) return FALSE;
    vctl::WithMessageStruct<HDITEMT>(msg == HDM_SETITEMA, lp, [&](const auto& hi) {
      TakeItem(s->items[static_cast<size_t>(index)], hi);
    });
    Redraw(wnd);
    return TRUE;
  case HDM_GETITEMA:
  case HDM_GETITEMW:
    if (!valid) return FALSE;
    return vctl::WithMessageStruct<HDITEMT>(msg == HDM_GETITEMA, lp, [&](auto& hi) {
      return GiveItem(s->items[static_cast<size_t>(index)], hi);
    });
  case HDM_GETITEMRECT:
    if (!valid) return FALSE;
    *reinterpret_cast<RECT*>(lp) = ItemRect(wnd, *s, index);
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

namespace vctl {

void RegisterCommonClass(LPCWSTR name, WNDPROC proc, UINT style) {
  WNDCLASSW wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

// Overloading on the character type lets templates such as TakeItem call one name; a null pointer
// gives an empty string.
std::u16string MessageText(const char* text) {
  return text ? AnsiToWide(text) : std::u16string();
}

std::u16string MessageText(const char16_t* text) {
  return text ? std::u16string(text) : std::u16string();
}

namespace {
template <class Char>
void CopyOut(const std::basic_string<Char>& text, Char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // One unit is kept for the ending zero: "Column" into a buffer of 4 gives "Col".
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
}
} // namespace

void CopyMessageText(const std::u16string& text, char* buffer, int size) {
  // Converted before it is cut, so size counts units of the caller's character set.
  CopyOut(WideToAnsi(text), buffer, size);
}

void CopyMessageText(const std::u16string& text, char16_t* buffer, int size) {
  CopyOut(text, buffer, size);
}

} // namespace vctl

void RegisterHeaderClass() {
  // The redraw styles repaint everything on a size change, since captions reach the bottom edge
  // and the filler the right one.
  vctl::RegisterCommonClass(WC_HEADERW, HeaderProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}
