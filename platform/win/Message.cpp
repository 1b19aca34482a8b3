// Messages: sending (also across threads), posting, one queue per user-interface thread,
// retrieval in Windows' order (sent, posted, input, quit, paint, timer), WH_GETMESSAGE
// hooks, translation of key messages into characters, dispatching, timers, and the routing
// of mouse and keyboard input to windows.
#include "platform/win/KeyNames.h"
#include "platform/win/WinInternal.h"
#include "platform/win/WinMenu.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/Utf16.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace vwin {
namespace {

std::mutex gQueuesMutex;
std::map<DWORD, std::shared_ptr<ThreadQueue>> gQueues;
std::atomic<uintptr_t> gNextHook{0x20010};

struct Timer {
  HWND wnd;
  UINT_PTR id;
  UINT elapse;
  ULONGLONG due;
  TIMERPROC proc;
  DWORD thread;
};
std::mutex gTimerMutex;
std::vector<Timer> gTimers;
UINT_PTR gNextTimerId = 0x7FFF;

// Key states: as input arrives (asynchronous) and as of the message being handled
// (synchronous, what GetKeyState reports).
std::array<std::atomic<BYTE>, 256> gKeys{};
std::array<BYTE, 256> gSyncKeys{};

void SetKeyBit(std::array<BYTE, 256>& keys, size_t vk, bool down) {
  BYTE v = keys[vk];
  if (down) {
    if (!(v & 0x80)) v ^= 1; // toggled by each press
    v |= 0x80;
  } else {
    v &= static_cast<BYTE>(~0x80);
  }
  keys[vk] = v;
}

// The menu bar's key (Alt or F10) whose press reached the default window procedure, while
// no other key or mouse button has gone down since (messages taken from the queue); 0 when
// none. Its release enters the menu bar.
WPARAM gMenuKey = 0;

// Brings the synchronous state up to a message taken from the queue.
void UpdateSyncKeys(const MSG& m) {
  switch (m.message) {
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    // The menu key's own repeats, while it is held, leave it alone.
    if (m.wParam != gMenuKey || !(m.lParam & KF_REPEAT_BIT)) gMenuKey = 0;
    [[fallthrough]];
  case WM_KEYUP:
  case WM_SYSKEYUP:
    if (m.wParam != VK_PACKET)
      SetKeyBit(gSyncKeys, m.wParam & 0xFF, m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN);
    break;
  // A press on the non-client area holds the button down as one on the client area does:
  // the loops that a caption or frame press starts (moving, sizing, caption buttons) read
  // the button's state.
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_NCLBUTTONDOWN:
  case WM_NCLBUTTONDBLCLK:
    SetKeyBit(gSyncKeys, VK_LBUTTON, true);
    gMenuKey = 0;
    break;
  case WM_LBUTTONUP:
  case WM_NCLBUTTONUP:
    SetKeyBit(gSyncKeys, VK_LBUTTON, false);
    break;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_NCRBUTTONDOWN:
    SetKeyBit(gSyncKeys, VK_RBUTTON, true);
    gMenuKey = 0;
    break;
  case WM_RBUTTONUP:
  case WM_NCRBUTTONUP:
    SetKeyBit(gSyncKeys, VK_RBUTTON, false);
    break;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONDBLCLK:
    SetKeyBit(gSyncKeys, VK_MBUTTON, true);
    gMenuKey = 0;
    break;
  case WM_MBUTTONUP:
    SetKeyBit(gSyncKeys, VK_MBUTTON, false);
    break;
  default:
    break;
  }
}

// Mouse state for double clicks.
struct ClickState {
  HWND wnd = nullptr;
  UINT msg = 0;
  DWORD time = 0;
  POINT pt{};
  bool armed = false;
};
ClickState gLastClick;
POINT gCursorPos{};
// The screen rectangle the pointer is kept inside (ConfinePointer), when one is.
bool gConfined = false;
RECT gConfinement{};

bool KeyDown(int vk) {
  return (gKeys[static_cast<size_t>(vk & 0xFF)] & 0x80) != 0;
}

WPARAM MouseKeyFlags() {
  WPARAM f = 0;
  if (KeyDown(VK_LBUTTON)) f |= MK_LBUTTON;
  if (KeyDown(VK_RBUTTON)) f |= MK_RBUTTON;
  if (KeyDown(VK_MBUTTON)) f |= MK_MBUTTON;
  if (KeyDown(VK_SHIFT)) f |= MK_SHIFT;
  if (KeyDown(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

bool MatchesFilter(const MSG& m, HWND wnd, UINT minMsg, UINT maxMsg) {
  if (wnd == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (wnd && m.hwnd != wnd && !IsChild(wnd, m.hwnd)) {
    return false;
  }
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

bool TakeFrom(std::deque<MSG>& q, MSG& out, HWND wnd, UINT minMsg, UINT maxMsg, bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!MatchesFilter(*it, wnd, minMsg, maxMsg)) continue;
    out = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

void ProcessSent(ThreadQueue& q) {
  for (;;) {
    SentMessage* s;
    {
      std::lock_guard lock(q.mutex);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    LRESULT r = 0;
    std::exception_ptr err;
    q.sendDepth++;
    try {
      Window* w = FindWindowRec(s->wnd);
      if (w)
        r = CallProcConverted(w->proc, w->unicode, s->unicode, s->wnd, s->msg, s->wParam,
                              s->lParam);
    } catch (...) {
      err = std::current_exception();
    }
    q.sendDepth--;
    {
      std::lock_guard lock(q.mutex);
      s->result = r;
      s->error = err;
      s->done = true;
    }
    q.cond.notify_all();
  }
}

bool NeedsPaint(const Window* w) {
  return w->ncDirty || w->internalPaint || (w->update && !cairo_region_is_empty(w->update));
}

// Appends to Order the visible windows of W's tree that need painting, parents before
// children.
void CollectPaintWindows(Window* w, std::deque<HWND>& order) {
  if (!(w->style & WS_VISIBLE)) return;
  if (NeedsPaint(w)) order.push_back(w->handle);
  for (Window* c : w->children)
    CollectPaintWindows(c, order);
}

// The first window of the thread's paint order that needs painting, is shown and passes
// Filter; the windows met before it that need nothing or are hidden leave the order.
Window* TakeFromPaintOrder(std::deque<HWND>& order, HWND filter) {
  for (size_t i = 0; i < order.size();) {
    Window* w = FindWindowRec(order[i]);
    if (!w || !NeedsPaint(w) || !IsVisibleDeep(w) || TopLevelOf(w)->destroying) {
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!filter || w->handle == filter || IsChild(filter, w->handle)) return w;
    ++i;
  }
  return nullptr;
}

// Finds a window of the thread that needs painting, parents before children. The windows
// that need painting are listed in tree order by one walk of the thread's windows and then
// taken from that list one by one, so that painting many windows walks the tree once rather
// than once for each of them; the tree is walked again when the list has nothing to give.
bool FindPaint(ThreadQueue& q, HWND filter, MSG& out) {
  for (;;) {
    Window* found = TakeFromPaintOrder(q.paintOrder, filter);
    if (!found) {
      q.paintOrder.clear();
      for (Window* w : TopWindowsOfThread(q.thread))
        if (!w->messageOnly) CollectPaintWindows(w, q.paintOrder);
      found = TakeFromPaintOrder(q.paintOrder, filter);
    }
    if (!found) return false;
    if (found->ncDirty && !(found->update && !cairo_region_is_empty(found->update))) {
      found->ncDirty = false;
      SendMessageInternal(found->handle, WM_NCPAINT, 1, 0, true);
      continue;
    }
    out = MSG{found->handle, WM_PAINT, 0, 0, GetTickCount(), {}};
    return true;
  }
}

} // namespace

void MenuKeyPressed(WPARAM vk) {
  gMenuKey = vk;
}

bool MenuKeyReleased(WPARAM vk) {
  const bool alone = vk != 0 && vk == gMenuKey;
  gMenuKey = 0;
  return alone;
}

std::string TypedUnitToAnsi(ThreadQueue& q, WCHAR unit, bool take) {
  if (IsHighSurrogate(unit)) {
    if (take) q.pendingHighSurrogate = unit;
    return {};
  }
  std::u16string w;
  if (IsLowSurrogate(unit) && q.pendingHighSurrogate)
    w = {q.pendingHighSurrogate, unit};
  else
    w = {unit};
  if (take) q.pendingHighSurrogate = 0;
  return WideToCodePage(GetACP(), w);
}

ULONGLONG NextTimerDue(DWORD thread) {
  std::lock_guard lock(gTimerMutex);
  ULONGLONG best = UINT64_MAX;
  for (auto& t : gTimers)
    if (t.thread == thread) best = std::min(best, t.due);
  return best;
}

namespace {

bool FindTimer(DWORD thread, HWND filter, UINT minMsg, UINT maxMsg, bool remove, MSG& out) {
  if (minMsg || maxMsg)
    if (WM_TIMER < minMsg || WM_TIMER > maxMsg) return false;
  ULONGLONG now = GetTickCount64();
  std::lock_guard lock(gTimerMutex);
  Timer* best = nullptr;
  for (auto& t : gTimers) {
    if (t.thread != thread || t.due > now) continue;
    if (filter && t.wnd != filter && !IsChild(filter, t.wnd)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  out = MSG{
      best->wnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
      {}};
  if (remove) best->due = now + best->elapse;
  return true;
}

void CallGetMessageHooks(ThreadQueue& q, MSG* msg, UINT remove) {
  for (auto it = q.hooks.rbegin(); it != q.hooks.rend(); ++it)
    if (it->id == WH_GETMESSAGE) {
      it->proc(HC_ACTION, remove & PM_REMOVE, reinterpret_cast<LPARAM>(msg));
      return;
    }
}

bool PeekCommon(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg) {
  auto& q = CurrentQueue();
  if (IsMainThread()) {
    CheckSynchronize(0);
    // Input waiting in the backend joins the queue, so that loops of PeekMessage see it.
    CurrentBackend().Pump(0);
  }
  ProcessSent(q);
  bool remove = removeMsg & PM_REMOVE;
  MSG m{};
  bool got = false;
  {
    std::lock_guard lock(q.mutex);
    got = TakeFrom(q.posted, m, wnd, minMsg, maxMsg, remove) ||
          TakeFrom(q.input, m, wnd, minMsg, maxMsg, remove);
    if (!got && q.quit && q.posted.empty()) {
      m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), q.lastPos};
      if (remove) q.quit = false;
      got = true;
    }
  }
  if (!got)
    got = FindPaint(q, wnd == reinterpret_cast<HWND>(-1) ? nullptr : wnd, m) &&
          (!(minMsg || maxMsg) || (WM_PAINT >= minMsg && WM_PAINT <= maxMsg));
  if (!got) got = FindTimer(q.thread, wnd, minMsg, maxMsg, remove, m);
  if (!got) return false;
  if (m.hwnd && !IsWindow(m.hwnd)) {
    // Posted to a window that is gone meanwhile: dropped, and the next one taken.
    if (remove) UpdateSyncKeys(m);
    RemoveWindowMessages(m.hwnd);
    return PeekCommon(msg, wnd, minMsg, maxMsg, removeMsg);
  }
  q.lastTime = m.time;
  if (remove) UpdateSyncKeys(m);
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) q.lastPos = m.pt;
  *msg = m;
  CallGetMessageHooks(q, msg, removeMsg);
  return true;
}

// Waits for something to do: a message, a sent message, a wake-up, or the next timer.
void WaitForWork(ThreadQueue& q) {
  ULONGLONG due = NextTimerDue(q.thread);
  Backend& be = CurrentBackend();
  ULONGLONG now = GetTickCount64();
  if (due != UINT64_MAX && due <= now) return;
  if (be.VirtualClock() && due != UINT64_MAX) {
    // Idle time passes at once on the virtual clock.
    std::unique_lock lock(q.mutex);
    if (q.posted.empty() && q.input.empty() && q.sent.empty() && !q.quit) {
      lock.unlock();
      be.Pump(0);
      std::unique_lock lock2(q.mutex);
      if (q.posted.empty() && q.input.empty() && q.sent.empty() && !q.quit) {
        lock2.unlock();
        AdvanceVirtualClockTo(due);
      }
    }
    return;
  }
  int timeout = due == UINT64_MAX ? -1 : static_cast<int>(std::min<ULONGLONG>(due - now, 1000000));
  if (IsMainThread()) {
    be.Pump(timeout);
    return;
  }
  std::unique_lock lock(q.mutex);
  auto ready = [&] { return !q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.quit; };
  if (timeout < 0)
    q.cond.wait(lock, ready);
  else
    q.cond.wait_for(lock, std::chrono::milliseconds(timeout), ready);
}

// Characters already converted for an ANSI reader come first.
bool TakeAnsiChar(ThreadQueue& q, MSG* msg, UINT removeMsg) {
  if (q.pendingChars.empty()) return false;
  *msg = q.pendingChars.front();
  if (removeMsg & PM_REMOVE) q.pendingChars.pop_front();
  return true;
}

// Turns a message's Unicode character into the ANSI code page for an ANSI reader; a
// character of several bytes is handed out byte by byte.
bool ConvertForAnsi(ThreadQueue& q, MSG* msg, UINT removeMsg) {
  bool isChar = msg->message == WM_CHAR || msg->message == WM_SYSCHAR ||
                msg->message == WM_DEADCHAR || msg->message == WM_IME_CHAR;
  if (!isChar || msg->wParam < 0x80) return true;
  const std::string bytes =
      TypedUnitToAnsi(q, static_cast<WCHAR>(msg->wParam), (removeMsg & PM_REMOVE) != 0);
  if (bytes.empty()) return false;
  msg->wParam = static_cast<BYTE>(bytes[0]);
  if ((removeMsg & PM_REMOVE) && bytes.size() > 1) {
    for (size_t i = 1; i < bytes.size(); i++) {
      MSG next = *msg;
      next.wParam = static_cast<BYTE>(bytes[i]);
      q.pendingChars.push_back(next);
    }
  }
  return true;
}

bool GetCommon(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, bool ansi) {
  auto& q = CurrentQueue();
  for (;;) {
    if (ansi && TakeAnsiChar(q, msg, PM_REMOVE)) return true;
    if (PeekCommon(msg, wnd, minMsg, maxMsg, PM_REMOVE)) {
      if (ansi && !ConvertForAnsi(q, msg, PM_REMOVE)) continue;
      return msg->message != WM_QUIT;
    }
    WaitForWork(q);
  }
}

LRESULT DispatchCommon(const MSG* msg, bool unicode) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = FindWindowRec(msg->hwnd);
  if (!w) return 0;
  LRESULT r = CallProcConverted(w->proc, w->unicode, unicode, msg->hwnd, msg->message, msg->wParam,
                                msg->lParam);
  if (msg->message == WM_PAINT) {
    // A window procedure that did not paint would get WM_PAINT forever: Windows validates
    // through DefWindowProc; here only the internal-paint request is dropped.
    if (Window* again = FindWindowRec(msg->hwnd)) again->internalPaint = false;
  }
  return r;
}

} // namespace

ThreadQueue& CurrentQueue() {
  thread_local std::shared_ptr<ThreadQueue> q = [] {
    auto p = std::make_shared<ThreadQueue>();
    p->thread = GetCurrentThreadId();
    std::lock_guard lock(gQueuesMutex);
    gQueues[p->thread] = p;
    return p;
  }();
  return *q;
}

ThreadQueue* QueueOf(DWORD thread) {
  std::lock_guard lock(gQueuesMutex);
  auto it = gQueues.find(thread);
  return it == gQueues.end() ? nullptr : it->second.get();
}

void WakeThread(DWORD thread) {
  CurrentBackend().Wake();
  if (ThreadQueue* q = QueueOf(thread)) {
    // Taking the lock orders this wake-up after a waiter's check of its condition.
    { std::lock_guard lock(q->mutex); }
    q->cond.notify_all();
  }
}

void PostInput(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD t = GetWindowThreadProcessId(wnd, nullptr);
  ThreadQueue* q = QueueOf(t);
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    MSG m{wnd, msg, wParam, lParam, GetTickCount(), gCursorPos};
    if (msg == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE &&
        q->input.back().hwnd == wnd)
      q->input.back() = m;
    else
      q->input.push_back(m);
  }
  WakeThread(t);
}

LRESULT SendMessageInternal(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  DWORD owner = GetWindowThreadProcessId(wnd, nullptr);
  if (!owner) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (owner == GetCurrentThreadId()) {
    Window* w = FindWindowRec(wnd);
    if (!w) return 0;
    return CallProcConverted(w->proc, w->unicode, unicode, wnd, msg, wParam, lParam);
  }
  ThreadQueue* q = QueueOf(owner);
  if (!q) return 0;
  SentMessage s{wnd, msg, wParam, lParam, unicode, 0, false, nullptr};
  {
    std::lock_guard lock(q->mutex);
    q->sent.push_back(&s);
  }
  WakeThread(owner);
  // While waiting, answer messages sent to this thread so that two threads sending to
  // each other do not lock up.
  auto& mine = CurrentQueue();
  for (;;) {
    {
      std::unique_lock lock(q->mutex);
      if (q->cond.wait_for(lock, std::chrono::milliseconds(5), [&] { return s.done; })) break;
    }
    ProcessSent(mine);
    if (!IsWindow(wnd)) {
      std::lock_guard lock(q->mutex);
      if (!s.done) {
        q->sent.erase(std::remove(q->sent.begin(), q->sent.end(), &s), q->sent.end());
        return 0;
      }
    }
  }
  if (s.error) std::rethrow_exception(s.error);
  return s.result;
}

void KillWindowTimers(HWND wnd) {
  std::lock_guard lock(gTimerMutex);
  gTimers.erase(
      std::remove_if(gTimers.begin(), gTimers.end(), [&](auto& t) { return t.wnd == wnd; }),
      gTimers.end());
}

void RemoveWindowMessages(HWND wnd) {
  auto& q = CurrentQueue();
  std::lock_guard lock(q.mutex);
  auto gone = [&](const MSG& m) { return m.hwnd == wnd; };
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), gone), q.posted.end());
  // The keys and buttons of the input dropped still went down or up: a key released
  // over a window that is gone (Ctrl of the Ctrl+F4 that closed it) is not left down.
  for (const MSG& m : q.input)
    if (gone(m)) UpdateSyncKeys(m);
  q.input.erase(std::remove_if(q.input.begin(), q.input.end(), gone), q.input.end());
}

