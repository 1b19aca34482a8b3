// The binding's exception, raise routines, text conversions and small engine helpers.
// The UTF-8 decoder is deliberately lenient in what it consumes (a stray or incomplete
// sequence consumes only its valid part) and strict in what it accepts (overlong forms,
// surrogates and the two non-characters U+FFFE/U+FFFF become U+FFFD), so that a loop
// over any buffer always advances and never reads past its end.
#include "database/KySQLite3Api.h"

#include "platform/rtl/Utf16.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

ESQLite3 ESQLite3::CreateCodeMsg(int32_t Code, const std::string& Msg) {
  return ESQLite3(Format(SSQLite3ErrorCodeMsg, {Code, Msg}), Code, Msg);
}

ESQLite3 ESQLite3::CreateCode(int32_t Code) {
  return ESQLite3(Format(SSQLite3ErrorCode, {Code}), Code, std::string());
}

ESQLite3 ESQLite3::CreateMsg(const std::string& Text) {
  return ESQLite3(Text, 0, Text);
}

void RaiseSQLite3Code(int32_t Code) {
  throw ESQLite3::CreateCode(Code);
}

void RaiseSQLite3Error(int32_t Code, sqlite3* Db) {
  if (Db == nullptr) RaiseSQLite3Code(Code);
  const char* msg = sqlite3_errmsg(Db);
  std::string text = WideToAnsi(Utf8ToWide(msg ? msg : ""));
  if ((Code & 0xFF) == SQLITE_CANTOPEN)
    if (const int reason = OpenFailureReason(Db); reason != 0)
      text += " (" + std::string(std::strerror(reason)) + ")";
  throw ESQLite3::CreateCodeMsg(Code, text);
}

int OpenFailureReason(sqlite3* Db) {
  const int error = sqlite3_system_errno(Db);
  return error == ERANGE ? ENAMETOOLONG : error;
}

double JulianDayToDateTime(double JulianDay) {
  return JulianDay - 2415018.5;
}

int32_t WideStrLen(const char16_t* P) {
  int32_t n = 0;
  if (P != nullptr)
    while (P[n] != 0)
      ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Bound texts. The engine's destructor callback receives only the text pointer, so the
// strings it holds are kept in a table keyed by their first character. Every binding
// owns its own string, so a key is never shared; the table is locked because the engine
// may release a binding on another thread than the one that made it.

namespace {

std::mutex BoundTextsLock;

std::unordered_map<const void*, std::string*>& BoundTexts() {
  static auto* texts = new std::unordered_map<const void*, std::string*>();
  return *texts;
}

const char EmptyText[1] = {0};

} // namespace

void ReleaseBoundText(void* Data) {
  std::string* text = nullptr;
  {
    std::lock_guard<std::mutex> guard(BoundTextsLock);
    auto it = BoundTexts().find(Data);
    if (it == BoundTexts().end()) return;
    text = it->second;
    BoundTexts().erase(it);
  }
  delete text;
}

int BindString(sqlite3_stmt* Stmt, int Index, std::string S) {
  if (S.empty()) return sqlite3_bind_text(Stmt, Index, EmptyText, 0, SQLITE_STATIC);
  auto* text = new std::string(std::move(S));
  const char* data = text->data();
  const int length = static_cast<int>(text->size());
  {
    std::lock_guard<std::mutex> guard(BoundTextsLock);
    BoundTexts().emplace(data, text);
  }
  // On failure the engine calls the destructor itself, so the text is released either way.
  return sqlite3_bind_text(Stmt, Index, data, length, ReleaseBoundText);
}

bool IsMemoryName(std::u16string_view Name) {
  static constexpr std::u16string_view memory = u":memory:";
  if (Name.size() != memory.size()) return false;
  for (size_t i = 0; i < memory.size(); ++i) {
    char16_t c = Name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    if (c != memory[i]) return false;
  }
  return true;
}

std::string ColumnString(sqlite3_stmt* Stmt, int Index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Index));
  const int bytes = sqlite3_column_bytes(Stmt, Index);
  if (text == nullptr || bytes <= 0) return std::string();
  return std::string(text, static_cast<size_t>(bytes));
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

constexpr uint32_t ReplacementChar = 0xFFFD;
constexpr unsigned char LeadBytes[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

} // namespace

