// INI settings files read and written in place.
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/SysUtils.h"

#include <fstream>

namespace {

// Holds an INI file in memory as its plain lines and answers each query by scanning them again, so
// comments, blank lines and unrecognised text survive an edit. The constructor loads the lines
// once; lookups find a section header first, then a key between it and the next header. Edits
// change the line list and at once rewrite the whole file through Save. Names match without regard
// to ASCII letter case, and the first match wins when a section or key is repeated.
std::string Strip(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Folds only a to z, so bytes outside ASCII must match exactly, whatever the locale.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The section name of a header line, or false when the line is none.
bool HeaderName(const std::string& line, std::string& name) {
  std::string t = Strip(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // Text after the bracket is ignored: "[ Main ] x" gives "Main".
  name = Strip(t.substr(1, close - 1));
  return true;
}

// The key and raw value of a key line, or false for comments, blanks and headers.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  std::string t = Strip(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // Splits at the first separator, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Strip(t.substr(0, eq));
  value = Strip(t.substr(eq + 1));
  return !key.empty();
}

// Accepts a sign, then decimal digits or hexadecimal after "$" or "0x". The whole text must be a
// number within range; otherwise the result is false and out keeps its old value.
bool ParseInt(const std::string& s, int32_t& out) {
  std::string t = Strip(s);
  if (t.empty()) return false;
  bool neg = t[0] == '-';
  size_t i = (neg || t[0] == '+') ? 1 : 0;
  int base = 10;
  if (t.compare(i, 1, "$") == 0) {
    base = 16;
    ++i;
  } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "$", is no number.
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : 99;
    if (d >= base) return false;
    v = v * base + d;
    // Stopping beyond 32 bits here keeps v from overflowing on long digit strings.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (neg) v = -v;
  // Hexadecimal values may use all 32 bits.
  if (base == 16 && v > INT32_MAX) v -= 0x100000000LL;
  // "$FFFFFFFF" has become -1 by now and passes, while decimal 2147483648 is refused.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

} // namespace

TIniFile::TIniFile(const std::string& fileName) : FFileName(fileName) {
  Load();
}

// A file that cannot be opened yields no lines and no error, so reads then return their defaults.
void TIniFile::Load() {
  FLines.clear();
  std::ifstream f(FFileName, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) {
    // Lines may end in LF or CR LF; Save writes CR LF for all of them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FLines.push_back(line);
  }
}

void TIniFile::Save() {
  std::ofstream f(FFileName, std::ios::binary | std::ios::trunc);
  if (!f) throw EFCreateError(Format(SFCreateError, {ExpandFileName(FFileName)}));
  for (const auto& l : FLines)
    f << l << "\r\n";
  // Flushing here brings out a failed write while it can still be raised; the destructor would not
  // report it.
  if (!f.flush()) throw EFCreateError(Format(SFCreateError, {ExpandFileName(FFileName)}));
}

void TIniFile::UpdateFile() {
  Save();
}

int TIniFile::FindSection(const std::string& section) const {
  std::string name;
  for (size_t i = 0; i < FLines.size(); ++i)
    if (HeaderName(FLines[i], name) && SameName(name, section)) return static_cast<int>(i);
  return -1;
}

// Returns the index just past the section's last line: the next header, or the line count for the
// last section.
int TIniFile::SectionEnd(int header) const {
  std::string name;
  size_t i = static_cast<size_t>(header) + 1;
  while (i < FLines.size() && !HeaderName(FLines[i], name))
    ++i;
  return static_cast<int>(i);
}

int TIniFile::FindKey(int header, const std::string& key) const {
  std::string k, v;
  for (int i = header + 1; i < SectionEnd(header); ++i)
    if (KeyValue(FLines[static_cast<size_t>(i)], k, v) && SameName(k, key)) return i;
  return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) {
  int h = FindSection(section);
  int at = h < 0 ? -1 : FindKey(h, key);
  if (at < 0) return def;
  std::string k, v;
  KeyValue(FLines[static_cast<size_t>(at)], k, v);
  // One pair of matching quotes is removed, which lets a value keep its outer spaces; a lone or
  // mismatched quote stays.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::string line = key + "=" + value;
  int h = FindSection(section);
  if (h < 0) {
    // Sets a new section off with a blank line, unless the file is empty or already ends in one.
    if (!FLines.empty() && !Strip(FLines.back()).empty()) FLines.emplace_back();
    FLines.push_back("[" + section + "]");
    FLines.push_back(line);
  } else if (int at = FindKey(h, key); at >= 0) {
    FLines[static_cast<size_t>(at)] = line;
  } else {
    // After the section's last non-blank line.
    int end = SectionEnd(h);
    // Keeps the blank lines before the next header below the new key. With the header at 3, keys
    // at 4 and 5, a blank at 6 and the next header at 7, end goes from 7 to 6. Stopping at h + 1
    // keeps the key under its header.
    while (end > h + 1 && Strip(FLines[static_cast<size_t>(end - 1)]).empty())
      --end;
    FLines.insert(FLines.begin() + end, line);
  }
  Save();
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
  int32_t v = 0;
  // A missing key reads as empty text, which ParseInt refuses, so it gives def just as malformed
  // text does.
  return ParseInt(ReadString(section, key, ""), v) ? v : def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  // Any nonzero number is true; text that is no number, such as "yes", gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) {
  return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) {
  int h = FindSection(section);
  return h >= 0 && FindKey(h, key) >= 0;
}

void TIniFile::ReadSections(TStrings* strings) {
  strings->Clear();
  std::string name;
  for (const auto& l : FLines)
    if (HeaderName(l, name)) strings->Add(name);
}

void TIniFile::ReadSection(const std::string& section, TStrings* strings) {
  strings->Clear();
  int h = FindSection(section);
  if (h < 0) return;
  std::string k, v;
  for (int i = h + 1; i < SectionEnd(h); ++i)
    if (KeyValue(FLines[static_cast<size_t>(i)], k, v)) strings->Add(k);
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  strings->Clear();
  int h = FindSection(section);
  if (h < 0) return;
  std::string k, v;
  // Values keep their quotes here, unlike those from ReadString.
  for (int i = h + 1; i < SectionEnd(h); ++i)
    if (KeyValue(FLines[static_cast<size_t>(i)], k, v)) strings->Add(k + "=" + v);
}

void TIniFile::EraseSection(const std::string& section) {
  int h = FindSection(section);
  if (h < 0) return;
  // Removes the header and everything up to the next one, comments and blank lines included.
  FLines.erase(FLines.begin() + h, FLines.begin() + SectionEnd(h));
  Save();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  int h = FindSection(section);
  int at = h < 0 ? -1 : FindKey(h, key);
  if (at < 0) return;
  // Only the first match goes; a repeated key further down the section is found from then on.
  FLines.erase(FLines.begin() + at);
  Save();
}
