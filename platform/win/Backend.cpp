// Backend selection and the off-screen backend: windows paint into surfaces that nothing
// shows, the screen is 1280 x 1024, time is a virtual clock that tests advance, and input
// arrives only through the driver functions.
#include "platform/win/GdiInternal.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WindowProgramStart.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace vwin {
namespace {

std::atomic<ULONGLONG> gVirtualNow{0x10000};

class OffscreenBackend : public Backend {
public:
  OffscreenBackend() {
    SetTickCountSource([] { return gVirtualNow.load(); });
  }
  ~OffscreenBackend() override { SetTickCountSource({}); }
  const char* Name() const override { return "offscreen"; }
  bool VirtualClock() const override { return true; }
  SIZE ScreenSize() const override { return SIZE{1280, 1024}; }
  void TopShown(Window*) override {}
  void TopHidden(Window*) override {}
  void TopMoved(Window*) override {}
  void TopDestroyed(Window*) override {}
  void TopTitle(Window*) override {}
  void Present(Window*, const RECT&) override {}
  void Pump(int timeoutMs) override {
    if (timeoutMs == 0) return; // nothing arrives here but through the queue itself
    auto& q = CurrentQueue();
    std::unique_lock lock(q.mutex);
    uint64_t seen = FWakes;
    // A synchronised call queued after the caller last ran them but before seen was read
    // leaves no wake-up to wait for: the queue itself is part of the condition.
    auto ready = [&] {
      return !q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.quit || FWakes != seen ||
             SynchronizePending();
    };
    if (timeoutMs < 0)
      q.cond.wait(lock, ready);
    else
      q.cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  void Wake() override { FWakes++; }
  void SetCursorShape(LPCWSTR id) override {
    IconRec* r = FindIcon(reinterpret_cast<HCURSOR>(const_cast<char16_t*>(id)));
    FShown = r && r->standard ? r->standard : id;
  }
  LPCWSTR ShownCursor() const override { return FShown; }
  bool GetClipboardText(std::u16string& text) override {
    std::lock_guard lock(FMutex);
    text = FClipboard;
    return true;
  }
  void SetClipboardText(const std::u16string& text) override {
    std::lock_guard lock(FMutex);
    FClipboard = text;
  }

private:
  std::atomic<uint64_t> FWakes{0};
  LPCWSTR FShown = IDC_ARROW;
  std::mutex FMutex;
  std::u16string FClipboard;
};

// Whether the program needs a display (see RequireDisplay).
std::atomic<bool> gDisplayRequired{false};

// Ends a program that needs a display and has none: one line on standard error, with the
// program's name, and the exit status of a program that could not start. _exit, since the
// backend is chosen while its holder is being made: exit handlers that reach for the window
// system would wait for that very holder; and nothing of the program has run yet that
// needs to be written.
[[noreturn]] void EndWithoutDisplay(const std::string& failure) {
  std::fflush(nullptr);
  const std::string line = std::string(program_invocation_short_name) + ": " + failure + "\n";
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  _exit(NoDisplayExitCode);
}

std::unique_ptr<Backend> ChooseBackend() {
  const char* want = std::getenv("VELLUMOR_BACKEND");
  std::string w = want ? want : "";
  if (gDisplayRequired && w != "offscreen") {
    std::string failure;
    if (auto b = CreateSdlBackend(&failure)) return b;
    EndWithoutDisplay(failure);
  }
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (w == "sdl" || (w.empty() && display)) {
    if (auto b = CreateSdlBackend()) return b;
  }
  return std::make_unique<OffscreenBackend>();
}

} // namespace

void RequireDisplay() {
  gDisplayRequired = true;
}

Backend& CurrentBackend() {
  // Torn down when the program ends: first its threads end (none of them may wake the
  // user-interface thread or wait for it any more), then the wake-up that reaches the
  // backend is removed, then the backend goes.
  struct Holder {
    std::unique_ptr<Backend> backend = ChooseBackend();
    Holder() {
      DWORD ui = GetCurrentThreadId();
      SetWakeMainThread([ui] { WakeThread(ui); });
    }
    ~Holder() {
      EndThreads();
      SetWakeMainThread({});
    }
  };
  static Holder holder;
  return *holder.backend;
}

void AdvanceVirtualClockTo(ULONGLONG t) {
  ULONGLONG cur = gVirtualNow.load();
  while (t > cur && !gVirtualNow.compare_exchange_weak(cur, t)) {
  }
}

} // namespace vwin

