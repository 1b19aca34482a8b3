// Feeds arbitrary bytes to the full-text query mapping of title searches: it may not crash,
// read outside its input or loop, and a text without a minus sign comes back unchanged.
#include "wiki/mwFullTextQuery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string query = mwFullTextQuery(text);
  if (text.find('-') == std::string::npos && query != text) std::abort();
  return 0;
}
