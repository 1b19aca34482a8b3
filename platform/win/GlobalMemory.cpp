// Global memory: movable blocks of bytes behind handles, as the clipboard hands them over.
#include "platform/win/WinUser.h"

#include <vector>

namespace {

struct GlobalBlock {
  std::vector<char> bytes;
};

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  auto* b = new GlobalBlock;
  b->bytes.assign(bytes, 0);
  return b;
}
void* GlobalLock(HGLOBAL mem) {
  return mem ? static_cast<GlobalBlock*>(mem)->bytes.data() : nullptr;
}
BOOL GlobalUnlock(HGLOBAL mem) {
  return mem != nullptr;
}
size_t GlobalSize(HGLOBAL mem) {
  return mem ? static_cast<GlobalBlock*>(mem)->bytes.size() : 0;
}
HGLOBAL GlobalFree(HGLOBAL mem) {
  delete static_cast<GlobalBlock*>(mem);
  return nullptr;
}
