// Window procedures that call function objects, so that a method bound to an object can
// stand where Windows expects a plain window procedure and be called directly like one.
//
// Each thunk is a few machine instructions made at run time: it puts the address of its
// slot in the fifth argument register and jumps to one dispatcher, which calls the slot's
// function object with the four arguments it was given. Thunks are made a block at a time
// in memory that is written once and then made executable (never writable and executable
// together); a new block is added whenever every slot is taken, so a program may hold as
// many as memory allows, and freed slots are used again, the last freed first.
#include "platform/win/WinUser.h"

#include "platform/rtl/WinBase.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace {

using Target = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

struct Slot {
  Target target;
};

// Where every thunk jumps: the fifth argument is the thunk's slot.
LRESULT Dispatch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, Slot* slot) {
  return slot->target(wnd, msg, wParam, lParam);
}

constexpr size_t kStubSize = 32;
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kStubsPerBlock = kBlockBytes / kStubSize;

// Writes at P the thunk that calls Dispatch with Slot as its fifth argument.
void WriteStub(uint8_t* p, Slot* slot) {
  const auto slotAddress = reinterpret_cast<uint64_t>(slot);
  const auto dispatchAddress = reinterpret_cast<uint64_t>(&Dispatch);
#if defined(__x86_64__)
  static const uint8_t kEndBranch[] = {0xF3, 0x0F, 0x1E, 0xFA}; // endbr64 (a no-op elsewhere)
  std::memset(p, 0xCC, kStubSize);                              // int3 padding
  std::memcpy(p, kEndBranch, 4);
  p[4] = 0x49; // mov r8, imm64
  p[5] = 0xB8;
  std::memcpy(p + 6, &slotAddress, 8);
  p[14] = 0x48; // mov rax, imm64
  p[15] = 0xB8;
  std::memcpy(p + 16, &dispatchAddress, 8);
  p[24] = 0xFF; // jmp rax
  p[25] = 0xE0;
#elif defined(__aarch64__)
  const uint32_t code[4] = {
      0x58000084, // ldr x4, [pc + 16]: the slot
      0x580000B0, // ldr x16, [pc + 20]: the dispatcher
      0xD61F0200, // br x16
      0xD503201F, // nop
  };
  std::memcpy(p, code, sizeof code);
  std::memcpy(p + 16, &slotAddress, 8);
  std::memcpy(p + 24, &dispatchAddress, 8);
#else
#error "window procedure thunks are made for x86-64 and AArch64 only"
#endif
}

// One block of thunks and the slots they call.
struct Block {
  uint8_t* code = nullptr;
  std::unique_ptr<Slot[]> slots;
};

std::mutex gThunkMutex;
std::vector<Block> gBlocks;
std::vector<WNDPROC> gFree; // free thunks; the last one is handed out next

WNDPROC StubAt(const Block& block, size_t index) {
  return reinterpret_cast<WNDPROC>(block.code + index * kStubSize);
}

// Adds a block and puts its thunks on the free list (the block's first at the end, so it
// is handed out first); false when the memory cannot be had.
bool AddBlock() {
  void* memory =
      mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  Block block;
  block.code = static_cast<uint8_t*>(memory);
  block.slots = std::make_unique<Slot[]>(kStubsPerBlock);
  for (size_t i = 0; i < kStubsPerBlock; i++)
    WriteStub(block.code + i * kStubSize, &block.slots[i]);
  if (mprotect(memory, kBlockBytes, PROT_READ | PROT_EXEC) != 0) {
    munmap(memory, kBlockBytes);
    return false;
  }
  __builtin___clear_cache(reinterpret_cast<char*>(block.code),
                          reinterpret_cast<char*>(block.code + kBlockBytes));
  gFree.reserve(gFree.size() + kStubsPerBlock);
  for (size_t i = kStubsPerBlock; i-- > 0;)
    gFree.push_back(StubAt(block, i));
  gBlocks.push_back(std::move(block));
  return true;
}

// The slot of a thunk, or nullptr for anything that is not one.
Slot* SlotOf(WNDPROC thunk) {
  const auto address = reinterpret_cast<uintptr_t>(thunk);
  for (const Block& block : gBlocks) {
    const auto start = reinterpret_cast<uintptr_t>(block.code);
    if (address < start || address >= start + kBlockBytes) continue;
    if ((address - start) % kStubSize != 0) return nullptr;
    return &block.slots[(address - start) / kStubSize];
  }
  return nullptr;
}

} // namespace

WNDPROC CreateWndProcThunk(Target target) {
  if (!target) return nullptr;
  std::lock_guard lock(gThunkMutex);
  if (gFree.empty() && !AddBlock()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  WNDPROC thunk = gFree.back();
  gFree.pop_back();
  SlotOf(thunk)->target = std::move(target);
  return thunk;
}

void FreeWndProcThunk(WNDPROC thunk) {
  Target released;
  {
    std::lock_guard lock(gThunkMutex);
    Slot* slot = SlotOf(thunk);
    if (!slot || !slot->target) return;
    released = std::move(slot->target);
    slot->target = nullptr;
    gFree.push_back(thunk);
  }
  // The function object goes outside the lock: what it holds may free thunks of its own.
}
