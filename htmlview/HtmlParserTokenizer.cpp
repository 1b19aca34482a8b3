// The HTML tokenizer: reads the document one byte at a time, folds line breaks and tabs,
// drops comments, declarations and "<%" blocks, reads included text in place of include
// comments, recognises tags and attributes against fixed tables, collects runs of text with
// white space collapsed and decodes character references.
//
// Every reading loop stops at the end of the text (a zero character), so that malformed
// input ends in symEof; nothing here recurses, and each byte of the source is taken once.
#include "htmlview/HtmlParser.h"

#include "platform/rtl/HtmlEntities.h"
#include "platform/rtl/Utf16.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

THtmlScanState HtmlScan;

namespace {

THtmlScanState& S = HtmlScan;

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr int32_t MaxTagName = 255;
constexpr int32_t MaxEntityName = 11;
constexpr int64_t ProgressInterval = 4096;
constexpr const char* SOpenComment = "Open Comment at End of HTML File";

struct TTagEntry {
  const char* name;
  THtmlSymbol start;
  THtmlSymbol end;
};

struct TAttributeEntry {
  const char* name;
  THtmlSymbol symbol;
};

// Tag table: the 57 tags with start and end symbols, then the 23 with a start symbol only.
const TTagEntry TagTable[80] = {
    {"HTML", symHtml, symHtmlEnd},
    {"TITLE", symTitle, symTitleEnd},
    {"BODY", symBody, symBodyEnd},
    {"HEAD", symHead, symHeadEnd},
    {"B", symB, symBEnd},
    {"I", symI, symIEnd},
    {"H", symH, symHEnd},
    {"EM", symEm, symEmEnd},
    {"STRONG", symStrong, symStrongEnd},
    {"U", symU, symUEnd},
    {"CITE", symCite, symCiteEnd},
    {"VAR", symVar, symVarEnd},
    {"TT", symTt, symTtEnd},
    {"CODE", symCode, symCodeEnd},
    {"KBD", symKbd, symKbdEnd},
    {"SAMP", symSamp, symSampEnd},
    {"OL", symOl, symOlEnd},
    {"UL", symUl, symUlEnd},
    {"DIR", symDir, symDirEnd},
    {"MENU", symMenu, symMenuEnd},
    {"DL", symDl, symDlEnd},
    {"A", symA, symAEnd},
    {"ADDRESS", symAddress, symAddressEnd},
    {"BLOCKQUOTE", symBlockquote, symBlockquoteEnd},
    {"PRE", symPre, symPreEnd},
    {"CENTER", symCenter, symCenterEnd},
    {"TABLE", symTable, symTableEnd},
    {"TD", symTd, symTdEnd},
    {"TH", symTh, symThEnd},
    {"CAPTION", symCaption, symCaptionEnd},
    {"FORM", symForm, symFormEnd},
    {"TEXTAREA", symTextarea, symTextareaEnd},
    {"SELECT", symSelect, symSelectEnd},
    {"OPTION", symOption, symOptionEnd},
    {"FONT", symFont, symFontEnd},
    {"SUB", symSub, symSubEnd},
    {"SUP", symSup, symSupEnd},
    {"BIG", symBig, symBigEnd},
    {"SMALL", symSmall, symSmallEnd},
    {"P", symP, symPEnd},
    {"MAP", symMap, symMapEnd},
    {"FRAMESET", symFrameset, symFramesetEnd},
    {"NOFRAMES", symNoframes, symNoframesEnd},
    {"SCRIPT", symScript, symScriptEnd},
    {"DIV", symDiv, symDivEnd},
    {"S", symS, symSEnd},
    {"STRIKE", symStrike, symStrikeEnd},
    {"TR", symTr, symTrEnd},
    {"NOBR", symNobr, symNobrEnd},
    {"STYLE", symStyle, symStyleEnd},
    {"SPAN", symSpan, symSpanEnd},
    {"COLGROUP", symColgroup, symColgroupEnd},
    {"LABEL", symLabel, symLabelEnd},
    {"THEAD", symThead, symTheadEnd},
    {"TBODY", symTbody, symTbodyEnd},
    {"TFOOT", symTfoot, symTfootEnd},
    {"OBJECT", symObject, symObjectEnd},
    {"LI", symLi, symUnknownTag},
    {"BR", symBr, symUnknownTag},
    {"HR", symHr, symUnknownTag},
    {"DD", symDd, symUnknownTag},
    {"DT", symDt, symUnknownTag},
    {"IMG", symImg, symUnknownTag},
    {"BASE", symBase, symUnknownTag},
    {"BUTTON", symButton, symUnknownTag},
    {"INPUT", symInput, symUnknownTag},
    {"SELECTED", symSelected, symUnknownTag},
    {"BASEFONT", symBasefont, symUnknownTag},
    {"AREA", symArea, symUnknownTag},
    {"FRAME", symFrame, symUnknownTag},
    {"PAGE", symPage, symUnknownTag},
    {"BGSOUND", symBgsound, symUnknownTag},
    {"WRAP", symWrap, symUnknownTag},
    {"META", symMeta, symUnknownTag},
    {"PANEL", symPanel, symUnknownTag},
    {"WBR", symWbr, symUnknownTag},
    {"LINK", symLink, symUnknownTag},
    {"COL", symCol, symUnknownTag},
    {"PARAM", symParam, symUnknownTag},
    {"READONLY", symReadonly, symUnknownTag},
};
const TAttributeEntry AttributeTable[84] = {
    {"HREF", symHrefAttr},
    {"NAME", symNameAttr},
    {"SRC", symSrcAttr},
    {"ALT", symAltAttr},
    {"ALIGN", symAlignAttr},
    {"TEXT", symText},
    {"BGCOLOR", symBgcolorAttr},
    {"LINK", symLink},
    {"BACKGROUND", symBackgroundAttr},
    {"COLSPAN", symColspanAttr},
    {"ROWSPAN", symRowspanAttr},
    {"BORDER", symBorderAttr},
    {"CELLPADDING", symCellpaddingAttr},
    {"CELLSPACING", symCellspacingAttr},
    {"VALIGN", symValignAttr},
    {"WIDTH", symWidthAttr},
    {"START", symStartAttr},
    {"VALUE", symValueAttr},
    {"TYPE", symTypeAttr},
    {"CHECKBOX", symCheckboxAttr},
    {"RADIO", symRadioAttr},
    {"METHOD", symMethodAttr},
    {"ACTION", symActionAttr},
    {"CHECKED", symCheckedAttr},
    {"SIZE", symSizeAttr},
    {"MAXLENGTH", symMaxlengthAttr},
    {"COLS", symColsAttr},
    {"ROWS", symRowsAttr},
    {"MULTIPLE", symMultipleAttr},
    {"VALUE", symValueAttr},
    {"SELECTED", symSelected},
    {"FACE", symFaceAttr},
    {"COLOR", symColorAttr},
    {"TRANSP", symTranspAttr},
    {"CLEAR", symClearAttr},
    {"ISMAP", symIsmapAttr},
    {"BORDERCOLOR", symBordercolorAttr},
    {"USEMAP", symUsemapAttr},
    {"SHAPE", symShapeAttr},
    {"COORDS", symCoordsAttr},
    {"NOHREF", symNohrefAttr},
    {"HEIGHT", symHeightAttr},
    {"PLAIN", symPlainAttr},
    {"TARGET", symTargetAttr},
    {"NORESIZE", symNoresizeAttr},
    {"SCROLLING", symScrollingAttr},
    {"HSPACE", symHspaceAttr},
    {"LANGUAGE", symLanguageAttr},
    {"FRAMEBORDER", symFrameborderAttr},
    {"MARGINWIDTH", symMarginwidthAttr},
    {"MARGINHEIGHT", symMarginheightAttr},
    {"LOOP", symLoopAttr},
    {"ONCLICK", symOnclickAttr},
    {"WRAP", symWrap},
    {"NOSHADE", symNoshadeAttr},
    {"HTTP-EQUIV", symHttpEquivAttr},
    {"CONTENT", symContentAttr},
    {"ENCTYPE", symEnctypeAttr},
    {"VLINK", symVlinkAttr},
    {"OLINK", symOlinkAttr},
    {"ACTIVE", symActiveAttr},
    {"VSPACE", symVspaceAttr},
    {"CLASS", symClassAttr},
    {"ID", symIdAttr},
    {"STYLE", symStyle},
    {"REL", symRelAttr},
    {"REV", symRevAttr},
    {"NOWRAP", symNowrapAttr},
    {"BORDERCOLORLIGHT", symBordercolorlightAttr},
    {"BORDERCOLORDARK", symBordercolordarkAttr},
    {"CHARSET", symCharsetAttr},
    {"RATIO", symRatioAttr},
    {"TITLE", symTitle},
    {"ONFOCUS", symOnfocusAttr},
    {"ONBLUR", symOnblurAttr},
    {"ONCHANGE", symOnchangeAttr},
    {"SPAN", symSpan},
    {"TABINDEX", symTabindexAttr},
    {"BGPROPERTIES", symBgpropertiesAttr},
    {"DISABLED", symDisabledAttr},
    {"TOPMARGIN", symTopmarginAttr},
    {"LEFTMARGIN", symLeftmarginAttr},
    {"LABEL", symLabel},
    {"READONLY", symReadonly},
};

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsControl(char c) {
  return c >= 1 && c <= 8;
}
bool IsBlank(char c) {
  return c == ' ' || c == CR;
}

// Bytes the character reader hands on one by one as they are: not the end of the text, a
// control character, a line break or tab (folded), nor "<" (where comments are skipped).
constexpr bool IsPassedAsIs(char c) {
  return static_cast<unsigned char>(c) > 8 && c != '\t' && c != LF && c != CR && c != '<';
}

// A byte upper-cased as the reader folds names: a to z only.
constexpr char UpperOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

using TByteSet = std::array<bool, 256>;

constexpr TByteSet ByteSet(std::string_view bytes) {
  TByteSet set{};
  for (char c : bytes)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Bytes or the bytes that the reader does not hand on as they are.
constexpr TByteSet StopSet(std::string_view bytes) {
  TByteSet set = ByteSet(bytes);
  for (int c = 0; c < 256; ++c)
    if (!IsPassedAsIs(static_cast<char>(c))) set[static_cast<size_t>(c)] = true;
  return set;
}

// The bytes the reader hands on as they are (IsPassedAsIs), as a table.
constexpr TByteSet PassedAsIs = [] {
  TByteSet set{};
  for (int c = 0; c < 256; ++c)
    set[static_cast<size_t>(c)] = IsPassedAsIs(static_cast<char>(c));
  return set;
}();

// Sixteen bytes at once: a mask with bit I set when byte I of Bytes is one the reader does not
// hand on as it is (up to 8, tab, line feed, CR, "<") or one of Extra1 and Extra2.
#if defined(__SSE2__)
inline unsigned StopMask16(__m128i bytes, char extra1, char extra2) {
  const __m128i upTo10 =
      _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(10)), bytes); // 0 to 8, tab, line feed
  __m128i stops = _mm_or_si128(upTo10, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(CR)));
  stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
  stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(extra1)));
  stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(extra2)));
  return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
