// Form files: the text form and its conversion into a component stream, which the build
// runs on every form file of a program before it compiles the streams in as resources.
#include "platform/framework/FormFiles.h"

#include "platform/rtl/Utf16.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Objects and values nested deeper than this are refused (no stack overflow on bad input).
constexpr int MaxTextNesting = 64;
constexpr char32_t MaxCodePoint = 0x10FFFF;
constexpr char16_t LastAscii = 0x7F;

enum class TToken { End, Ident, Integer, Float, String, Binary, Symbol };

// Recursive-descent parser with one token of lookahead. Next scans a token into FToken and puts
// its value in FValue, FInteger, FFloat, FWide or FBinary. ReadObject and ReadValue write to the
// stream while they parse, so no tree of the form is built, and both return with FToken on the
// first token after what they read.
class TFormTextParser {
public:
  explicit TFormTextParser(const std::string& text) : FText(text) { Next(); }

  // The output must be the stream the writer writes to, because the finished children are copied
  // straight into it behind the properties. The depth is passed on to ReadValue, so objects and
  // values share one nesting limit.
  void ReadObject(TWriter& writer, TStream* output, int depth) {
    if (depth > MaxTextNesting) Error("Objects nested too deeply");
    if (!IsKeyword("object")) Error("'object' expected");
    Next();
    std::string name, className = ExpectIdent();
    // The first identifier counts as the class until a colon follows: "object Button1: TButton"
    // gives the name Button1 and the class TButton, while "object TPanel" leaves the name empty.
    if (IsSymbol(':')) {
      Next();
      name = className;
      className = ExpectIdent();
    }
    writer.WriteName(className);
    writer.WriteName(name);
    // Properties come first in the stream, children after them.
    TMemoryStream children;
    // The text may mix properties and child objects in any order. Writing children to memory lets
    // the properties after them still go to the writer first.
    TWriter childWriter(&children);
    while (!IsKeyword("end")) {
      if (FToken == TToken::End) Error("'end' expected");
      if (IsKeyword("object")) {
        ReadObject(childWriter, &children, depth + 1);
        continue;
      }
      writer.WriteName(ExpectIdent());
      ExpectSymbol('=');
      ReadValue(writer, depth);
    }
    Next();
    // The first empty name ends the property list, the second one the list of children. An object
    // with neither is written as its class, its name and two empty names.
    writer.WriteName("");
    childWriter.WriteName("");
    // Writing left the position at the end, so the stream is rewound before it is copied.
    children.Seek(0, TSeekOrigin::soBeginning);
    output->CopyFrom(&children, children.GetSize());
  }

  void ExpectEnd() const {
    if (FToken != TToken::End) Error("End of text expected");
  }

private:
  // FLine is the line that scanning has reached. With a token of lookahead that may be later than
  // the line where the faulty construct began.
  [[noreturn]] void Error(const std::string& what) const {
    throw EParserError(Format(SParseError, {what, FLine}));
  }

  // Keywords are ordinary identifiers to the scanner, compared here without regard to case. A
  // property therefore cannot be called "object" or "end".
  bool IsKeyword(const char* word) const {
    return FToken == TToken::Ident && SameText(FValue, word);
  }
  bool IsSymbol(char c) const { return FToken == TToken::Symbol && FValue[0] == c; }

