// Feeds arbitrary bytes to the expression evaluator of {{#expr:...}}: no input may crash
// it, trap on an arithmetic fault, read outside the text or exhaust the stack, and its
// answer must be consistent (a message only on failure, a formattable value on success).
#include "wiki/mwExpression.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  long double value = 0;
  std::string message;
  bool ok = mwEvaluateExpression(mwMakeSlice(text), value, message);
  if (ok && !message.empty()) std::abort();
  if (ok) {
    TmwWriter writer;
    writer.AddFloat(value);
    if (writer.Length() == 0) std::abort();
  }
  return 0;
}
