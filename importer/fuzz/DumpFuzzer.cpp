// Fuzz target of the import: the input's first byte chooses whether the rest is a dump
// document (compressed here with bzip2) or the bytes of a compressed dump file itself, and
// whether the dump is decoded and its pages compressed on one thread or on two at once. The
// whole worker runs on it into an in-memory database; any outcome but a crash, a hang or a
// sanitizer report is fine. Threads per processor would only add threads and buffers to set
// up for every input, so two stand for many. Run it with -max_len=65536: longer inputs are passed
// over.
#include "importer/ImporterThread.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Inputs longer than this are passed over: a few pages and blocks reach every path, and
// longer dumps only make each input slower.
constexpr size_t kMaxInputSize = 65536;
// The threads of the parallel decoding and compressing.
constexpr uint32_t kParallelThreads = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputSize) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file = rest;
  if (data[0] % 2 == 0) {
    file.resize(rest.size() + rest.size() / 100 + 600);
    unsigned length = static_cast<unsigned>(file.size());
    if (BZ2_bzBuffToBuffCompress(file.data(), &length, rest.data(),
                                 static_cast<unsigned>(rest.size()), 1, 0, 0) != BZ_OK)
      return 0;
    file.resize(length);
  }
  const std::string path = "/tmp/vellumor-dump-fuzz-" + std::to_string(getpid()) + ".xml.bz2";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);

  bool done = false;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = SystemNameToWide(path);
  thread->DatabaseFileName = u":memory:";
  thread->DecoderThreads = data[0] & 2 ? kParallelThreads : 1;
  thread->CompressorThreads = data[0] & 4 ? kParallelThreads : 1;
  thread->SetMemoryLimit(16 << 20);
  thread->ProgressInterval = 2;
  thread->OnProgress = [](const TProgressDetails&) {};
  thread->OnTerminate = [&done](TThread*) { done = true; };
  // Joined and freed here rather than freeing itself: its end (and the XML library's
  // per-thread state it frees) is then over before the next input or the leak check.
  thread->SetFreeOnTerminate(false);
  thread->Resume();
  while (!done)
    CheckSynchronize(10);
  thread->WaitFor();
  delete thread;
  std::remove(path.c_str());
  return 0;
}
