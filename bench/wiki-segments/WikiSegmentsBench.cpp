// The converter on one long run of text where the markup measures how far a segment
// reaches: a File-link caption and a table cell of megabytes, beside the same text as
// plain words and as link text, at 1x, 2x and 4x their base size. Each conversion runs in
// a child process of its own, so that its peak memory is its own. Prints one line per
// figure: the kind, the size, the CPU time (user + system) and the peak memory (maximum
// resident set) of the child, which also holds the text.
#include "wiki/MediaWikiConv.h"
#include "wiki/mwWiki.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMegabyte = size_t(1) << 20;

struct Kind {
  const char* name;
  const char* head;
  const char* tail;
};

const Kind kKinds[] = {
    {"File-link caption", "[[File:None.png|", "]]"},
    {"table cell", "{|\n| ", "\n|}"},
    {"link text", "[[Target|", "]]"},
    {"plain words", "", ""},
};

std::string Page(const Kind& kind, size_t size) {
  std::string text = kind.head;
  text.reserve(size + text.size() + 8);
  while (text.size() < size)
    text += "caption words ";
  return text + kind.tail;
}

// Converts Text in a child process; false when the child failed.
bool Convert(const std::string& text, rusage& usage) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    TmwWiki wiki;
    TMediaWikiConverter conv;
    conv.Wiki = &wiki;
    mwFreeTree(conv.Parse(text.data(), static_cast<int32_t>(text.size())));
    _exit(0);
  }
  int status = 0;
  if (wait4(child, &status, 0, &usage) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main() {
  const char* baseText = std::getenv("VELLUMOR_BENCH_MB");
  const size_t base = baseText && std::atoi(baseText) > 0 ? size_t(std::atoi(baseText)) : 5;
  for (const Kind& kind : kKinds)
    for (size_t factor : {1, 2, 4}) {
      const std::string text = Page(kind, base * factor * kMegabyte);
      rusage usage{};
      const bool ok = Convert(text, usage);
      std::printf("%-18s %3zu MB: cpu %6.2f s, peak %7.1f MB%s\n", kind.name, base * factor,
                  Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                  static_cast<double>(usage.ru_maxrss) / 1024.0, ok ? "" : " (failed)");
      std::fflush(stdout);
    }
  return 0;
}