#endif

constexpr TByteSet DoubleQuotedStops = StopSet("\"&");
constexpr TByteSet SingleQuotedStops = StopSet("'&");
constexpr TByteSet PlainValueStops = StopSet("& >");

// Moves the reader past the source bytes from S.readPtr up to End, all of which the reader
// hands on as they are: the position, progress and step count move as if ReadCharSkipping
// had read each, and the current character becomes the last of them.
inline void TakeSourceBytes(const char* end) {
  const char* start = S.readPtr;
  const auto n = end - start;
  const int64_t first = start - S.source.data() + 1, last = end - S.source.data();
  // Progress is due when a multiple of the interval lies in first..last.
  if (static_cast<uint64_t>(first - 1) / ProgressInterval !=
          static_cast<uint64_t>(last) / ProgressInterval &&
      S.onProgress) {
    for (int64_t done = (first + ProgressInterval - 1) / ProgressInterval * ProgressInterval;
         done <= last; done += ProgressInterval)
      S.onProgress(done, static_cast<int64_t>(S.source.size()));
  }
  S.readPtr = end;
  S.sourcePos += static_cast<int32_t>(n);
  S.steps += n;
  const char c = end[-1];
  S.ch = c;
  S.chUpper = UpperOf(c);
  S.lastLineBreak = 0;
}

// The bytes after the current character up to the first of Stops (a StopSet, which holds
// the bytes the reader does not hand on as they are), taken from the source at once
// (TakeSourceBytes). Nothing is taken from included text. Attribute values are long runs
// of such bytes.
std::string_view TakeBytesAsIs(const TByteSet& stops) {
  if (S.inputMode == 2) return {};
  const char* start = S.readPtr;
  const char* p = start;
  while (p < S.endPtr && !stops[static_cast<unsigned char>(*p)])
    ++p;
  if (p == start) return {};
  TakeSourceBytes(p);
  return {start, static_cast<size_t>(p - start)};
}

// The characters of tag names and attribute names after the first (a "/" ends a tag name
// and is handled there).
constexpr TByteSet TagNameBytes =
    ByteSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
constexpr TByteSet AttributeNameBytes =
    ByteSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-");

