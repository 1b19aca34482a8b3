// Flat scroll bars: the per-window state that InitializeFlatSB and UninitializeFlatSB
// switch, and by which the non-client drawing draws the window's scroll bars flat.
#include "platform/win/FlatSB.h"
#include "platform/win/WinInternal.h"

namespace vwin {
namespace {

// Sets the window's flat state and draws its frame again.
void SetFlat(Window* w, bool flat) {
  if (w->flatScrollBars == flat) return;
  w->flatScrollBars = flat;
  w->ncDirty = true;
  RedrawWindow(w->handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

} // namespace
} // namespace vwin

using namespace vwin;

BOOL InitializeFlatSB(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  SetFlat(w, true);
  return TRUE;
}

BOOL FlatSB_GetScrollProp(HWND wnd, int index, int* value) {
  Window* w = FindWindowRec(wnd);
  if (!w || !w->flatScrollBars || (index != WSB_PROP_VSTYLE && index != WSB_PROP_HSTYLE))
    return FALSE;
  if (value) *value = FSB_FLAT_MODE;
  return TRUE;
}

HRESULT UninitializeFlatSB(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return E_FAIL;
  if (w->flatScrollBars && w->track.bar != -1) return E_FAIL;
  SetFlat(w, false);
  return S_OK;
}