using namespace vwin;

namespace WinDriver {

const char* BackendName() {
  return CurrentBackend().Name();
}

int ProcessMessages() {
  MSG m;
  int n = 0;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    n++;
  }
  return n;
}

void AdvanceClock(DWORD ms) {
  ULONGLONG target = GetTickCount64() + ms;
  ProcessMessages();
  for (;;) {
    ULONGLONG due = NextTimerDue(GetCurrentThreadId());
    if (due > target) break;
    AdvanceVirtualClockTo(due);
    ProcessMessages();
  }
  AdvanceVirtualClockTo(target);
  ProcessMessages();
}

namespace {

// Converts client coordinates of wnd into coordinates of its top-level window.
HWND ToTop(HWND wnd, int& x, int& y) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  POINT o = ClientOriginInTop(w);
  x += o.x;
  y += o.y;
  return TopLevelOf(w)->handle;
}

} // namespace

void MouseMove(HWND wnd, int x, int y) {
  if (HWND top = ToTop(wnd, x, y)) InputMouseMove(top, x, y);
}

void MouseButton(HWND wnd, int x, int y, int button, bool down) {
  if (HWND top = ToTop(wnd, x, y)) {
    InputMouseMove(top, x, y);
    InputMouseButton(top, x, y, button, down);
  }
}

void Click(HWND wnd, int x, int y) {
  MouseButton(wnd, x, y, 0, true);
  MouseButton(wnd, x, y, 0, false);
}

void MouseWheel(HWND wnd, int x, int y, int delta) {
  if (HWND top = ToTop(wnd, x, y)) InputMouseWheel(top, x, y, delta);
}

void Key(WORD vk, bool down) {
  InputKey(vk, down);
}
void Text(const std::u16string& text) {
  InputText(text);
}

HCURSOR ShownCursor() {
  return reinterpret_cast<HCURSOR>(const_cast<char16_t*>(CurrentBackend().ShownCursor()));
}

uintptr_t NativeWindow(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w ? CurrentBackend().NativeWindow(TopLevelOf(w)) : 0;
}

std::vector<uint32_t> Capture(HWND wnd, int& width, int& height) {
  width = height = 0;
  Window* w = FindWindowRec(wnd);
  if (!w) return {};
  Window* top = TopLevelOf(w);
  cairo_surface_t* s = EnsureSurface(top);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return {};
  cairo_surface_flush(s);
  POINT o = WindowOriginInTop(w);
  width = w->rect.right - w->rect.left;
  height = w->rect.bottom - w->rect.top;
  std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
  // A layered window shows over the desktop's colour.
  const uint32_t desktop = ColorKeyPixel(GetSysColor(COLOR_BACKGROUND));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      int sx = o.x + x, sy = o.y + y;
      if (sx >= 0 && sy >= 0 && sx < sw && sy < sh)
        px[static_cast<size_t>(y) * width + x] =
            LayeredPixel(top, d[static_cast<size_t>(sy) * st + sx], desktop);
    }
  return px;
}

std::pair<int, int> DarkColumns(const std::vector<uint32_t>& pixels, int width, int y0, int y1) {
  int first = -1, last = -1;
  for (int y = std::max(y0, 0); y < y1; ++y)
    for (int x = 0; x < width; ++x) {
      size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      if (at >= pixels.size()) return {first, last};
      uint32_t p = pixels[at];
      if ((p & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && ((p >> 16) & 0xFF) < 0x40) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
    }
  return {first, last};
}

bool SaveWindowPng(HWND wnd, const std::string& fileName) {
  int w, h;
  const std::vector<uint32_t> px = Capture(wnd, w, h);
  return SavePixelsPng(px, w, h, fileName);
}

bool SavePixelsPng(const std::vector<uint32_t>& px, int w, int h, const std::string& fileName) {
  if (w <= 0 || h <= 0 || px.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; y++)
    std::memcpy(d + static_cast<size_t>(y) * st, &px[static_cast<size_t>(y) * w],
                static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, fileName.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

} // namespace WinDriver
