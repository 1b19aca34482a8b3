// vellumor-import DUMP OUT [--force]: imports a bzip2-compressed MediaWiki XML dump into
// the database file OUT the way the importer's window does: the same worker, the same
// memory limit (half the available physical memory), one line per progress report, and
// the window's texts (shared with it). Ctrl+C, SIGTERM and SIGHUP cancel the import cleanly
// (the work file is deleted, an existing OUT kept); so do a standard output that can no
// longer be written (SIGPIPE) before the new database is in place, and the file size limit
// (SIGXFSZ), with an error; once the new database is in place, a failed write to the
// output, like a folder that cannot be synced after the rename, is only reported on the
// standard error, the import having succeeded. An existing
// OUT is replaced only with --force, and only by an import that succeeds; without it, a
// file that appears under OUT during the import is kept and the import fails. A folder, a
// name that cannot be written and an in-memory name as OUT are refused at once.
// Exit status 0 with the completion text when the new database is in place; 1 with
// "Error: " and the error text on failure (no new database); 2 for wrong use.
#include "database/KySQLite3Api.h"
#include "importer/ImportProgressText.h"
#include "importer/ImporterThread.h"
#include "importer/StopSignals.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwUtils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t MiB = 1048576;
constexpr uint64_t MinimumMemoryLimit = 32 * MiB;
const char* const SCannotWriteOutput = "Cannot write the progress to the standard output: ";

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
    std::u16string line = ProgressStageText(Details);
    if (Details.Stage == 0) {
      const uint32_t speed = ImportSpeed(Details.PageCount - FLastPages, TickDiff(FLast, now));
      const uint32_t remaining = RemainingTime(TickDiff(FStart, now), Details.Percent);
      line += u" - " + ProgressSpeedText(speed, remaining);
      FLast = now;
      FLastPages = Details.PageCount;
    }
    line += u" - " + ProgressMemoryText(Details.MemoryUsed, Details.MemoryHighwater);
    Print(WideToUtf8(line) + "\n");
  }

  // Writes Text to the standard output at once. A failure (the reading end of a pipe
  // closed, a full disk) is kept as the error number of the first one.
  void Print(const std::string& Text) {
    if (FOutputError != 0) return;
    errno = 0;
    if (std::fputs(Text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      FOutputError = errno != 0 ? errno : EIO;
  }
  // The error number of the first failed write to the standard output; 0 while none failed.
  int OutputError() const { return FOutputError; }

  std::string Completion(uint32_t PageCount) const {
    return WideToUtf8(CompletionText(PageCount, TickDiff(FStart, GetTickCount())));
  }

private:
  int FOutputError = 0;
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
  if (const std::string problem = ImportTargetProblem(dump, out); !problem.empty()) {
    std::fprintf(stderr, "Error: %s\n", problem.c_str());
    return 1;
  }
  if (WideFileExists(out) && !force) {
    std::fprintf(stderr, "Error: %s already exists (use --force to replace it)\n",
                 names[1].c_str());
    return 1;
  }

  TProgressPrinter printer;
  bool done = false;
  std::string errorText, placedWarning;
  uint32_t pageCount = 0;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = dump;
  thread->DatabaseFileName = out;
  thread->ReplaceExisting = force;
  thread->SetMemoryLimit(DefaultMemoryLimit());
  thread->OnProgress = [&](const TProgressDetails& Details) { printer.Progress(Details); };
  thread->OnTerminate = [&](TThread* Sender) {
    const TImporterThread& worker = *static_cast<TImporterThread*>(Sender);
    errorText = worker.ErrorText;
    placedWarning = worker.PlacedWarning;
    pageCount = worker.PageCount;
    done = true;
  };
  std::atomic<bool> interrupted{false};
  const TStopSignals stopSignals([&](int) { interrupted = true; });
  // A closed output (its pipe's reader gone) and the file size limit do not kill the
  // program halfway: the writes fail with EPIPE and EFBIG instead, and the import stops
  // with an error, as on a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  thread->Resume();
  // The thread frees itself after its termination handler: it is touched only until then.
  bool cancelled = false;
  while (!done) {
    CheckSynchronize(100);
    if ((interrupted || printer.OutputError() != 0) && !cancelled && !done) {
      cancelled = true;
      thread->Terminate();
    }
  }
  if (errorText.empty())
    printer.Print("Import finished successfully!\n" + printer.Completion(pageCount) + "\n");
  const std::string outputError =
      printer.OutputError() != 0
          ? std::string(SCannotWriteOutput) + std::strerror(printer.OutputError())
          : std::string();
  // The exit status tells whether the new database is in place. Once it is, the import has
  // succeeded, whatever became of the output: the failed write is only reported. Before,
  // an output that could not be written cancelled the import and is its failure.
  if (errorText.empty()) {
    if (!placedWarning.empty()) std::fprintf(stderr, "%s\n", placedWarning.c_str());
    if (!outputError.empty()) std::fprintf(stderr, "%s\n", outputError.c_str());
    return 0;
  }
  std::fprintf(stderr, "Error: %s\n", (outputError.empty() ? errorText : outputError).c_str());
  return 1;
}
