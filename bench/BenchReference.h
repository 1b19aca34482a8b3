// The plain passes that benchmarks measure their rates against, in the same run and over the
// same bytes, so that a figure reads the same on any machine and under any load: a rate
// printed as a share of one of these changes when the code measured changes, not when the
// machine does. Each pass runs for about a fifth of a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// MB/s (10^6 bytes) of copying a block of Bytes bytes with memcpy.
inline double CopyRate(size_t bytes) {
  std::vector<char> from(bytes, 'a'), to(bytes);
  size_t copied = 0;
  const Clock::time_point start = Clock::now();
  do {
    std::memcpy(to.data(), from.data(), bytes);
    // Keeps the compiler from dropping copies whose result nothing reads.
    asm volatile("" : : "r"(to.data()) : "memory");
    copied += bytes;
  } while (Seconds(start) < 0.2);
  return static_cast<double>(copied) / 1e6 / Seconds(start);
}

// MB/s (10^6 bytes) of a byte-by-byte pass over Text that counts its blanks: what any parser
// pays just to look at each byte once.
inline double ScanRate(const std::string& text) {
  size_t scanned = 0, blanks = 0;
  const Clock::time_point start = Clock::now();
  do {
    for (const char c : text)
      blanks += c == ' ';
    scanned += text.size();
    // Keeps the compiler from folding the passes into one.
    asm volatile("" : "+r"(blanks));
  } while (Seconds(start) < 0.2);
  return static_cast<double>(scanned) / 1e6 / Seconds(start);
}

} // namespace bench
