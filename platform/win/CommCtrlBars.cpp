// The status bar, progress bar and track bar common controls, and their registration.
#include "platform/win/CommCtrl.h"
#include "platform/win/CommCtrlListView.h"

#include "platform/win/CtrlInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// Declared here because InitCommonControls, at the end, registers the tab control together with
// the three bars implemented below.
void RegisterTabControlClass();

namespace {

// ---------------------------------------------------------------------------
// Status bar

constexpr LPCWSTR kStatusProp = u"VellumorStatusBar";

struct Part {
  std::u16string text;
  WPARAM flags = 0; // SBT_ flags given with the text
  LPARAM data = 0;  // the owner-draw value
};

// rights and parts have the same length and at least one entry, which PartRect and WM_SETTEXT rely
// on; SB_SETPARTS changes both together.
struct StatusState {
  std::vector<int> rights{-1}; // right edge of each part, -1: to the end
  std::vector<Part> parts{Part{}};
  // Kept beside the parts, so switching simple mode on and off loses neither text.
  Part simple;
  bool isSimple = false;
  HFONT font = nullptr;
};

// Each part starts 2 pixels after the right edge of the one before. With edges {100, 250, -1} in a
// client 400 wide, the parts span 0 to 100, 102 to 250 and 252 to 400. Outside simple mode, i must
// be a valid part index.
RECT PartRect(HWND wnd, const StatusState& s, size_t i) {
  RECT cr;
  GetClientRect(wnd, &cr);
  if (s.isSimple) return RECT{0, 2, cr.right, cr.bottom};
  int left = i == 0 ? 0 : s.rights[i - 1] + 2;
  int right = s.rights[i] < 0 ? cr.right : std::min<int>(s.rights[i], cr.right);
  return RECT{left, 2, right, cr.bottom};
}

void PaintStatus(HWND wnd, StatusState& s) {
  vctl::PaintScope paint(wnd);
  paint.FaceText(s.font);
  HDC dc = paint.dc;
  size_t n = s.isSimple ? 1 : s.parts.size();
  for (size_t i = 0; i < n; ++i) {
    const Part& p = s.isSimple ? s.simple : s.parts[i];
    RECT r = PartRect(wnd, s, i);
    // SBT_NOBORDERS wins over SBT_POPOUT. The edge does not shrink r, so an owner-drawn part is
    // handed the rectangle with its border included.
    if (!(p.flags & SBT_NOBORDERS))
      DrawEdge(dc, &r, (p.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    if (p.flags & SBT_OWNERDRAW) {
      DRAWITEMSTRUCT di{
          0, static_cast<UINT>(GetDlgCtrlID(wnd)), static_cast<UINT>(i), ODA_DRAWENTIRE, 0, wnd, dc,
          r, static_cast<ULONG_PTR>(p.data)};
      // The parent draws during this call, while dc and di are still valid.
      if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    // Text after one tab is centred, after two right-aligned; more tabs split the text.
    std::u16string t = p.text;
    UINT align = DT_LEFT;
    // Two tabs have to be tested first, since such a text would also match the test for one:
    // "\t\tLn 5" is drawn as "Ln 5" at the right.
    if (t.size() >= 2 && t[0] == u'\t' && t[1] == u'\t') {
      align = DT_RIGHT;
      t.erase(0, 2);
    } else if (!t.empty() && t[0] == u'\t') {
      align = DT_CENTER;
      t.erase(0, 1);
    }
    // Keeps the text off the edge drawn around the part.
    InflateRect(&r, -3, -1);
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS |
                  ((p.flags & SBT_RTLREADING) ? DT_RTLREADING : 0));
  }
}

// Finds the part named by the low byte of wp, so flags in the higher bits do no harm. An index
// past the last part gives null, which callers must test.
Part* PartOf(StatusState& s, WPARAM wp) {
  size_t i = wp & 0xFF;
  if (i == SB_SIMPLEID) return &s.simple;
  return i < s.parts.size() ? &s.parts[i] : nullptr;
}

// Handles one status bar, whose state hangs on the window under kStatusProp. Messages that arrive
// while there is no state get the default handling.
LRESULT StatusProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  StatusState* s = vctl::AttachState<StatusState>(wnd, msg, kStatusProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  LRESULT answered = 0;
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { PaintStatus(wnd, *s); }, answered))
    return answered;
  switch (msg) {
  case WM_SETTEXT:
    // The window text is the first part's (or the simple) text.
    DefWindowProcW(wnd, msg, wp, lp);
    (s->isSimple ? s->simple : s->parts[0]).text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case SB_SETTEXTA:
  case SB_SETTEXTW: {
    Part* p = PartOf(*s, wp);
    if (!p) return FALSE;
    // The flags are replaced along with the text, so a later text without flags brings back the
    // sunken border. A wp of 0x0201 means part 1, raised.
    p->flags = wp & 0xFF00;
    // Tested before lp is looked at as a string, because for an owner-drawn part it is an
    // arbitrary value for the parent.
    if (wp & SBT_OWNERDRAW) {
      p->data = lp;
      p->text.clear();
    } else if (!lp) {
      p->text.clear();
    } else {
      p->text = msg == SB_SETTEXTW ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                                   : AnsiToWide(reinterpret_cast<LPCSTR>(lp));
    }
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  }
  case SB_GETTEXTLENGTHA:
  case SB_GETTEXTLENGTHW:
  case SB_GETTEXTA:
  case SB_GETTEXTW: {
    // Low word: the length; high word: the SBT_ flags.
    Part* p = PartOf(*s, wp);
    if (!p) return 0;
    bool wide = msg == SB_GETTEXTW || msg == SB_GETTEXTLENGTHW;
    // The ANSI length is counted after conversion, as one UTF-16 unit can take several bytes in
    // the code page.
    std::string a = wide ? std::string() : WideToAnsi(p->text);
    size_t len = wide ? p->text.size() : a.size();
    // The message carries no buffer size: the caller must provide room for the length plus a
    // terminator, which SB_GETTEXTLENGTH tells beforehand.
    if ((msg == SB_GETTEXTA || msg == SB_GETTEXTW) && lp) {
      if (p->flags & SBT_OWNERDRAW) return p->data;
      if (wide)
        std::memcpy(reinterpret_cast<char16_t*>(lp), p->text.c_str(), (len + 1) * sizeof(char16_t));
      else
        std::memcpy(reinterpret_cast<char*>(lp), a.c_str(), len + 1);
    }
    // Five characters in a raised part give 0x02000005.
    return MAKELRESULT(static_cast<int>(len), static_cast<int>(p->flags));
  }
  case SB_SETPARTS: {
    // A count of 0 becomes 1, so parts[0] exists at any time, and 300 becomes 256. The caller's
    // array must hold that many edges.
    size_t n = std::clamp<size_t>(wp, 1, 256);
    if (!lp) return FALSE;
    auto* rights = reinterpret_cast<const int*>(lp);
    s->rights.assign(rights, rights + n);
    // Parts that remain keep their text and flags; added ones start empty.
    s->parts.resize(n);
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  }
  case SB_GETPARTS: {
    // Copies no more edges than the caller has room for, but returns the full count, so a null lp
    // can be used to ask for it.
    if (lp)
      for (size_t i = 0; i < std::min<size_t>(wp, s->rights.size()); ++i)
        reinterpret_cast<int*>(lp)[i] = s->rights[i];
    return static_cast<LRESULT>(s->rights.size());
  }
  case SB_GETRECT: {
    size_t i = wp;
    // In simple mode any index passes, because PartRect then ignores it.
    if (!lp || (!s->isSimple && i >= s->parts.size())) return FALSE;
    *reinterpret_cast<RECT*>(lp) = PartRect(wnd, *s, i);
    return TRUE;
  }
  case SB_GETBORDERS:
    if (lp) {
      auto* b = reinterpret_cast<int*>(lp);
      // Side border, top border and the gap between parts; these numbers must agree with the ones
      // PartRect uses.
      b[0] = 0;
      b[1] = 2;
      b[2] = 2;
    }
    return TRUE;
  case SB_SIMPLE:
    s->isSimple = wp != 0;
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case SB_ISSIMPLE:
    return s->isSimple;
  case SB_SETMINHEIGHT:
    return 0;
  // The A and W messages are both understood at all times, so there is no mode to switch.
  case CCM_SETUNICODEFORMAT:
  case CCM_GETUNICODEFORMAT:
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Progress bar

constexpr LPCWSTR kProgressProp = u"VellumorProgress";

// setPos keeps pos between lo and hi, or at lo when hi is below it.
struct ProgressState {
  int lo = 0, hi = 100, pos = 0, step = 10;
};

LRESULT ProgressProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ProgressState* s = vctl::AttachState<ProgressState>(wnd, msg, kProgressProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  // Every change of position goes through here. It clamps, repaints only if the value moved and
  // returns the old one: at 95 in 0 to 100, a request for 120 stores 100 and returns 95.
  auto setPos = [&](int p) {
    int old = s->pos;
    // std::clamp needs an upper bound no lower than the lower one, hence the max for a reversed
    // range.
    s->pos = std::clamp(p, s->lo, std::max(s->lo, s->hi));
    if (s->pos != old) InvalidateRect(wnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  };
  switch (msg) {
  case WM_PAINT: {
    vctl::PaintScope paint(wnd);
    paint.Fill(GetSysColorBrush(COLOR_BTNFACE));
    HDC dc = paint.dc;
    RECT r = paint.client;
    // BF_ADJUST shrinks r to the inside of the edge, so the bar does not paint over it.
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // At least 1, as MulDiv cannot divide by zero; with an empty range pos equals lo and the bar
    // has no length.
    int span = std::max(1, s->hi - s->lo);
    bool vert = GetWindowLongPtrW(wnd, GWL_STYLE) & PBS_VERTICAL;
    // The bar grows from the left, or from the bottom when vertical: 200 pixels at position 25 of
    // 0 to 100 fill 50.
    RECT bar = r;
    if (vert)
      bar.top = r.bottom - MulDiv(r.bottom - r.top, s->pos - s->lo, span);
    else
      bar.right = r.left + MulDiv(r.right - r.left, s->pos - s->lo, span);
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    return 0;
  }
  // WM_PAINT fills the whole client area, so erasing first would only flicker.
  case WM_ERASEBKGND:
    return 1;
  case PBM_SETRANGE:
  case PBM_SETRANGE32: {
    // Only the low 16 bits of each limit fit in this answer; PBM_GETRANGE returns a limit in full.
    LRESULT old = MAKELRESULT(s->lo, s->hi);
    if (msg == PBM_SETRANGE) {
      // The words are taken as unsigned, 0 to 65535, unlike the signed ones of TBM_SETRANGE.
      s->lo = LOWORD(static_cast<uintptr_t>(lp));
      s->hi = HIWORD(static_cast<uintptr_t>(lp));
    } else {
      s->lo = static_cast<int>(wp);
      s->hi = static_cast<int>(lp);
    }
    // Brings the old position into the new range. The repaint that follows is still needed, since
    // an unchanged position fills a different length in another range.
    setPos(s->pos);
    InvalidateRect(wnd, nullptr, TRUE);
    return old;
  }
  case PBM_GETRANGE:
    return wp ? s->lo : s->hi;
  case PBM_SETPOS:
    return setPos(static_cast<int>(wp));
  case PBM_DELTAPOS:
    return setPos(s->pos + static_cast<int>(wp));
  case PBM_SETSTEP: {
    int old = s->step;
    s->step = static_cast<int>(wp);
    return old;
  }
  case PBM_STEPIT: {
    // Stepping past the end starts again from the low end.
    int next = s->pos + s->step;
    // At 95 of 0 to 100 with step 10, 105 becomes 5. Landing exactly on 100 stays there, and the
    // next step wraps.
    if (next > s->hi) next = s->lo + (next - s->hi);
    return setPos(next);
  }
  case PBM_GETPOS:
    return s->pos;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Track bar

constexpr LPCWSTR kTrackProp = u"VellumorTrackBar";
// The thumb's size along the channel. Drawing, hit testing and mouse conversion all use it, so
// they stay in step.
constexpr int kThumb = 10;

// freq stays at 1 or more, without which the loop in DrawTicks would not end.
struct TrackState {
  int lo = 0, hi = 100, pos = 0, page = 20, line = 1, freq = 1;
  bool dragging = false;
  bool focused = false;
};

bool Vertical(HWND wnd) {
  return GetWindowLongPtrW(wnd, GWL_STYLE) & TBS_VERT;
}

// The channel's length in pixels and the thumb's offset for pos.
int ChannelLength(HWND wnd) {
  RECT r;
  GetClientRect(wnd, &r);
  // The distance the thumb can travel: the client length less the thumb and a 4 pixel margin at
  // both ends, so 218 pixels leave 200. The minimum of 1 lets it serve as a divisor.
  return std::max<int>(1, (Vertical(wnd) ? r.bottom : r.right) - kThumb - 8);
}

// Where the thumb begins along the channel. In a 218 pixel control with range 0 to 100, position
// 50 gives 4 + 100 = 104.
int ThumbOffset(HWND wnd, const TrackState& s) {
  return 4 + MulDiv(ChannelLength(wnd), s.pos - s.lo, std::max(1, s.hi - s.lo));
}

// Tells the parent in the manner of a scroll bar, with the control's handle in lParam. Codes other
// than the two thumb codes send position 0, so the parent must ask with TBM_GETPOS; that also
// avoids the 16-bit limit of the high word.
void Scrolled(HWND wnd, WORD code, int pos) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  SendMessageW(parent, Vertical(wnd) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? pos : 0),
               reinterpret_cast<LPARAM>(wnd));
}

// The path of user input, in contrast to TBM_SETPOS. The position is stored before the parent is
// called, so a TBM_GETPOS from its handler sees the new value. The parent is told even when
// clamping left the position as it was.
void TrackSet(HWND wnd, TrackState& s, int pos, WORD code) {
  pos = std::clamp(pos, s.lo, std::max(s.lo, s.hi));
  if (pos != s.pos) {
    s.pos = pos;
    InvalidateRect(wnd, nullptr, TRUE);
  }
  Scrolled(wnd, code, s.pos);
}

// The reverse of ThumbOffset, placing the thumb's middle under the pointer: 109 in a 218 pixel
// control gives 109 - 4 - 5 = 100 of 200, position 50. The result can lie outside the range, and
// TrackSet clamps it.
int PosFromMouse(HWND wnd, const TrackState& s, LPARAM lp) {
  int v = Vertical(wnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
  return s.lo + MulDiv(v - 4 - kThumb / 2, s.hi - s.lo, ChannelLength(wnd));
}

// The tick marks, 4 pixels long from offset `at` across the channel: one at each end of
// the range and, with TBS_AUTOTICKS, one at every frequency step from the start; in the
// shadow colour while the control is disabled.
void DrawTicks(HDC dc, HWND wnd, const TrackState& s, int at, bool disabled) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  if (style & TBS_NOTICKS) return;
  bool vert = style & TBS_VERT;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(disabled ? COLOR_BTNSHADOW : COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  auto tick = [&](int value) {
    // Half a thumb further than ThumbOffset, so a mark lines up with the middle of the thumb at
    // that value.
    int along = 4 + kThumb / 2 + MulDiv(ChannelLength(wnd), value - s.lo, std::max(1, s.hi - s.lo));
    if (vert) {
      MoveToEx(dc, at, along, nullptr);
      LineTo(dc, at + 4, along);
    } else {
      MoveToEx(dc, along, at, nullptr);
      LineTo(dc, along, at + 4);
    }
  };
  tick(s.lo);
  // The loop stops short of hi, which gets its own mark below: steps of 30 in 0 to 100 mark 0, 30,
  // 60, 90 and 100. The 64-bit counter cannot overflow when hi is near the largest int.
  if (style & TBS_AUTOTICKS)
    for (int64_t v = static_cast<int64_t>(s.lo) + s.freq; v < s.hi; v += s.freq)
      tick(static_cast<int>(v));
  if (s.hi > s.lo) tick(s.hi);
  // A pen must not be deleted while it is selected into a device context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

LRESULT TrackProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TrackState* s = vctl::AttachState<TrackState>(wnd, msg, kTrackProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  switch (msg) {
  case WM_PAINT: {
    vctl::PaintScope paint(wnd);
    HDC dc = paint.dc;
    const RECT& r = paint.client;
    // The parent chooses the background through WM_CTLCOLORSTATIC, so the bar blends into it.
    paint.Fill(vctl::ParentColors(wnd, dc, WM_CTLCOLORSTATIC));
    bool vert = Vertical(wnd);
    int mid = (vert ? r.right : r.bottom) / 2;
    int len = ChannelLength(wnd);
    RECT channel = vert ? RECT{mid - 2, 4 + kThumb / 2, mid + 2, 4 + kThumb / 2 + len}
                        : RECT{4 + kThumb / 2, mid - 2, 4 + kThumb / 2 + len, mid + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    const bool disabled = GetWindowLongPtrW(wnd, GWL_STYLE) & WS_DISABLED;
    // The thumb reaches 8 pixels from the middle; the marks start 2 pixels beyond it.
    DrawTicks(dc, wnd, *s, mid + 8 + 2, disabled);
    int t = ThumbOffset(wnd, *s);
    RECT thumb =
        vert ? RECT{mid - 8, t, mid + 8, t + kThumb} : RECT{t, mid - 8, t + kThumb, mid + 8};
    if (disabled) {
      // A disabled thumb: a face of button face and highlight in a checkerboard, as the
      // disabled look of the system's controls, inside the raised frame.
      FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
      COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
      // Starting odd rows one pixel later while stepping by 2 makes the checkerboard.
      for (int y = thumb.top + 2; y < thumb.bottom - 2; ++y)
        for (int x = thumb.left + 2 + (y & 1); x < thumb.right - 2; x += 2)
          SetPixel(dc, x, y, light);
    } else {
      FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    }
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    if (s->focused) DrawFocusRect(dc, &r);
    return 0;
  }
  case WM_ERASEBKGND:
    return 1;
  case WM_ENABLE:
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    s->focused = msg == WM_SETFOCUS;
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  // Otherwise a dialog would use the arrow keys to move between its controls.
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN: {
    if (GetFocus() != wnd) SetFocus(wnd);
    int v = Vertical(wnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
    int t = ThumbOffset(wnd, *s);
    // A press on the thumb only starts a drag, and the capture keeps the mouse messages coming
    // when the pointer leaves the window. A press on either side moves one page towards the
    // pointer.
    if (v >= t && v < t + kThumb) {
      s->dragging = true;
      SetCapture(wnd);
    } else if (v < t) {
      TrackSet(wnd, *s, s->pos - s->page, TB_PAGEUP);
      Scrolled(wnd, TB_ENDTRACK, s->pos);
    } else {
      TrackSet(wnd, *s, s->pos + s->page, TB_PAGEDOWN);
      Scrolled(wnd, TB_ENDTRACK, s->pos);
    }
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s->dragging) TrackSet(wnd, *s, PosFromMouse(wnd, *s, lp), TB_THUMBTRACK);
    return 0;
  case WM_LBUTTONUP:
    // A release without a drag, such as after a page click, has already been reported in full.
    // After a drag the parent gets the final position and then TB_ENDTRACK.
    if (s->dragging) {
      s->dragging = false;
      ReleaseCapture();
      TrackSet(wnd, *s, PosFromMouse(wnd, *s, lp), TB_THUMBPOSITION);
      Scrolled(wnd, TB_ENDTRACK, s->pos);
    }
    return 0;
  case WM_KEYDOWN: {
    switch (wp) {
    case VK_LEFT:
    case VK_UP:
      TrackSet(wnd, *s, s->pos - s->line, TB_LINEUP);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      TrackSet(wnd, *s, s->pos + s->line, TB_LINEDOWN);
      break;
    case VK_PRIOR:
      TrackSet(wnd, *s, s->pos - s->page, TB_PAGEUP);
      break;
    case VK_NEXT:
      TrackSet(wnd, *s, s->pos + s->page, TB_PAGEDOWN);
      break;
    case VK_HOME:
      TrackSet(wnd, *s, s->lo, TB_TOP);
      break;
    case VK_END:
      TrackSet(wnd, *s, s->hi, TB_BOTTOM);
      break;
    default:
      // Keys that do not move the thumb must not reach the TB_ENDTRACK below.
      return 0;
    }
    Scrolled(wnd, TB_ENDTRACK, s->pos);
    return 0;
  }
  case TBM_GETPOS:
    return s->pos;
  case TBM_GETRANGEMIN:
    return s->lo;
  case TBM_GETRANGEMAX:
    return s->hi;
  case TBM_SETPOS:
    s->pos = std::clamp(static_cast<int>(lp), s->lo, std::max(s->lo, s->hi));
    if (wp) InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case TBM_SETRANGE:
    // Signed words, so a range such as -50 to 50 fits.
    s->lo = static_cast<short>(LOWORD(static_cast<uintptr_t>(lp)));
    s->hi = static_cast<short>(HIWORD(static_cast<uintptr_t>(lp)));
    s->pos = std::clamp(s->pos, s->lo, std::max(s->lo, s->hi));
    if (wp) InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case TBM_SETRANGEMIN:
  case TBM_SETRANGEMAX:
    (msg == TBM_SETRANGEMIN ? s->lo : s->hi) = static_cast<int>(lp);
    // Moving one limit can leave the position outside, so it is clamped again without telling the
    // parent.
    s->pos = std::clamp(s->pos, s->lo, std::max(s->lo, s->hi));
    if (wp) InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case TBM_SETTICFREQ:
    s->freq = std::max(1, static_cast<int>(wp));
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case TBM_SETPAGESIZE: {
    int o = s->page;
    s->page = static_cast<int>(lp);
    return o;
  }
  case TBM_GETPAGESIZE:
    return s->page;
  case TBM_SETLINESIZE: {
    int o = s->line;
    s->line = static_cast<int>(lp);
    return o;
  }
  case TBM_GETLINESIZE:
    return s->line;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

// call_once lets one caller register the classes while others at the same moment wait for it to
// finish, so the classes exist for each of them on return.
void InitCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterStandardControls();
    // The redraw styles repaint the whole window on a resize, as part edges, bar lengths and thumb
    // offsets depend on the client size.
    vctl::RegisterCommonClass(STATUSCLASSNAMEW, StatusProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    vctl::RegisterCommonClass(PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW);
    vctl::RegisterCommonClass(TRACKBAR_CLASSW, TrackProc, CS_HREDRAW | CS_VREDRAW);
    RegisterTabControlClass();
    RegisterListViewClasses();
  });
}
