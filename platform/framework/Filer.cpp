// Form streams: reading and writing property lists with defined stream properties.
#include "platform/framework/Filer.h"

#include "platform/framework/Component.h"

#include "platform/rtl/SysUtils.h"

#include <bit>

namespace {
// Marked noreturn so that functions with a result can end a switch in this call without a return
// after it.
[[noreturn]] void InvalidValue() {
  throw EReadError(SInvalidPropertyValue);
}
} // namespace

// ---------------------------------------------------------------------------
// TReader

std::string TReader::ReadBytes(uint32_t count) {
  // A length beyond what the stream holds is a damaged stream, not a huge allocation.
  if (static_cast<int64_t>(count) > FStream->GetSize() - FStream->GetPosition())
    throw EReadError(SReadError);
  std::string s(count, '\0');
  FStream->ReadBuffer(s.data(), count);
  return s;
}

// Lowest byte first, whatever the byte order of the machine: 2C 01 00 00 is 300. Each byte is
// widened before its shift, since b[3] << 24 could overflow an int. ReadInteger uses this for
// 32-bit values too.
uint32_t TReader::ReadLength() {
  uint8_t b[4];
  FStream->ReadBuffer(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Looks at the next type byte and steps back over it, so the stream must be able to seek. Callers
// use it to choose a reader that expects to read the type itself.
TValueType TReader::NextValue() {
  TValueType t = ReadValue();
  FStream->Seek(-1, TSeekOrigin::soCurrent);
  return t;
}

TValueType TReader::ReadValue() {
  uint8_t b = 0;
  FStream->ReadBuffer(&b, 1);
  return static_cast<TValueType>(b);
}

// The one-byte length caps a name at 255 bytes. An empty name is valid: it ends a set or a
// property list.
std::string TReader::ReadName() {
  uint8_t n = 0;
  FStream->ReadBuffer(&n, 1);
  return ReadBytes(n);
}

// Accepts four string types. The wide and UTF-8 ones go to ReadWideString with their type byte
// still unread; it sends the two narrow ones here in the same way, so the two do not call each
// other in a circle.
std::string TReader::ReadString() {
  switch (NextValue()) {
  case TValueType::vaWString:
  case TValueType::vaUTF8String:
    return WideToAnsi(ReadWideString());
  case TValueType::vaString: {
    ReadValue();
    uint8_t n = 0;
    FStream->ReadBuffer(&n, 1);
    return ReadBytes(n);
  }
  case TValueType::vaLString:
    ReadValue();
    return ReadBytes(ReadLength());
  default:
    InvalidValue();
  }
}

std::u16string TReader::ReadWideString() {
  switch (NextValue()) {
  case TValueType::vaWString: {
    ReadValue();
    uint32_t n = ReadLength();
    // n counts 16-bit units. Comparing it with half of what is left also keeps n * 2 from
    // wrapping: 0x80000001 * 2 would be 2 in 32 bits and could pass the check in ReadBytes.
    if (static_cast<int64_t>(n) > (FStream->GetSize() - FStream->GetPosition()) / 2)
      throw EReadError(SReadError);
    std::string bytes = ReadBytes(n * 2);
    std::u16string w(n, u'\0');
    // Low byte first. The casts to uint8_t stop bytes from 0x80 up from being sign-extended into
    // the other half.
    for (uint32_t i = 0; i < n; ++i)
      w[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                   static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return w;
  }
  case TValueType::vaUTF8String:
    ReadValue();
    return UTF8Decode(ReadBytes(ReadLength()));
  case TValueType::vaString:
  case TValueType::vaLString:
    return AnsiToWide(ReadString());
  default:
    InvalidValue();
  }
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
  case TValueType::vaInt8: {
    int8_t v = 0;
    FStream->ReadBuffer(&v, 1);
    return v;
  }
  case TValueType::vaInt32:
    return static_cast<int32_t>(ReadLength());
  default:
    InvalidValue();
  }
}

double TReader::ReadFloat() {
  // A whole number is accepted where a float is expected. The type was only peeked at, so
  // ReadInteger can still read it and reject other types.
  if (NextValue() != TValueType::vaDouble) return ReadInteger();
  ReadValue();
  uint8_t bytes[8] = {};
  FStream->ReadBuffer(bytes, 8);
  uint64_t bits = 0;
  // Starts at the last byte because WriteFloat stores the lowest one first.
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | bytes[i];
  return std::bit_cast<double>(bits);
}

// The type byte is the whole value; no data follows it.
bool TReader::ReadBoolean() {
  TValueType t = ReadValue();
  if (t != TValueType::vaTrue && t != TValueType::vaFalse) InvalidValue();
  return t == TValueType::vaTrue;
}

// Turns the bare types for False, True and nil back into words, the reverse of WriteIdent.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
  case TValueType::vaIdent:
    return ReadName();
  case TValueType::vaFalse:
    return "False";
  case TValueType::vaTrue:
    return "True";
  case TValueType::vaNil:
    return "nil";
  default:
    InvalidValue();
  }
}

