// TmwWriter: the engine's output buffer and its escaping, number and title writers.
#include "wiki/mwWriter.h"

#include "platform/rtl/SysUtils.h"
#include "wiki/mwEntities.h"
#include "wiki/mwWiki.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Collects output bytes in one malloc'ed block, with FCursor at the next free byte and FFree
// counting the room behind it. The length is computed as FCapacity - FFree, so code that moves one
// of the two must move the other by the same amount. The case, HTML, URL and title writers turn
// their input into bytes and hand them down to AddChar or AddBuf, which call MakeRoom once the
// block is full. MakeRoom either empties the block through Flush or reallocates it, so a pointer
// into the block may be stale after any write.
const char HexDigits[] = "0123456789ABCDEF";

// Bytes that an encoded name keeps as they are.
constexpr mwCharSet EncodedKeepSet = mwCharSet::Of("-./:_") + mwCharSet::Range('0', '9') +
                                     mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z');

// Bytes that a CSS class name keeps.
constexpr mwCharSet CssKeepSet = mwCharSet::Of("-\\_") + mwCharSet::Range('0', '9') +
                                 mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z') +
                                 mwCharSet::Range(0x7F, 0xFF);

} // namespace

const AraRomRec mwAraRomTable[13] = {
    {1, "I"},   {4, "IV"},  {5, "V"},    {9, "IX"},  {10, "X"},   {40, "XL"},  {50, "L"},
    {90, "XC"}, {100, "C"}, {400, "CD"}, {500, "D"}, {900, "CM"}, {1000, "M"},
};

// ---------------------------------------------------------------------------
// Life cycle

TmwWriter::TmwWriter(int32_t size) : FSizeMode(size) {
  // The value is widened before it is negated because -INT32_MIN does not fit in 32 bits:
  // -2147483648 becomes 2147483648 here and is then cut to mwWriterLimit.
  int64_t want = size > 0 ? size : size < 0 ? -static_cast<int64_t>(size) : 4096;
  FCapacity = static_cast<size_t>(want) < mwWriterLimit ? static_cast<size_t>(want) : mwWriterLimit;
  FBuffer = static_cast<char*>(std::malloc(FCapacity));
  if (!FBuffer) throw std::bad_alloc();
  FCursor = FBuffer;
  FFree = FCapacity;
}

TmwWriter::~TmwWriter() {
  std::free(FBuffer);
}

// A writer with a fixed block works without an override until one byte more than its capacity is
// written. The exception leaves the block and the cursor as they were, since MakeRoom resets them
// only after Flush returns.
void TmwWriter::Flush() {
  throw Exception("TmwWriter.Flush not implemented");
}

// Called with FFree at 0, and leaves at least one free byte or throws. A fixed writer reuses its
// block from the start, so Length then counts only the bytes since the last flush.
void TmwWriter::MakeRoom() {
  if (FSizeMode > 0) {
    Flush();
    FCursor = FBuffer;
    FFree = FCapacity;
    return;
  }
  // Taken before realloc, which may move the block and make the old FCursor meaningless.
  size_t used = static_cast<size_t>(FCursor - FBuffer);
  if (FCapacity >= mwWriterLimit)
    throw EmwError(Format("Output buffer exceeds its limit of %d bytes",
                          {static_cast<uint64_t>(mwWriterLimit)}));
  // 4096 grows to 8224. The added 32 keeps a tiny starting size from growing in tiny steps: 1
  // becomes 34. The limit check above keeps this sum far from overflow.
  size_t grown = FCapacity * 2 + 32;
  if (grown > mwWriterLimit) grown = mwWriterLimit;
  // The result goes into its own variable so that on failure FBuffer still owns the old block and
  // the destructor can free it.
  char* block = static_cast<char*>(std::realloc(FBuffer, grown));
  if (!block) throw std::bad_alloc();
  FBuffer = block;
  FCapacity = grown;
  FCursor = FBuffer + used;
  FFree = FCapacity - used;
}

