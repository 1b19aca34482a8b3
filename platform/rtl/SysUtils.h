// Run-time core: strings, the exception hierarchy, Format and the helpers that the
// system's code takes from the run-time library.
//
// Byte strings are std::string (UTF-8 or ANSI, may hold zero bytes); wide strings are
// std::u16string (UTF-16 code units). "ANSI" means the system ANSI code page, which is
// UTF-8 (65001) unless the environment variable VELLUMOR_ACP names a Windows code page.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

using AnsiString = std::string;
using RawByteString = std::string;
using UTF8String = std::string;
using WideString = std::u16string;
using WideChar = char16_t;
using TDateTime = double; // days since 1899-12-30 00:00, time of day as the fraction

// ---------------------------------------------------------------------------
// Exceptions. The message is a byte string in the system ANSI code page, as the
// framework's exceptions carry it.

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const std::string& GetMessage() const { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// Declares an exception class that adds nothing but its name.
#define VELLUMOR_DECLARE_EXCEPTION(Name, Base)                                                     \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
  }

VELLUMOR_DECLARE_EXCEPTION(EAbort, Exception);
VELLUMOR_DECLARE_EXCEPTION(EConvertError, Exception);
VELLUMOR_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VELLUMOR_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VELLUMOR_DECLARE_EXCEPTION(EInvalidPointer, Exception);
// An object taken as a class it is not of ("Invalid class typecast").
VELLUMOR_DECLARE_EXCEPTION(EInvalidCast, Exception);
VELLUMOR_DECLARE_EXCEPTION(EOSError, Exception);
// A file that is missing or cannot be read or written.
VELLUMOR_DECLARE_EXCEPTION(EInOutError, Exception);

// The system's text for an error code (GetLastError), without its trailing line break,
// blanks and full stop; empty when the system has none.
std::string SysErrorMessage(uint32_t errorCode);
// Raises EOSError for the last system error: "System Error.  Code: %d.\r\n%s" with the
// code and its text, or "A call to an OS function failed" when the code is 0.
[[noreturn]] void RaiseLastOSError();

// ---------------------------------------------------------------------------
// Format: the run-time's formatting of "%[index:][-][width][.precision]type" with the
// types d, u, x, e, f, g, n, s and the escape "%%". A "*" for width or precision takes
// the next argument. Numbers always use "." as decimal separator and "," as thousands
// separator (type n). A specifier that does not fit its argument raises EConvertError
// with "Format '%s' invalid or incompatible with argument".

class FormatArg {
public:
  enum class Kind { Int, UInt, Float, Str };
  FormatArg(int v) : FKind(Kind::Int), FInt(v) {}
  FormatArg(long v) : FKind(Kind::Int), FInt(v) {}
  FormatArg(long long v) : FKind(Kind::Int), FInt(v) {}
  FormatArg(unsigned v) : FKind(Kind::UInt), FUInt(v) {}
  FormatArg(unsigned long v) : FKind(Kind::UInt), FUInt(v) {}
  FormatArg(unsigned long long v) : FKind(Kind::UInt), FUInt(v) {}
  FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(long double v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(const char* v) : FKind(Kind::Str), FStr(v ? v : "") {}
  FormatArg(std::string_view v) : FKind(Kind::Str), FStr(v) {}
  FormatArg(const std::string& v) : FKind(Kind::Str), FStr(v) {}

  Kind GetKind() const { return FKind; }
  int64_t AsInt() const { return FKind == Kind::UInt ? static_cast<int64_t>(FUInt) : FInt; }
  uint64_t AsUInt() const { return FKind == Kind::Int ? static_cast<uint64_t>(FInt) : FUInt; }
  long double AsFloat() const { return FFloat; }
  std::string_view AsStr() const { return FStr; }

private:
  Kind FKind;
  int64_t FInt = 0;
  uint64_t FUInt = 0;
  long double FFloat = 0;
  std::string_view FStr;
};

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// ---------------------------------------------------------------------------
// Numbers and byte strings.

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// The value of a hexadecimal digit ("0"-"9", "A"-"F", "a"-"f"); -1 for any other byte.
int HexDigitValue(char c);
int32_t StrToInt(const std::string& s); // raises EConvertError "'%s' is not a valid integer value"
int64_t StrToInt64(const std::string& s);
int32_t StrToIntDef(const std::string& s, int32_t def);
int64_t StrToInt64Def(const std::string& s, int64_t def);
bool TryStrToInt64(const std::string& s, int64_t& value); // decimal, "$" or "0x" hex, sign, blanks

std::string Trim(const std::string& s); // removes bytes up to ' ' at both ends
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string UpperCase(const std::string& s); // ASCII letters only
std::string LowerCase(const std::string& s);
int CompareStr(const std::string& a, const std::string& b);  // byte order: <0, 0, >0
int CompareText(const std::string& a, const std::string& b); // ASCII letters without case
bool SameText(const std::string& a, const std::string& b);
std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to);

// ---------------------------------------------------------------------------
// Text conversions. The UTF helpers are exact for valid text: characters outside the
// Basic Multilingual Plane become surrogate pairs and back. Malformed UTF-8 and lone
// surrogates become U+FFFD.

WideString UTF8Decode(std::string_view s);
std::string UTF8Encode(std::u16string_view w);
WideString AnsiToWide(std::string_view s);     // system ANSI code page to UTF-16
std::string WideToAnsi(std::u16string_view w); // unmappable characters become '?'
std::string AnsiToUtf8(std::string_view s);
std::string Utf8ToAnsi(std::string_view s);
// Decodes one UTF-8 sequence at p (n bytes available, n >= 1) strictly; returns the bytes
// consumed (at least 1) and sets cp, U+FFFD for a malformed sequence.
size_t Utf8Next(const char* p, size_t n, char32_t& cp);
// Appends the UTF-8 form of cp (surrogates and values above U+10FFFF as U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);

// ---------------------------------------------------------------------------
// Files and paths. Names are ANSI byte strings; on this platform "/" is the only path
// delimiter and there are no drive letters. The file system takes names as UTF-8.

constexpr char PathDelim = '/';
std::string AnsiNameToSystem(const std::string& name); // ANSI name to the file system's bytes
bool FileExists(const std::string& name);              // a file that is not a directory
bool DirectoryExists(const std::string& name);
bool DeleteFile(const std::string& name);
bool RenameFile(const std::string& from, const std::string& to);
bool CreateDir(const std::string& name);
bool ForceDirectories(const std::string& name);
std::string GetCurrentDir();
std::string ExpandFileName(const std::string& name);           // absolute, "." and ".." resolved
std::string ExpandSystemFileName(const std::string& utf8Name); // the same on UTF-8 names
std::string ExtractFilePath(const std::string& name);          // up to and including the last "/"
std::string ExtractFileDir(const std::string& name);           // without the trailing "/"
std::string ExtractFileName(const std::string& name);
std::string ExtractFileExt(const std::string& name); // from the last "." of the name, or ""
std::string ChangeFileExt(const std::string& name, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& name);
std::string ExcludeTrailingPathDelimiter(const std::string& name);
int64_t FileSizeOf(const std::string& name); // -1 when it cannot be read

// ---------------------------------------------------------------------------
// Date and time values of the run-time (TDateTime).

TDateTime Now(); // local wall-clock time
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
bool IsLeapYear(int year);