// ---------------------------------------------------------------------------
// Input routing

namespace {

bool IsButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

// A press or a close request refused by a disabled top-level window: a beep, and the
// window it waits for comes forward.
void RefuseInput(HWND root) {
  MessageBeep(0);
  if (Window* r = FindWindowRec(root))
    if (Window* modal = ModalWindowOf(r)) SetActiveWindow(modal->handle);
}

// Mouse input over a window that takes none (it or a parent is disabled): the window shows
// the arrow; a press is refused.
void RefuseMouse(HWND target, UINT msg) {
  HWND root = GetAncestor(target, GA_ROOT);
  SendMessageInternal(root, WM_SETCURSOR, reinterpret_cast<WPARAM>(root),
                      MAKELPARAM(static_cast<int>(HTERROR), static_cast<int>(msg)), true);
  if (IsButtonDown(msg)) RefuseInput(root);
}

void RouteMouse(HWND top, int x, int y, UINT msg, WPARAM extra, bool outside) {
  Window* t = FindWindowRec(top);
  if (!t) return;
  POINT screen{t->rect.left + x, t->rect.top + y};
  if (gConfined) {
    screen.x = std::clamp<LONG>(screen.x, gConfinement.left, gConfinement.right - 1);
    screen.y = std::clamp<LONG>(screen.y, gConfinement.top, gConfinement.bottom - 1);
  }
  gCursorPos = screen;
  HWND target = GetCapture();
  LRESULT hit = HTCLIENT;
  // Outside every window of the program, the popup menu holding the pointer takes it.
  if (!target && GetMenuCapture() && (outside || !WindowFromPoint(screen)))
    target = GetMenuCapture();
  if (!target && outside) return;
  if (target && !TakesInput(target)) return;
  if (!target) {
    target = WindowFromPoint(screen);
    if (!target) return;
    if (!TakesInput(target)) {
      RefuseMouse(target, msg);
      return;
    }
    hit = SendMessageInternal(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y), true);
    bool down = IsButtonDown(msg);
    if (down) MdiMousePressed(target);
    HWND targetTop = GetAncestor(target, GA_ROOT);
    if (down && targetTop != GetActiveWindow()) {
      LRESULT a =
          SendMessageInternal(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(targetTop),
                              MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)), true);
      if (a != MA_NOACTIVATE && IsWindow(targetTop)) SetActiveWindow(targetTop);
    }
    if (!IsWindow(target)) return;
    SendMessageInternal(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                        MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)), true);
  }
  if (!IsWindow(target)) return;
  if (hit == HTCLIENT) {
    POINT c = screen;
    ScreenToClient(target, &c);
    UINT m = msg;
    if (IsButtonDown(msg)) {
      Window* w = FindWindowRec(target);
      DWORD now = GetTickCount();
      int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      if (gLastClick.armed && gLastClick.wnd == target && gLastClick.msg == msg &&
          now - gLastClick.time <= GetDoubleClickTime() &&
          std::abs(screen.x - gLastClick.pt.x) <= cx &&
          std::abs(screen.y - gLastClick.pt.y) <= cy && (w->cls->style & CS_DBLCLKS)) {
        m = msg + 2; // the double-click message follows the up message in numbering
        gLastClick.armed = false;
      } else {
        gLastClick = ClickState{target, msg, now, screen, true};
      }
    }
    PostInput(target, m, MouseKeyFlags() | extra, MAKELPARAM(c.x, c.y));
  } else {
    UINT nc = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    PostInput(target, nc, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

WORD ScanCodeOf(WORD vk) {
  return static_cast<WORD>(vk & 0x7F);
}

} // namespace

void InputMouseMove(HWND top, int x, int y, bool outside) {
  RouteMouse(top, x, y, WM_MOUSEMOVE, 0, outside);
}

void InputMouseButton(HWND top, int x, int y, int button, bool down, bool outside) {
  static const WORD vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  if (button < 0 || button > 2) return;
  gKeys[vks[button]] = down ? 0x80 : 0;
  RouteMouse(top, x, y, downs[button] + (down ? 0 : 1), 0, outside);
}

void InputMouseWheel(HWND top, int x, int y, int delta) {
  Window* t = FindWindowRec(top);
  if (!t) return;
  POINT screen{t->rect.left + x, t->rect.top + y};
  // The window under the pointer scrolls, as on current desktops; the focused one only
  // when none of the program's windows is there.
  HWND target = WindowFromPoint(screen);
  if (!target) target = GetFocus();
  // A disabled window and its children take no wheel, as they take no other input.
  if (!target || !TakesInput(target)) return;
  PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta),
            MAKELPARAM(screen.x, screen.y));
}

