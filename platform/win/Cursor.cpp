// The cursor: the standard cursors by their ids, the current cursor shape the backend
// shows, and the show count.
#include "platform/win/WinInternal.h"

using namespace vwin;

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  auto id = reinterpret_cast<uintptr_t>(name);
  if (!IS_INTRESOURCE(name) || id < 32512 || id > 32651) return LoadIconW(instance, name);
  return reinterpret_cast<HCURSOR>(id);
}
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return LoadIconA(instance, name);
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

namespace {
HCURSOR gCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512));
int gCursorShowCount = 0;
} // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = gCursor;
  if (cursor != old) {
    gCursor = cursor;
    CurrentBackend().SetCursorShape(reinterpret_cast<LPCWSTR>(cursor));
  }
  return old;
}
HCURSOR GetCursor() {
  return gCursor;
}
int ShowCursor(BOOL show) {
  return show ? ++gCursorShowCount : --gCursorShowCount;
}