void TmwWriter::Clear() {
  FCursor = FBuffer;
  FFree = FCapacity;
}

std::string TmwWriter::GetAsString() const {
  return std::string(FBuffer, Length());
}

// The length fits into 32 bits because no block is larger than mwWriterLimit, which is 2^28 bytes.
mwSliceRec TmwWriter::GetAsSlice() const {
  return mwNewSlice(FBuffer, static_cast<uint32_t>(Length()));
}

mwSliceRec TmwWriter::GetAsSliceTrimmed(const mwCharSet& set) const {
  return mwNewSliceTrimmed(FBuffer, static_cast<uint32_t>(Length()), set);
}

// Looking at the block alone is enough for a fixed writer too: AddChar and AddBufGrowing store at
// least one byte right after MakeRoom, so a flush does not leave the block empty once they return.
bool TmwWriter::AtLineStart() const {
  if (FCursor == FBuffer) return true;
  char last = FCursor[-1];
  return last == '\r' || last == '\n';
}

// ---------------------------------------------------------------------------
// Plain writers

void TmwWriter::AddChars(char c, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    AddChar(c);
}

// Fills the room that is left, then asks for more: 10 bytes with 4 free are copied as 4 and then
// the rest. For a fixed writer, text longer than the block causes several flushes. The text must
// not lie in this writer's own block, which MakeRoom may move or overwrite.
void TmwWriter::AddBufGrowing(const char* text, size_t len) {
  while (len > 0) {
    if (FFree == 0) MakeRoom();
    size_t n = len < FFree ? len : FFree;
    std::memcpy(FCursor, text, n);
    FCursor += n;
    FFree -= n;
    text += n;
    len -= n;
  }
}

// The slice is taken by value, so trimming narrows only the local copy and the caller's slice
// keeps its bounds.
void TmwWriter::AddSliceTrimmed(mwSliceRec s, const mwCharSet& set) {
  mwTrimSlice(s, set);
  AddSlice(s);
}

void TmwWriter::AddAsciiLower(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    AddChar(mwAsciiLower(text[i]));
}

void TmwWriter::AddTranslated(const char* text, size_t len, const char* pairs) {
  if (!pairs) {
    AddBuf(text, len);
    return;
  }
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    // The first pair that matches wins and its result is not looked up again, so "abba" swaps the
    // two letters: "ab" becomes "ba". The list ends at the first NUL in either position, which
    // means a lone last byte is ignored.
    for (const char* p = pairs; p[0] && p[1]; p += 2) {
      if (p[0] == c) {
        c = p[1];
        break;
      }
    }
    AddChar(c);
  }
}

void TmwWriter::AddTranslatedSlice(const mwSliceRec& s, const char* pairs) {
  AddTranslated(s.Text, s.Len, pairs);
}

void TmwWriter::AddCodePoint(uint32_t codePoint) {
  char buf[6];
  AddBuf(buf, mwUtf8Encode(codePoint, buf, sizeof buf));
}

// Decodes one character at a time and writes its mapped form, which may take more or fewer bytes
// than the original. Where decoding fails, one byte is copied as it is and the scan moves on by
// one, so the loop always advances.
template <class Map>
void TmwWriter::AddMappedSlice(const mwSliceRec& s, Map map) {
  uint32_t i = 0;
  while (i < s.Len) {
    uint32_t cp;
    int32_t n = mwUtf8Decode(s.Text + i, s.Len - i, cp);
    if (n <= 0) {
      AddChar(s.Text[i]);
      ++i;
    } else {
      AddCodePoint(map(cp));
      i += static_cast<uint32_t>(n);
    }
  }
}

void TmwWriter::AddUpperSlice(const mwSliceRec& s) {
  AddMappedSlice(s, mwUpperCase);
}

void TmwWriter::AddUpperSliceTrimmed(mwSliceRec s, const mwCharSet& set) {
  mwTrimSlice(s, set);
  AddUpperSlice(s);
}

