// Fuzz target of the widget layer's text readers: the UTF-7 and UTF-8 decoders, the
// command-line splitter and text loading by signature. Round trips through the encoders
// must give the text back.
#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    DecodeUtf7Text(bytes);
  } catch (const EUcGeneralError&) {
  }
  std::u16string decoded = DecodeUtf8Text(bytes);
  if (DecodeUtf8Text(EncodeUtf8Text(decoded)) != decoded) std::abort();

  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  if (DecodeUtf7Text(EncodeUtf7Text(units)) != units) std::abort();

  size_t position = 0;
  while (!WideNextParam(units, position).empty())
    if (position > units.size()) std::abort();

  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TUcStringList list;
  list.LoadFromStream(&stream);
  return 0;
}
