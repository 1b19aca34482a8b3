// The batches in which the import worker stores its pages: pages read from the dump wait in
// a batch until it is full, then their texts are deflated on several threads at once while
// the worker reads the next batch, and at the flush after that the batch is stored, in the
// dump's order, on a store thread of its own while the worker reads on. So reading,
// compressing and storing overlap, and the database sees the same calls in the same order
// as when one thread did all three: a batch is stored before anything the worker does after
// the flush that hands it over. A batch is bounded by its page count and by bytes: the texts
// it gathers and the buffers it keeps for the next batch fit in a budget taken from the
// import's memory limit, so that pages of any size never hold more than that budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The buffer of a page's compressed text: reused from batch to batch, grows as needed.
class TCompressionBuffer {
public:
  unsigned char* Data() const { return FData.get(); }
  size_t Capacity() const { return FCapacity; }
  void Reserve(size_t Size);
  void Release();

private:
  std::unique_ptr<unsigned char[]> FData;
  size_t FCapacity = 0;
};

// A page read from the dump, waiting to be compressed and stored.
struct TPendingPage {
  std::string Title;
  std::string Timestamp;
  std::string Text;
  int64_t Id = 0;
  // Where the dump's reading stood when the page had been read, for the progress shown once
  // it is stored.
  int64_t Position = 0;
  TCompressionBuffer Compressed;
  uint32_t CompressedLength = 0;
  // The compression's result: 1 for success, else a zlib error.
  int Result = 1;
};

// The bytes of page texts and compressed texts a batch may hold for an import with the
// given memory limit (0: no limit), and the part of the limit left to the database engine:
// the two together stay within the limit (for limits of a few hundred KiB and more).
size_t BatchBudget(uint64_t MemoryLimit);
uint64_t EngineMemoryLimit(uint64_t MemoryLimit);

class TCompressorPool;
class TPageStorer;
class TRawDeflater;

using TStorePage = std::function<void(const TPendingPage&)>;
// A pause point of the helper threads: called before each page they compress or store, it
// returns once the import may go on (it waits while the import is paused). Empty: none.
using TPausePoint = std::function<void()>;

// Three batches at a time: one filled by the worker, one compressed on other threads, one
// stored on the store thread. When the filled batch is full, the compressed one goes to the
// store thread and the full one to compression.
class TPageBatch {
public:
  // Budget: see BatchBudget. Helpers: threads that compress (none: the caller does).
  // Pause: called by the compressing threads and the store thread before each page.
  TPageBatch(size_t Budget, unsigned Helpers, TPausePoint Pause = nullptr);
  // Stops the store thread after the page it is storing (the pages after it are not
  // stored), then the compressing threads after their pages.
  ~TPageBatch();
  TPageBatch(const TPageBatch&) = delete;
  TPageBatch& operator=(const TPageBatch&) = delete;

  // Adds a page, taking over Text's bytes (Text is left empty, with at most a small buffer);
  // Position: see TPendingPage. True when the batch is full and must be flushed before the
  // next page.
  bool Add(const std::string& Title, const std::string& Timestamp, std::string& Text, int64_t Id,
           int64_t Position = 0);
  // Waits until the batch handed to the store thread before is stored, then hands it the
  // batch flushed before (once compressed), for which it calls a copy of Store for each page
  // in the order of adding, and starts compressing the pages added since. Raises what
  // failed on the store thread: Store's own exception, or a text that could not be
  // compressed (the pages before it are stored, none after it).
  void Flush(const TStorePage& Store);
  // Flush, then stores the pages just flushed too and waits: afterwards every page added
  // is stored, or the failure is raised.
  void Drain(const TStorePage& Store);
  // Waits until the store thread is idle, so that the caller may use what it stores into;
  // raises the first failure of storing, if there was one.
  void WaitStored();
  // Pages added and not yet flushed.
  size_t Count() const { return FCount[FFilling]; }
  // Bytes of text and compression buffers the batch holds; between flushes, while nothing is
  // being stored, at most half the budget beyond the pages gathered.
  size_t BufferBytes() const;

  // Pages in a batch at most.
  static constexpr size_t MaxPages = 256;
  static constexpr int Slots = 3;

private:
  // Hands the batch being compressed, once compressed, to the store thread.
  void StoreCompressed(const TStorePage& Store);
  // Stores the Count pages of slot Slot in order, then trims its buffers; on the store thread.
  void StoreSlot(int Slot, size_t Count, const TStorePage& Store);
  static void Trim(std::vector<TPendingPage>& Pages, size_t Keep);

  size_t FBudget;
  TPausePoint FPause;
  // The three batches: FFilling is filled; the one before it (mod 3) is compressed, the one
  // before that stored.
  std::vector<TPendingPage> FPages[Slots];
  size_t FCount[Slots] = {0, 0, 0};
  std::function<void(size_t, TRawDeflater&)> FCompress[Slots];
  int FFilling = 0;
  bool FCompressing = false;
  size_t FTextBytes = 0;
  // Destroyed in reverse order: the store thread stops before the compressing threads.
  std::unique_ptr<TCompressorPool> FPool;
  std::unique_ptr<TPageStorer> FStorer;
};

// The threads that compress page texts: one per further processor, at most 7.
unsigned CompressorHelpers();
