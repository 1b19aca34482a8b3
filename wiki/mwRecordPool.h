// Freed records of one kind, kept per thread for the next use: a page makes and frees many
// records of the same kind (tree nodes, template arguments), and reusing them spares the
// allocator a call for each. At most Max records are kept; the rest are deleted.
#pragma once

#include <cstddef>
#include <vector>

template <class T, size_t Max>
class TmwRecordPool {
public:
  TmwRecordPool() { FFree.reserve(Max); }
  ~TmwRecordPool() {
    for (T* record : FFree)
      delete record;
  }
  TmwRecordPool(const TmwRecordPool&) = delete;
  TmwRecordPool& operator=(const TmwRecordPool&) = delete;

  // A record in its initial state: a kept one reset, or a new one.
  T* Take() {
    if (FFree.empty()) return new T;
    T* record = FFree.back();
    FFree.pop_back();
    *record = T();
    return record;
  }
  // Keeps record for a later Take, or deletes it when Max are kept already.
  void Give(T* record) {
    if (FFree.size() < Max)
      FFree.push_back(record); // within the reserved capacity: never allocates
    else
      delete record;
  }

  // This thread's pool.
  static TmwRecordPool& OfThisThread() {
    thread_local TmwRecordPool pool;
    return pool;
  }

private:
  std::vector<T*> FFree;
};