// The same sets as a byte's upper case (a to z upper-cased), 0 for a byte outside the set.
constexpr std::array<char, 256> UpperCaseOf(const TByteSet& set) {
  std::array<char, 256> upper{};
  for (int c = 0; c < 256; ++c)
    if (set[static_cast<size_t>(c)]) upper[static_cast<size_t>(c)] = UpperOf(static_cast<char>(c));
  return upper;
}
constexpr std::array<char, 256> TagNameUpper = UpperCaseOf(TagNameBytes);
constexpr std::array<char, 256> AttributeNameUpper = UpperCaseOf(AttributeNameBytes);

// The bytes after the current character that belong to the same name, taken at once.
std::string_view TakeNameBytes(const TByteSet& nameBytes) {
  if (S.inputMode == 2) return {};
  const char* start = S.readPtr;
  const char* p = start;
  while (p < S.endPtr && nameBytes[static_cast<unsigned char>(*p)])
    ++p;
  if (p == start) return {};
  TakeSourceBytes(p);
  return {start, static_cast<size_t>(p - start)};
}

// Text bytes a run takes in bulk: those handed on as they are except "&" and the blank.
constexpr bool IsPlainTextByte(char c) {
  return IsPassedAsIs(c) && c != '&' && c != ' ';
}
constexpr TByteSet PlainTextBytes = [] {
  TByteSet set{};
  for (int c = 0; c < 256; ++c)
    set[static_cast<size_t>(c)] = IsPlainTextByte(static_cast<char>(c));
  return set;
}();

// The end of the bytes of a text run from Start in the source: plain text bytes, and single
// blanks between two of them (such a blank is already its own collapsed blank, at its own
// position). Stops before "&", a line break, a tab, "<", a control character or a blank
// that is not followed by a plain text byte.
const char* TextBytesEnd(const char* start) {
  const char* p = start;
  const char* const end = S.endPtr;
  auto plainText = [](const char* q) { return PlainTextBytes[static_cast<unsigned char>(*q)]; };
#if defined(__SSE2__)
  // Sixteen at a time where seventeen bytes remain: the run ends at the first byte that
  // stops it, or at the first blank that is followed by one that is not plain text.
  while (end - p >= 17) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i blank = _mm_set1_epi8(' ');
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, blank)));
    const unsigned afterNotPlain =
        StopMask16(after, '&', '&') |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(after, blank)));
    const unsigned ends = StopMask16(here, '&', '&') | (blanks & afterNotPlain);
    if (ends != 0) return p + __builtin_ctz(ends);
    p += 16;
  }
#endif
  for (;;) {
    while (p < end && plainText(p))
      ++p;
    if (!(p + 1 < end && *p == ' ' && plainText(p + 1))) return p;
    p += 2;
  }
}

void ReadCharSkippingSlow();

// Reports progress after the byte before Done was taken, when it completes an interval.
[[gnu::noinline]] void ReportProgressAt(int64_t done) {
  if (S.onProgress) S.onProgress(done, static_cast<int64_t>(S.source.size()));
}

// ReadCharSkipping for a tab or a "<": a "<" that starts no comment, declaration or "<%"
// block, and a tab (a blank), are taken here; the rest goes to the general reader.
[[gnu::noinline]] void AdvanceSlow() {
  if (S.inputMode == 1 && S.readPtr < S.endPtr) {
    const char* p = S.readPtr;
    char c = *p;
    bool plain = false;
    if (c == '\t') {
      c = ' ';
      plain = true;
    } else if (c == '<' && (S.rawMode || p + 1 == S.endPtr || (p[1] != '!' && p[1] != '%'))) {
      plain = true;
      S.steps += S.rawMode ? 0 : 1; // the look at the byte after it
    }
    if (plain) {
      S.readPtr = p + 1;
      ++S.sourcePos;
      ++S.steps;
      const int64_t done = S.readPtr - S.source.data();
      if (done % ProgressInterval == 0) ReportProgressAt(done);
      S.ch = c;
      S.chUpper = c;
      S.lastLineBreak = 0;
      return;
    }
  }
  ReadCharSkippingSlow();
}

// ReadCharSkipping, its common case inline: the next byte comes from the source and is
// handed on as it is and is not a "<" (which may start a comment).
[[gnu::always_inline]] inline void Advance() {
  const char* p = S.readPtr;
  if (S.inputMode == 1 && p < S.endPtr && IsPassedAsIs(*p)) {
    const char c = *p;
    S.readPtr = p + 1;
    ++S.sourcePos;
    ++S.steps;
    if (((S.readPtr - S.source.data()) & (ProgressInterval - 1)) == 0)
      ReportProgressAt(S.readPtr - S.source.data());
    S.ch = c;
    S.chUpper = UpperOf(c);
    S.lastLineBreak = 0;
    return;
  }
  AdvanceSlow();
}

// Moves the reader over the source bytes from S.readPtr up to Next, all handed on as they
// are, and reads the character at Next, as ReadCharSkipping would one by one: a byte
// handed on as it is, or a "<" that starts no comment, declaration or "<%" block (after a
// look at the byte after it, a step), is taken along with them; anything else is read by
// Advance.
inline void TakeThrough(const char* next) {
  const char* const end = S.endPtr;
  if (next < end) {
    const auto b = static_cast<unsigned char>(*next);
    if (PassedAsIs[b]) {
      TakeSourceBytes(next + 1);
      return;
    }
    if (b == '<' && !S.rawMode && next + 1 < end && next[1] != '!' && next[1] != '%') {
      ++S.steps;
      TakeSourceBytes(next + 1);
      return;
    }
  }
  if (next != S.readPtr) TakeSourceBytes(next);
  Advance();
}

inline void SkipBlanksFast() {
  while (IsBlank(S.ch))
    Advance();
}

// Appends the current character of a value and the bytes after it that are taken as they
// are, then reads the next character.
void AppendValueRun(std::string& value, const TByteSet& stops) {
  value += S.ch;
  const std::string_view run = TakeBytesAsIs(stops);
  value += run;
  S.steps += static_cast<int64_t>(run.size()) + 1;
  Advance();
}

// A name table found by hashing. A name of up to 16 bytes is its key: the bytes padded with
// zeros, read as two 64-bit words, so that a lookup mixes two words into a slot of an
// open-addressed table built once and compares two words with the entry there; a longer
// name is in no table. Where a name occurs twice in the table the first row wins.
template <class Entry, size_t Count>
class TNameIndex {
public:
  static constexpr size_t MaxName = 16;

  explicit TNameIndex(const Entry (&table)[Count]) : table(table) {
    static_assert(Count < 255 && Count * 2 < Slots);
    slots.fill(0);
    for (size_t i = 0; i < Count; ++i) {
      keys[i] = KeyOf(table[i].name);
      size_t slot = SlotOf(keys[i]);
      while (slots[slot] != 0 && !(keys[slots[slot] - 1u] == keys[i]))
        slot = (slot + 1) % Slots;
      if (slots[slot] == 0) slots[slot] = static_cast<uint8_t>(i + 1);
    }
  }

