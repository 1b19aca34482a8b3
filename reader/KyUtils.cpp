// Path and token routines of the reader's settings and caption.
#include "reader/KyUtils.h"

#include "platform/rtl/SysUtils.h"

// Paths go straight to the platform's routines, while the token routine keeps its place only in
// the caller's position.
std::string ChangeFileExtAnsi(const std::string& name, const std::string& ext) {
  return ChangeFileExt(name, ext);
}

std::string ExtractFileNameAnsi(const std::string& path) {
  return ExtractFileName(path);
}

std::string ExtractTokenAnsi(const std::string& text, std::string_view delimiters, int32_t& pos) {
  if (text.empty() || pos < 1 || static_cast<size_t>(pos) > text.size()) {
    pos = -1;
    return std::string();
  }
  const size_t start = static_cast<size_t>(pos) - 1;
  const size_t end = text.find_first_of(delimiters, start);
  if (end == std::string::npos) {
    pos = 0;
    return text.substr(start);
  }
  // From the 0-based end to the 1-based position after it: "ab,c" from 1 gives end 2, then 4.
  pos = static_cast<int32_t>(end) + 2;
  return text.substr(start, end - start);
}
