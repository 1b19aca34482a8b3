// Window procedures that call function objects: a fixed table of real functions, each
// forwarding to its slot, so that a method bound to an object can stand where Windows
// expects a plain window procedure and be called directly like one.
#include "platform/win/WinUser.h"

#include "platform/rtl/WinBase.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr size_t kThunks = 4096;

using Target = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
std::array<Target, kThunks> gTargets;
std::mutex gThunkMutex;
std::vector<size_t> gFree;
size_t gUsed = 0;

template <size_t I>
LRESULT Forward(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return gTargets[I](wnd, msg, wParam, lParam);
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
  return {&Forward<I>...};
}

const std::array<WNDPROC, kThunks> gTable = MakeTable(std::make_index_sequence<kThunks>());

} // namespace

WNDPROC CreateWndProcThunk(Target target) {
  if (!target) return nullptr;
  std::lock_guard lock(gThunkMutex);
  size_t slot;
  if (!gFree.empty()) {
    slot = gFree.back();
    gFree.pop_back();
  } else if (gUsed < kThunks) {
    slot = gUsed++;
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  gTargets[slot] = std::move(target);
  return gTable[slot];
}

void FreeWndProcThunk(WNDPROC thunk) {
  std::lock_guard lock(gThunkMutex);
  for (size_t i = 0; i < gUsed; i++)
    if (gTable[i] == thunk && gTargets[i]) {
      gTargets[i] = nullptr;
      gFree.push_back(i);
      return;
    }
}