// Not the run-time's Utf8Next, on purpose: stored databases may hold the old five- and
// six-byte forms, and their "UNIFOLD" full-text index was built with this decoding.
int Utf8DecodeCharChecked(const char* P, int Len, uint32_t& CodePoint, bool& WellFormed) {
  const auto* s = reinterpret_cast<const unsigned char*>(P);
  const unsigned char lead = s[0];
  WellFormed = lead < 0x80;
  if (lead < 0x80) {
    CodePoint = lead;
    return 1;
  }
  if (lead < 0xC0) {
    CodePoint = ReplacementChar;
    return 1;
  }
  int extra;
  uint32_t value;
  if (lead < 0xE0) {
    extra = 1;
    value = lead & 0x1Fu;
  } else if (lead < 0xF0) {
    extra = 2;
    value = lead & 0x0Fu;
  } else if (lead < 0xF8) {
    extra = 3;
    value = lead & 0x07u;
  } else if (lead < 0xFC) {
    extra = 4;
    value = lead & 0x03u;
  } else {
    extra = 5;
    value = lead & 0x01u;
  }
  int used = 1;
  while (used <= extra && used < Len && (s[used] & 0xC0) == 0x80) {
    value = (value << 6) | (s[used] & 0x3Fu);
    ++used;
  }
  if (used <= extra) {
    CodePoint = ReplacementChar;
    return used;
  }
  bool valid;
  switch (extra) {
  case 1:
    valid = value >= 0x80;
    break;
  case 2:
    valid = (value >= 0x800 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD);
    break;
  case 3:
    valid = value >= 0x10000;
    break;
  case 4:
    valid = value >= 0x200000;
    break;
  default:
    valid = lead <= 0xFD && value >= 0x4000000;
    break;
  }
  CodePoint = valid ? value : ReplacementChar;
  WellFormed = valid;
  return used;
}

int Utf8DecodeChar(const char* P, int Len, uint32_t& CodePoint) {
  bool wellFormed;
  return Utf8DecodeCharChecked(P, Len, CodePoint, wellFormed);
}

int Utf8EncodeChar(uint32_t CodePoint, char* Buffer) {
  int length;
  if (CodePoint < 0x80)
    length = 1;
  else if (CodePoint < 0x800)
    length = 2;
  else if (CodePoint < 0x10000)
    length = 3;
  else if (CodePoint < 0x200000)
    length = 4;
  else if (CodePoint < 0x4000000)
    length = 5;
  else if (CodePoint < 0x80000000u)
    length = 6;
  else
    return 0;
  uint32_t value = CodePoint;
  for (int i = length - 1; i > 0; --i) {
    Buffer[i] = static_cast<char>((value & 0x3F) | 0x80);
    value >>= 6;
  }
  Buffer[0] = static_cast<char>(value | LeadBytes[length - 1]);
  return length;
}

WideString Utf8BufToWide(const char* P, int ByteLen) {
  WideString result;
  if (P == nullptr || ByteLen <= 0) return result;
  // One unit per byte is never too small: a sequence of n bytes yields at most
  // min(n, 2) units.
  result.resize(static_cast<size_t>(ByteLen));
  size_t out = 0;
  int pos = 0;
  while (pos < ByteLen) {
    uint32_t cp;
    pos += Utf8DecodeChar(P + pos, ByteLen - pos, cp);
    // Values beyond U+10FFFF (the old long forms) become U+FFFD; the decoder gives no
    // surrogate.
    out += PutUtf16(cp, &result[out]);
  }
  result.resize(out);
  return result;
}

WideString Utf8ToWide(std::string_view S) {
  return Utf8BufToWide(S.data(), static_cast<int>(S.size()));
}

std::string WideBufToUtf8(const char16_t* P, int Count) {
  std::string result;
  if (P == nullptr || Count <= 0) return result;
  // Three bytes per unit is never too small: a pair of units takes four.
  result.resize(static_cast<size_t>(Count) * 3);
  size_t out = 0;
  for (int i = 0; i < Count; ++i) {
    uint32_t cp = P[i];
    if (IsHighSurrogate(P[i]) && i + 1 < Count && IsLowSurrogate(P[i + 1])) {
      cp = CombineSurrogates(P[i], P[i + 1]);
      ++i;
    }
    out += static_cast<size_t>(Utf8EncodeChar(cp, &result[out]));
  }
  result.resize(out);
  return result;
}

std::string WideToUtf8(std::u16string_view W) {
  return WideBufToUtf8(W.data(), static_cast<int>(W.size()));
}

// ---------------------------------------------------------------------------
// Full text

void RegisterFts3Tokenizer(sqlite3* Db, const std::string& Name, const void* Module) {
  static constexpr char sql[] = "SELECT fts3_tokenizer(?,?)";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(Db, sql, sizeof sql, &stmt, nullptr) != SQLITE_OK) return;
  // The two-argument form takes a raw pointer from SQL, so it stays enabled only for
  // this one statement; the setting in force before is restored afterwards.
  int wasEnabled = 0;
  sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &wasEnabled);
  sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr);
  BindString(stmt, 1, Name);
  const void* module = Module;
  sqlite3_bind_blob(stmt, 2, &module, sizeof module, SQLITE_STATIC);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, wasEnabled, nullptr);
}

int sqlite3Fts3Init(sqlite3*) {
  return SQLITE_OK;
}
