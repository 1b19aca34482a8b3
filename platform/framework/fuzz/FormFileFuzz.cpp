// Fuzz target of form files: the input is converted as a text form and, converted or
// not, read as a component stream into a form. Each step either succeeds or raises the
// framework's parser error (conversion) or read error (reading); any other exception ends
// the run as a finding. Nothing is read past the input and nothing leaks.
#include "platform/framework/FormFiles.h"
#include "platform/framework/Forms.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ReadInto(TStream* stream) {
  TForm form(nullptr);
  try {
    ReadComponentStream(stream, &form);
  } catch (const EReadError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  RegisterFrameworkClasses();
  const std::string input(reinterpret_cast<const char*>(data), size);
  TMemoryStream converted;
  try {
    ObjectTextToBinary(input, &converted);
    converted.Seek(0, TSeekOrigin::soBeginning);
    ReadInto(&converted);
  } catch (const EParserError&) {
  }
  TMemoryStream raw;
  if (size) raw.WriteBuffer(data, static_cast<int64_t>(size));
  raw.Seek(0, TSeekOrigin::soBeginning);
  ReadInto(&raw);
  return 0;
}
