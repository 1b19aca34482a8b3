// Hostile pages, each drawn by a whole run of vellumor-shot at 800 pixels wide: an
// unbroken word (Latin, and Hebrew, which is shaped rather than measured from a cache), an
// image's alternative text, in a box of given size and in a box the text sizes, a form of
// thousands of controls and a box with a dotted border of thousands of pixels, at 1x, 2x
// and 4x their base size. Prints one
// line per figure: the page, its size, the run's CPU time (user + system), its wall time
// and its peak memory (maximum resident set).
#include "platform/rtl/tests/TempFolder.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Text of at least Size bytes made of Unit repeated.
std::string Repeat(const std::string& unit, size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size)
    text += unit;
  return text;
}

struct Page {
  const char* name;
  size_t base; // bytes of the hostile text at 1x, pixels of a border's width or controls
  std::string (*html)(size_t size);
  bool count = false; // the size is a width in pixels or a count of controls
};

const Page kPages[] = {
    {"unbroken Latin word", 1 << 20,
     [](size_t size) { return "<p>Before</p><p>" + Repeat("Unbroken", size) + "</p>"; }},
    {"unbroken Hebrew word", 1 << 20,
     [](size_t size) {
       return "<p>Before</p><p>" + Repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", size) + "</p>";
     }},
    {"alt text, box 120x40", 5 << 20,
     [](size_t size) {
       return "<p><img src=gone.gif width=120 height=40 alt=\"" +
              Repeat("alternative text ", size) + "\"></p>";
     }},
    {"alt text, box of the text", 5 << 20,
     [](size_t size) {
       return "<p><img src=gone.gif alt=\"" + Repeat("alternative text ", size) + "\"></p>";
     }},
    {"form controls", 5000,
     [](size_t count) {
       std::string html = "<form>";
       for (size_t i = 0; i < count; ++i)
         html += i % 2 ? "<input type=checkbox> " : "<input type=text value=\"text\"> ";
       return html + "</form>";
     },
     true},
    {"dotted border", 4000,
     [](size_t size) {
       return "<div style=\"width:200px;border:" + std::to_string(size) +
              "px dotted red;background-color:#eee;padding:3px\">Hello boxed words</div>";
     },
     true},
};

} // namespace

int main() {
  const TempFolder temp;
  const std::filesystem::path& folder = temp.Path();
  const std::string page = (folder / "page.html").string();
  const std::string picture = (folder / "page.png").string();
  const char* only = std::getenv("VELLUMOR_BENCH_ONLY");
  for (const Page& p : kPages)
    for (int factor : {1, 2, 4}) {
      if (only && std::string(only) != p.name) continue;
      const size_t size = p.base * static_cast<size_t>(factor);
      std::ofstream(page, std::ios::binary) << p.html(size);
      std::vector<std::string> args = {
          VELLUMOR_SHOT_PROGRAM, "--html", page, "--width", "800", "--out", picture};
      std::vector<char*> argv;
      for (std::string& a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      const auto start = std::chrono::steady_clock::now();
      // The tool's own report of the picture's size goes nowhere.
      posix_spawn_file_actions_t quiet;
      posix_spawn_file_actions_init(&quiet);
      posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t child = 0;
      const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&quiet);
      if (spawned != 0) {
        std::perror("posix_spawn");
        return 1;
      }
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      std::printf("%-26s %dx (%5.1f %s): cpu %6.2f s, wall %6.2f s, peak %7.1f MB%s\n", p.name,
                  factor,
                  p.count ? static_cast<double>(size) : static_cast<double>(size) / (1 << 20),
                  p.count ? "" : "MB", cpu, wall, static_cast<double>(usage.ru_maxrss) / 1024.0,
                  WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (failed)");
      std::fflush(stdout);
    }
  return 0;
}
