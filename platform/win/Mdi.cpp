// Multiple-document windows: the "MDICLIENT" class and its WM_MDI* messages, the default
// procedures of frames and their document windows, the children's keyboard accelerators,
// and the non-client area this window system draws for the children: frame, caption in
// the active or inactive colours with the wide title, system menu, buttons, hit-test
// codes, and the modal loops that move and size a child with the mouse or the keyboard
// while the pointer stays inside its client; the client's scroll bars that reach the
// children beyond its edges.
#include "platform/win/CtrlInternal.h"
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vwin {
namespace {

constexpr int kIconWidth = 160;        // a minimized child: a caption bar this wide
constexpr int kKeyboardStep = 8;       // pixels an arrow key moves or sizes a child by
constexpr int kScrollLine = 16;        // pixels a scroll bar's arrow scrolls the children by
constexpr int kCornerReach = 16;       // how far along an edge its corner's sizing reaches
constexpr int kSysIconSize = 16;       // the system menu's icon in the caption
constexpr int kButtonGap = 2;          // space around the caption buttons
constexpr size_t kNumberedEntries = 9; // window-list entries with an accelerator digit

// What a client keeps of its children.
struct Client {
  HWND frame = nullptr;
  HMENU windowMenu = nullptr;
  UINT firstId = 0;
  std::vector<HWND> children; // creation order; child i has the command firstId + i
  HWND active = nullptr;
  bool maximized = false;    // the active child is maximized
  std::u16string frameTitle; // the frame's own title, without the maximized child's
  size_t listed = 0;         // window-list entries appended to the window menu
  int nextDefault = 0;       // where the next child placed by default goes
  DWORD scrollBars = 0;      // WS_HSCROLL, WS_VSCROLL: the bars it was created with
  int scrollHeld = 0;        // the scroll range waits while children move (ScrollHold)
  bool scrollUpdating = false;
};

// The tables below are shared by the windows of every thread, as the window system's other
// tables are: gMutex guards them (lookups, insertions, removals). A client's own record is
// used only by the thread of its window, which handles every message sent to it, and stays
// where it is while other clients come and go (a map's nodes do not move).
std::recursive_mutex gMutex;
std::map<HWND, Client> gClients;
std::map<HWND, HMENU> gSystemMenus;
// The children whose caption shows active (WM_NCACTIVATE with TRUE).
std::vector<HWND> gActiveCaptions;
// The caption button held down with the mouse.
HWND gPressedWnd = nullptr;
LRESULT gPressedHit = HTNOWHERE;
// The last press on a caption, for telling a double click.
struct CaptionPress {
  HWND wnd = nullptr;
  DWORD time = 0;
  POINT at{};
} gLastCaptionPress;

Client* ClientOf(HWND client) {
  std::lock_guard lock(gMutex);
  auto it = gClients.find(client);
  return it == gClients.end() ? nullptr : &it->second;
}

void SetCaptionActive(HWND wnd, bool active) {
  std::lock_guard lock(gMutex);
  gActiveCaptions.erase(std::remove(gActiveCaptions.begin(), gActiveCaptions.end(), wnd),
                        gActiveCaptions.end());
  if (active) gActiveCaptions.push_back(wnd);
}

// Shows caption button hit of wnd held down (wnd nullptr: none).
void SetPressedButton(HWND wnd, LRESULT hit) {
  std::lock_guard lock(gMutex);
  gPressedWnd = wnd;
  gPressedHit = hit;
}

bool ButtonPressed(HWND wnd, LRESULT hit) {
  std::lock_guard lock(gMutex);
  return gPressedWnd == wnd && gPressedHit == hit;
}

// Takes the child's system menu out of the table; nullptr when it has none.
HMENU TakeSystemMenu(HWND child) {
  std::lock_guard lock(gMutex);
  auto it = gSystemMenus.find(child);
  if (it == gSystemMenus.end()) return nullptr;
  HMENU menu = it->second;
  gSystemMenus.erase(it);
  return menu;
}

// The client of an MDI child window, or nullptr.
Client* ClientOfChild(const Window* w) {
  if (!w || !w->parent || !(w->exStyle & WS_EX_MDICHILD)) return nullptr;
  return ClientOf(w->parent->handle);
}

int FrameWidth(const Window* w) {
  if (w->style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if (w->style & (WS_BORDER | WS_DLGFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
  return 0;
}

int CaptionHeight(const Window* w) {
  return (w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
}

int IconHeight() {
  return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
}

// The parts of a child's caption, in window coordinates.
struct CaptionParts {
  RECT caption, sysMenu, minButton, maxButton, closeButton;
};

CaptionParts PartsOf(const Window* w) {
  const int f = FrameWidth(w), cap = CaptionHeight(w);
  const int width = w->rect.right - w->rect.left;
  CaptionParts p{};
  p.caption = RECT{f, f, width - f, f + cap};
  const int bh = std::max(0, cap - 2 * kButtonGap), bw = bh + kButtonGap;
  const int top = p.caption.top + kButtonGap;
  p.closeButton =
      RECT{p.caption.right - kButtonGap - bw, top, p.caption.right - kButtonGap, top + bh};
  p.maxButton = p.closeButton;
  OffsetRect(&p.maxButton, -(bw + kButtonGap), 0);
  p.minButton = p.maxButton;
  OffsetRect(&p.minButton, -bw, 0);
  if (!(w->style & WS_MAXIMIZEBOX))
    p.maxButton = RECT{p.closeButton.left, top, p.closeButton.left, top};
  if (!(w->style & WS_MINIMIZEBOX))
    p.minButton = RECT{p.maxButton.left, top, p.maxButton.left, top};
  const int iconTop = p.caption.top + (cap - kSysIconSize) / 2;
  p.sysMenu = (w->style & WS_SYSMENU)
                  ? RECT{p.caption.left + kButtonGap, iconTop,
                         p.caption.left + kButtonGap + kSysIconSize, iconTop + kSysIconSize}
                  : RECT{p.caption.left, iconTop, p.caption.left, iconTop};
  return p;
}

std::u16string TextOf(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w ? w->text : std::u16string();
}

// The client's children in z-order (topmost first), visible ones only.
std::vector<HWND> ZOrder(HWND client, const Client& c) {
  std::vector<HWND> r;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h) &&
        std::find(c.children.begin(), c.children.end(), h) != c.children.end())
      r.push_back(h);
  return r;
}

void RedrawFrameOf(HWND wnd) {
  RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// The frame shows its own title, followed by " - [" the maximized child's title "]".
void UpdateFrameTitle(Client& c) {
  std::u16string text = c.frameTitle;
  if (c.maximized && c.active) text += u" - [" + TextOf(c.active) + u"]";
  if (IsWindow(c.frame) && TextOf(c.frame) != text)
    DefWindowProcW(c.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Takes the window list out of the window menu: its entries and the separator before them.
void RemoveWindowList(Client& c) {
  if (!c.windowMenu || !IsMenu(c.windowMenu) || !c.listed) {
    c.listed = 0;
    return;
  }
  for (size_t i = 0; i < c.listed; ++i)
    RemoveMenu(c.windowMenu, c.firstId + static_cast<UINT>(i), MF_BYCOMMAND);
  const int last = GetMenuItemCount(c.windowMenu) - 1;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_ID;
  if (last >= 0 && GetMenuItemInfoW(c.windowMenu, static_cast<UINT>(last), TRUE, &info) &&
      (info.fType & MFT_SEPARATOR) && info.wID == 0)
    RemoveMenu(c.windowMenu, static_cast<UINT>(last), MF_BYPOSITION);
  c.listed = 0;
}

// The window menu ends with a separator and one entry per child ("&1 Title", ...), the
// active child's checked.
void RefreshWindowList(Client& c) {
  RemoveWindowList(c);
  if (!c.windowMenu || !IsMenu(c.windowMenu) || c.children.empty()) return;
  AppendMenuW(c.windowMenu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < c.children.size(); ++i) {
    std::u16string number = AnsiToWide(IntToStr(static_cast<int>(i + 1)));
    if (i < kNumberedEntries) number = u"&" + number;
    std::u16string text = number + u" " + TextOf(c.children[i]);
    UINT flags = MF_STRING | (c.children[i] == c.active ? MF_CHECKED : 0);
    AppendMenuW(c.windowMenu, flags, c.firstId + i, text.c_str());
  }
  c.listed = c.children.size();
}

void MenusChanged(Client& c) {
  UpdateFrameTitle(c);
  RefreshWindowList(c);
  if (IsWindow(c.frame)) DrawMenuBar(c.frame);
}

// A maximized child's frame and caption lie outside the client, its client area fills it.
void PlaceMaximized(HWND client, HWND child) {
  Window* w = FindWindowRec(child);
  if (!w) return;
  RECT cr;
  GetClientRect(client, &cr);
  const int f = FrameWidth(w), cap = CaptionHeight(w);
  SetWindowPos(child, nullptr, -f, -f - cap, cr.right + 2 * f, cr.bottom + 2 * f + cap,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// How many icons a row along the client's bottom edge holds.
int IconsPerRow(const RECT& client) {
  return std::max(1, static_cast<int>(client.right) / kIconWidth);
}

// Where icon slot number slot lies: along the client's bottom edge, left to right, rows
// upward.
POINT IconSlot(HWND client, int slot) {
  RECT cr;
  GetClientRect(client, &cr);
  const int perRow = IconsPerRow(cr);
  return POINT{(slot % perRow) * kIconWidth, cr.bottom - (slot / perRow + 1) * IconHeight()};
}

// The part of the client that cascading and tiling fill: above the rows of icons that the
// minimized children take along the bottom edge.
RECT ArrangeArea(HWND client, const Client& c) {
  RECT area;
  GetClientRect(client, &area);
  const auto icons = static_cast<int>(
      std::count_if(c.children.begin(), c.children.end(), [](HWND h) { return IsIconic(h); }));
  if (icons) {
    const int perRow = IconsPerRow(area);
    const int rows = (icons + perRow - 1) / perRow;
    area.bottom = std::max<LONG>(0, area.bottom - rows * IconHeight());
  }
  return area;
}

// An icon at p; its place is the child's minimized position (GetWindowPlacement).
void PlaceIcon(HWND child, POINT p) {
  SetWindowPos(child, nullptr, p.x, p.y, kIconWidth, IconHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (Window* w = FindWindowRec(child)) w->minPos = p;
}

// The minimized children in the slots, in the order they were created.
void ArrangeIcons(HWND client, Client& c) {
  int slot = 0;
  for (HWND h : c.children)
    if (IsIconic(h)) PlaceIcon(h, IconSlot(client, slot++));
}

// A child just minimized goes to its minimized position when it has one (a placement
// restored with WPF_SETMINPOSITION), else to the first slot no other icon takes.
void PlaceNewIcon(HWND client, Client& c, HWND child) {
  Window* w = FindWindowRec(child);
  if (w && w->minPos.x >= 0 && w->minPos.y >= 0) {
    PlaceIcon(child, w->minPos);
    return;
  }
  for (int slot = 0;; ++slot) {
    const POINT p = IconSlot(client, slot);
    const bool taken = std::any_of(c.children.begin(), c.children.end(), [&](HWND h) {
      Window* o = FindWindowRec(h);
      return h != child && o && (o->style & WS_MINIMIZE) && o->rect.left == p.x &&
             o->rect.top == p.y;
    });
    if (!taken || slot > static_cast<int>(c.children.size())) {
      PlaceIcon(child, p);
      return;
    }
  }
}

// Where the client's shown children lie together (client coordinates); empty when none
// shows.
RECT ChildrenExtent(const Client& c) {
  RECT extent{};
  for (HWND h : c.children)
    if (Window* w = FindWindowRec(h); w && (w->style & WS_VISIBLE))
      UnionRect(&extent, &extent, &w->rect);
  return extent;
}

// The client's scroll bars follow its children: a bar shows when they reach beyond the
// client area along it (counting the room the other bar takes when that one shows), none
// while a child is maximized; each bar's range covers the client area and every child, at
// position 0 (the client area as it is).
void UpdateScrollRange(HWND client, Client& c) {
  if (!c.scrollBars || c.scrollHeld || c.scrollUpdating) return;
  c.scrollUpdating = true;
  const bool zoomed =
      std::any_of(c.children.begin(), c.children.end(), [](HWND h) { return IsZoomed(h); });
  RECT extent = ChildrenExtent(c), cr;
  GetClientRect(client, &cr);
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(client, GWL_STYLE));
  const int fullWidth = cr.right + ((style & WS_VSCROLL) ? barWidth : 0);
  const int fullHeight = cr.bottom + ((style & WS_HSCROLL) ? barHeight : 0);
  bool horz = false, vert = false;
  // Twice: a bar that shows narrows the room along the other.
  for (int pass = 0; pass < 2 && !zoomed && !IsRectEmpty(&extent); ++pass) {
    const int width = fullWidth - (vert ? barWidth : 0);
    const int height = fullHeight - (horz ? barHeight : 0);
    horz = (c.scrollBars & WS_HSCROLL) && (extent.left < 0 || extent.right > width);
    vert = (c.scrollBars & WS_VSCROLL) && (extent.top < 0 || extent.bottom > height);
  }
  // Showing or hiding a bar sizes the client, which may move the icons along its bottom.
  ShowScrollBar(client, SB_HORZ, horz);
  ShowScrollBar(client, SB_VERT, vert);
  GetClientRect(client, &cr);
  extent = ChildrenExtent(c);
  UnionRect(&extent, &extent, &cr);
  SCROLLINFO h{sizeof h, SIF_ALL | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  SCROLLINFO v = h;
  if (horz) {
    h.nMin = extent.left;
    h.nMax = extent.right - 1;
    h.nPage = static_cast<UINT>(cr.right);
  }
  if (vert) {
    v.nMin = extent.top;
    v.nMax = extent.bottom - 1;
    v.nPage = static_cast<UINT>(cr.bottom);
  }
  SetScrollInfo(client, SB_HORZ, &h, TRUE);
  SetScrollInfo(client, SB_VERT, &v, TRUE);
  c.scrollUpdating = false;
}

// Holds the client's scroll range while its children move (a move or size loop, an
// arrangement, a change of the maximized or active child, a scroll): the range is taken
// again once, at the end, unless asked not to.
class ScrollHold {
public:
  ScrollHold(HWND client, Client& c, bool update = true) : FClient(client), FC(c), FUpdate(update) {
    ++FC.scrollHeld;
  }
  ~ScrollHold() {
    if (ClientOf(FClient) != &FC) return; // the client went meanwhile
    --FC.scrollHeld;
    if (FUpdate) UpdateScrollRange(FClient, FC);
  }
  ScrollHold(const ScrollHold&) = delete;
  ScrollHold& operator=(const ScrollHold&) = delete;

private:
  HWND FClient;
  Client& FC;
  bool FUpdate;
};

// A scroll bar of the client used: every child moves the other way and the bar's position
// follows; once the bar is let go (SB_ENDSCROLL) the range is taken again from where the
// children now are.
void ScrollClient(HWND client, Client& c, int bar, WORD code) {
  if (code == SB_ENDSCROLL) {
    UpdateScrollRange(client, c);
    return;
  }
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(client, bar, &si)) return;
  const int page = static_cast<int>(si.nPage);
  const int last = std::max(si.nMin, si.nMax - std::max(page - 1, 0));
  int pos = si.nPos;
  switch (code) {
  case SB_LINEUP:
    pos -= kScrollLine;
    break;
  case SB_LINEDOWN:
    pos += kScrollLine;
    break;
  case SB_PAGEUP:
    pos -= page;
    break;
  case SB_PAGEDOWN:
    pos += page;
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    pos = si.nTrackPos;
    break;
  case SB_TOP:
    pos = si.nMin;
    break;
  case SB_BOTTOM:
    pos = last;
    break;
  default:
    return;
  }
  pos = std::clamp(pos, si.nMin, last);
  if (pos == si.nPos) return;
  {
    ScrollHold hold(client, c, false);
    const int by = si.nPos - pos;
    ScrollWindowEx(client, bar == SB_HORZ ? by : 0, bar == SB_VERT ? by : 0, nullptr, nullptr,
                   nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  }
  SCROLLINFO moved{sizeof moved, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(client, bar, &moved, TRUE);
}

void Activate(HWND client, Client& c, HWND child);

void Maximize(HWND client, Client& c, HWND child) {
  ScrollHold hold(client, c);
  if (c.maximized && c.active && c.active != child) ShowWindow(c.active, SW_RESTORE);
  ShowWindow(child, SW_MAXIMIZE);
  PlaceMaximized(client, child);
  c.maximized = true;
  if (c.active != child) Activate(client, c, child);
  MenusChanged(c);
}

void Activate(HWND client, Client& c, HWND child) {
  ScrollHold hold(client, c);
  if (child == c.active) {
    if (child) SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  const HWND old = c.active;
  // The maximized state goes with the activation, also when no child was active before (the
  // maximized one has just gone and the next one takes its place).
  const bool carryMaximized = c.maximized && child && !IsIconic(child);
  if (c.maximized && old && IsWindow(old)) ShowWindow(old, SW_RESTORE);
  c.maximized = carryMaximized;
  c.active = child;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                 reinterpret_cast<LPARAM>(child));
  }
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (carryMaximized) {
      ShowWindow(child, SW_MAXIMIZE);
      PlaceMaximized(client, child);
    }
    const bool frameActive = GetActiveWindow() == GetAncestor(client, GA_ROOT);
    SendMessageW(child, WM_NCACTIVATE, frameActive, 0);
    if (frameActive) SetFocus(child);
    if (IsWindow(child))
      SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                   reinterpret_cast<LPARAM>(child));
  }
  MenusChanged(c);
}

// The topmost shown child that is not except and not minimized, else any shown one.
HWND NextToActivate(HWND client, const Client& c, HWND except) {
  HWND iconic = nullptr;
  for (HWND h : ZOrder(client, c)) {
    if (h == except) continue;
    if (!IsIconic(h)) return h;
    if (!iconic) iconic = h;
  }
  return iconic;
}

void Minimize(HWND client, Client& c, HWND child) {
  ScrollHold hold(client, c);
  const bool wasMaximized = IsZoomed(child);
  ShowWindow(child, SW_MINIMIZE);
  if (wasMaximized && child == c.active) c.maximized = false;
  PlaceNewIcon(client, c, child);
  if (child == c.active) {
    if (HWND next = NextToActivate(client, c, child); next && !IsIconic(next))
      Activate(client, c, next);
  }
  MenusChanged(c);
}

void Restore(HWND client, Client& c, HWND child) {
  ScrollHold hold(client, c);
  const bool wasIconic = IsIconic(child), wasMaximized = IsZoomed(child);
  ShowWindow(child, SW_RESTORE);
  if (IsZoomed(child)) { // it was maximized before it was minimized
    Maximize(client, c, child);
    return;
  }
  if (wasMaximized && child == c.active) c.maximized = false;
  if (wasIconic) Activate(client, c, child);
  MenusChanged(c);
}

void Next(HWND client, Client& c, HWND from, bool previous) {
  std::vector<HWND> order = ZOrder(client, c);
  if (order.size() < 2) return;
  if (!from) from = c.active ? c.active : order.front();
  if (previous) {
    Activate(client, c, order.back());
    return;
  }
  auto it = std::find(order.begin(), order.end(), from);
  HWND next = (it == order.end() || it + 1 == order.end()) ? order.front() : *(it + 1);
  Activate(client, c, next);
  SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The children cascading or tiling arranges: shown, not minimized (and enabled with
// MDITILE_SKIPDISABLED), in z-order. They are arranged in the whole client area: its
// scroll bars go first.
std::vector<HWND> Arrangeable(HWND client, Client& c, WPARAM flags) {
  if (c.maximized && c.active) Restore(client, c, c.active);
  ShowScrollBar(client, SB_BOTH, FALSE);
  std::vector<HWND> r;
  for (HWND h : ZOrder(client, c))
    if (!IsIconic(h) && !((flags & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h))) r.push_back(h);
  return r;
}

LRESULT Cascade(HWND client, Client& c, WPARAM flags) {
  ScrollHold hold(client, c);
  std::vector<HWND> list = Arrangeable(client, c, flags);
  const RECT cr = ArrangeArea(client, c);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  const int n = static_cast<int>(list.size());
  const int w = std::max<int>(cr.right / 2, cr.right - step * (n - 1));
  const int h = std::max<int>(cr.bottom / 2, cr.bottom - step * (n - 1));
  const int fit = std::max(1, (std::min<int>(cr.right - w, cr.bottom - h)) / step + 1);
  // The bottom of the z-order first, so that the active child ends in front, last.
  for (int i = 0; i < n; ++i) {
    const int k = i % fit;
    SetWindowPos(list[static_cast<size_t>(n - 1 - i)], nullptr, k * step, k * step, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return n;
}

LRESULT Tile(HWND client, Client& c, WPARAM flags) {
  ScrollHold hold(client, c);
  std::vector<HWND> list = Arrangeable(client, c, flags);
  const RECT area = ArrangeArea(client, c);
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    RECT r = area;
    if (flags & MDITILE_HORIZONTAL) {
      r.top = area.bottom * i / n;
      r.bottom = area.bottom * (i + 1) / n;
    } else {
      r.left = area.right * i / n;
      r.right = area.right * (i + 1) / n;
    }
    SetWindowPos(list[static_cast<size_t>(i)], nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return n;
}

HWND CreateChild(HWND client, const MDICREATESTRUCTW& m) {
  Client* c = ClientOf(client);
  if (!c) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT cr;
  GetClientRect(client, &cr);
  DWORD style = m.style;
  if (!(GetWindowLongPtrW(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
    style = (style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL)) | WS_OVERLAPPEDWINDOW;
  const bool maximize = (style & WS_MAXIMIZE) || (c->maximized && c->active);
  const bool minimize = (style & WS_MINIMIZE) && !maximize;
  style = (style & ~(WS_MAXIMIZE | WS_MINIMIZE | WS_VISIBLE)) | WS_CHILD | WS_CLIPSIBLINGS |
          WS_CLIPCHILDREN;
  int x = m.x, y = m.y, cx = m.cx, cy = m.cy;
  if (cx == CW_USEDEFAULT) {
    cx = cr.right * 3 / 4;
    cy = cr.bottom * 3 / 4;
  }
  if (x == CW_USEDEFAULT) {
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    if (c->nextDefault * step + cx > cr.right || c->nextDefault * step + cy > cr.bottom)
      c->nextDefault = 0;
    x = y = c->nextDefault * step;
    ++c->nextDefault;
  }
  MDICREATESTRUCTW copy = m;
  const auto id = static_cast<UINT_PTR>(c->firstId + c->children.size());
  HWND h = CreateWindowExW(WS_EX_MDICHILD | WS_EX_WINDOWEDGE, m.szClass, m.szTitle, style, x, y, cx,
                           cy, client, reinterpret_cast<HMENU>(id), m.hOwner, &copy);
  c = ClientOf(client);
  if (!h || !c) return h;
  c->children.push_back(h);
  ShowWindow(h, SW_SHOW);
  if (maximize)
    Maximize(client, *c, h);
  else
    Activate(client, *c, h);
  if (minimize) Minimize(client, *c, h);
  MenusChanged(*c);
  return h;
}

// A child is being destroyed: the next one becomes active (maximized in its place when it
// was), the others' commands close up.
void ChildGone(HWND client, Client& c, HWND child) {
  auto it = std::find(c.children.begin(), c.children.end(), child);
  if (it == c.children.end()) return;
  c.children.erase(it);
  SetCaptionActive(child, false);
  if (HMENU menu = TakeSystemMenu(child)) DestroyMenu(menu);
  // Going with the client: nothing to rearrange.
  if (Window* cw = FindWindowRec(client); !cw || cw->destroying) {
    if (c.active == child) c.active = nullptr;
    return;
  }
  for (size_t i = 0; i < c.children.size(); ++i)
    SetWindowLongPtrW(c.children[i], GWL_ID, static_cast<LONG_PTR>(c.firstId + i));
  if (c.active == child) {
    const bool wasMaximized = c.maximized;
    c.active = nullptr;
    c.maximized = false;
    if (HWND next = NextToActivate(client, c, child)) {
      if (wasMaximized && !IsIconic(next))
        Maximize(client, c, next);
      else
        Activate(client, c, next);
    }
  }
  MenusChanged(c);
  UpdateScrollRange(client, c);
}

LRESULT SetMenus(Client& c, HMENU frameMenu, HMENU windowMenu) {
  HMENU old = GetMenu(c.frame);
  if (frameMenu) SetMenu(c.frame, frameMenu);
  if (windowMenu && windowMenu != c.windowMenu) {
    RemoveWindowList(c);
    c.windowMenu = windowMenu;
  }
  MenusChanged(c);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT MdiClientProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    Client c;
    c.frame = GetParent(wnd);
    c.frameTitle = TextOf(c.frame);
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (cs && cs->lpCreateParams) {
      auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
      c.windowMenu = ccs->hWindowMenu;
      c.firstId = ccs->idFirstChild;
    }
    // The bars show only once children reach beyond the client area.
    if (cs) c.scrollBars = cs->style & (WS_HSCROLL | WS_VSCROLL);
    {
      std::lock_guard lock(gMutex);
      gClients[wnd] = c;
    }
    ShowScrollBar(wnd, SB_BOTH, FALSE);
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    {
      std::lock_guard lock(gMutex);
      gClients.erase(wnd);
    }
    return DefWindowProcW(wnd, msg, wp, lp);
  }
  Client* c = ClientOf(wnd);
  if (!c) return DefWindowProcW(wnd, msg, wp, lp);
  auto child = reinterpret_cast<HWND>(wp);
  switch (msg) {
  case WM_MDICREATE:
    return lp ? reinterpret_cast<LRESULT>(
                    CreateChild(wnd, *reinterpret_cast<MDICREATESTRUCTW*>(lp)))
              : 0;
  case WM_MDIDESTROY:
    if (std::find(c->children.begin(), c->children.end(), child) != c->children.end())
      DestroyWindow(child);
    return 0;
  case WM_MDIACTIVATE:
    if (std::find(c->children.begin(), c->children.end(), child) != c->children.end())
      Activate(wnd, *c, child);
    return 0;
  case WM_MDIGETACTIVE:
    if (lp) *reinterpret_cast<BOOL*>(lp) = c->maximized;
    return reinterpret_cast<LRESULT>(c->active);
  case WM_MDIMAXIMIZE:
    if (std::find(c->children.begin(), c->children.end(), child) != c->children.end())
      Maximize(wnd, *c, child);
    return 0;
  case WM_MDIRESTORE:
    if (std::find(c->children.begin(), c->children.end(), child) != c->children.end())
      Restore(wnd, *c, child);
    return 0;
  case WM_MDINEXT:
    Next(wnd, *c, child, lp != 0);
    return 0;
  case WM_MDICASCADE:
    return Cascade(wnd, *c, wp);
  case WM_MDITILE:
    return Tile(wnd, *c, wp);
  case WM_MDIICONARRANGE:
    ArrangeIcons(wnd, *c);
    return 0;
  case WM_MDISETMENU:
    return SetMenus(*c, reinterpret_cast<HMENU>(wp), reinterpret_cast<HMENU>(lp));
  case WM_MDIREFRESHMENU:
    MenusChanged(*c);
    return reinterpret_cast<LRESULT>(GetMenu(c->frame));
  case WM_PARENTNOTIFY:
    if (LOWORD(wp) == WM_DESTROY) ChildGone(wnd, *c, reinterpret_cast<HWND>(lp));
    return 0;
  case WM_SIZE:
    if (c->maximized && IsZoomed(c->active)) PlaceMaximized(wnd, c->active);
    ArrangeIcons(wnd, *c);
    UpdateScrollRange(wnd, *c);
    return 0;
  case WM_HSCROLL:
  case WM_VSCROLL:
    ScrollClient(wnd, *c, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wp));
    return 0;
  case WM_ERASEBKGND: {
    RECT r;
    GetClientRect(wnd, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_APPWORKSPACE));
    return 1;
  }
  default:
    return DefWindowProcW(wnd, msg, wp, lp);
  }
}

// ---------------------------------------------------------------------------
// The children's non-client area

HFONT CaptionFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    return CreateFontIndirectW(&m.lfCaptionFont);
  }();
  return font;
}

bool CaptionActive(HWND wnd) {
  std::lock_guard lock(gMutex);
  return std::find(gActiveCaptions.begin(), gActiveCaptions.end(), wnd) != gActiveCaptions.end();
}

LRESULT HitTestChild(Window* w, POINT screen) {
  RECT wr;
  GetWindowRect(w->handle, &wr);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};
  const CaptionParts parts = PartsOf(w);
  if (PtInRect(&parts.caption, p)) {
    if (PtInRect(&parts.sysMenu, p)) return HTSYSMENU;
    if (PtInRect(&parts.closeButton, p)) return HTCLOSE;
    if (PtInRect(&parts.maxButton, p)) return HTMAXBUTTON;
    if (PtInRect(&parts.minButton, p)) return HTMINBUTTON;
    return HTCAPTION;
  }
  const int f = FrameWidth(w);
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  const bool inFrame = p.x < f || p.y < f || p.x >= width - f || p.y >= height - f;
  if (!inFrame) return HTNOWHERE;
  if (!(w->style & WS_THICKFRAME) || (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return HTBORDER;
  const bool left = p.x < kCornerReach, right = p.x >= width - kCornerReach;
  const bool top = p.y < kCornerReach, bottom = p.y >= height - kCornerReach;
  if (p.y < f) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (p.y >= height - f) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (p.x < f) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
  return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
}

// Which sides a WMSZ_ edge moves.
struct Edges {
  bool left, right, top, bottom;
};
Edges EdgesOf(int edge) {
  return Edges{edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT,
               edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT,
               edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT,
               edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT};
}

// The rectangle (parent client coordinates) of a child moved (edge 0) or sized from a
// WMSZ_ edge by the offset d: moved, it keeps its size; sized, the moving edges follow and
// stop at the smallest size. Nothing holds it inside the client area: the pointer that it
// follows stays there (FollowedPoint).
RECT MovedOrSized(RECT r, int edge, POINT d) {
  if (edge == 0) {
    OffsetRect(&r, d.x, d.y);
    return r;
  }
  const Edges e = EdgesOf(edge);
  const int minW = GetSystemMetrics(SM_CXMIN), minH = GetSystemMetrics(SM_CYMIN);
  if (e.left) r.left = std::min<LONG>(r.left + d.x, r.right - minW);
  if (e.right) r.right = std::max<LONG>(r.right + d.x, r.left + minW);
  if (e.top) r.top = std::min<LONG>(r.top + d.y, r.bottom - minH);
  if (e.bottom) r.bottom = std::max<LONG>(r.bottom + d.y, r.top + minH);
  return r;
}

// The point of the child a loop moves as it moves the pointer (screen coordinates): for a
// loop of the mouse the pointer itself; from the keyboard the middle of the caption for a
// move, of the sized edge (or the sized corner) for a size.
POINT FollowedPoint(const Window* w, int edge, bool byMouse, POINT start) {
  if (byMouse) return start;
  RECT wr;
  GetWindowRect(w->handle, &wr);
  if (edge == 0) {
    const CaptionParts parts = PartsOf(w);
    return POINT{wr.left + (parts.caption.left + parts.caption.right) / 2,
                 wr.top + (parts.caption.top + parts.caption.bottom) / 2};
  }
  const Edges e = EdgesOf(edge);
  return POINT{e.left    ? wr.left
               : e.right ? wr.right - 1
                         : (wr.left + wr.right) / 2,
               e.top      ? wr.top
               : e.bottom ? wr.bottom - 1
                          : (wr.top + wr.bottom) / 2};
}

// Whether the left button is still held, for a loop of the mouse whose queue is empty:
// the button as it is now (a release the loop will not see, taken outside every window,
// ends it too), not as the messages handled so far left it.
bool LeftButtonHeld() {
  return GetAsyncKeyState(VK_LBUTTON) < 0;
}

// The modal loop that moves (edge 0) or sizes (from a WMSZ_ edge) a child until the button
// is released (byMouse) or, from the keyboard, until Enter or a click; arrows move it by
// steps, Escape puts it back. The child follows the pointer, which stays inside the client
// area (with the mouse the backend confines it there): the child may go partly outside,
// and the client's scroll bars reach it once the loop is over.
void MoveSizeLoop(HWND child, int edge, bool byMouse, POINT start) {
  Window* w = FindWindowRec(child);
  Client* c = ClientOfChild(w);
  if (!c) return;
  HWND client = w->parent->handle;
  ScrollHold hold(client, *c);
  RECT area;
  GetClientRect(client, &area);
  MapWindowPoints(client, nullptr, reinterpret_cast<POINT*>(&area), 2);
  const auto inside = [&](POINT p) {
    return POINT{std::clamp<LONG>(p.x, area.left, std::max(area.left, area.right - 1)),
                 std::clamp<LONG>(p.y, area.top, std::max(area.top, area.bottom - 1))};
  };
  const RECT orig = w->rect;
  const POINT followed = inside(FollowedPoint(w, edge, byMouse, start));
  POINT keys{0, 0};
  POINT mouse = start;
  // Where the followed point goes: as far as the mouse and the keys take it, inside.
  const auto target = [&] {
    return inside(
        POINT{followed.x + mouse.x - start.x + keys.x, followed.y + mouse.y - start.y + keys.y});
  };
  const auto track = [&] {
    const POINT to = target();
    const RECT r = MovedOrSized(orig, edge, POINT{to.x - followed.x, to.y - followed.y});
    if (!IsWindow(child)) return;
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // An arrow key moves the followed point a step, no further than the client's edge.
  const auto step = [&](int dx, int dy) {
    keys.x += dx;
    keys.y += dy;
    const POINT to = target();
    keys = POINT{to.x - followed.x - (mouse.x - start.x), to.y - followed.y - (mouse.y - start.y)};
    track();
  };
  SetCapture(child);
  if (byMouse) ConfinePointer(client);
  bool done = false, cancel = false;
  MSG m;
  while (!done && IsWindow(child)) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if ((byMouse && !LeftButtonHeld()) || GetCapture() != child) break;
      WaitMessage();
      continue;
    }
    switch (m.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      mouse = m.pt;
      track();
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      mouse = m.pt;
      if (byMouse) track();
      done = byMouse;
      break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      done = !byMouse;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (m.wParam) {
      case VK_ESCAPE:
        cancel = done = true;
        break;
      case VK_RETURN:
        done = true;
        break;
      case VK_LEFT:
      case VK_RIGHT:
        step(m.wParam == VK_LEFT ? -kKeyboardStep : kKeyboardStep, 0);
        break;
      case VK_UP:
      case VK_DOWN:
        step(0, m.wParam == VK_UP ? -kKeyboardStep : kKeyboardStep);
        break;
      default:
        break;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      break;
    case WM_QUIT:
      PostQuitMessage(static_cast<int>(m.wParam));
      done = true;
      break;
    default:
      DispatchMessageW(&m);
      break;
    }
  }
  if (byMouse) ConfinePointer(nullptr);
  if (GetCapture() == child) ReleaseCapture();
  if (cancel && IsWindow(child))
    SetWindowPos(child, nullptr, orig.left, orig.top, orig.right - orig.left,
                 orig.bottom - orig.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system command a caption button gives in the child's state.
WPARAM ButtonCommand(HWND child, LRESULT hit) {
  if (hit == HTCLOSE) return SC_CLOSE;
  if (hit == HTMINBUTTON) return IsIconic(child) ? SC_RESTORE : SC_MINIMIZE;
  return IsZoomed(child) ? SC_RESTORE : SC_MAXIMIZE;
}

// Holds a caption button down while the left button is; the button's command when the
// mouse is let go over it.
void TrackButton(Window* w, LRESULT hit) {
  HWND child = w->handle;
  SetPressedButton(child, hit);
  RedrawFrameOf(child);
  SetCapture(child);
  bool over = true;
  MSG m;
  for (;;) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!LeftButtonHeld() || GetCapture() != child) break;
      WaitMessage();
      continue;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE || m.message == WM_LBUTTONUP ||
        m.message == WM_NCLBUTTONUP) {
      over = IsWindow(child) && HitTestChild(w, m.pt) == hit;
      SetPressedButton(child, over ? hit : HTNOWHERE);
      RedrawFrameOf(child);
      if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      over = false;
      break;
    }
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    DispatchMessageW(&m);
    if (!IsWindow(child)) return;
  }
  SetPressedButton(nullptr, HTNOWHERE);
  if (!IsWindow(child)) return;
  if (GetCapture() == child) ReleaseCapture();
  RedrawFrameOf(child);
  if (over) SendMessageW(child, WM_SYSCOMMAND, ButtonCommand(child, hit), 0);
}

void ShowSystemMenu(Window* w) {
  HWND child = w->handle;
  HMENU menu = GetSystemMenu(child, FALSE);
  if (!menu) return;
  const CaptionParts parts = PartsOf(w);
  RECT wr;
  GetWindowRect(child, &wr);
  const UINT cmd = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, wr.left + parts.sysMenu.left,
                                  wr.top + parts.caption.bottom, 0, child, nullptr);
  if (cmd && IsWindow(child)) SendMessageW(child, WM_SYSCOMMAND, cmd, 0);
}

// A press on the caption: a second one soon after and close by is a double click.
bool CaptionDoubleClick(HWND wnd, POINT p) {
  std::lock_guard lock(gMutex);
  CaptionPress& last = gLastCaptionPress;
  const DWORD now = GetTickCount();
  const bool dbl = last.wnd == wnd && now - last.time <= GetDoubleClickTime() &&
                   std::abs(p.x - last.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                   std::abs(p.y - last.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
  last = CaptionPress{dbl ? nullptr : wnd, now, p};
  return dbl;
}

void SizeCursor(LRESULT hit) {
  LPCWSTR shape = IDC_ARROW;
  if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
  if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
  if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
  if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
  SetCursor(LoadCursorW(nullptr, shape));
}

LRESULT ChildProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto fallback = [&] {
    return unicode ? DefWindowProcW(wnd, msg, wp, lp) : DefWindowProcA(wnd, msg, wp, lp);
  };
  Window* w = FindWindowRec(wnd);
  Client* c = ClientOfChild(w);
  if (!c) return fallback();
  HWND client = w->parent->handle;
  const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
  case WM_NCHITTEST: {
    LRESULT hit = HitTestChild(w, at);
    return hit == HTNOWHERE ? fallback() : hit;
  }
  case WM_SETCURSOR: {
    const auto hit = static_cast<LRESULT>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))));
    if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
      SizeCursor(hit);
      return TRUE;
    }
    return fallback();
  }
  case WM_NCLBUTTONDOWN:
    switch (static_cast<LRESULT>(wp)) {
    case HTCAPTION:
      if (CaptionDoubleClick(wnd, at)) {
        SendMessageW(wnd, WM_SYSCOMMAND, IsIconic(wnd) || IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE,
                     0);
        return 0;
      }
      if (!IsZoomed(wnd)) SendMessageW(wnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp);
      return 0;
    case HTSYSMENU:
      ShowSystemMenu(w);
      return 0;
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
      TrackButton(w, static_cast<LRESULT>(wp));
      return 0;
    default:
      if (static_cast<LRESULT>(wp) >= HTLEFT && static_cast<LRESULT>(wp) <= HTBOTTOMRIGHT) {
        SendMessageW(wnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(wp - WMSZ_HITTEST_OFFSET),
                     lp);
        return 0;
      }
      return fallback();
    }
  case WM_SYSCOMMAND: {
    const WPARAM cmd = wp & 0xFFF0;
    const int low = static_cast<int>(wp & 0xF);
    // A move or size with the mouse starts where the button went down; from the keyboard,
    // where the pointer is.
    POINT start{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (!low) GetCursorPos(&start);
    if (cmd == SC_MINIMIZE)
      Minimize(client, *c, wnd);
    else if (cmd == SC_MAXIMIZE)
      Maximize(client, *c, wnd);
    else if (cmd == SC_RESTORE)
      Restore(client, *c, wnd);
    else if (cmd == SC_CLOSE)
      SendMessageW(wnd, WM_CLOSE, 0, 0);
    else if (cmd == SC_NEXTWINDOW || cmd == SC_PREVWINDOW)
      Next(client, *c, wnd, cmd == SC_PREVWINDOW);
    else if (cmd == SC_KEYMENU && lp == '-')
      ShowSystemMenu(w);
    else if (cmd == SC_MOVE && !IsZoomed(wnd))
      MoveSizeLoop(wnd, 0, low != 0, start);
    else if (cmd == SC_SIZE && !IsZoomed(wnd) && !IsIconic(wnd))
      MoveSizeLoop(wnd, low ? low : WMSZ_BOTTOMRIGHT, low != 0, start);
    else
      return fallback();
    return 0;
  }
  case WM_CLOSE:
    SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
    return 0;
  case WM_NCACTIVATE: {
    const bool was = CaptionActive(wnd);
    SetCaptionActive(wnd, wp != 0);
    if (was != (wp != 0)) RedrawFrameOf(wnd);
    return TRUE;
  }
  case WM_SETFOCUS:
    if (c->active != wnd) Activate(client, *c, wnd);
    return fallback();
  case WM_CHILDACTIVATE:
    Activate(client, *c, wnd);
    return 0;
  case WM_SETTEXT: {
    LRESULT r = fallback();
    RedrawFrameOf(wnd);
    if (Client* after = ClientOf(client)) MenusChanged(*after);
    return r;
  }
  case WM_NCDESTROY:
    ChildGone(client, *c, wnd);
    return fallback();
  case WM_WINDOWPOSCHANGED: {
    const LRESULT r = fallback();
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
    const UINT same = SWP_NOMOVE | SWP_NOSIZE;
    if (pos && ((pos->flags & same) != same || (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))))
      if (Client* after = ClientOf(client)) UpdateScrollRange(client, *after);
    return r;
  }
  default:
    return fallback();
  }
}

LRESULT FrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto fallback = [&] {
    return unicode ? DefWindowProcW(frame, msg, wp, lp) : DefWindowProcA(frame, msg, wp, lp);
  };
  Client* c = client ? ClientOf(client) : nullptr;
  if (!c) return fallback();
  switch (msg) {
  case WM_COMMAND: {
    const UINT id = LOWORD(wp);
    if (id >= c->firstId && id < c->firstId + c->children.size()) {
      HWND child = c->children[id - c->firstId];
      if (IsIconic(child))
        Restore(client, *c, child);
      else
        Activate(client, *c, child);
      return 0;
    }
    if (id >= SC_SIZE && c->active) return SendMessageW(c->active, WM_SYSCOMMAND, id, 0);
    return fallback();
  }
  case WM_SETTEXT:
    c->frameTitle = !lp       ? std::u16string()
                    : unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                              : AnsiToWide(reinterpret_cast<LPCSTR>(lp));
    UpdateFrameTitle(*c);
    return TRUE;
  case WM_NCACTIVATE:
    if (c->active) SendMessageW(c->active, WM_NCACTIVATE, wp, 0);
    return fallback();
  case WM_SETFOCUS:
    if (c->active && !IsIconic(c->active)) {
      SetFocus(c->active);
      return 0;
    }
    return fallback();
  case WM_SIZE:
    MoveWindow(client, 0, 0, LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)),
               TRUE);
    return fallback();
  case WM_SYSCOMMAND:
    if ((wp & 0xFFF0) == SC_NEXTWINDOW || (wp & 0xFFF0) == SC_PREVWINDOW) {
      Next(client, *c, nullptr, (wp & 0xFFF0) == SC_PREVWINDOW);
      return 0;
    }
    return fallback();
  default:
    return fallback();
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Services for the rest of the window system

RECT MdiFrameInsets(const Window* w) {
  const int f = FrameWidth(w);
  return RECT{f, f + CaptionHeight(w), f, f};
}

void DrawMdiChildFrame(HDC dc, Window* w) {
  const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  const int f = FrameWidth(w);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  const RECT bands[4] = {{0, 0, width, f},
                         {0, height - f, width, height},
                         {0, f, f, height - f},
                         {width - f, f, width, height - f}};
  for (const RECT& b : bands)
    FillRect(dc, &b, face);
  RECT box{0, 0, width, height};
  if (f) DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
  const CaptionParts parts = PartsOf(w);
  if (IsRectEmpty(&parts.caption)) return;
  const bool active = CaptionActive(w->handle);
  FillRect(dc, &parts.caption,
           GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  if (!IsRectEmpty(&parts.sysMenu))
    DrawIconEx(dc, parts.sysMenu.left, parts.sysMenu.top, LoadIconW(nullptr, IDI_APPLICATION),
               kSysIconSize, kSysIconSize, 0, nullptr, DI_NORMAL);
  HGDIOBJ old = SelectObject(dc, CaptionFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{parts.sysMenu.right + 4, parts.caption.top, parts.minButton.left - 4,
            parts.caption.bottom};
  const UINT reading = (w->exStyle & WS_EX_RTLREADING) ? DT_RTLREADING : 0;
  DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading);
  SelectObject(dc, old);
  auto button = [&](RECT r, UINT kind, LRESULT hit) {
    if (IsRectEmpty(&r)) return;
    const UINT pushed = ButtonPressed(w->handle, hit) ? DFCS_PUSHED : 0;
    DrawFrameControl(dc, &r, DFC_CAPTION, kind | pushed);
  };
  const bool iconic = w->style & WS_MINIMIZE, zoomed = w->style & WS_MAXIMIZE;
  button(parts.minButton, iconic ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN, HTMINBUTTON);
  button(parts.maxButton, zoomed ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HTMAXBUTTON);
  button(parts.closeButton, DFCS_CAPTIONCLOSE, HTCLOSE);
}

void MdiMousePressed(HWND target) {
  for (Window* w = FindWindowRec(target); w && w->parent; w = w->parent) {
    Client* c = ClientOfChild(w);
    if (!c) continue;
    if (c->active != w->handle) Activate(w->parent->handle, *c, w->handle);
    return;
  }
}

} // namespace vwin

using namespace vwin;

// The "MDICLIENT" class, registered with the standard control classes.
void RegisterMdiClientClass() {
  static std::once_flag once;
  std::call_once(once, [] { vctl::RegisterCommonClass(u"MDICLIENT", MdiClientProc, 0); });
}

HWND CreateMDIWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HINSTANCE instance, LPARAM param) {
  MDICREATESTRUCTW m{className, windowName, instance, x, y, width, height, style, param};
  if (!ClientOf(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HWND>(
      SendMessageW(parent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&m)));
}

HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HINSTANCE instance, LPARAM param) {
  const std::u16string cls = IS_INTRESOURCE(className) ? std::u16string() : AnsiToWide(className);
  const std::u16string name = windowName ? AnsiToWide(windowName) : std::u16string();
  return CreateMDIWindowW(
      IS_INTRESOURCE(className) ? reinterpret_cast<LPCWSTR>(className) : cls.c_str(),
      windowName ? name.c_str() : nullptr, style, x, y, width, height, parent, instance, param);
}

LRESULT DefFrameProcW(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  return FrameProc(frame, client, msg, wParam, lParam, true);
}

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  return FrameProc(frame, client, msg, wParam, lParam, false);
}

LRESULT DefMDIChildProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ChildProc(wnd, msg, wParam, lParam, true);
}

