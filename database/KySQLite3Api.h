// The bottom layer of the database library: the exception through which every failing
// engine call surfaces, the conversions between UTF-8 byte strings and wide (UTF-16)
// strings with their one-character decoder and encoder, Julian days, binding a byte
// string to a statement parameter, reading a result column as a byte string and
// registering a full-text tokenizer module. Nothing here keeps state between calls,
// except the texts bound by BindString until the engine releases them.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

// Resource strings of the binding's engine errors.
inline constexpr const char* SSQLite3ErrorCodeMsg = "SQLite Error %d - %s";
inline constexpr const char* SSQLite3ErrorCode = "SQLite Error %d";

// The exception of the binding: an engine result code (0 for the binding's own checks)
// and the engine's message in the system ANSI code page (or the whole message, or empty).
class ESQLite3 : public Exception {
public:
  ESQLite3(std::string message, int32_t errorCode, std::string errorMessage)
      : Exception(std::move(message)), ErrorCode(errorCode), ErrorMessage(std::move(errorMessage)) {
  }

  // "SQLite Error <Code> - <Msg>"; ErrorCode = Code, ErrorMessage = Msg.
  static ESQLite3 CreateCodeMsg(int32_t Code, const std::string& Msg);
  // "SQLite Error <Code>"; ErrorCode = Code, ErrorMessage empty.
  static ESQLite3 CreateCode(int32_t Code);
  // The message Text; ErrorMessage = Text, ErrorCode 0.
  static ESQLite3 CreateMsg(const std::string& Text);

  int32_t ErrorCode;
  std::string ErrorMessage;
};

// Raises ESQLite3::CreateCode(Code).
[[noreturn]] void RaiseSQLite3Code(int32_t Code);
// Raises ESQLite3 with Code and the connection's last message (converted from UTF-8 to the
// system ANSI code page); without a connection the same as RaiseSQLite3Code. A file the
// engine could not open (SQLITE_CANTOPEN: the database, or a file of its own beside it such
// as its journal) has the system's reason (OpenFailureReason) in brackets after the
// message, when the system gave one.
[[noreturn]] void RaiseSQLite3Error(int32_t Code, sqlite3* Db);
// The system's error number behind the last failure of the connection Db to open a file
// (SQLITE_CANTOPEN), or 0 when it gave none. The engine finds the full path of a relative
// name through getcwd, which fails with ERANGE when the current folder's path is longer
// than any path may be: that is told as the name being too long.
int OpenFailureReason(sqlite3* Db);

// The run-time's date-time value (days since 1899-12-30) of a Julian day number.
double JulianDayToDateTime(double JulianDay);

// The number of 16-bit units before the first zero unit.
int32_t WideStrLen(const char16_t* P);

// Destructor callback handed to the engine by BindString: releases the text whose
// characters begin at Data. Data that BindString did not bind is ignored.
void ReleaseBoundText(void* Data);

// Binds S as text to parameter Index (1-based). The string is moved into a buffer that the
// engine keeps until it replaces, clears or finalizes the binding (ReleaseBoundText), so
// the bytes are not copied again and the caller's string may go at once. An empty S binds
// an empty text, never NULL. Returns the engine's result code unchecked.
int BindString(sqlite3_stmt* Stmt, int Index, std::string S);

// True exactly for ":memory:" with its letters in any case.
bool IsMemoryName(std::u16string_view Name);

// The bytes of result column Index (0-based) as a byte string; NULL gives "".
std::string ColumnString(sqlite3_stmt* Stmt, int Index);

// Decodes one UTF-8 sequence at P, reading no more than Len (>= 1) bytes. Sets CodePoint
// (U+FFFD for a malformed, overlong or incomplete sequence, a surrogate, U+FFFE, U+FFFF)
// and returns the bytes consumed (1 to 6, never more than Len).
int Utf8DecodeChar(const char* P, int Len, uint32_t& CodePoint);
// Utf8DecodeChar that also tells a malformed sequence (WellFormed false, CodePoint
// U+FFFD) from a well-formed one, U+FFFD itself included.
int Utf8DecodeCharChecked(const char* P, int Len, uint32_t& CodePoint, bool& WellFormed);
// Writes the UTF-8 form of CodePoint (1 to 6 bytes, surrogates and values above U+10FFFF
// included) into Buffer and returns its length; 0 and nothing written from 2^31 on.
int Utf8EncodeChar(uint32_t CodePoint, char* Buffer);

// Decodes ByteLen bytes of UTF-8. Characters above U+FFFF become surrogate pairs; code
// points above U+10FFFF and malformed input become U+FFFD.
WideString Utf8BufToWide(const char* P, int ByteLen);
WideString Utf8ToWide(std::string_view S);
// Encodes Count UTF-16 units. A valid surrogate pair becomes one 4-byte sequence; a lone
// surrogate is encoded by itself as a 3-byte sequence; a zero unit becomes a zero byte.
std::string WideBufToUtf8(const char16_t* P, int Count);
std::string WideToUtf8(std::u16string_view W);

// Registers the tokenizer module at Module under Name for the full-text tables of the
// connection (through "SELECT fts3_tokenizer(?,?)"). Reports nothing: a failed
// registration shows when a full-text table names the tokenizer. The module must outlive
// the connection.
void RegisterFts3Tokenizer(sqlite3* Db, const std::string& Name, const void* Module);

// Full-text initialisation of a connection. The engine registers its full-text module on
// every connection itself, so this does nothing and returns SQLITE_OK.
int sqlite3Fts3Init(sqlite3* Db);
