// Import throughput. Generates a dump of wiki-like pages (at least 500 MB of XML by default,
// compressed with bzip2 as one stream; kept in the temporary folder and reused by later
// runs), times `bzip2 -dc` of it and an import of it into a database file on the same
// machine, and prints one line per figure: the import's speed in MB/s of compressed input
// and in pages per second, its time as a multiple of the decode time (what one thread pays
// just to decompress), the processor time of both, the program's peak resident memory
// against the memory limit, and the machine's load average before and after the two runs
// (on a busy machine the parallel import gets only its share of the processors, while one
// decoding thread may still get a whole one).
// Usage: import_bench [uncompressed MB] [dump path] [decoding threads: 0 one per processor
// (the default), 1 the single-thread path].
#include "importer/ImporterThread.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"

#include <bzlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The processor time, user and system, of this process (Who: RUSAGE_SELF) or of its ended
// children (RUSAGE_CHILDREN), in seconds.
double CpuSeconds(int Who) {
  rusage usage{};
  getrusage(Who, &usage);
  const auto seconds = [](const timeval& Time) {
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wiki-like text: words of a fixed vocabulary drawn with a skewed distribution, with
// links, templates, headings, references and tables, XML-escaped.
class TPageWriter {
public:
  TPageWriter() : FRandom(20101) {
    std::uniform_int_distribution<int> length(2, 11), letter(0, 25);
    for (int i = 0; i < 20000; ++i) {
      std::string word;
      for (int n = length(FRandom); n > 0; --n)
        word += static_cast<char>('a' + letter(FRandom));
      FWords.push_back(word);
    }
  }

  const std::string& Word() {
    // Squaring a uniform draw favours the first words, as natural text does.
    const double u = std::uniform_real_distribution<double>(0, 1)(FRandom);
    return FWords[static_cast<size_t>(u * u * u * static_cast<double>(FWords.size()))];
  }

  std::string Title() {
    std::string title = Word();
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title + " " + Word();
  }

  std::string Text(size_t Length) {
    std::string text = "{{Infobox | name = " + Word() +
                       " | size = " + std::to_string(FRandom() % 100000) + " }}\n";
    while (text.size() < Length) {
      switch (FRandom() % 40) {
      case 0:
        text += "\n== " + Word() + " " + Word() + " ==\n";
        break;
      case 1:
      case 2:
      case 3:
        text += "[[" + Word() + " " + Word() + "|" + Word() + "]] ";
        break;
      case 4:
        text += "&lt;ref&gt;{{cite web | url=http://example.org/" + Word() + " | title=" + Word() +
                "}}&lt;/ref&gt; ";
        break;
      case 5:
        text += "{| class=&quot;wikitable&quot;\n|-\n| " + Word() + " || " +
                std::to_string(FRandom() % 1000) + "\n|}\n";
        break;
      case 6:
        text += "'''" + Word() + "''' ";
        break;
      default:
        text += Word() + (FRandom() % 9 == 0 ? ". " : " ");
      }
    }
    return text + "\n[[Category:" + Word() + "]]";
  }

  size_t PageLength() { return 500 + FRandom() % 7500; }

private:
  std::mt19937 FRandom;
  std::vector<std::string> FWords;
};

// Writes a bzip2-compressed dump of at least Megabytes MB of XML to Path; the page count.
uint32_t WriteDump(const std::string& Path, size_t Megabytes) {
  FILE* file = std::fopen(Path.c_str(), "wb");
  if (file == nullptr) return 0;
  int error = BZ_OK;
  BZFILE* bz = BZ2_bzWriteOpen(&error, file, 9, 0, 0);
  const auto write = [&](const std::string& Text) {
    BZ2_bzWrite(&error, bz, const_cast<char*>(Text.data()), static_cast<int>(Text.size()));
  };
  TPageWriter writer;
  write("<mediawiki xmlns=\"http://www.mediawiki.org/xml/export-0.10/\" xml:lang=\"en\">\n"
        "  <siteinfo>\n    <sitename>Benchpedia</sitename>\n"
        "    <base>http://bench.example/wiki/Main_Page</base>\n    <case>first-letter</case>\n"
        "    <namespaces>\n      <namespace key=\"0\" />\n"
        "      <namespace key=\"10\">Template</namespace>\n    </namespaces>\n  </siteinfo>\n");
  size_t written = 0;
  uint32_t pages = 0;
  while (written < Megabytes * 1000000) {
    ++pages;
    const std::string page =
        "  <page>\n    <title>" + writer.Title() + " " + std::to_string(pages) +
        "</title>\n    <ns>0</ns>\n    <id>" + std::to_string(pages) +
        "</id>\n    <revision>\n      <id>" + std::to_string(pages * 7) +
        "</id>\n      <timestamp>2010-04-30T17:05:00Z</timestamp>\n"
        "      <contributor>\n        <username>Bench</username>\n        <id>1</id>\n"
        "      </contributor>\n      <text xml:space=\"preserve\">" +
        writer.Text(writer.PageLength()) + "</text>\n    </revision>\n  </page>\n";
    write(page);
    written += page.size();
  }
  write("</mediawiki>\n");
  BZ2_bzWriteClose(&error, bz, 0, nullptr, nullptr);
  std::fclose(file);
  return error == BZ_OK ? pages : 0;
}

} // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  constexpr uint64_t memoryLimit = 256 << 20;
  const std::string dump = argc > 2
                               ? argv[2]
                               : (std::filesystem::temp_directory_path() /
                                  ("vellumor-bench-" + std::to_string(megabytes) + "mb.xml.bz2"))
                                     .string();
  const uint32_t decoderThreads = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 0;
  const std::string database = dump + ".dorv";
  if (!std::filesystem::exists(dump)) {
    std::fprintf(stderr, "writing %s (%zu MB of XML)...\n", dump.c_str(), megabytes);
    if (WriteDump(dump, megabytes) == 0) {
      std::fprintf(stderr, "cannot write %s\n", dump.c_str());
      return 1;
    }
  }
  const double compressedMB = static_cast<double>(std::filesystem::file_size(dump)) / 1e6;

  double loadBefore[1] = {-1}, loadAfter[1] = {-1};
  getloadavg(loadBefore, 1);
  Clock::time_point start = Clock::now();
  if (std::system(("bzip2 -dc '" + dump + "' > /dev/null").c_str()) != 0) return 1;
  const double decode = Seconds(start);
  const double decodeCpu = CpuSeconds(RUSAGE_CHILDREN);
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);

  start = Clock::now();
  bool done = false;
  int64_t engineHighwater = 0;
  std::string error;
  uint32_t pages = 0;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = SystemNameToWide(dump);
  thread->DatabaseFileName = SystemNameToWide(database);
  thread->SetMemoryLimit(memoryLimit);
  thread->DecoderThreads = decoderThreads;
  thread->OnProgress = [&](const TProgressDetails& Details) {
    engineHighwater = Details.MemoryHighwater;
  };
  thread->OnTerminate = [&](TThread* Sender) {
    error = static_cast<TImporterThread*>(Sender)->ErrorText;
    pages = static_cast<TImporterThread*>(Sender)->PageCount;
    done = true;
  };
  thread->Resume();
  while (!done)
    CheckSynchronize(100);
  const double import = Seconds(start);
  getloadavg(loadAfter, 1);
  const double importCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  std::filesystem::remove(database);
  if (!error.empty()) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  std::printf("dump: %.1f MB compressed, %u pages\n", compressedMB, pages);
  std::printf("bzip2 -dc: %.2f s (%.2f MB/s of compressed input)\n", decode, compressedMB / decode);
  std::printf("import: %.2f s\n", import);
  std::printf("import throughput: %.2f MB/s of compressed input\n", compressedMB / import);
  std::printf("import throughput: %.0f pages/s\n", pages / import);
  std::printf("import time / bzip2 -dc time: %.2fx (target at most 0.5x on 8 processors)\n",
              import / decode);
  std::printf("processor time: bzip2 -dc %.2f s, import %.2f s (all its threads)\n", decodeCpu,
              importCpu);
  std::printf("load average (1 min) before / after: %.2f / %.2f on %u processors\n", loadBefore[0],
              loadAfter[0], std::thread::hardware_concurrency());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB (memory limit %.1f MB; database engine at most "
              "%.1f MB)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(memoryLimit) / 1048576.0,
              static_cast<double>(engineHighwater) / 1048576.0);
  return 0;
}
