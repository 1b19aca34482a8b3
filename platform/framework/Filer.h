// Form streams: the values a persistent object writes of itself and reads back, each
// property a name followed by one typed value, the list ended by an empty name. Besides
// its ordinary properties an object may define extra stream properties with a read and
// a write procedure (DefineProperties); the reader calls the read procedure of the one
// whose name it meets, the writer writes those that say they have data.
//
// The stream format is the framework's own: a name is a byte with its length and its
// bytes; a value is a one-byte kind and its data (32-bit little-endian lengths and
// integers, UTF-16 little-endian wide strings); a list is its values up to a null value.
// Binary data (a bitmap's pixels, a picture) is a value of its own: a 32-bit length and
// the bytes.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt32 = 4,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaWString = 18,
  vaUTF8String = 20,
  vaDouble = 21,
};

inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SNameTooLong = "Name longer than %d bytes";

// The longest name a form stream holds (class, component and property names, identifiers,
// set members, short strings): a name's length is one byte.
inline constexpr size_t MaxStreamNameLength = 255;
inline constexpr const char* SUnknownProperty = "Property %s does not exist";

class TComponent;
class TFiler;
class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader& reader)>;
using TWriterProc = std::function<void(TWriter& writer)>;

// An object that can be read from and written to form streams.
class IStreamPersist {
public:
  virtual ~IStreamPersist() = default;
  // Defines the extra stream properties (TFiler::DefineProperty).
  virtual void DefineProperties(TFiler* filer) = 0;
  // Reads the ordinary property name from the reader; false when there is none of that name.
  virtual bool ReadProperty(TReader& reader, const std::string& name) = 0;
  // Writes the ordinary properties (TWriter::WriteName, then one value each).
  virtual void WriteProperties(TWriter& writer) = 0;
  // The component whose properties these are, when the instance stands for one (so that
  // the reader can mark it as being read and call its Loaded).
  virtual TComponent* StreamedComponent() { return nullptr; }
};

class TFiler : public TObject {
public:
  explicit TFiler(TStream* stream) : FStream(stream) {}
  // A stream property: readData is called when the reader meets name, writeData writes
  // its value when hasData is set.
  virtual void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData,
                              bool hasData) = 0;

protected:
  TStream* FStream;
};

class TReader : public TFiler {
public:
  explicit TReader(TStream* stream) : TFiler(stream) {}
  void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData,
                      bool hasData) override;
  // Reads the property list into instance: for each name the defined property of that
  // name, else the instance's ordinary property; an unknown name raises EReadError
  // "Property %s does not exist", a value of the wrong kind "Invalid property value".
  // An instance that is a component is marked as being read meanwhile (IsReading), and
  // its Loaded is called after the whole list was read.
  void ReadProperties(IStreamPersist* instance);

  // The kind of the next value, without reading it.
  TValueType NextValue();
  TValueType ReadValue();
  // A byte string (vaString, vaLString; a wide or UTF-8 value converted to ANSI).
  std::string ReadString();
  // A wide string (vaWString; a byte string widened from ANSI, UTF-8 decoded).
  std::u16string ReadWideString();
  int32_t ReadInteger();
  // A floating-point number (vaDouble: 8 bytes IEEE, little-endian; an integer value too).
  double ReadFloat();
  bool ReadBoolean();
  // An identifier (vaIdent; vaFalse, vaTrue and vaNil give "False", "True" and "nil").
  std::string ReadIdent();
  // The names of a set value (vaSet: names up to an empty one).
  std::vector<std::string> ReadSet();
  // The bytes of a binary value (vaBinary).
  std::string ReadBinary();
  void ReadListBegin();
  void ReadListEnd();
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  // Reads and drops the next value, lists included.
  void SkipValue();
  std::string ReadName();

private:
  std::string ReadBytes(uint32_t count);
  uint32_t ReadLength();
  std::string FPropName;
  bool FPropHandled = false;
};

class TWriter : public TFiler {
public:
  explicit TWriter(TStream* stream) : TFiler(stream) {}
  void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData,
                      bool hasData) override;
  // Writes the instance's ordinary properties, its defined properties that have data,
  // and the empty name that ends the list.
  void WriteProperties(IStreamPersist* instance);

  // Names, identifiers and set members hold at most MaxStreamNameLength bytes; a longer
  // one raises EWriteError "Name longer than 255 bytes".
  void WriteName(const std::string& name);
  void WriteString(const std::string& value);
  void WriteWideString(const std::u16string& value);
  void WriteInteger(int32_t value);
  void WriteFloat(double value);
  void WriteBoolean(bool value);
  void WriteIdent(const std::string& value);
  // Bytes that another writer made (a whole value), unchanged.
  void WriteRawBytes(const std::string& bytes);
  void WriteSet(const std::vector<std::string>& names);
  void WriteBinary(const std::string& bytes);
  // A collection: WriteCollectionBegin, each item as a list (WriteListBegin, its
  // properties, WriteName("")), then WriteListEnd.
  void WriteCollectionBegin();
  void WriteListBegin();
  void WriteListEnd();

private:
  void WriteValue(TValueType type);
  void WriteShortBytes(const std::string& bytes);
  void WriteLength(uint32_t n);
};