LRESULT DefMDIChildProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ChildProc(wnd, msg, wParam, lParam, false);
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  Client* c = ClientOf(client);
  if (!c || !msg || !c->active || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  if (msg->hwnd != client && !IsChild(client, msg->hwnd)) return FALSE;
  if (!IsWindowEnabled(c->active)) return FALSE;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  WPARAM cmd = 0;
  auto param = static_cast<LPARAM>(msg->wParam);
  if (ctrl && !alt && msg->wParam == VK_F4) cmd = SC_CLOSE;
  if (ctrl && !alt && msg->wParam == VK_F1 + 5)
    cmd = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
  if (alt && !ctrl && (msg->wParam == VK_OEM_MINUS || msg->wParam == VK_SUBTRACT)) {
    cmd = SC_KEYMENU;
    param = '-';
  }
  if (!cmd) return FALSE;
  SendMessageW(c->active, WM_SYSCOMMAND, cmd, param);
  return TRUE;
}

HMENU GetSystemMenu(HWND wnd, BOOL) {
  Window* w = FindWindowRec(wnd);
  if (!ClientOfChild(w) || !(w->style & WS_SYSMENU)) return nullptr;
  std::lock_guard lock(gMutex);
  HMENU& menu = gSystemMenus[wnd];
  if (!menu) {
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tCtrl+F4");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_NEXTWINDOW, u"Nex&t\tCtrl+F6");
  }
  const bool iconic = w->style & WS_MINIMIZE, zoomed = w->style & WS_MAXIMIZE;
  auto enable = [&](WPARAM cmd, bool on) {
    EnableMenuItem(menu, static_cast<UINT>(cmd), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, iconic || zoomed);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, !iconic && !zoomed);
  enable(SC_MINIMIZE, !iconic && (w->style & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !zoomed && (w->style & WS_MAXIMIZEBOX));
  return menu;
}

namespace vwin {

BOOL DrawCaptionButton(HDC dc, const RECT* rect, UINT state) {
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = r;
  DrawEdge(dc, &edge, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int shift = (state & DFCS_PUSHED) ? 1 : 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int gx = r.left + w / 4 + shift, gy = r.top + h / 4 + shift;
  const int gw = w - 2 * (w / 4), gh = h - 2 * (h / 4);
  HBRUSH ink = GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  auto bar = [&](int x, int y, int cx, int cy) {
    RECT b{x, y, x + cx, y + cy};
    FillRect(dc, &b, ink);
  };
  auto box = [&](int x, int y, int cx, int cy) {
    bar(x, y, cx, 2);
    bar(x, y + cy - 1, cx, 1);
    bar(x, y, 1, cy);
    bar(x + cx - 1, y, 1, cy);
  };
  switch (state & 0xFF) {
  case DFCS_CAPTIONCLOSE:
    for (int i = 0; i < gh; ++i) {
      const int x1 = gx + i * gw / gh, x2 = gx + gw - 1 - i * gw / gh;
      bar(x1, gy + i, 2, 1);
      bar(x2 - 1, gy + i, 2, 1);
    }
    break;
  case DFCS_CAPTIONMIN:
    bar(gx, gy + gh - 2, gw * 2 / 3, 2);
    break;
  case DFCS_CAPTIONMAX:
    box(gx, gy, gw, gh);
    break;
  case DFCS_CAPTIONRESTORE:
    box(gx + gw / 3, gy, gw - gw / 3, gh - gh / 3);
    box(gx, gy + gh / 3, gw - gw / 3, gh - gh / 3);
    break;
  default:
    return FALSE;
  }
  return TRUE;
}

} // namespace vwin