void TmwWriter::AddLowerSlice(const mwSliceRec& s) {
  AddMappedSlice(s, mwLowerCase);
}

void TmwWriter::AddLowerSliceTrimmed(mwSliceRec s, const mwCharSet& set) {
  mwTrimSlice(s, set);
  AddLowerSlice(s);
}

// The sign does not count towards minWidth: -5 with a width of 3 gives "-005". The digits are
// produced from the lowest up and then written in reverse.
void TmwWriter::AddInteger(int64_t value, uint32_t minWidth, char padChar) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    AddChar('-');
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no signed
    // 64-bit form.
    magnitude = 0 - magnitude;
  }
  char digits[20];
  uint32_t n = 0;
  // The body runs at least once, so 0 gives the digit "0". Twenty places hold any 64-bit
  // magnitude.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < minWidth) AddChars(padChar, minWidth - n);
  while (n > 0)
    AddChar(digits[--n]);
}

// Lets snprintf round to 15 digits, then places the point itself. 1234.5 comes back as
// 1.23450000000000e+03, which gives the digits "12345" and exponent 4, so four digits go before
// the point and one after it.
void TmwWriter::AddFloat(long double value) {
  if (std::isnan(value)) {
    AddBuf("NAN", 3);
    return;
  }
  if (std::isinf(value)) {
    if (value < 0) AddChar('-');
    AddBuf("INF", 3);
    return;
  }
  // Handled apart so that negative zero is written without its sign.
  if (value == 0) {
    AddChar('0');
    return;
  }
  // The 15 significant digits and the decimal exponent; the separator that the C library
  // writes is skipped, so the locale cannot change the result.
  char text[64];
  int len = std::snprintf(text, sizeof text, "%.14Le", value);
  std::string digits;
  int i = 0;
  bool negative = text[0] == '-';
  for (; i < len && text[i] != 'e'; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  // i stands on the 'e', so atoi reads a signed number such as "+03". One is added because the C
  // format has a digit before the point while the code below counts from 0.d1d2.
  int exponent = std::atoi(text + i + 1) + 1; // value = 0.d1d2... x 10^exponent
  // Dropping the zeros gives the shortest form of the rounded value: 0.1 leaves the single digit
  // "1".
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  int count = static_cast<int>(digits.size());
  if (negative) AddChar('-');
  // 0.00012 has exponent -3 and is written as "0.", "000" and "12". 10^15 has exponent 16 and goes
  // to the exponent form as "1E15".
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      AddBuf("0.", 2);
      AddChars('0', static_cast<uint32_t>(-exponent));
      AddStr(digits);
    } else {
      AddBuf(digits.data(), static_cast<size_t>(std::min(exponent, count)));
      // Zeros fill the places that were stripped above: 1500 has the digits "15" and exponent 4,
      // so "00" follows.
      if (exponent > count) AddChars('0', static_cast<uint32_t>(exponent - count));
      if (count > exponent) {
        AddChar('.');
        AddBuf(digits.data() + exponent, static_cast<size_t>(count - exponent));
      }
    }
    return;
  }
  AddChar(digits[0]);
  if (count > 1) {
    AddChar('.');
    AddBuf(digits.data() + 1, static_cast<size_t>(count - 1));
  }
  AddChar('E');
  AddInteger(exponent - 1);
}

void TmwWriter::AddRoman(int64_t value) {
  if (value < 1 || value > 3000) {
    AddInteger(value);
    return;
  }
  // Takes the largest value that still fits, which needs the table in ascending order. The
  // subtractive pairs are rows of their own and need no special case: 1994 is 1000, 900, 90 and 4,
  // giving "MCMXCIV".
  for (int row = 12; row >= 0; --row) {
    while (value >= mwAraRomTable[row].Value) {
      AddBuf(mwAraRomTable[row].Roman, std::strlen(mwAraRomTable[row].Roman));
      value -= mwAraRomTable[row].Value;
    }
  }
}

// ---------------------------------------------------------------------------
// HTML writers

