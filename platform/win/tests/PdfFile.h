// Reading printed PDF files back in tests through poppler's command-line tools (pdfinfo,
// pdftotext, pdfimages, pdftoppm): the page count, the text of a page, the images a file
// holds and a page drawn as pixels. The suites of the window layer, the framework and the
// viewer share it.
#pragma once

#include <cairo.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace pdffile {

// Runs a program by its argument vector with its standard output going to outFile (when
// given); true when it ran and exited with 0.
inline bool Run(const std::vector<std::string>& args, const std::string& outFile = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string ReadAll(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The number of pages, or -1 when the file cannot be read as PDF.
inline int PageCount(const std::string& pdf) {
  std::string out = pdf + ".info";
  if (!Run({"pdfinfo", pdf}, out)) return -1;
  std::istringstream lines(ReadAll(out));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// The size of the first page in points ("W x H"), or "" when unreadable.
inline std::string PageSize(const std::string& pdf) {
  std::string out = pdf + ".info";
  if (!Run({"pdfinfo", pdf}, out)) return {};
  std::istringstream lines(ReadAll(out));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Page size:", 0) == 0) {
      std::istringstream fields(line.substr(10));
      std::string w, x, h;
      fields >> w >> x >> h;
      return w + " x " + h;
    }
  return {};
}

// The text of one page (1-based), or of all pages when page is 0: in its physical layout,
// or in the order it was drawn (Raw).
inline std::string Text(const std::string& pdf, int page = 0, bool raw = false) {
  std::string out = pdf + ".txt";
  std::vector<std::string> args{"pdftotext", raw ? "-raw" : "-layout"};
  if (page > 0) {
    args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  }
  args.insert(args.end(), {pdf, out});
  if (!Run(args)) return "<pdftotext failed>";
  return ReadAll(out);
}

// The sizes (width x height in pixels) of the images the file holds, one entry each.
inline std::vector<std::pair<int, int>> Images(const std::string& pdf) {
  std::string out = pdf + ".images";
  std::vector<std::pair<int, int>> sizes;
  if (!Run({"pdfimages", "-list", pdf}, out)) return sizes;
  std::istringstream lines(ReadAll(out));
  std::string line;
  std::getline(lines, line); // header
  std::getline(lines, line); // rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int page = 0, num = 0, width = 0, height = 0;
    std::string type;
    if (fields >> page >> num >> type >> width >> height && type != "smask")
      sizes.emplace_back(width, height);
  }
  return sizes;
}

// One page (1-based) drawn at dpi pixels per inch without smoothing, as an RGB image (the caller
// destroys it), also written to pngFile when given so that it can be looked at; nullptr on failure.
inline cairo_surface_t* Render(const std::string& pdf, int page, int dpi,
                               const std::string& pngFile = {}) {
  std::string stem = pngFile.empty() ? pdf + ".page" : pngFile.substr(0, pngFile.size() - 4);
  if (!Run({"pdftoppm", "-png", "-aa", "no", "-aaVector", "no", "-r", std::to_string(dpi), "-f",
            std::to_string(page), "-l", std::to_string(page), "-singlefile", pdf, stem}))
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_from_png((stem + ".png").c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// The 0x00RRGGBB pixel at (x, y) of a rendered page.
inline uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row =
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

} // namespace pdffile
