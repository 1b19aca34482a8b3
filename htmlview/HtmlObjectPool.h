// The storage of the objects a page is built from by the thousand (font runs, paragraphs,
// blocks). A page's objects are made while it is read and all freed when the next page
// replaces it, so the blocks the old page gives back are the ones the new page takes: a
// pool of free blocks of one size hands them out again without asking the allocator, which
// is far cheaper than a general allocation and free per object.
//
// Each thread has its own pool per class; a block given back on another thread than the
// one that took it simply joins that thread's pool (every block of a pool is a plain
// allocation of the same size). A pool keeps at most MaxKept free blocks, giving any
// beyond that back to the allocator, and frees its blocks when its thread ends. Built for
// the address sanitizer, the pools keep nothing, so that it still sees every object's
// life.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VELLUMOR_POOLS_KEEP_NOTHING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLUMOR_POOLS_KEEP_NOTHING 1
#endif
#endif

// Free blocks of one size.
class TObjectPool {
public:
  explicit constexpr TObjectPool(size_t size) : FSize(size) {}
  TObjectPool(const TObjectPool&) = delete;
  TObjectPool& operator=(const TObjectPool&) = delete;
  // Frees the free blocks. The pool is closed: its size is 0, so that blocks given back
  // later (objects that outlive their thread's pool) go straight back to the allocator.
  ~TObjectPool() {
    FSize = 0;
    while (FFree) {
      Node* node = FFree;
      FFree = node->next;
      ::operator delete(node);
    }
    FCount = 0;
  }

  // A block of Size bytes: a free one when Size is the pool's, else a new allocation.
  void* Take(size_t size) {
    if (size == FSize && FFree) {
      Node* node = FFree;
      FFree = node->next;
      --FCount;
      return node;
    }
    return ::operator new(size);
  }
  // Takes back a block of Size bytes that Take gave.
  void Give(void* block, size_t size) noexcept {
#if defined(VELLUMOR_POOLS_KEEP_NOTHING)
    static_cast<void>(size);
#else
    if (size == FSize && size >= sizeof(Node) && FCount < MaxKept) {
      auto* node = static_cast<Node*>(block);
      node->next = FFree;
      FFree = node;
      ++FCount;
      return;
    }
#endif
    ::operator delete(block);
  }

private:
  // Far more than a page has alive of one kind; blocks beyond it go back at once.
  static constexpr size_t MaxKept = size_t{1} << 16;
  struct Node {
    Node* next;
  };
  size_t FSize;
  Node* FFree = nullptr;
  size_t FCount = 0;
};

// The pool of blocks of Class's size of the calling thread. A class whose objects come from
// it declares
//   static void* operator new(size_t size) { return PoolOf<Class>().Take(size); }
//   static void operator delete(void* block, size_t size) noexcept {
//     PoolOf<Class>().Give(block, size);
//   }
// (a derived class of another size is then allocated as usual). The operators are declared
// in the class itself rather than inherited from a base, so that the class keeps a single
// base and dynamic casts within its hierarchy stay cheap.
template <class Class>
TObjectPool& PoolOf() {
  static thread_local TObjectPool pool(sizeof(Class));
  return pool;
}

// An allocator from its thread's pool of blocks of T's size, for the objects a page makes
// by the thousand through std::allocate_shared (the pool's blocks then hold the shared
// object with its counts).
template <class T>
class TPoolAllocator {
public:
  using value_type = T;
  TPoolAllocator() = default;
  template <class U>
  TPoolAllocator(const TPoolAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(PoolOf<T>().Take(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { PoolOf<T>().Give(block, n * sizeof(T)); }
  friend bool operator==(const TPoolAllocator&, const TPoolAllocator&) { return true; }
};