void TmwWriter::AddHtmlChar(char c) {
  switch (c) {
  case '"':
    AddBuf("&quot;", 6);
    break;
  case '&':
    AddBuf("&amp;", 5);
    break;
  case '<':
    AddBuf("&lt;", 4);
    break;
  case '>':
    AddBuf("&gt;", 4);
    break;
  default:
    AddChar(c);
  }
}

// References are decoded first and escaped again, so "&amp;" in the input stays "&amp;" instead of
// becoming "&amp;amp;". An "&" that starts no reference is escaped as a plain character.
void TmwWriter::AddHtml(const char* text, size_t len) {
  size_t i = 0;
  while (i < len) {
    // A run of bytes that need no escaping is copied whole.
    size_t plain = i;
    while (plain < len && text[plain] != '&' && text[plain] != '<' && text[plain] != '>' &&
           text[plain] != '"')
      ++plain;
    if (plain > i) {
      AddBuf(text + i, plain - i);
      i = plain;
      continue;
    }
    uint32_t cp;
    size_t avail = len - i;
    uint32_t n =
        text[i] == '&'
            ? mwDecodeEntity(text + i,
                             static_cast<uint32_t>(avail < UINT32_MAX ? avail : UINT32_MAX), cp)
            : 0;
    if (n) {
      AddHtmlCodePoint(cp);
      i += n;
    } else {
      AddHtmlChar(text[i]);
      ++i;
    }
  }
}

void TmwWriter::AddHtmlSliceTrimmed(mwSliceRec s, const mwCharSet& set) {
  mwTrimSlice(s, set);
  AddHtmlSlice(s);
}

void TmwWriter::AddHtmlCodePoint(uint32_t codePoint) {
  // The run-time's encoder writes surrogates and values beyond U+10FFFF as U+FFFD.
  std::string utf8;
  AppendUtf8(utf8, codePoint == 0 ? U'\uFFFD' : codePoint);
  // The decoded character may itself be "<" or "&", so it is escaped again. Bytes of longer UTF-8
  // sequences are 0x80 or above and pass through unchanged.
  for (char c : utf8)
    AddHtmlChar(c);
}

void TmwWriter::AddHtmlLower(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    AddHtmlLowerChar(text[i]);
}

// ---------------------------------------------------------------------------
// Escaping and encoding writers

void TmwWriter::AddWikiEscaped(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\'') {
      AddBuf("&#39;", 5);
    } else if (c == ':' && i + 2 < len && text[i + 1] == '/' && text[i + 2] == '/') {
      // Replacing the colon is enough to break up "://". Both slashes are written here, so the
      // index skips them.
      AddBuf("&#58;//", 7);
      i += 2;
    } else if (c == '[') {
      AddBuf("&#91;", 5);
    } else if (c == ']') {
      AddBuf("&#93;", 5);
    } else if (c == '{' && i + 1 < len && text[i + 1] == '{') {
      // Braces are taken in pairs: of "{{{" the first two become references and the third is
      // written as it is.
      AddBuf("&#123;&#123;", 12);
      ++i;
    } else if (c == '|') {
      AddBuf("&#124;", 6);
    } else {
      AddHtmlChar(c);
    }
  }
}

// A run of "_" and replaced bytes is only remembered, and written as one "_" when another kept
// byte follows. "a  b__" gives "a_b" and " a" gives "_a"; a name made only of such bytes gives
// nothing.
void TmwWriter::AddCssClassNameBuf(const char* text, size_t len) {
  bool pending = false;
  for (size_t i = 0; i < len; ++i) {
    char c = CssKeepSet.Contains(text[i]) ? text[i] : '_';
    if (c == '_') {
      pending = true;
      continue;
    }
    if (pending) AddChar('_');
    pending = false;
    AddChar(c);
  }
}

