// The files removed when a program ends abruptly (see AbruptEnd.h). Each registration is
// one block of names (each ended by a zero byte, the block by an empty name) in a fixed
// table of atomic pointers, which the ending thread reads without a lock.
#include "platform/rtl/AbruptEnd.h"

#include <atomic>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int Places = 32;
std::atomic<char*> gFiles[Places];
static_assert(std::atomic<char*>::is_always_lock_free, "read by a thread ending the program");
// Set once the files are being removed: from then on an ended registration keeps its block,
// which the removing thread may still be reading.
std::atomic<bool> gRemoving{false};

} // namespace

TAbruptEndFiles::TAbruptEndFiles(const std::vector<std::string>& Paths) {
  size_t size = 1;
  for (const std::string& path : Paths)
    size += path.size() + 1;
  char* block = new char[size];
  char* end = block;
  for (const std::string& path : Paths) {
    std::memcpy(end, path.c_str(), path.size() + 1);
    end += path.size() + 1;
  }
  *end = '\0';
  for (int place = 0; place < Places; ++place) {
    char* free = nullptr;
    if (gFiles[place].compare_exchange_strong(free, block)) {
      FPlace = place;
      return;
    }
  }
  delete[] block;
}

TAbruptEndFiles::~TAbruptEndFiles() {
  if (FPlace < 0) return;
  char* block = gFiles[FPlace].exchange(nullptr);
  // Both steps are sequentially consistent: a removing thread that read the block set
  // gRemoving before, so that it is seen here and the block stays.
  if (!gRemoving.load()) delete[] block;
}

void RemoveAbruptEndFiles() {
  gRemoving = true;
  for (std::atomic<char*>& place : gFiles) {
    const char* name = place.load();
    if (name == nullptr) continue;
    for (; *name != '\0'; name += std::strlen(name) + 1)
      unlink(name);
  }
}