std::vector<std::string> TReader::ReadSet() {
  if (ReadValue() != TValueType::vaSet) InvalidValue();
  std::vector<std::string> names;
  for (std::string name = ReadName(); !name.empty(); name = ReadName())
    names.push_back(name);
  return names;
}

std::string TReader::ReadBinary() {
  if (ReadValue() != TValueType::vaBinary) InvalidValue();
  return ReadBytes(ReadLength());
}

void TReader::ReadListBegin() {
  if (ReadValue() != TValueType::vaList) InvalidValue();
}

void TReader::ReadListEnd() {
  if (ReadValue() != TValueType::vaNull) InvalidValue();
}

// Reads one whole value and drops it. A plain value leaves depth at 0 and ends the loop at once; a
// list goes on to its own vaNull. A list holding an integer and an empty list runs through the
// depths 1, 1, 2, 1, 0.
void TReader::SkipValue() {
  // Nested lists are skipped with a depth count, not by recursion.
  int depth = 0;
  do {
    switch (ReadValue()) {
    case TValueType::vaNull:
      // A list end with no list open means that there was no value to skip.
      if (depth == 0) InvalidValue();
      --depth;
      break;
    case TValueType::vaList:
      ++depth;
      break;
    case TValueType::vaInt8:
      ReadBytes(1);
      break;
    case TValueType::vaInt32:
      ReadBytes(4);
      break;
    case TValueType::vaDouble:
      ReadBytes(8);
      break;
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      break;
    case TValueType::vaIdent:
      ReadName();
      break;
    case TValueType::vaSet:
      while (!ReadName().empty()) {
      }
      break;
    case TValueType::vaString: {
      uint8_t n = 0;
      FStream->ReadBuffer(&n, 1);
      ReadBytes(n);
      break;
    }
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaBinary:
      ReadBytes(ReadLength());
      break;
    case TValueType::vaWString: {
      uint32_t n = ReadLength();
      // The same guard against wrapping as in ReadWideString.
      if (static_cast<int64_t>(n) > (FStream->GetSize() - FStream->GetPosition()) / 2)
        throw EReadError(SReadError);
      ReadBytes(n * 2);
      break;
    }
    default:
      InvalidValue();
    }
  } while (depth > 0);
}

// An instance offers its defined properties for each name read, and the one matching the current
// name takes the data. FPropHandled lets the first match win and tells ReadProperties that the
// value has been consumed.
void TReader::DefineProperty(const std::string& name, TReaderProc readData, TWriterProc, bool) {
  if (FPropHandled || !SameText(name, FPropName) || !readData) return;
  FPropHandled = true;
  readData(*this);
}

// Reads names and values up to an empty name. Loaded runs only once the whole list has been read;
// after an error FReading is cleared and the exception goes on without it.
void TReader::ReadProperties(IStreamPersist* instance) {
  // A component knows that it is being read, and is told when it has been.
  auto* component = dynamic_cast<TComponent*>(instance);
  // An instance that is not a component itself may supply one; if it gives null, the marking and
  // Loaded are skipped.
  if (!component) component = instance->StreamedComponent();
  if (component) component->FReading = true;
  try {
    for (;;) {
      std::string name = ReadName();
      if (name.empty()) break;
      FPropName = name;
      FPropHandled = false;
      // Defined properties get the first chance, then ReadProperty. A name that neither takes is
      // an error.
      instance->DefineProperties(this);
      if (!FPropHandled && !instance->ReadProperty(*this, name))
        throw EReadError(Format(SUnknownProperty, {name}));
    }
  } catch (...) {
    if (component) component->FReading = false;
    throw;
  }
  FPropName.clear();
  if (component) {
    component->FReading = false;
    component->Loaded();
  }
}

// ---------------------------------------------------------------------------
// TWriter

void TWriter::WriteValue(TValueType type) {
  uint8_t b = static_cast<uint8_t>(type);
  FStream->WriteBuffer(&b, 1);
}