void TmwWriter::AddUrlEncoded(const char* text, size_t len, const mwCharSet& set) {
  for (size_t i = 0; i < len; ++i) {
    // The byte must be unsigned before it is shifted: where char is signed, a byte such as 0xC3
    // would give a negative index into HexDigits.
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (set.Contains(b)) {
      AddChar(text[i]);
    } else {
      AddChar('%');
      AddChar(HexDigits[b >> 4]);
      AddChar(HexDigits[b & 15]);
    }
  }
}

void TmwWriter::AddUrlEncodedSlice(const mwSliceRec& s, const mwCharSet& set) {
  AddUrlEncoded(s.Text, s.Len, set);
}

void TmwWriter::AddEncodedChar(char c, char blankChar, char escapeChar) {
  uint8_t b = static_cast<uint8_t>(c);
  // The blank is not in EncodedKeepSet and needs its own test to avoid the escape form. The dot is
  // in the set, so with "." as escapeChar a dot in the output may also be a plain one.
  if (c == ' ') {
    AddChar(blankChar);
  } else if (EncodedKeepSet.Contains(b)) {
    AddChar(c);
  } else {
    AddChar(escapeChar);
    AddChar(HexDigits[b >> 4]);
    AddChar(HexDigits[b & 15]);
  }
}

void TmwWriter::AddEncoded(const char* text, size_t len, char blankChar, char escapeChar) {
  for (size_t i = 0; i < len; ++i)
    AddEncodedChar(text[i], blankChar, escapeChar);
}

void TmwWriter::AddEncodedTrimmed(const char* text, size_t len, const mwCharSet& set,
                                  char blankChar, char escapeChar) {
  while (len > 0 && set.Contains(text[0])) {
    ++text;
    --len;
  }
  // If the first loop used up the whole text, len is 0 and neither this loop nor AddEncoded reads
  // a byte.
  while (len > 0 && set.Contains(text[len - 1]))
    --len;
  AddEncoded(text, len, blankChar, escapeChar);
}

void TmwWriter::AddEncodedSlice(const mwSliceRec& s, char blankChar, char escapeChar) {
  AddEncoded(s.Text, s.Len, blankChar, escapeChar);
}

void TmwWriter::AddEncodedSliceTrimmed(const mwSliceRec& s, const mwCharSet& set, char blankChar,
                                       char escapeChar) {
  AddEncodedTrimmed(s.Text, s.Len, set, blankChar, escapeChar);
}

void TmwWriter::AddEncodedStr(const std::string& s, char blankChar, char escapeChar) {
  AddEncoded(s.data(), s.size(), blankChar, escapeChar);
}

void TmwWriter::AddEncodedStrTrimmed(const std::string& s, const mwCharSet& set, char blankChar,
                                     char escapeChar) {
  AddEncodedTrimmed(s.data(), s.size(), set, blankChar, escapeChar);
}

// Each UTF-8 byte is escaped on its own: U+00E9 with "%" gives "%C3%A9".
void TmwWriter::AddEncodedCodePoint(uint32_t codePoint, char blankChar, char escapeChar) {
  char buf[6];
  AddEncoded(buf, mwUtf8Encode(codePoint, buf, sizeof buf), blankChar, escapeChar);
}

// ---------------------------------------------------------------------------
// Generic text and title links