  // The first row named Name (upper case), or none.
  const Entry* Find(std::string_view name) const {
    if (name.size() > MaxName) return nullptr;
    return FindKey(KeyOf(name));
  }
  // The first row whose name is the bytes of Padded up to the first zero byte (upper
  // case); Padded holds MaxName bytes.
  const Entry* FindPadded(const char* padded) const {
    TKey key;
    std::memcpy(&key.low, padded, 8);
    std::memcpy(&key.high, padded + 8, 8);
    return FindKey(key);
  }

private:
  struct TKey {
    uint64_t low = 0, high = 0;
    bool operator==(const TKey&) const = default;
  };
  const Entry* FindKey(const TKey& key) const {
    for (size_t slot = SlotOf(key); slots[slot] != 0; slot = (slot + 1) % Slots) {
      const size_t row = slots[slot] - 1u;
      if (keys[row] == key) return &table[row];
    }
    return nullptr;
  }
  static TKey KeyOf(std::string_view name) {
    char bytes[MaxName] = {};
    std::memcpy(bytes, name.data(), std::min(name.size(), MaxName));
    TKey key;
    std::memcpy(&key.low, bytes, 8);
    std::memcpy(&key.high, bytes + 8, 8);
    return key;
  }
  static size_t SlotOf(const TKey& key) {
    const uint64_t h = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h >> 55); // the top 9 bits: one of 512 slots
  }

  static constexpr size_t Slots = 512;
  const Entry (&table)[Count];
  std::array<TKey, Count> keys;
  std::array<uint8_t, Slots> slots{};
};

// Built before the first parse (the tables are constants), so that a lookup needs no
// check that its index exists.
const TNameIndex TagIndex(TagTable);
const TNameIndex AttributeIndex(AttributeTable);

const TTagEntry* FindTag(std::string_view name) {
  return TagIndex.Find(name);
}

const TAttributeEntry* FindAttribute(std::string_view name) {
  return AttributeIndex.Find(name);
}

// The code point of an entity name; 0 when the name is not an entity. Besides those of
// HTML 4.01 the viewer reads "apos", as the typographic apostrophe U+2019.
char32_t FindEntity(const std::string& name) {
  return name == "apos" ? U'\u2019' : FindHtmlEntity(name);
}

// The wide form of a code: a supplementary character becomes a surrogate pair; a surrogate
// or a code beyond Unicode becomes U+FFFD.
std::u16string WideOfCode(char32_t code) {
  std::u16string wide;
  AppendUtf16(wide, code);
  return wide;
}

// A character reference read after its "&": the forms "&#x" hex, "&#" decimal and "&" name.
struct TReference {
  bool recognised = false;
  bool numeric = false;
  bool semicolon = false; // a ";" followed a recognised reference and was consumed
  char32_t code = 0;
  std::string raw; // everything consumed, as written, "&" included
};

// Reads the reference at the current "&" with Read; a recognised reference takes its ";".
template <class Reader>
TReference ReadReference(Reader read) {
  TReference ref;
  ref.raw = "&";
  read();
  if (S.ch == '#') {
    ref.raw += '#';
    read();
    bool hex = S.ch == 'x' || S.ch == 'X';
    if (hex) {
      ref.raw += S.ch;
      read();
    }
    uint64_t code = 0;
    bool digits = false;
    for (;;) {
      int digit = hex ? HexDigitValue(S.ch) : (IsDigit(S.ch) ? S.ch - '0' : -1);
      if (digit < 0) break;
      digits = true;
      code = std::min<uint64_t>(code * (hex ? 16 : 10) + static_cast<uint64_t>(digit), 0x110000);
      ref.raw += S.ch;
      read();
    }
    if (digits) {
      ref.recognised = ref.numeric = true;
      ref.code = static_cast<char32_t>(code);
    }
  } else {
    std::string name;
    while (static_cast<int32_t>(name.size()) < MaxEntityName && (IsLetter(S.ch) || IsDigit(S.ch))) {
      name += S.ch;
      read();
    }
    ref.raw += name;
    ref.code = name.empty() ? 0 : FindEntity(name);
    ref.recognised = ref.code != 0;
  }
  if (ref.recognised && S.ch == ';') {
    ref.semicolon = true;
    ref.raw += ';';
    read();
  }
  return ref;
}

// A code converted to 8-bit text in CodePage: 9 a blank, other codes below 32 "?", numeric
// codes 127 to 159 that byte, anything else through the code page (its default character
// for what it lacks).
std::string CodeToBytes(char32_t code, bool numeric, int32_t codePage) {
  if (code == 9) return " ";
  if (code < 32) return "?";
  if (numeric && code >= 127 && code <= 159) return std::string(1, static_cast<char>(code));
  return FromWideWithCodePage(codePage, WideOfCode(code));
}

// Decodes the value reference at the current "&" with Read.
template <class Reader>
std::string DecodeValueReferenceWith(int32_t codePage, Reader read) {
  TReference ref = ReadReference(read);
  if (!ref.recognised) return ref.raw;
  // A name above 255 without its ";" stays as written ("&euro" is no euro sign).
  if (!ref.numeric && !ref.semicolon && ref.code > 255) return ref.raw;
  return CodeToBytes(ref.code, ref.numeric, codePage);
}

void CountSteps(int64_t n) {
  S.steps += n;
}

void AppendValue(std::string& value, const std::string& text) {
  value += text;
  CountSteps(static_cast<int64_t>(text.size()));
}

void AppendValue(std::string& value, char c) {
  value += c;
  CountSteps(1);
}

// The decimal number at the start of Text (sign, digits, decimal point and fraction)
// rounded to the nearest integer, ties to even; what follows the number is ignored, and
// text without digits gives 0.
int32_t NumberOf(std::string_view text) {
  size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsDigit(text[i])) {
      number += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0;
  if (number[0] == '+') number.erase(0, 1);
  double value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
      std::errc::result_out_of_range)
    value = number[0] == '-' ? INT32_MIN : INT32_MAX;
  value = std::nearbyint(value);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// Comments and include comments

// Skips to the end of a comment: a run of two or more "-", then blanks and line breaks,
// then at most one "!", then ">". The current character is the ">" afterwards.
void SkipCommentEnd() {
  for (;;) {
    while (S.ch != '-')
      ReadChar();
    ReadChar();
    if (S.ch != '-') continue;
    while (S.ch == '-')
      ReadChar();
    while (IsBlank(S.ch))
      ReadChar();
    if (S.ch == '!') ReadChar();
    if (S.ch == '>') break;
  }
  S.inComment = false;
}

