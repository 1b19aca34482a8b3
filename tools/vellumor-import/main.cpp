// vellumor-import DUMP OUT [--force]: imports a bzip2-compressed MediaWiki XML dump into
// the database file OUT the way the importer's window does: the same worker, the same
// memory limit (half the available physical memory), one line per progress report, and
// the window's texts. Ctrl+C cancels the import. An existing OUT is replaced only with
// --force. Exit status 0 with the completion text on success; 1 with "Error: " and the
// error text on failure; 2 for wrong use.
#include "database/KySQLite3Api.h"
#include "importer/ImporterThread.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwUtils.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t MiB = 1048576;
constexpr uint64_t MinimumMemoryLimit = 32 * MiB;

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
  gInterrupted = true;
}

// "1 h 5 s " style: hours, minutes and seconds, each only when not 0; "days" for an
// unknown duration (0xFFFFFFFF).
std::string FormatDuration(uint32_t Ms) {
  if (Ms == 0xFFFFFFFFu) return "days";
  std::string text;
  if (Ms / 3600000 != 0) text += std::to_string(Ms / 3600000) + " h ";
  Ms %= 3600000;
  if (Ms / 60000 != 0) text += std::to_string(Ms / 60000) + " m ";
  Ms %= 60000;
  if (Ms / 1000 != 0) text += std::to_string(Ms / 1000) + " s ";
  return text;
}

// Half the available physical memory in whole MiB, at least 32 MiB, at most the total.
uint64_t DefaultMemoryLimit() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return MinimumMemoryLimit;
  uint64_t limit = std::max(status.ullAvailPhys / 2 / MiB * MiB, MinimumMemoryLimit);
  return std::min(limit, status.ullTotalPhys);
}

// The progress display of the importer's window, one line per report.
class TProgressPrinter {
public:
  TProgressPrinter() : FStart(GetTickCount()), FLast(FStart) {}

  void Progress(const TProgressDetails& Details) {
    const uint32_t now = GetTickCount();
    std::string line;
    if (Details.Stage == 0) {
      const uint32_t elapsed = TickDiff(FLast, now);
      const uint32_t speed =
          elapsed == 0
              ? 0
              : static_cast<uint32_t>(
                    static_cast<double>(Details.PageCount - FLastPages) / elapsed * 1000 + 0.5);
      const uint32_t remaining =
          Details.Percent > 0
              ? static_cast<uint32_t>(std::min(
                    TickDiff(FStart, now) * (100 - Details.Percent) / Details.Percent + 0.5,
                    4294967294.0))
              : 0xFFFFFFFFu;
      line = "Inserting page: " + Details.Title + " - Current speed: " + std::to_string(speed) +
             " pages per second, " + FormatDuration(remaining) + "remaining";
      FLast = now;
      FLastPages = Details.PageCount;
    } else {
      line = Details.Stage == 1 ? "Creating indexes ..." : "Committing memory to disk ...";
    }
    std::printf("%s - Database RAM in use: %.2f, max: %.2f\n", line.c_str(),
                static_cast<double>(Details.MemoryUsed) / MiB,
                static_cast<double>(Details.MemoryHighwater) / MiB);
    std::fflush(stdout);
  }

  std::string Elapsed() const { return FormatDuration(TickDiff(FStart, GetTickCount())); }

private:
  uint32_t FStart;
  uint32_t FLast;
  uint32_t FLastPages = 0;
};

int Usage() {
  std::fprintf(stderr, "Usage: vellumor-import DUMP OUT [--force]\n"
                       "Imports a MediaWiki XML dump (.xml.bz2) into the database file OUT.\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force")
      force = true;
    else if (arg.starts_with("--"))
      return Usage();
    else
      names.push_back(arg);
  }
  if (names.size() != 2) return Usage();
  const std::u16string dump = SystemNameToWide(names[0]);
  const std::u16string out = SystemNameToWide(names[1]);
  if (WideFileExists(out) && !force) {
    std::fprintf(stderr, "Error: %s already exists (use --force to replace it)\n",
                 names[1].c_str());
    return 1;
  }

  TProgressPrinter printer;
  bool done = false;
  std::string errorText;
  uint32_t pageCount = 0;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = dump;
  thread->DatabaseFileName = out;
  thread->SetMemoryLimit(DefaultMemoryLimit());
  thread->OnProgress = [&](const TProgressDetails& Details) { printer.Progress(Details); };
  thread->OnTerminate = [&](TThread* Sender) {
    const TImporterThread& worker = *static_cast<TImporterThread*>(Sender);
    errorText = worker.ErrorText;
    pageCount = worker.PageCount;
    done = true;
  };
  std::signal(SIGINT, OnInterrupt);
  thread->Resume();
  // The thread frees itself after its termination handler: it is touched only until then.
  bool cancelled = false;
  while (!done) {
    CheckSynchronize(100);
    if (gInterrupted && !cancelled && !done) {
      cancelled = true;
      thread->Terminate();
    }
  }
  if (!errorText.empty()) {
    std::fprintf(stderr, "Error: %s\n", errorText.c_str());
    return 1;
  }
  std::printf("Import finished successfully!\n%u pages imported in %s\n", pageCount,
              printer.Elapsed().c_str());
  return 0;
}
