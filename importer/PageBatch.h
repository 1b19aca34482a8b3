// The batches in which the import worker stores its pages: pages read from the dump wait in
// a batch until it is full, then their texts are deflated on several threads at once while
// the worker reads the next batch, and the pages are handed on for storing in the dump's
// order. A batch is bounded by its page
// count and by bytes: the texts it gathers and the buffers it keeps for the next batch fit
// in a budget taken from the import's memory limit, so that pages of any size never hold
// more than that budget between batches.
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
class TRawDeflater;

// Pages wait in one batch while the batch before is compressed on other threads; when the
// batch is full, the one before is stored and the full one goes to compression.
class TPageBatch {
public:
  // Budget: see BatchBudget. Helpers: threads that compress (none: the caller does).
  TPageBatch(size_t Budget, unsigned Helpers);
  ~TPageBatch();
  TPageBatch(const TPageBatch&) = delete;
  TPageBatch& operator=(const TPageBatch&) = delete;

  // Adds a page, taking over Text's bytes (Text is left empty, with at most a small buffer).
  // True when the batch is full and must be flushed before the next page.
  bool Add(const std::string& Title, const std::string& Timestamp, std::string& Text, int64_t Id);
  // Stores the pages of the batch flushed before (once compressed), calling Store for each
  // in the order of adding, and starts compressing the pages added since. Raises for a text
  // that could not be compressed (the pages before it are stored).
  void Flush(const std::function<void(const TPendingPage&)>& Store);
  // Flush, then stores the pages just flushed too: afterwards every page added is stored.
  void Drain(const std::function<void(const TPendingPage&)>& Store);
  // Pages added and not yet flushed.
  size_t Count() const { return FCount[FFilling]; }
  // Bytes of text and compression buffers the batch holds; between flushes at most half the
  // budget beyond the pages gathered.
  size_t BufferBytes() const;

  // Pages in a batch at most.
  static constexpr size_t MaxPages = 256;

private:
  void StoreCompressed(const std::function<void(const TPendingPage&)>& Store);
  static void Trim(std::vector<TPendingPage>& Pages, size_t Keep);

  size_t FBudget;
  // The two batches: the one filled (FFilling) and the one compressed or stored.
  std::vector<TPendingPage> FPages[2];
  size_t FCount[2] = {0, 0};
  std::function<void(size_t, TRawDeflater&)> FCompress[2];
  int FFilling = 0;
  bool FCompressing = false;
  size_t FTextBytes = 0;
  std::unique_ptr<TCompressorPool> FPool;
};

// The threads that compress page texts: one per further processor, at most 7.
unsigned CompressorHelpers();