bool IsCommandChar(char upper) {
  return IsDigit(upper) || (upper >= 'A' && upper <= 'Z') || upper == '_';
}

// An include comment whose "#" is the current character: reads the command and its
// parameters, skips to the end of the comment and raises the include event; text it hands
// back is read next, before the rest of any earlier included text.
void ReadIncludeComment() {
  std::string command;
  ReadChar();
  while (IsCommandChar(S.chUpper)) {
    command += S.ch;
    ReadChar();
  }
  auto params = std::make_unique<TStringList>();
  for (;;) {
    while (IsBlank(S.ch))
      ReadChar();
    if (!IsLetter(S.ch)) break;
    std::string name;
    while (IsLetter(S.ch) || IsDigit(S.ch) || S.ch == '_') {
      name += S.ch;
      ReadChar();
    }
    while (IsBlank(S.ch))
      ReadChar();
    std::string value;
    if (S.ch == '=') {
      ReadChar();
      while (IsBlank(S.ch))
        ReadChar();
      if (S.ch == '"' || S.ch == '\'') {
        char quote = S.ch;
        ReadChar();
        while (S.ch != quote && S.ch != 0) {
          if (S.ch == '&') {
            value += DecodeValueReferenceWith(static_cast<int32_t>(CP_ACP), ReadChar);
          } else {
            value += S.ch == CR ? ' ' : S.ch;
            ReadChar();
          }
        }
        if (S.ch == quote) ReadChar();
      } else {
        while (S.ch != 0 && !IsBlank(S.ch) && S.ch != '-' && S.ch != '>') {
          value += S.ch;
          ReadChar();
        }
      }
    }
    params->Add(name + "=" + value);
  }
  SkipCommentEnd();

  std::string text;
  S.onInclude(S.viewer, command, std::move(params), text);
  if (text.empty()) return;
  if (S.inputMode == 2 && S.includePtr) text.append(S.includePtr, S.includeEnd);
  if (S.inputMode != 2) S.savedMode = S.inputMode;
  S.inputMode = 2;
  ++S.includeCount;
  S.included = std::move(text);
  S.includePtr = S.included.data();
  S.includeEnd = S.included.data() + S.included.size();
}

// ---------------------------------------------------------------------------
// Tags and attributes

// The number of a quoted value: the value without what Trim drops (bytes up to the blank)
// at either end and without a last "%", read when it starts like a number; else 0.
int32_t QuotedValueNumberOf(std::string_view value);

// Inline for the common answer: most values (addresses, names, styles) begin with a byte
// that no number begins with.
inline int32_t QuotedValueNumber(std::string_view value) {
  if (!value.empty()) {
    const char first = value[0];
    if (static_cast<unsigned char>(first) > ' ' && first != '+' && first != '-' && first != '.' &&
        !IsDigit(first))
      return 0;
  }
  return QuotedValueNumberOf(value);
}

[[gnu::noinline]] int32_t QuotedValueNumberOf(std::string_view value) {
  std::string_view trimmed = value;
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ')
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ')
    trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.find('%') == trimmed.size() - 1) trimmed.remove_suffix(1);
  char first = trimmed.empty() ? 0 : trimmed[0];
  return first == '+' || first == '-' || first == '.' || IsDigit(first) ? NumberOf(trimmed) : 0;
}

// A quoted value at the current quote: up to the same quote or the end. Line breaks become
// CR LF in TITLE and ALT and vanish elsewhere. References decode in the code page of the
// current properties, as in plain values, so that a UTF-8 page keeps its characters.
void ReadQuotedValue(THtmlSymbol symbol, std::string& value, int32_t& number) {
  char quote = S.ch;
  bool keepBreaks = symbol == symTitle || symbol == symAltAttr;
  int32_t codePage = CurrentCodePage();
  Advance();
  while (S.ch != quote && S.ch != 0) {
    if (S.ch == '&') {
      AppendValue(value, DecodeValueReference(codePage));
    } else if (S.ch == CR) {
      if (keepBreaks) AppendValue(value, "\r\n");
      Advance();
    } else {
      AppendValueRun(value, quote == '"' ? DoubleQuotedStops : SingleQuotedStops);
    }
  }
  if (S.ch == quote) Advance();
  number = QuotedValueNumber(value);
}

bool EndsPlainValue(char c) {
  return c == 0 || IsBlank(c) || c == '>';
}

// A number value: a sign and everything up to a blank, "%" or ">"; a "%" after blanks
// joins the text.
void ReadNumberValue(std::string& value, int32_t& number) {
  int32_t codePage = CurrentCodePage();
  AppendValue(value, S.ch);
  Advance();
  while (!EndsPlainValue(S.ch) && S.ch != '%') {
    if (S.ch == '&') {
      AppendValue(value, DecodeValueReference(codePage));
    } else {
      AppendValue(value, S.ch);
      Advance();
    }
  }
  number = NumberOf(value);
  SkipBlanksFast();
  if (S.ch == '%') {
    AppendValue(value, '%');
    Advance();
  }
}

void ReadPlainValue(std::string& value) {
  int32_t codePage = CurrentCodePage();
  while (!EndsPlainValue(S.ch)) {
    if (S.ch == '&') {
      AppendValue(value, DecodeValueReference(codePage));
    } else {
      AppendValueRun(value, PlainValueStops);
    }
  }
}

// Appends Bytes upper-cased (a to z).
void AppendUpper(std::string& name, std::string_view bytes) {
  for (char c : bytes)
    name += UpperOf(c);
}

// Reads one attribute into the attribute list; False when none begins here. The name is
// read as one run of name characters; the attribute object and its strings come from the
// list's spare storage (TAttributeList::TakeSpare), so that a tag allocates nothing for
// attributes of the sizes that earlier tags had.
bool ReadAttribute() {
  SkipBlanksFast();
  if (!IsLetter(S.ch)) return false;
  std::unique_ptr<TAttribute> attribute = S.attributes->TakeSpare();
  std::string& name = attribute->name;
  std::string& value = attribute->text;
  name.clear();
  value.clear();
  while (IsLetter(S.ch) || IsDigit(S.ch) || S.ch == '-') {
    name += S.chUpper;
    const std::string_view run = TakeNameBytes(AttributeNameBytes);
    AppendUpper(name, run);
    CountSteps(static_cast<int64_t>(run.size()) + 1);
    Advance();
  }
  const TAttributeEntry* entry = FindAttribute(name);
  THtmlSymbol symbol = entry ? entry->symbol : symOtherAttribute;
  SkipBlanksFast();
  int32_t number = symbol == symBorderAttr ? 1 : 0;
  if (S.ch == '=') {
    Advance();
    SkipBlanksFast();
    if (S.ch == '"' || S.ch == '\'')
      ReadQuotedValue(symbol, value, number);
    else if (S.ch == '+' || S.ch == '-' || IsDigit(S.ch))
      ReadNumberValue(value, number);
    else
      ReadPlainValue(value);
  }
  if (symbol == symIdAttr && !value.empty() && S.idNames)
    S.idNames->AddChPosObject(value, S.sourcePos);
  attribute->symbol = symbol;
  attribute->value = number;
  attribute->codePage = CurrentCodePage();
  S.attributes->Add(attribute.release());
  return true;
}

