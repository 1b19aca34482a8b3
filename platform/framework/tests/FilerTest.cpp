// Tests of form streams: values written and read back, defined properties, and damaged
// streams rejected with the reader's errors.
#include "platform/framework/Filer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// An object with two ordinary properties and one defined property.
class Streamed : public IStreamPersist {
public:
  std::string name;
  int32_t count = 0;
  std::u16string extra;
  bool writeExtra = false;
  void DefineProperties(TFiler* filer) override {
    filer->DefineProperty(
        "Extra", [this](TReader& r) { extra = r.ReadWideString(); },
        [this](TWriter& w) { w.WriteWideString(extra); }, writeExtra);
  }
  bool ReadProperty(TReader& reader, const std::string& property) override {
    if (property == "Name") {
      name = reader.ReadString();
    } else if (property == "Count") {
      count = reader.ReadInteger();
    } else {
      return false;
    }
    return true;
  }
  void WriteProperties(TWriter& writer) override {
    writer.WriteName("Name");
    writer.WriteString(name);
    writer.WriteName("Count");
    writer.WriteInteger(count);
  }
};

TEST(Filer, PropertiesComeBackAsWritten) {
  struct Case {
    std::string name;
    int32_t count;
    std::u16string extra;
    bool writeExtra;
  } cases[] = {
      {"short", 5, u"", false},
      {std::string(300, 'x'), -100000, u"\u4E2D\u6587", true},
      {"", 127, u"\U0001F600", true},
  };
  for (const auto& c : cases) {
    Streamed out;
    out.name = c.name;
    out.count = c.count;
    out.extra = c.extra;
    out.writeExtra = c.writeExtra;
    TMemoryStream stream;
    TWriter(&stream).WriteProperties(&out);
    stream.SetPosition(0);
    Streamed in;
    TReader(&stream).ReadProperties(&in);
    EXPECT_EQ(in.name, c.name);
    EXPECT_EQ(in.count, c.count);
    EXPECT_EQ(in.extra, c.writeExtra ? c.extra : u"");
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  }
}

TEST(Filer, SkipsNestedListsWithoutRecursion) {
  TMemoryStream stream;
  TWriter w(&stream);
  for (int i = 0; i < 100000; ++i)
    w.WriteListBegin();
  w.WriteString("deep");
  for (int i = 0; i < 100000; ++i)
    w.WriteListEnd();
  w.WriteBoolean(true);
  stream.SetPosition(0);
  TReader r(&stream);
  r.SkipValue();
  EXPECT_TRUE(r.ReadBoolean());
}

TEST(Filer, BinaryValuesReadBackAndAreSkipped) {
  const std::string data("BM\x00\xFF\x10", 5);
  TMemoryStream stream;
  TWriter w(&stream);
  w.WriteBinary(data);
  w.WriteBinary("");
  w.WriteBinary(data);
  w.WriteBoolean(true);
  stream.SetPosition(0);
  TReader r(&stream);
  EXPECT_EQ(r.NextValue(), TValueType::vaBinary);
  EXPECT_EQ(r.ReadBinary(), data);
  EXPECT_EQ(r.ReadBinary(), "");
  r.SkipValue();
  EXPECT_THROW(r.ReadBinary(), EReadError); // a Boolean is no binary value
  // A length beyond the end of the stream is a damaged stream, not a huge allocation.
  TMemoryStream cut;
  const std::string bytes = std::string("\x0A\xFF\xFF\xFF\x7F", 5) + "BM";
  cut.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  cut.SetPosition(0);
  EXPECT_THROW(TReader(&cut).ReadBinary(), EReadError);
  cut.SetPosition(0);
  EXPECT_THROW(TReader(&cut).SkipValue(), EReadError);
}

TEST(Filer, DamagedStreamsRaiseReadErrors) {
  auto bytes = [](std::string s) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
    stream->SetPosition(0);
    return stream;
  };
  // clang-format off
  const std::string cases[] = {
      std::string("\x04Name", 5),                            // name without a value
      std::string("\x04Name\x06\x09" "abc", 10),             // string longer than the stream
      std::string("\x04Name\x0C\xFF\xFF\xFF\x7F", 10),       // long string length beyond the end
      std::string("\x05" "Extra\x12\xFF\xFF\xFF\x7F", 11),   // wide string length beyond the end
      std::string("\x04Name\x09\x00", 7),                    // a Boolean where a string belongs
      std::string("\x05Other\x02\x01\x00", 9),               // a property nobody knows
      std::string("\x04Name\x06\x01" "a", 8),                // no end of the list
  };
  // clang-format on
  for (const auto& c : cases) {
    auto stream = bytes(c);
    Streamed in;
    EXPECT_THROW(TReader(stream.get()).ReadProperties(&in), EReadError) << c.size();
  }
}

} // namespace