uint32_t TmwWriter::AddGeneric(const char* text, size_t len, const mwGenericOptions& options) {
  // Trimming works on the raw bytes before any reference is decoded, so a blank written as a
  // character reference at either end is kept.
  while (len > 0 && options.TrimSet.Contains(text[0])) {
    ++text;
    --len;
  }
  while (len > 0 && options.TrimSet.Contains(text[len - 1]))
    --len;
  uint32_t written = 0, run = 0;
  size_t i = 0;
  while (i < len) {
    uint32_t avail = static_cast<uint32_t>(len - i < UINT32_MAX ? len - i : UINT32_MAX);
    uint32_t cp = 0;
    uint32_t step = options.DecodeEntities ? mwDecodeEntity(text + i, avail, cp) : 0;
    if (step == 0) {
      int32_t n = mwUtf8Decode(text + i, avail, cp);
      if (n > 0) {
        step = static_cast<uint32_t>(n);
      } else {
        // A byte that starts no valid sequence is taken as the code point of the same value, so
        // 0xE9 is written as U+00E9 in two bytes.
        cp = static_cast<uint8_t>(text[i]);
        step = 1;
      }
    }
    i += step;
    // Replacements come before the collapse test, so with '_' mapped to ' ' the text "a_ b" has a
    // run of two blanks and gives one.
    const auto& r = options.Replacements;
    for (size_t k = 0; k + 1 < r.size(); k += 2) {
      if (r[k] == cp) {
        cp = r[k + 1];
        break;
      }
    }
    if (written < options.UpperCount) cp = mwUpperCase(cp);
    if (cp == options.CollapseChar) {
      // Dropped code points do not count as written, so they use up none of UpperCount. i has
      // already moved on, which makes the continue harmless.
      if (++run > 1) continue;
    } else {
      run = 0;
    }
    if (options.Mode == 1)
      AddEncodedCodePoint(cp, options.BlankChar, options.EscapeChar);
    else
      AddCodePoint(cp);
    ++written;
  }
  return written;
}

uint32_t TmwWriter::AddGenericSlice(const mwSliceRec& s, const mwGenericOptions& options) {
  return AddGeneric(s.Text, s.Len, options);
}

uint32_t TmwWriter::AddGenericStr(const std::string& s, const mwGenericOptions& options) {
  return AddGeneric(s.data(), s.size(), options);
}

// One options object serves all parts and is changed from part to part, so their order matters.
// With both encode flags and FirstLetterCase set, namespace "User talk" and title "main page" give
// "/wiki/User_talk:Main_page".
void TmwWriter::AddTitleLink(const mwTitleRec& title, const TmwWiki& wiki, mwTitleLinkFlags flags) {
  mwGenericOptions options;
  options.TrimSet = mwCharSet::Of("\t\n\r _");
  options.CollapseChar = ' ';
  options.DecodeEntities = true;
  options.BlankChar = '_';
  options.EscapeChar = '%';
  options.Replacements = {'_', ' '};

  bool interWiki = !(flags & tlNoInterWiki) && title.InterWiki.Len > 0;
  if (interWiki) {
    AddSlice(title.InterWiki);
    AddChar(':');
  }
  std::string nameSpace;
  if (!(flags & tlNoNameSpace) && title.NameSpace) nameSpace = wiki.NameSpaceName(title.NameSpace);
  bool writeTitle = !(flags & tlNoTitle) && title.Title.Len > 0;
  // A title with nothing but a fragment gets no path, which leaves a link such as "#x" within the
  // same page.
  if (!(flags & tlNoPath) && (interWiki || !nameSpace.empty() || writeTitle)) AddBuf("/wiki/", 6);
  if (!nameSpace.empty()) {
    options.Mode = flags & tlEncodeNameSpace ? 1 : 0;
    // The count tells whether anything was left of the name after normalizing; without it a lone
    // ":" could be written.
    if (AddGenericStr(nameSpace, options) > 0) AddChar(':');
  }
  if (writeTitle) {
    options.UpperCount = wiki.FirstLetterCase && !(flags & tlKeepCase) ? 1 : 0;
    options.Mode = flags & tlEncodeTitle ? 1 : 0;
    AddGenericSlice(title.Title, options);
  }
  if (!(flags & tlNoFragment) && title.Fragment.Len > 0) {
    AddChar('#');
    options.Mode = flags & tlEncodeFragment ? 1 : 0;
    // Resets what the title part may have set, so that the fragment keeps the case of its first
    // letter.
    options.UpperCount = 0;
    options.EscapeChar = '.';
    mwSliceRec fragment = title.Fragment;
    // The "#" is already written, so one at the start of the slice is stepped over. Reading the
    // first byte relies on the length test above.
    if (fragment.Text[0] == '#') mwSliceNext(fragment);
    AddGenericSlice(fragment, options);
  }
}