void InputKey(WORD vk, bool down) {
  vk &= 0xFF;
  bool wasDown = KeyDown(vk);
  auto setKey = [&](WORD k) {
    BYTE v = gKeys[k];
    if (down) {
      if (!(v & 0x80)) v ^= 1; // toggle on each press
      v |= 0x80;
    } else {
      v &= static_cast<BYTE>(~0x80);
    }
    gKeys[k] = v;
  };
  setKey(vk);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) setKey(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) setKey(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) setKey(VK_MENU);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  HWND target = GetFocus();
  bool alt = KeyDown(VK_MENU);
  // F10, the key of the menu bar, is a system key as keys typed with Alt are, and so is
  // the release of Alt itself.
  bool sys = !target || ((alt || vk == VK_MENU) && !KeyDown(VK_CONTROL)) || vk == VK_F10;
  if (!target) target = GetActiveWindow();
  if (!target || !TakesInput(target)) return;
  LPARAM lp = 1 | (static_cast<LPARAM>(ScanCodeOf(vk)) << 16);
  if (alt) lp |= KF_ALTDOWN_BIT;
  if (!down || wasDown) lp |= KF_REPEAT_BIT;
  if (!down) lp |= KF_UP_BIT;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  PostInput(target, msg, vk, lp);
}

void InputText(const std::u16string& text) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target || !TakesInput(target)) return;
  // Typed with Alt (and without Ctrl) the characters are system characters (WM_SYSCHAR);
  // letters and digits are left out then, their keys already give them.
  bool sys = KeyDown(VK_MENU) && !KeyDown(VK_CONTROL);
  for (char16_t u : text) {
    if (sys && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
      continue;
    LPARAM lp = 1 | (static_cast<LPARAM>(u) << 16);
    PostInput(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_PACKET, lp);
    PostInput(target, sys ? WM_SYSKEYUP : WM_KEYUP, VK_PACKET, lp | KF_REPEAT_BIT | KF_UP_BIT);
  }
}