bool IsTagNameChar(char upper) {
  return upper == '/' || IsDigit(upper) || (upper >= 'A' && upper <= 'Z') || upper == '_';
}

// Sets Name to Bytes upper-cased (a to z), in the storage Name already has.
void AssignUpper(std::string& name, const char* bytes, size_t n) {
  name.resize(n);
  for (size_t i = 0; i < n; ++i)
    name[i] = UpperOf(bytes[i]);
}

// Reads the tag at the current "<" straight from the source when every byte of it up to
// its ">" is one the reader hands on as it is (no line break, tab, "<", control character
// or end of text) and no value holds a reference: nearly every tag of a page. The tag is
// read with local pointers, so the per-character work of the general reader (position,
// step count, current character) is done once for the whole tag, names and values are
// copied as whole runs, and every result is the one ReadTag's general path gives: symbol,
// heading level, attributes, the positions at which ids are entered, the step count and
// the current character. False, with only the attribute list emptied or partly filled
// (ReadTag empties it again), for any other tag.
bool ReadPlainTag() {
  if (S.inputMode != 1 || S.readPtr <= S.source.data() || S.readPtr[-1] != '<') return false;
  static_assert(!PassedAsIs[0] && TagNameUpper[0] == 0 && AttributeNameUpper[0] == 0 &&
                DoubleQuotedStops[0] && SingleQuotedStops[0] && PlainValueStops[0]);
  const char* const lt = S.readPtr - 1;
  [[maybe_unused]] const char* const end = S.endPtr;
  // Each position below that becomes the current character is checked with Plain. The
  // source is followed by the zero that ends its string, which is no byte handed on as it
  // is nor a name byte, so that a check of a byte stops at the end without comparing
  // positions; nothing here moves past a byte that failed a check.
  auto byte = [](const char* q) { return static_cast<unsigned char>(*q); };
  auto plain = [byte](const char* q) { return PassedAsIs[byte(q)]; };
  const char* p = S.readPtr;
  if (!plain(p)) return false;
  const bool endTag = *p == '/';
  if (endTag && !plain(++p)) return false;
  if (!IsLetter(*p)) return false;
  constexpr size_t MaxPlainName = 16; // longer than any tag of the table
  static_assert(MaxPlainName == decltype(TagIndex)::MaxName);
  // The name upper-cased as it is read, padded with zeros for the lookup.
  char upper[MaxPlainName] = {};
  size_t nameLength = 0;
  if ((*p == 'H' || *p == 'h') && plain(p + 1) && p[1] >= '1' && p[1] <= '6') {
    upper[nameLength++] = 'H'; // a lone "H": the digit is the heading level
    ++p;
  } else {
    for (char u; (u = TagNameUpper[byte(p)]) != 0; ++p) {
      if (nameLength == MaxPlainName) return false;
      upper[nameLength++] = u;
    }
    if (!plain(p)) return false;
  }
  if (*p == '/' && !plain(++p)) return false;
  THtmlSymbol symbol = symUnknownTag;
  if (const TTagEntry* tag = TagIndex.FindPadded(upper)) symbol = endTag ? tag->end : tag->start;
  auto skipBlanks = [&] {
    while (*p == ' ')
      if (!plain(++p)) return false;
    return true;
  };
  if (!skipBlanks()) return false;
  int32_t level = 0;
  if ((symbol == symH || symbol == symHEnd) && *p >= '1' && *p <= '6') {
    level = *p - '0';
    if (!plain(++p)) return false;
  }

  TAttributeList& list = *S.attributes;
  if (list.GetCount() != 0 || !list.savedId.empty()) list.Clear();
  int32_t codePage = 0; // that of the current properties, looked up at the first attribute
  int64_t copied = 0;   // bytes given to names and values, which count as steps
  constexpr int MaxIds = 4;
  struct {
    const std::string* value;
    int32_t position;
  } ids[MaxIds];
  int idCount = 0;
  for (;;) {
    if (!skipBlanks()) return false;
    if (!IsLetter(*p)) break;
    if (list.GetCount() == 0) codePage = CurrentCodePage();
    const char* const attributeName = p;
    char padded[MaxPlainName] = {};
    size_t attributeLength = 0;
    for (char u; (u = AttributeNameUpper[byte(p)]) != 0; ++p) {
      if (attributeLength < MaxPlainName) padded[attributeLength] = u;
      ++attributeLength;
    }
    if (!plain(p)) return false;
    TAttribute* attribute = list.AddSpare();
    const TAttributeEntry* entry = nullptr;
    if (attributeLength <= MaxPlainName) {
      // A spare mostly held the same name in the tag before.
      if (attribute->name.size() != attributeLength ||
          std::memcmp(attribute->name.data(), padded, attributeLength) != 0)
        attribute->name.assign(padded, attributeLength);
      entry = AttributeIndex.FindPadded(padded);
    } else {
      AssignUpper(attribute->name, attributeName, attributeLength);
    }
    std::string& value = attribute->text;
    value.clear();
    const THtmlSymbol attributeSymbol = entry ? entry->symbol : symOtherAttribute;
    int32_t number = attributeSymbol == symBorderAttr ? 1 : 0;
    if (!skipBlanks()) return false;
    if (*p == '=') {
      if (!plain(++p) || !skipBlanks()) return false;
      const char c = *p;
      if (c == '"' || c == '\'') {
        const TByteSet& stops = c == '"' ? DoubleQuotedStops : SingleQuotedStops;
        const char* const start = ++p;
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16) {
          const unsigned at =
              StopMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), c, '&');
          if (at != 0) {
            p += __builtin_ctz(at);
            break;
          }
        }
#endif
        while (!stops[byte(p)])
          ++p;
        if (*p != c) return false; // a reference, a line break, "<" or the end
        value.assign(start, static_cast<size_t>(p - start));
        if (!plain(++p)) return false;
        number = QuotedValueNumber(value);
      } else if (c == '+' || c == '-' || IsDigit(c)) {
        const char* const start = p++;
        while (plain(p) && *p != ' ' && *p != '>' && *p != '%' && *p != '&')
          ++p;
        if (!plain(p) || *p == '&') return false;
        value.assign(start, static_cast<size_t>(p - start));
        number = NumberOf(value);
        if (!skipBlanks()) return false;
        if (*p == '%') {
          value += '%';
          if (!plain(++p)) return false;
        }
      } else {
        const char* const start = p;
        while (!PlainValueStops[byte(p)])
          ++p;
        if (!plain(p) || *p == '&') return false;
        value.assign(start, static_cast<size_t>(p - start));
      }
    }
    copied += static_cast<int64_t>(attribute->name.size() + value.size());
    if (attributeSymbol == symIdAttr && !value.empty() && S.idNames) {
      if (idCount == MaxIds) return false;
      ids[idCount++] = {&value, S.sourcePos + static_cast<int32_t>(p - lt)};
    }
    attribute->symbol = attributeSymbol;
    attribute->value = number;
    attribute->codePage = codePage;
  }
  while (*p != '>')
    if (!plain(++p)) return false;

  // The tag is read: the reader moves past its ">" as the general path would. The character
  // after it is taken along when it is handed on as it is or is a "<" that starts no
  // comment (after a look at the byte after it, a step).
  S.symbol = symbol;
  S.headingLevel = level;
  S.steps += copied;
  for (int i = 0; i < idCount; ++i)
    S.idNames->AddChPosObject(*ids[i].value, ids[i].position);
  if (symbol != symScript && symbol != symStyle)
    TakeThrough(p + 1);
  else
    TakeSourceBytes(p + 1);
  return true;
}

