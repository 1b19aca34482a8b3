// Fuzz target of form streams read into wide objects: property lists with the wide stream
// properties (wide-character and wide-string values, UTF-7 values) and the wide string
// lists' stored forms. Bad streams raise the reader's errors and nothing else.
#include "widgets/UcClasses.h"
#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"

#include <cstdlib>

namespace {

class TFuzzedObject : public TUcStringList, public IStreamPersist, public IWidePublished {
public:
  char16_t passwordChar = 0;
  void DefineProperties(TFiler* filer) override {
    DefineUcStringsProperties(filer, this);
    DefineWideProperties(filer, this);
  }
  bool ReadProperty(TReader& reader, const std::string& name) override {
    if (name != "Caption") return false;
    reader.ReadString();
    return true;
  }
  void WriteProperties(TWriter&) override {}
  std::vector<TWidePropInfo> GetWidePublishedProperties() override {
    return {{"Caption", TWidePropKind::tkWString, nullptr},
            {"PasswordChar", TWidePropKind::tkWChar, [this](char16_t c) { passwordChar = c; }}};
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TFuzzedObject object;
  try {
    TReader(&stream).ReadProperties(&object);
  } catch (const EReadError&) {
  } catch (const EUcGeneralError&) {
  }
  return 0;
}