void ConfinePointer(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  const RECT client = w ? ClientRectOf(w) : RECT{};
  if (!w || IsRectEmpty(&client)) {
    if (gConfined) CurrentBackend().ConfinePointer(nullptr, nullptr);
    gConfined = false;
    return;
  }
  const POINT inTop = ClientOriginInTop(w);
  Window* top = TopLevelOf(w);
  RECT area = client;
  OffsetRect(&area, inTop.x, inTop.y);
  gConfinement = area;
  OffsetRect(&gConfinement, top->rect.left, top->rect.top);
  gConfined = true;
  CurrentBackend().ConfinePointer(top, &area);
}

void InputClose(HWND top) {
  if (!IsWindow(top)) return;
  // The window manager's close button of a window waiting for its modal window.
  if (!TakesInput(top)) {
    RefuseInput(top);
    return;
  }
  PostMessageW(top, WM_SYSCOMMAND, 0xF060 /* SC_CLOSE */, 0);
}

} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Sending and posting

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageInternal(wnd, msg, wParam, lParam, false);
}
LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageInternal(wnd, msg, wParam, lParam, true);
}

BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  DWORD t = GetWindowThreadProcessId(wnd, nullptr);
  if (!t) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ThreadQueue* q = QueueOf(t);
  if (!q) return FALSE;
  {
    std::lock_guard lock(q->mutex);
    q->posted.push_back(MSG{wnd, msg, wParam, lParam, GetTickCount(), gCursorPos});
  }
  WakeThread(t);
  return TRUE;
}