void ReadTagInGeneral();

// A tag at the current "<": in one piece where it can be (ReadPlainTag), else character by
// character. Not inline, so that NextSymbol, which also starts every text run, stays a
// short dispatch that saves no registers of the tag reader's.
[[gnu::noinline]] void ReadTag() {
  S.tagPosition = S.sourcePos;
  if (!ReadPlainTag()) ReadTagInGeneral();
}

// ReadTag for any tag. The name is read in runs of name characters and found by hash.
[[gnu::noinline]] void ReadTagInGeneral() {
  Advance();
  bool endTag = S.ch == '/';
  if (endTag) Advance();
  if (!endTag && !(S.chUpper >= 'A' && S.chUpper <= 'Z') && S.ch != '?') {
    S.symbol = symText;
    S.token.AddChar(u'<', S.tagPosition);
    CountSteps(1);
    return;
  }
  S.symbol = symUnknownTag;
  char name[MaxTagName];
  int32_t kept = 0;
  int32_t nameLength = 0;
  while (IsTagNameChar(S.chUpper)) {
    if (S.ch == '/' && nameLength > 0) {
      Advance();
      break;
    }
    if (kept < MaxTagName) name[kept++] = S.chUpper;
    ++nameLength;
    // After a lone "H" a digit is the heading level, not part of the name.
    if (kept == 1 && name[0] == 'H') {
      Advance();
      if (S.ch >= '1' && S.ch <= '6') break;
      continue;
    }
    for (char c : TakeNameBytes(TagNameBytes)) {
      if (kept < MaxTagName) name[kept++] = UpperOf(c);
      ++nameLength;
    }
    Advance();
  }
  if (const TTagEntry* tag = FindTag(std::string_view(name, static_cast<size_t>(kept))))
    S.symbol = endTag ? tag->end : tag->start;
  SkipBlanksFast();
  if ((S.symbol == symH || S.symbol == symHEnd) && S.ch >= '1' && S.ch <= '6') {
    S.headingLevel = S.ch - '0';
    Advance();
  }
  S.attributes->Clear();
  while (ReadAttribute()) {
  }
  while (S.ch != '>' && S.ch != 0)
    Advance();
  if (S.ch == '>' && S.symbol != symScript && S.symbol != symStyle) Advance();
}

// A run of text: references decoded, white space collapsed to one blank, bytes converted in
// the code page of the current properties. When reading fails inside the run (the text ends
// in a comment, an include handler raises), the run is still delivered and the next symbol
// raises the error.
//
// The bytes go straight into the token, each as the character of its own value; a stretch
// of them up to a reference or the end is converted in place afterwards unless it is all
// ASCII in a code page that gives ASCII bytes their own characters (AsciiIsItself), which
// is the text of nearly every page.
[[gnu::noinline]] void ReadTextRun() {
  S.symbol = symText;
  const int32_t codePage = CurrentCodePage();
  TokenObj& token = S.token;
  int32_t stretch = token.Count(); // where the bytes not yet converted begin
  unsigned bytesOred = 0;          // those bytes OR-ed: 0x80 marks one outside ASCII
  auto flush = [&] {
    const int32_t n = token.Count() - stretch;
    if (n == 0) return;
    if ((bytesOred & 0x80) != 0 ||
        !(codePage == static_cast<int32_t>(CP_UTF8) || AsciiIsItself(codePage)))
      token.ConvertBytes(stretch, codePage, S.spareBytes);
    CountSteps(n);
    stretch = token.Count();
    bytesOred = 0;
  };
  try {
    while (S.ch != '<' && S.ch != 0 && !IsControl(S.ch)) {
      if (S.ch == '&') {
        flush();
        DecodeTextReference(codePage);
        stretch = token.Count();
      } else if (IsBlank(S.ch)) {
        bytesOred |= token.AddByte(' ', S.sourcePos);
        while (IsBlank(S.ch))
          Advance();
      } else {
        // The character, then the words and single blanks after it, in one piece (the
        // character is the source byte before them unless it was replaced).
        if (S.inputMode != 1) {
          bytesOred |= token.AddByte(S.ch, S.sourcePos);
          Advance();
          continue;
        }
        const char* start = S.readPtr;
        if (start[-1] != S.ch)
          bytesOred |= token.AddByte(S.ch, S.sourcePos);
        else
          --start;
        const char* const end = TextBytesEnd(S.readPtr);
        bytesOred |= token.AddBytes(start, static_cast<int32_t>(end - start),
                                    S.sourcePos + 1 - static_cast<int32_t>(S.readPtr - start));
        TakeThrough(end);
      }
    }
  } catch (...) {
    S.pendingError = std::current_exception();
  }
  flush();
}

} // namespace

// ---------------------------------------------------------------------------
// Character level

uint8_t ReadByte() {
  ++S.steps;
  for (;;) {
    if (S.inputMode == 2) {
      if (S.includePtr && S.includePtr < S.includeEnd) return static_cast<uint8_t>(*S.includePtr++);
      S.includePtr = nullptr;
      S.inputMode = S.savedMode;
      continue;
    }
    if (S.readPtr >= S.endPtr) return 0;
    auto b = static_cast<uint8_t>(*S.readPtr++);
    ++S.sourcePos;
    int64_t done = S.readPtr - S.source.data();
    if (S.onProgress && done % ProgressInterval == 0)
      S.onProgress(done, static_cast<int64_t>(S.source.size()));
    return b;
  }
}

