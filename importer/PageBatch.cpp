// Page batches: gathering, parallel deflating, storing in order, and the byte budget.
#include "importer/PageBatch.h"

#include "importer/ImporterThread.h"
#include "platform/rtl/SysUtils.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The budget of a batch lies between these, a quarter of the memory limit when that fits.
constexpr size_t MinBatchBudget = 64 << 10;
constexpr size_t MaxBatchBudget = 16 << 20;
// A text buffer handed back to the reader is kept only up to this capacity.
constexpr size_t ReaderKeeps = 64 << 10;
// Compression buffers grow in steps of this many bytes, so that pages of similar sizes
// reuse them.
constexpr size_t CompressionGranule = 4096;

} // namespace

// Threads that deflate the texts of a batch of pages together with the calling thread, each
// with a deflater of its own. The stored bytes do not depend on which thread compressed a
// text.
class TCompressorPool {
public:
  using TJob = std::function<void(size_t Index, TRawDeflater& Deflater)>;

  // Helpers: the threads besides the caller.
  explicit TCompressorPool(unsigned Helpers) {
    for (unsigned i = 0; i < Helpers; ++i)
      FThreads.emplace_back([this] { Help(); });
  }
  ~TCompressorPool() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads)
      thread.join();
  }
  TCompressorPool(const TCompressorPool&) = delete;
  TCompressorPool& operator=(const TCompressorPool&) = delete;

  // Runs Job for every index below Count, spread over the helpers and the caller; returns
  // when every index is done. Job must not raise.
  void Run(size_t Count, const TJob& Job) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FJob = &Job;
      FCount = Count;
      FNext = 0;
      FBusy = FThreads.size();
      ++FGeneration;
    }
    FWork.notify_all();
    Work(Job, Count, FOwn);
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [this] { return FBusy == 0; });
    FJob = nullptr;
  }

private:
  void Work(const TJob& Job, size_t Count, TRawDeflater& Deflater) {
    for (size_t i = FNext++; i < Count; i = FNext++)
      Job(i, Deflater);
  }

  void Help() {
    TRawDeflater deflater;
    uint64_t seen = 0;
    for (;;) {
      const TJob* job = nullptr;
      size_t count = 0;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWork.wait(lock, [&] { return FStop || FGeneration != seen; });
        if (FStop) return;
        seen = FGeneration;
        job = FJob;
        count = FCount;
      }
      Work(*job, count, deflater);
      std::lock_guard<std::mutex> lock(FMutex);
      if (--FBusy == 0) FDone.notify_all();
    }
  }

  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FWork, FDone;
  const TJob* FJob = nullptr;
  size_t FCount = 0;
  std::atomic<size_t> FNext{0};
  size_t FBusy = 0;
  uint64_t FGeneration = 0;
  bool FStop = false;
  TRawDeflater FOwn;
};

namespace {

// Deflates Page's text into its buffer; an empty text stays zero bytes long. Never raises:
// a failure is left in Page.Result.
void CompressPage(TPendingPage& Page, TRawDeflater& Deflater) {
  Page.CompressedLength = 0;
  Page.Result = 1;
  try {
    // A zero-length blob needs a buffer: without one the engine would store NULL.
    const size_t needed =
        Page.Text.empty() ? 1 : compressBound(static_cast<uLong>(Page.Text.size()));
    Page.Compressed.Reserve(needed);
    if (Page.Text.empty()) return;
    if (Page.Text.size() > static_cast<size_t>(INT32_MAX)) {
      Page.Result = Z_BUF_ERROR;
      return;
    }
    uint32_t length = static_cast<uint32_t>(needed);
    Page.Result = Deflater.Compress(Page.Text.data(), static_cast<int32_t>(Page.Text.size()),
                                    length, Page.Compressed.Data());
    if (Page.Result == 1) Page.CompressedLength = length;
  } catch (...) {
    Page.Result = Z_MEM_ERROR;
  }
}

} // namespace

void TCompressionBuffer::Reserve(size_t Size) {
  if (Size <= FCapacity) return;
  Size = (Size + CompressionGranule - 1) / CompressionGranule * CompressionGranule;
  FData.reset();
  FCapacity = 0;
  FData = std::make_unique<unsigned char[]>(Size);
  FCapacity = Size;
}

void TCompressionBuffer::Release() {
  FData.reset();
  FCapacity = 0;
}

size_t BatchBudget(uint64_t MemoryLimit) {
  if (MemoryLimit == 0) return MaxBatchBudget;
  return static_cast<size_t>(std::clamp<uint64_t>(MemoryLimit / 4, MinBatchBudget, MaxBatchBudget));
}

uint64_t EngineMemoryLimit(uint64_t MemoryLimit) {
  if (MemoryLimit == 0) return 0;
  return MemoryLimit - std::min<uint64_t>(BatchBudget(MemoryLimit), MemoryLimit / 4);
}

unsigned CompressorHelpers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? std::min(processors - 1, 7u) : 0;
}


TPageBatch::TPageBatch(size_t Budget, unsigned Helpers)
    : FBudget(Budget), FPool(std::make_unique<TCompressorPool>(Helpers)) {}

TPageBatch::~TPageBatch() = default;

bool TPageBatch::Add(const std::string& Title, const std::string& Timestamp, std::string& Text,
                     int64_t Id) {
  if (FCount == FPages.size()) FPages.emplace_back();
  TPendingPage& page = FPages[FCount++];
  page.Title = Title;
  page.Timestamp = Timestamp;
  page.Id = Id;
  page.Text.swap(Text);
  // Text now holds the slot's former buffer: the reader keeps it only when it is small.
  if (Text.capacity() > ReaderKeeps)
    std::string().swap(Text);
  else
    Text.clear();
  FTextBytes += page.Text.size();
  // The compressed texts take about as many bytes again as the texts.
  return FCount >= MaxPages || FTextBytes >= FBudget / 2;
}

void TPageBatch::Flush(const std::function<void(const TPendingPage&)>& Store) {
  FPool->Run(FCount, [this](size_t Index, TRawDeflater& Deflater) {
    CompressPage(FPages[Index], Deflater);
  });
  const size_t count = std::exchange(FCount, 0);
  FTextBytes = 0;
  struct TTrimmer {
    TPageBatch& Batch;
    ~TTrimmer() { Batch.Trim(); }
  } trimmer{*this};
  for (size_t i = 0; i < count; ++i) {
    const TPendingPage& page = FPages[i];
    if (page.Result != 1)
      throw Exception(Format(SCompressionFailed, {page.Title, int64_t(page.Result)}));
    Store(page);
  }
}

void TPageBatch::Trim() {
  // The slots keep their buffers, in their order, while the total stays within half the
  // budget; the other slots give theirs back. Without this every slot would keep the
  // largest page it ever held.
  size_t kept = 0;
  for (TPendingPage& page : FPages) {
    const size_t bytes = page.Text.capacity() + page.Compressed.Capacity();
    if (kept + bytes <= FBudget / 2) {
      kept += bytes;
      page.Text.clear();
    } else {
      std::string().swap(page.Text);
      page.Compressed.Release();
    }
  }
}

size_t TPageBatch::BufferBytes() const {
  size_t bytes = 0;
  for (const TPendingPage& page : FPages)
    bytes += page.Text.capacity() + page.Compressed.Capacity();
  return bytes;
}