void TWriter::WriteLength(uint32_t n) {
  uint8_t b[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  FStream->WriteBuffer(b, 4);
}

void TWriter::WriteName(const std::string& name) {
  WriteShortBytes(name);
}

// The type byte tells ReadString whether a one-byte or a four-byte length follows.
void TWriter::WriteString(const std::string& value) {
  if (value.size() <= MaxStreamNameLength) {
    WriteValue(TValueType::vaString);
    uint8_t n = static_cast<uint8_t>(value.size());
    FStream->WriteBuffer(&n, 1);
  } else {
    WriteValue(TValueType::vaLString);
    WriteLength(static_cast<uint32_t>(value.size()));
  }
  FStream->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteWideString(const std::u16string& value) {
  WriteValue(TValueType::vaWString);
  WriteLength(static_cast<uint32_t>(value.size()));
  std::string bytes;
  bytes.reserve(value.size() * 2);
  for (char16_t c : value) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Small values are stored short: with its type, 127 takes 2 bytes and 128 takes 5. The unsigned
// cast keeps the bits of negative values, so -200 goes out as 0xFFFFFF38 and ReadInteger gives
// -200 back.
void TWriter::WriteInteger(int32_t value) {
  if (value >= -128 && value <= 127) {
    WriteValue(TValueType::vaInt8);
    int8_t v = static_cast<int8_t>(value);
    FStream->WriteBuffer(&v, 1);
  } else {
    WriteValue(TValueType::vaInt32);
    WriteLength(static_cast<uint32_t>(value));
  }
}

// Stores the exact bit pattern, lowest byte first, so the bytes do not depend on the machine's
// byte order.
void TWriter::WriteFloat(double value) {
  WriteValue(TValueType::vaDouble);
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t bytes[8] = {};
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
  FStream->WriteBuffer(bytes, 8);
}

void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteShortBytes(const std::string& bytes) {
  // Checked before the length is narrowed to one byte, and before any byte of the name is written.
  if (bytes.size() > MaxStreamNameLength)
    throw EWriteError(Format(SNameTooLong, {static_cast<int>(MaxStreamNameLength)}));
  uint8_t n = static_cast<uint8_t>(bytes.size());
  FStream->WriteBuffer(&n, 1);
  FStream->WriteBuffer(bytes.data(), n);
}

void TWriter::WriteIdent(const std::string& value) {
  // The comparison is case-sensitive, so "true" is stored as an ordinary identifier.
  if (value == "False" || value == "True") {
    WriteBoolean(value == "True");
  } else if (value == "nil") {
    WriteValue(TValueType::vaNil);
  } else {
    WriteValue(TValueType::vaIdent);
    WriteShortBytes(value);
  }
}

// Adds neither type nor length; the caller must have written whatever a reader needs to find the
// end.
void TWriter::WriteRawBytes(const std::string& bytes) {
  FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TWriter::WriteSet(const std::vector<std::string>& names) {
  WriteValue(TValueType::vaSet);
  for (const std::string& name : names) {
    // An empty name marks the end of the set, so one among the names would cut it short for
    // ReadSet.
    if (name.empty()) throw EWriteError(SWriteError);
    WriteShortBytes(name);
  }
  WriteShortBytes("");
}

void TWriter::WriteBinary(const std::string& bytes) {
  // The length field has 32 bits. The check comes before the type byte, so a refusal writes
  // nothing.
  if (bytes.size() > UINT32_MAX) throw EWriteError(SWriteError);
  WriteValue(TValueType::vaBinary);
  WriteLength(static_cast<uint32_t>(bytes.size()));
  WriteRawBytes(bytes);
}

void TWriter::WriteCollectionBegin() {
  WriteValue(TValueType::vaCollection);
}

void TWriter::WriteListBegin() {
  WriteValue(TValueType::vaList);
}

// Closes what WriteListBegin opened; SkipValue counts on the two being paired.
void TWriter::WriteListEnd() {
  WriteValue(TValueType::vaNull);
}

// The writing side of an instance's DefineProperties: a property without data leaves not even its
// name in the stream.
void TWriter::DefineProperty(const std::string& name, TReaderProc, TWriterProc writeData,
                             bool hasData) {
  if (!hasData || !writeData) return;
  WriteName(name);
  writeData(*this);
}

// The empty name must come last, as it ends the loop in ReadProperties.
void TWriter::WriteProperties(IStreamPersist* instance) {
  instance->WriteProperties(*this);
  instance->DefineProperties(this);
  WriteName("");
}