// Text pointers are not converted by posting; characters are posted as they come.
BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(wnd, msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  ThreadQueue* q = threadId == GetCurrentThreadId() ? &CurrentQueue() : QueueOf(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard lock(q->mutex);
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), gCursorPos});
  }
  WakeThread(threadId);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto& q = CurrentQueue();
  std::lock_guard lock(q.mutex);
  q.quit = true;
  q.quitCode = exitCode;
}

BOOL GetMessageW(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax) {
  return GetCommon(msg, wnd, filterMin, filterMax, false);
}
BOOL GetMessageA(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax) {
  return GetCommon(msg, wnd, filterMin, filterMax, true);
}
BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return PeekCommon(msg, wnd, filterMin, filterMax, removeMsg);
}
BOOL PeekMessageA(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  auto& q = CurrentQueue();
  if (TakeAnsiChar(q, msg, removeMsg)) return TRUE;
  while (PeekCommon(msg, wnd, filterMin, filterMax, removeMsg)) {
    if (ConvertForAnsi(q, msg, removeMsg)) return TRUE;
    if (!(removeMsg & PM_REMOVE)) return TRUE;
  }
  return FALSE;
}

BOOL WaitMessage() {
  auto& q = CurrentQueue();
  MSG m;
  if (PeekCommon(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  WaitForWork(q);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto vk = static_cast<WORD>(msg->wParam);
  WCHAR ch = 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  if (vk == VK_PACKET) {
    ch = HIWORD(static_cast<uintptr_t>(msg->lParam));
  } else if (vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    ch = static_cast<WCHAR>(vk);
  } else if (vk == VK_RETURN) {
    ch = ctrl ? 10 : 13;
  } else if (vk >= 'A' && vk <= 'Z' && ctrl && GetKeyState(VK_MENU) >= 0) {
    ch = static_cast<WCHAR>(vk - 'A' + 1);
  } else if (msg->message == WM_SYSKEYDOWN &&
             ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    ch = static_cast<WCHAR>((vk >= 'A' && !shift) ? vk + 32 : vk);
  }
  if (!ch) return FALSE;
  UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  auto& q = CurrentQueue();
  {
    std::lock_guard lock(q.mutex);
    q.posted.push_front(MSG{msg->hwnd, m, ch, msg->lParam, msg->time, msg->pt});
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  return DispatchCommon(msg, true);
}
LRESULT DispatchMessageA(const MSG* msg) {
  return DispatchCommon(msg, false);
}

DWORD GetMessageTime() {
  return CurrentQueue().lastTime;
}
DWORD GetMessagePos() {
  POINT p = CurrentQueue().lastPos;
  return static_cast<DWORD>(MAKELPARAM(p.x, p.y));
}
BOOL InSendMessage() {
  return CurrentQueue().sendDepth > 0;
}

// ---------------------------------------------------------------------------
// Hooks

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_GETMESSAGE || !proc || (threadId && threadId != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = reinterpret_cast<HHOOK>(gNextHook.fetch_add(8));
  CurrentQueue().hooks.push_back(Hook{h, idHook, proc});
  return h;
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookExW(idHook, proc, module, threadId);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = CurrentQueue().hooks;
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = CurrentQueue().hooks;
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return 0;
  int id = it->id;
  while (it != hooks.begin()) {
    --it;
    if (it->id == id) return it->proc(code, wParam, lParam);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (wnd && !IsWindow(wnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  elapse = std::max(elapse, USER_TIMER_MINIMUM);
  std::lock_guard lock(gTimerMutex);
  if (!wnd) id = ++gNextTimerId;
  ULONGLONG due = GetTickCount64() + elapse;
  for (auto& t : gTimers)
    if (t.wnd == wnd && t.id == id && wnd) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      return id ? id : 1;
    }
  gTimers.push_back(Timer{wnd, id, elapse, due, proc, GetCurrentThreadId()});
  return wnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND wnd, UINT_PTR id) {
  std::lock_guard lock(gTimerMutex);
  auto it = std::find_if(gTimers.begin(), gTimers.end(),
                         [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
  if (it == gTimers.end()) return FALSE;
  gTimers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Keyboard

int16_t GetKeyState(int vk) {
  BYTE v = gSyncKeys[static_cast<size_t>(vk & 0xFF)];
  return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}
int16_t GetAsyncKeyState(int vk) {
  return static_cast<int16_t>(KeyDown(vk) ? 0x8000 : 0);
}
BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  for (size_t i = 0; i < 256; i++)
    state[i] = gSyncKeys[i];
  return TRUE;
}
UINT MapVirtualKeyW(UINT code, UINT mapType) {
  if (mapType == MAPVK_VK_TO_VSC) return vwin::ScanCodeOfVirtualKey(code);
  if (mapType != MAPVK_VK_TO_CHAR) return 0;
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == VK_SPACE) return code;
  static const struct {
    UINT vk;
    char ch;
  } oem[] = {{VK_OEM_1, ';'},      {VK_OEM_PLUS, '='}, {VK_OEM_COMMA, ','}, {VK_OEM_MINUS, '-'},
             {VK_OEM_PERIOD, '.'}, {VK_OEM_2, '/'},    {VK_OEM_3, '`'},     {VK_OEM_4, '['},
             {VK_OEM_5, '\\'},     {VK_OEM_6, ']'},    {VK_OEM_7, '\''}};
  for (auto& o : oem)
    if (o.vk == code) return static_cast<UINT>(o.ch);
  return 0;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = gCursorPos;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  gCursorPos = POINT{x, y};
  return TRUE;
}
UINT GetDoubleClickTime() {
  return 500;
}
BOOL MessageBeep(UINT) {
  return TRUE;
}