uint8_t PeekByte() {
  ++S.steps;
  if (S.inputMode == 2 && S.includePtr && S.includePtr < S.includeEnd)
    return static_cast<uint8_t>(*S.includePtr);
  return S.readPtr < S.endPtr ? static_cast<uint8_t>(*S.readPtr) : 0;
}

void ReadChar() {
  char c = static_cast<char>(ReadByte());
  if ((c == LF && S.lastLineBreak == 1) || (c == CR && S.lastLineBreak == 2))
    c = static_cast<char>(ReadByte());
  if (c == LF) {
    c = CR;
    S.lastLineBreak = 2;
  } else if (c == CR) {
    S.lastLineBreak = 1;
  } else {
    S.lastLineBreak = 0;
    if (c == '\t') c = ' ';
  }
  S.ch = c;
  S.chUpper = UpperOf(c);
  if (c == 0 && S.inComment) throw EParseError(SOpenComment);
}

void ReadCharSkipping() {
  Advance();
}

namespace {

// The general ReadCharSkipping: any input mode, line breaks, comments and the end.
void ReadCharSkippingSlow() {
  for (;;) {
    ReadChar();
    if (S.ch != '<' || S.rawMode) return;
    uint8_t next = PeekByte();
    if (next == '!') {
      ReadChar();
      S.inComment = true;
      ReadChar();
      if (S.ch == '-' && PeekByte() == '-') {
        ReadChar();
        ReadChar();
        if (S.onInclude && S.ch == '#')
          ReadIncludeComment();
        else
          SkipCommentEnd();
      } else {
        while (S.ch != '>')
          ReadChar();
        S.inComment = false;
      }
    } else if (next == '%') {
      do {
        ReadChar();
      } while (S.ch != 0 && !(S.ch == '%' && PeekByte() == '>'));
      ReadChar();
    } else {
      return;
    }
  }
}

} // namespace

void SkipBlanks() {
  SkipBlanksFast();
}

THtmlReaderPos SaveReaderPos() {
  THtmlReaderPos pos;
  pos.ch = S.ch;
  pos.chUpper = S.chUpper;
  pos.lastLineBreak = S.lastLineBreak;
  pos.readPtr = S.readPtr;
  pos.sourcePos = S.sourcePos;
  pos.source = S.source.data();
  pos.inputMode = S.inputMode;
  pos.savedMode = S.savedMode;
  pos.includePtr = S.includePtr;
  pos.includeCount = S.includeCount;
  return pos;
}

bool RestoreReaderPos(const THtmlReaderPos& pos) {
  // Text included since, or a source converted since, leaves nothing to go back to.
  if (!pos.readPtr || pos.source != S.source.data() || pos.readPtr > S.endPtr ||
      pos.includeCount != S.includeCount)
    return false;
  S.ch = pos.ch;
  S.chUpper = pos.chUpper;
  S.lastLineBreak = pos.lastLineBreak;
  S.readPtr = pos.readPtr;
  S.sourcePos = pos.sourcePos;
  S.inputMode = pos.inputMode;
  S.savedMode = pos.savedMode;
  S.includePtr = pos.includePtr;
  return true;
}

// ---------------------------------------------------------------------------
// Symbol level

namespace {

// The lower-case names of the tag table, in its order.
const std::array<std::string, 80>& LowerTagNames() {
  static const std::array<std::string, 80> names = [] {
    std::array<std::string, 80> lower;
    for (size_t i = 0; i < lower.size(); ++i)
      lower[i] = LowerCase(TagTable[i].name);
    return lower;
  }();
  return names;
}

const std::string& NoTagName() {
  static const std::string none;
  return none;
}

} // namespace

const std::string& TagName(THtmlSymbol symbol) {
  return symbol < 80 ? LowerTagNames()[symbol] : NoTagName();
}

const std::string& EndTagName(THtmlSymbol symbol) {
  return symbol >= symHtmlEnd && symbol < symHtmlEnd + 57 ? LowerTagNames()[symbol - symHtmlEnd]
                                                          : NoTagName();
}

THtmlSymbol EndSymbolOf(THtmlSymbol symbol) {
  return symbol < 80 ? TagTable[symbol].end : symUnknownTag;
}

int32_t CurrentCodePage() {
  return PropStack.GetCount() > 0 ? PropStack.Top()->codePage : static_cast<int32_t>(CP_ACP);
}

void DecodeTextReference(int32_t codePage) {
  int32_t pos = S.sourcePos;
  TReference ref = ReadReference(ReadCharSkipping);
  std::u16string text;
  if (!ref.recognised)
    text = CodePageToWide(static_cast<UINT>(codePage), ref.raw);
  else if (ref.code == 9)
    text = u" ";
  else if (ref.code < 32)
    text = u"?";
  else if (ref.numeric && ref.code >= 127 && ref.code <= 159)
    text = ToWideWithCodePage(codePage, std::string(1, static_cast<char>(ref.code)));
  else
    text = WideOfCode(ref.code);
  for (char16_t c : text)
    S.token.AddChar(c, pos);
  CountSteps(static_cast<int64_t>(text.size()));
}

std::string DecodeValueReference(int32_t codePage) {
  return DecodeValueReferenceWith(codePage, ReadCharSkipping);
}

void NextSymbol() {
  S.token.Clear();
  S.headingLevel = 0;
  if (S.pendingError) std::rethrow_exception(std::exchange(S.pendingError, nullptr));
  if (S.ch == 0) {
    S.symbol = symEof;
  } else if (S.ch == '<') {
    ReadTag();
  } else if (!IsControl(S.ch)) {
    ReadTextRun();
  } else {
    S.ch = '?';
    S.chUpper = '?';
    S.symbol = symText;
  }
}

// ---------------------------------------------------------------------------
// Parse start and end

void BeginScan(std::string source) {
  S.source = std::move(source);
  S.included.clear();
  S.includePtr = S.includeEnd = nullptr;
  S.inputMode = S.savedMode = 1;
  S.sourcePos = -1;
  S.ch = S.chUpper = 0;
  S.lastLineBreak = 0;
  S.inComment = false;
  S.rawMode = false;
  S.symbol = symEof;
  S.tagPosition = 0;
  S.headingLevel = 0;
  S.token.Clear();
  S.pendingError = nullptr;
  S.charsetFixed = false;
  S.jisConverted = false;
  S.onInclude = nullptr;
  S.steps = 0;
  S.attributes = std::make_unique<TAttributeList>();
  PrepareSource();
}

void EndScan() {
  S.source.clear();
  S.source.shrink_to_fit();
  S.included.clear();
  S.readPtr = S.endPtr = nullptr;
  S.includePtr = S.includeEnd = nullptr;
  S.attributes.reset();
  S.viewer = nullptr;
  S.idNames = nullptr;
  S.onInclude = nullptr;
  S.onProgress = nullptr;
}