  // The name is copied before Next, which clears FValue.
  std::string ExpectIdent() {
    if (FToken != TToken::Ident) Error("Identifier expected");
    std::string name = FValue;
    Next();
    return name;
  }

  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Error(std::string("'") + c + "' expected");
    Next();
  }

  // Each level of list or collection adds one to the depth, counted from that of the enclosing
  // object. End of text matches no kind of value and raises an error, so unclosed input cannot
  // loop here.
  void ReadValue(TWriter& writer, int depth) {
    if (depth > MaxTextNesting) Error("Values nested too deeply");
    switch (FToken) {
    case TToken::Integer: {
      writer.WriteInteger(FInteger);
      Next();
      return;
    }
    case TToken::Float: {
      writer.WriteFloat(FFloat);
      Next();
      return;
    }
    case TToken::String: {
      // Narrowing a UTF-16 unit to one char loses nothing up to 0x7F. A single unit above that
      // sends the whole string out in wide form.
      bool ascii = true;
      for (char16_t c : FWide)
        ascii = ascii && c <= LastAscii;
      if (ascii)
        writer.WriteString(std::string(FWide.begin(), FWide.end()));
      else
        writer.WriteWideString(FWide);
      Next();
      return;
    }
    case TToken::Binary:
      writer.WriteBinary(FBinary);
      Next();
      return;
    case TToken::Ident:
      writer.WriteIdent(FValue);
      Next();
      return;
    default:
      break;
    }
    if (IsSymbol('[')) {
      Next();
      std::vector<std::string> names;
      // "[]" gives an empty set. At the end of the text ExpectIdent raises, which ends the loop.
      while (!IsSymbol(']')) {
        names.push_back(ExpectIdent());
        if (!IsSymbol(']')) ExpectSymbol(',');
      }
      Next();
      writer.WriteSet(names);
    } else if (IsSymbol('(')) {
      Next();
      writer.WriteListBegin();
      while (!IsSymbol(')')) {
        if (FToken == TToken::End) Error("')' expected");
        ReadValue(writer, depth + 1);
      }
      Next();
      writer.WriteListEnd();
    } else if (IsSymbol('<')) {
      Next();
      writer.WriteCollectionBegin();
      // Each item becomes a list begin, its properties and an empty name that ends them. The list
      // end after this loop closes the collection itself.
      while (!IsSymbol('>')) {
        if (!IsKeyword("item")) Error("'item' expected");
        Next();
        writer.WriteListBegin();
        while (!IsKeyword("end")) {
          writer.WriteName(ExpectIdent());
          ExpectSymbol('=');
          ReadValue(writer, depth + 1);
        }
        Next();
        writer.WriteName("");
      }
      Next();
      writer.WriteListEnd();
    } else {
      Error("Value expected");
    }
  }

  // Skips blanks, line ends and comments.
  void SkipSpace() {
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      if (c == '\n') {
        // Line ends are consumed only here, since ReadString refuses them and the other scanners
        // stop at them. That keeps FLine right.
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n')
          ++FPos;
      } else {
        return;
      }
    }
  }

  // The cast is needed because char may be signed, and isalpha is undefined for negative values
  // other than EOF.
  static bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
  }
  // The dot belongs to the identifier, so a path such as "Font.Name" is one token and one property
  // name.
  static bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }

  void AppendCodePoint(char32_t cp) {
    if (cp > MaxCodePoint || IsSurrogate(cp)) Error("Invalid character code");
    AppendUtf16(FWide, cp);
  }

  // A decimal number at FPos, at most max.
  int64_t ReadDigits(int64_t max) {
    if (FPos >= FText.size() || !std::isdigit(static_cast<unsigned char>(FText[FPos])))
      Error("Number expected");
    int64_t value = 0;
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      // The callers pass at most 2^31 as max, and value is checked after each digit, so this
      // product cannot overflow 64 bits.
      value = value * 10 + (FText[FPos++] - '0');
      if (value > max) Error("Number out of range");
    }
    return value;
  }

  bool IsDigitAt(size_t i) const {
    return i < FText.size() && std::isdigit(static_cast<unsigned char>(FText[i]));
  }

  // Whether the number at FPos has a fraction ("1.5", "-0.25").
  bool FractionAhead() const {
    size_t i = FPos + (FText[FPos] == '-' || FText[FPos] == '+' ? 1 : 0);
    while (IsDigitAt(i))
      ++i;
    // A digit must follow the dot. "1e5" therefore has no fraction: the integer branch reads 1 and
    // leaves "e5" as the next token.
    return i < FText.size() && FText[i] == '.' && IsDigitAt(i + 1);
  }

  // A number with a fraction and an optional exponent at FPos, written with "." whatever
  // the locale.
  void ReadFloat() {
    // from_chars accepts a leading minus but no plus, so the plus is dropped before the start is
    // noted and the minus is kept.
    if (FText[FPos] == '+') ++FPos;
    const size_t start = FPos;
    if (FText[FPos] == '-') ++FPos;
    while (IsDigitAt(FPos))
      ++FPos;
    ++FPos; // the "." that FractionAhead found
    while (IsDigitAt(FPos))
      ++FPos;
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
      if (!IsDigitAt(FPos)) Error("Number expected");
      while (IsDigitAt(FPos))
        ++FPos;
    }
    const char* first = FText.data() + start;
    const char* last = FText.data() + FPos;
    const std::from_chars_result result = std::from_chars(first, last, FFloat);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(FFloat))
      Error("Number out of range");
  }

  // Joins quoted pieces and character codes that touch: 'a'#13'b' is one string of three
  // characters. A blank between them ends the token.
  void ReadString() {
    FWide.clear();
    for (;;) {
      if (FPos < FText.size() && FText[FPos] == '\'') {
        size_t start = ++FPos;
        std::string piece;
        for (;;) {
          if (FPos >= FText.size() || FText[FPos] == '\n') Error("Unterminated string");
          if (FText[FPos] == '\'') {
            // A doubled quote stands for one. In 'it''s' the first append takes "it" with one
            // quote, both quotes are skipped, and the last append adds "s".
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              piece.append(FText, start, FPos + 1 - start);
              FPos += 2;
              start = FPos;
              continue;
            }
            piece.append(FText, start, FPos - start);
            ++FPos;
            break;
          }
          ++FPos;
        }
        FWide += UTF8Decode(piece);
      } else if (FPos < FText.size() && FText[FPos] == '#') {
        ++FPos;
        AppendCodePoint(static_cast<char32_t>(ReadDigits(MaxCodePoint)));
      } else {
        return;
      }
    }
  }

  // Binary data at FPos: "{", pairs of hexadecimal digits (one byte each, high digit
  // first) with blanks, line ends and comments between the pairs, "}".
  void ReadBinary() {
    FBinary.clear();
    ++FPos;
    for (;;) {
      SkipSpace();
      if (FPos >= FText.size()) Error("'}' expected");
      if (FText[FPos] == '}') break;
      // Both digits of a pair must be adjacent. "0A" gives 0 << 4 | 10 = 10, while "0 A" is
      // refused because the blank is no digit.
      const int high = HexDigitValue(FText[FPos]);
      const int low = FPos + 1 < FText.size() ? HexDigitValue(FText[FPos + 1]) : -1;
      if (high < 0 || low < 0) Error("Invalid binary value");
      FBinary += static_cast<char>(high << 4 | low);
      FPos += 2;
    }
    ++FPos;
  }

  void Next() {
    SkipSpace();
    FValue.clear();
    if (FPos >= FText.size()) {
      FToken = TToken::End;
      return;
    }
    const char c = FText[FPos];
    if (IsIdentStart(c)) {
      const size_t start = FPos;
      while (FPos < FText.size() && IsIdentChar(FText[FPos]))
        ++FPos;
      // Every identifier goes into the stream as a name (a class, component or property
      // name, an identifier value, a set member), which holds a limited number of bytes.
      if (FPos - start > MaxStreamNameLength)
        Error(Format("Identifier longer than %d bytes", {static_cast<int>(MaxStreamNameLength)}));
      FValue = FText.substr(start, FPos - start);
      FToken = TToken::Ident;
    } else if ((std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') &&
               FractionAhead()) {
      ReadFloat();
      FToken = TToken::Float;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
      const bool negative = c == '-';
      if (c == '-' || c == '+') ++FPos;
      // The limit is one higher for a negative number, so -2147483648 is accepted and 2147483648
      // is not. The sign is applied in 64 bits, before the narrowing.
      const int64_t magnitude = ReadDigits(
          static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0));
      FInteger = static_cast<int32_t>(negative ? -magnitude : magnitude);
      FToken = TToken::Integer;
    } else if (c == '\'' || c == '#') {
      ReadString();
      FToken = TToken::String;
    } else if (c == '{') {
      ReadBinary();
      FToken = TToken::Binary;
    } else if (std::string("=:[](),<>").find(c) != std::string::npos) {
      FValue = std::string(1, c);
      ++FPos;
      FToken = TToken::Symbol;
    } else {
      Error(std::string("Unexpected character '") + c + "'");
    }
  }

  const std::string& FText;
  size_t FPos = 0;
  int FLine = 1;
  TToken FToken = TToken::End;
  std::string FValue;
  std::u16string FWide;
  std::string FBinary;
  int32_t FInteger = 0;
  double FFloat = 0;
};

} // namespace

// The text must hold exactly one root object. The parser scans its first token on construction, so
// an error there is raised before the signature is written.
void ObjectTextToBinary(const std::string& text, TStream* output) {
  TFormTextParser parser(text);
  output->WriteBuffer(FormStreamSignature, 4);
  TWriter writer(output);
  parser.ReadObject(writer, output, 0);
  parser.ExpectEnd();
}
