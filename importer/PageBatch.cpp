// Page batches: gathering, parallel deflating, storing in order, and the byte budget.
#include "importer/PageBatch.h"

#include "importer/ImporterThread.h"
#include "platform/rtl/SysUtils.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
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

// Threads that deflate the texts of a batch of pages while the worker reads on, each with a
// deflater of its own. The stored bytes do not depend on which thread compressed a text.
class TCompressorPool {
public:
  using TJob = std::function<void(size_t Index, TRawDeflater& Deflater)>;

  // Threads: the compressing threads; with none, the caller compresses. Pause (may be
  // empty) is called before each job item.
  TCompressorPool(unsigned Threads, TPausePoint Pause) : FPause(std::move(Pause)) {
    for (unsigned i = 0; i < Threads; ++i)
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

  // Starts Job for every index below Count on the threads (Job must stay valid until Wait
  // returns, and must not raise); without threads, runs it here. One job at a time.
  void Start(size_t Count, const TJob& Job) {
    if (FThreads.empty()) {
      for (size_t i = 0; i < Count; ++i) {
        if (FPause) FPause();
        Job(i, FOwn);
      }
      return;
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FJob = &Job;
      FCount = Count;
      FNext = 0;
      FBusy = FThreads.size();
      ++FGeneration;
    }
    FWork.notify_all();
  }
  // Waits until the job started last is done.
  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [this] { return FBusy == 0; });
    FJob = nullptr;
  }

private:
  void Work(const TJob& Job, size_t Count, TRawDeflater& Deflater) {
    for (size_t i = FNext++; i < Count; i = FNext++) {
      if (FPause) FPause();
      Job(i, Deflater);
    }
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

  TPausePoint FPause;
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

// The store thread: runs one job at a time, handed over by the worker, so that the database
// is written while the worker reads on. The first exception of a job is kept and raised to
// the worker by Wait; no job runs after it.
class TPageStorer {
public:
  TPageStorer() : FThread([this] { Run(); }) {}
  ~TPageStorer() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  TPageStorer(const TPageStorer&) = delete;
  TPageStorer& operator=(const TPageStorer&) = delete;

  // Hands over Job; the store thread must be idle (after Wait).
  void Post(std::function<void()> Job) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FJob = std::move(Job);
    }
    FChanged.notify_all();
  }
  // Waits until the job handed over is done; raises the first failure of any job.
  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return !FJob; });
    if (FError) std::rethrow_exception(FError);
  }
  // True once the owner is going away: a job ends after the page it is storing.
  bool Stopping() const { return FStop.load(std::memory_order_relaxed); }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || FJob; });
      if (FStop) return;
      lock.unlock();
      std::exception_ptr error;
      if (!FError) {
        try {
          FJob();
        } catch (...) {
          error = std::current_exception();
        }
      }
      lock.lock();
      if (error && !FError) FError = error;
      FJob = nullptr;
      FChanged.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::function<void()> FJob;
  std::exception_ptr FError;
  std::atomic<bool> FStop{false};
  std::thread FThread;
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

TPageBatch::TPageBatch(size_t Budget, unsigned Helpers, TPausePoint Pause)
    : FBudget(Budget), FPause(std::move(Pause)),
      FPool(std::make_unique<TCompressorPool>(Helpers, FPause)),
      FStorer(std::make_unique<TPageStorer>()) {
  for (int i = 0; i < Slots; ++i)
    FCompress[i] = [this, i](size_t Index, TRawDeflater& Deflater) {
      CompressPage(FPages[i][Index], Deflater);
    };
}

TPageBatch::~TPageBatch() = default;

bool TPageBatch::Add(const std::string& Title, const std::string& Timestamp, std::string& Text,
                     int64_t Id, int64_t Position) {
  std::vector<TPendingPage>& pages = FPages[FFilling];
  size_t& count = FCount[FFilling];
  if (count == pages.size()) pages.emplace_back();
  TPendingPage& page = pages[count++];
  page.Title = Title;
  page.Timestamp = Timestamp;
  page.Id = Id;
  page.Position = Position;
  page.Text.swap(Text);
  // Text now holds the slot's former buffer: the reader keeps it only when it is small.
  if (Text.capacity() > ReaderKeeps)
    std::string().swap(Text);
  else
    Text.clear();
  FTextBytes += page.Text.size();
  // Three batches are held at a time, and compressed texts take about as many bytes again
  // as the texts: a sixth of the budget for the texts of each.
  return count >= MaxPages || FTextBytes >= FBudget / 6;
}

void TPageBatch::Flush(const TStorePage& Store) {
  // The slot of the batch stored last becomes the one filled next: it must be free.
  FStorer->Wait();
  StoreCompressed(Store);
  const int gathered = FFilling;
  FTextBytes = 0;
  FPool->Start(FCount[gathered], FCompress[gathered]);
  FCompressing = true;
  FFilling = (gathered + 1) % Slots;
}

void TPageBatch::Drain(const TStorePage& Store) {
  Flush(Store);
  FStorer->Wait();
  StoreCompressed(Store);
  FStorer->Wait();
}

void TPageBatch::StoreCompressed(const TStorePage& Store) {
  if (!FCompressing) return;
  FPool->Wait();
  FCompressing = false;
  // The batch being compressed is the one before the batch being filled.
  const int compressed = (FFilling + Slots - 1) % Slots;
  const size_t count = std::exchange(FCount[compressed], 0);
  FStorer->Post([this, compressed, count, Store] { StoreSlot(compressed, count, Store); });
}

void TPageBatch::WaitStored() {
  FStorer->Wait();
}

void TPageBatch::StoreSlot(int Slot, size_t Count, const TStorePage& Store) {
  struct TTrimmer {
    std::vector<TPendingPage>& Pages;
    size_t Keep;
    ~TTrimmer() { Trim(Pages, Keep); }
  } trimmer{FPages[Slot], FBudget / (2 * Slots)};
  for (size_t i = 0; i < Count && !FStorer->Stopping(); ++i) {
    if (FPause) FPause();
    const TPendingPage& page = FPages[Slot][i];
    if (page.Result != 1)
      throw Exception(Format(SCompressionFailed, {page.Title, int64_t(page.Result)}));
    Store(page);
  }
}

void TPageBatch::Trim(std::vector<TPendingPage>& Pages, size_t Keep) {
  // The slots keep their buffers, in their order, while the total stays within Keep; the
  // other slots give theirs back. Without this every slot would keep the largest page it
  // ever held.
  size_t kept = 0;
  for (TPendingPage& page : Pages) {
    const size_t bytes = page.Text.capacity() + page.Compressed.Capacity();
    if (kept + bytes <= Keep) {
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
  for (const std::vector<TPendingPage>& pages : FPages)
    for (const TPendingPage& page : pages)
      bytes += page.Text.capacity() + page.Compressed.Capacity();
  return bytes;
}
