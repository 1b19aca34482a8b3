// Recognisers and tests of the wiki engine.
#include "wiki/mwIs.h"

#include "database/KySQLite3TokenizerUtils.h"
#include "wiki/mwUtils.h"

#include <cstring>
#include <string_view>

// ---------------------------------------------------------------------------
// TmwCommentScanner

const char* TmwCommentScanner::NextCommentClose(const char* from) {
  // The first "-->" found from FFrom is also the first for every later start up to FFound, and a
  // search that found none holds for all later starts. With FFrom at 0 and FFound at 50, starts 0
  // to 50 are answered from memory, while 51 searches again.
  bool known = FFrom && from >= FFrom && (!FFound || FFound >= from);
  if (!known) {
    FFrom = from;
    FFound = nullptr;
    if (from < FEnd) {
      std::string_view rest(from, static_cast<size_t>(FEnd - from));
      size_t at = rest.find("-->");
      if (at != std::string_view::npos) FFound = from + at;
    }
  }
  return FFound;
}

uint32_t TmwCommentScanner::Comment(const char* p) {
  if (FEnd - p < 7 || std::memcmp(p, "<!--", 4) != 0) return 0;
  // The search starts behind the four opening bytes, so the dashes of "<!--" can't double as those
  // of "-->". For "<!--a-->" the close is found at offset 5 and the length is 5 + 3 = 8.
  const char* close = NextCommentClose(p + 4);
  return close ? static_cast<uint32_t>(close + 3 - p) : 0;
}

// An unclosed "<!--" ends the run at its "<", because Comment returns 0 there and the loop breaks.
uint32_t TmwCommentScanner::Run(const char* p, bool lineBreaks) {
  const char* q = p;
  while (q < FEnd) {
    char c = *q;
    if (c == ' ' || c == '\t' || (lineBreaks && (c == '\r' || c == '\n'))) {
      ++q;
    } else if (uint32_t n = c == '<' ? Comment(q) : 0) {
      q += n;
    } else {
      break;
    }
  }
  return static_cast<uint32_t>(q - p);
}

uint32_t TmwCommentScanner::Tag(const char* p, const char* name, bool close) {
  size_t nameLen = std::strlen(name);
  size_t head = nameLen + (close ? 2 : 1);
  // One byte beyond the name must exist for the ">", so "</nowiki>" needs 2 + 6 + 1 = 9 bytes.
  // This check also keeps the reads of p[1] and of the name loop below FEnd.
  if (static_cast<size_t>(FEnd - p) < head + 1) return 0;
  if (p[0] != '<' || (close && p[1] != '/')) return 0;
  const char* q = p + (close ? 2 : 1);
  // Only the text is lower-cased, so a name passed with a capital letter would never match.
  for (size_t i = 0; i < nameLen; ++i)
    if (mwAsciiLower(q[i]) != name[i]) return 0;
  q += nameLen;
  // Line breaks aren't skipped here, so a tag split over two lines doesn't match. The test for ">"
  // that follows also rejects longer names: "<nowikis>" stops at the "s".
  q += BlanksAndComments(q);
  if (q >= FEnd || *q != '>') return 0;
  return static_cast<uint32_t>(q + 1 - p);
}

// Open tags inside the section aren't counted, so the first close tag ends it however many were
// opened. The scanner's remembered "-->" is shared by all the Tag calls of the loop.
uint32_t TmwCommentScanner::Section(const char* p, const char* name) {
  uint32_t open = Tag(p, name, false);
  if (open == 0) return 0;
  const char* q = p + open;
  while (q < FEnd) {
    const void* lt = std::memchr(q, '<', static_cast<size_t>(FEnd - q));
    if (!lt) break;
    q = static_cast<const char*>(lt);
    if (uint32_t n = Tag(q, name, true)) return static_cast<uint32_t>(q + n - p);
    // Steps over the "<" that began no close tag; without it memchr would return the same position
    // forever.
    ++q;
  }
  return static_cast<uint32_t>(FEnd - p);
}

// ---------------------------------------------------------------------------
// TmwIs

namespace {

const char* EndOf(const mwSliceRec& s) {
  return s.Text + s.Len;
}

uint32_t Literal(const mwSliceRec& s, const char* lit, uint32_t n) {
  return s.Len >= n && std::memcmp(s.Text, lit, n) == 0 ? n : 0;
}

// The scanner lives for one call, so its memory of the next "-->" is lost between calls. A loop
// that tests many positions of one text should keep its own scanner, as mwFindCellSeparator does.
uint32_t TagOf(const mwSliceRec& s, const char* name, bool close) {
  if (s.Len == 0) return 0;
  return TmwCommentScanner(EndOf(s)).Tag(s.Text, name, close);
}

uint32_t SectionOf(const mwSliceRec& s, const char* name) {
  if (s.Len == 0) return 0;
  return TmwCommentScanner(EndOf(s)).Section(s.Text, name);
}

} // namespace

uint32_t TmwIs::LineBreak(const mwSliceRec& s) {
  if (s.Len == 0) return 0;
  if (s.Text[0] == '\n') return 1;
  if (s.Text[0] != '\r') return 0;
  return s.Len >= 2 && s.Text[1] == '\n' ? 2 : 1;
}

uint32_t TmwIs::LineEnd(const mwSliceRec& s) {
  uint32_t run = BlanksAndComments(s);
  // An empty slice gives 0 here, the same as no match; callers that must accept the end of the
  // text need to test Len themselves or use mwAtLineEnd.
  if (run == s.Len) return run;
  // For two blanks, "<!--x-->" and CR LF, run is 2 + 8 = 10 and the break adds 2, giving 12.
  uint32_t lb = LineBreak({s.Text + run, s.Len - run});
  return lb ? run + lb : 0;
}

uint32_t TmwIs::Comment(const mwSliceRec& s) {
  if (s.Len < 7) return 0;
  return TmwCommentScanner(EndOf(s)).Comment(s.Text);
}

uint32_t TmwIs::Blanks(const mwSliceRec& s) {
  uint32_t n = 0;
  while (n < s.Len && (s.Text[n] == ' ' || s.Text[n] == '\t'))
    ++n;
  return n;
}

uint32_t TmwIs::BlanksAndComments(const mwSliceRec& s) {
  if (s.Len == 0) return 0;
  return TmwCommentScanner(EndOf(s)).BlanksAndComments(s.Text);
}

uint32_t TmwIs::WhiteSpace(const mwSliceRec& s) {
  if (s.Len == 0) return 0;
  return TmwCommentScanner(EndOf(s)).WhiteSpace(s.Text);
}

uint32_t TmwIs::Colon(const mwSliceRec& s) {
  return Literal(s, ":", 1);
}
uint32_t TmwIs::CloseBracket(const mwSliceRec& s) {
  return Literal(s, "]", 1);
}
uint32_t TmwIs::DoubleUnderscore(const mwSliceRec& s) {
  return Literal(s, "__", 2);
}
uint32_t TmwIs::LinkOpen(const mwSliceRec& s) {
  return Literal(s, "[[", 2);
}
uint32_t TmwIs::LinkClose(const mwSliceRec& s) {
  return Literal(s, "]]", 2);
}
uint32_t TmwIs::ParentPath(const mwSliceRec& s) {
  return Literal(s, "../", 3);
}
uint32_t TmwIs::IncludeOnlyOpen(const mwSliceRec& s) {
  return TagOf(s, "includeonly", false);
}
uint32_t TmwIs::IncludeOnlyClose(const mwSliceRec& s) {
  return TagOf(s, "includeonly", true);
}
uint32_t TmwIs::NoIncludeOpen(const mwSliceRec& s) {
  return TagOf(s, "noinclude", false);
}
uint32_t TmwIs::NoIncludeClose(const mwSliceRec& s) {
  return TagOf(s, "noinclude", true);
}
uint32_t TmwIs::OnlyIncludeOpen(const mwSliceRec& s) {
  return TagOf(s, "onlyinclude", false);
}
uint32_t TmwIs::OnlyIncludeClose(const mwSliceRec& s) {
  return TagOf(s, "onlyinclude", true);
}
uint32_t TmwIs::NoWikiOpen(const mwSliceRec& s) {
  return TagOf(s, "nowiki", false);
}
uint32_t TmwIs::NoWikiClose(const mwSliceRec& s) {
  return TagOf(s, "nowiki", true);
}
uint32_t TmwIs::NoIncludeSection(const mwSliceRec& s) {
  return SectionOf(s, "noinclude");
}
uint32_t TmwIs::NoWikiSection(const mwSliceRec& s) {
  return SectionOf(s, "nowiki");
}

// ---------------------------------------------------------------------------
// Tests

uint32_t mwCountChar(const mwSliceRec& s, char c) {
  uint32_t n = 0;
  while (n < s.Len && s.Text[n] == c)
    ++n;
  return n;
}

uint32_t mwCountInSet(const mwSliceRec& s, const mwCharSet& set) {
  uint32_t n = 0;
  while (n < s.Len && set.Contains(s.Text[n]))
    ++n;
  return n;
}

bool mwAtLineEnd(const mwSliceRec& s) {
  return s.Len == 0 || s.Text[0] == '\r' || s.Text[0] == '\n';
}

uint32_t mwStartsWithChar(const mwSliceRec& s, char c) {
  return s.Len > 0 && s.Text[0] == c;
}

uint32_t mwFindCellSeparator(const mwSliceRec& s, bool stopAtDoubleBang) {
  // One scanner serves the whole walk, so a line with many unclosed "<!--" doesn't search the rest
  // of the text for each of them.
  TmwCommentScanner scan(EndOf(s));
  bool inLink = false;
  uint32_t i = 0;
  while (i < s.Len) {
    char c = s.Text[i];
    bool hasNext = i + 1 < s.Len;
    char next = hasNext ? s.Text[i + 1] : 0;
    // Only line breaks outside nowiki sections and comments end the search, since those are jumped
    // over whole further down.
    if (c == '\r' || c == '\n') return 0;
    if (c == '!' && stopAtDoubleBang && next == '!') return 0;
    if (c == '<') {
      // A nowiki section without a close tag reaches to the end of the slice, so the walk then
      // finishes with 0. A "<" that starts neither a section nor a comment counts as one plain
      // byte.
      uint32_t n = scan.Section(s.Text + i, "nowiki");
      if (n == 0) n = scan.Comment(s.Text + i);
      i += n ? n : 1;
    } else if (c == '[' && next == '[') {
      // This is a flag and not a depth: after "[[a [[b]]" the link counts as closed. While it is
      // set, a "|" belongs to the link and is passed over.
      inLink = true;
      i += 2;
    } else if (c == ']' && next == ']' && inLink) {
      inLink = false;
      i += 2;
    } else if (c == '|' && !inLink) {
      // In "a|b" the "|" stands at offset 1 and the result is 2, the offset where the cell's
      // content begins.
      return next == '|' ? 0 : i + 1;
    } else {
      ++i;
    }
  }
  return 0;
}

uint32_t mwParseInt(const mwSliceRec& s, int32_t& value) {
  if (s.Len == 0) return 0;
  uint32_t i = 0;
  bool negative = s.Text[0] == '-';
  if (negative) {
    i = 1;
    if (s.Len == 1) return 0;
  }
  uint32_t v = 0, digits = 0;
  while (i < s.Len && s.Text[i] >= '0' && s.Text[i] <= '9') {
    v = v * 10 + static_cast<uint32_t>(s.Text[i] - '0');
    ++i;
    ++digits;
  }
  // Text such as "x" or "-x" sets Value to 0, unlike the early returns above, which leave it
  // alone. The result is 0 in each case, so success must be judged by the result.
  if (digits == 0) {
    value = 0;
    return 0;
  }
  // The sign is applied in unsigned arithmetic, where wrapping is defined. "-2147483648" gives v =
  // 2147483648, whose negation has the bits of the smallest int32_t; negating a signed value would
  // overflow.
  value = static_cast<int32_t>(negative ? 0u - v : v);
  return i;
}

// Value is cleared even when no digit follows, so only the result tells "0" from no number.
// "4294967296" wraps to 0 and returns 10.
uint32_t mwParseCardinal(const mwSliceRec& s, uint32_t& value) {
  value = 0;
  uint32_t i = 0;
  while (i < s.Len && s.Text[i] >= '0' && s.Text[i] <= '9') {
    value = value * 10 + static_cast<uint32_t>(s.Text[i] - '0');
    ++i;
  }
  return i;
}

uint32_t mwBufBeginsWith(const char* text, uint32_t len, const char* prefix) {
  if (!text || !prefix) return 0;
  size_t n = std::strlen(prefix);
  if (n == 0 || len < n || std::memcmp(text, prefix, n) != 0) return 0;
  return static_cast<uint32_t>(n);
}

uint32_t mwSliceBeginsWith(const mwSliceRec& s, const char* prefix) {
  return mwBufBeginsWith(s.Text, s.Len, prefix);
}

uint32_t mwStrBeginsWith(const std::string& s, const char* prefix) {
  return mwBufBeginsWith(s.data(), static_cast<uint32_t>(s.size()), prefix);
}

uint32_t mwBeginsWithFolded(const char* text, uint32_t len, const char* prefix,
                            uint32_t prefixLen) {
  // Text and prefix advance separately, since characters that fold alike can differ in UTF-8
  // length. The result therefore counts text bytes and may differ from prefixLen.
  uint32_t t = 0, p = 0;
  while (t < len && p < prefixLen) {
    uint32_t ct, cp;
    int32_t nt = mwUtf8Decode(text + t, len - t, ct);
    // A malformed sequence on either side ends the loop with the prefix unfinished, so the result
    // is 0 even if the raw bytes are equal.
    if (nt <= 0) break;
    int32_t np = mwUtf8Decode(prefix + p, prefixLen - p, cp);
    if (np <= 0) break;
    bool match = ct == cp;
    if (!match && ct <= 0xFFFF && cp <= 0xFFFF)
      match = FoldChar(ct) == cp || FoldChar(ct) == FoldChar(cp);
    if (!match) break;
    t += static_cast<uint32_t>(nt);
    p += static_cast<uint32_t>(np);
  }
  return prefixLen > 0 && p == prefixLen ? t : 0;
}

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const mwCharSet AttrNameSet = mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z') +
                              mwCharSet::Range('0', '9') + mwCharSet::Of("-:_");

// Bytes of an unquoted attribute value: printable ASCII without blank, double quote,
// apostrophe, "+", "/", "<", "=", ">", backslash and "|".
const mwCharSet AttrValueSet = mwCharSet::Range('!', '~') - mwCharSet::Of("\"'+/<=>\\|");

} // namespace

uint32_t mwParseAttribute(const mwSliceRec& s, mwNameValueRec& attr, const mwRecogniser& skip,
                          const mwRecogniser& valueSkip) {
  if (s.Len == 0 || !IsAsciiLetter(s.Text[0])) return 0;
  mwSliceRec rest = s;
  // Taking the name moves rest past it, while s stays as it was for measuring the bytes consumed
  // at the end.
  mwSliceRec name{s.Text, mwSkipSet(rest, AttrNameSet)};
  if (skip) mwSkipWhile(rest, skip);
  if (rest.Len == 0 || rest.Text[0] != '=') {
    attr = {name, {}};
    // Without "=", what skip stepped over is given back: only the name counts as consumed, so the
    // caller meets the blanks or comments again.
    return name.Len;
  }
  mwSliceNext(rest);
  // The caller's skip isn't used after "=": a line break there leaves the value empty.
  mwSkip(rest, TmwIs::BlanksAndComments);
  mwSliceRec value;
  if (rest.Len > 0) {
    char quote = rest.Text[0];
    if (quote == '"' || quote == '\'') {
      mwSliceNext(rest);
      value.Text = rest.Text;
      // The other kind of quote isn't in the set, so an apostrophe may stand inside a
      // double-quoted value and the reverse.
      const mwCharSet ends = mwCharSet::Of(std::string_view(&quote, 1)) + mwCharSet::Of("<>");
      for (;;) {
        mwSkipToSet(rest, ends);
        if (rest.Len == 0 || rest.Text[0] != '<') break;
        uint32_t n = valueSkip ? valueSkip(rest) : 0;
        // Stepping over a whole match keeps quotes and ">" inside it from ending the value. An
        // unmatched "<" advances by one byte, so the loop always moves on.
        mwSliceAdvance(rest, n ? n : 1);
      }
      // The length is taken before the closing quote is eaten, which keeps the quote out of the
      // value. If ">" ended the value, it stays unconsumed for the caller to see as the tag's end.
      value.Len = static_cast<uint32_t>(rest.Text - value.Text);
      mwEatChar(rest, quote);
    } else {
      value.Text = rest.Text;
      // An unquoted value stops at the first byte outside the set: "a=b/c" gives the value "b" and
      // 3 bytes consumed.
      value.Len = mwSkipSet(rest, AttrValueSet);
    }
  }
  attr = {name, value};
  return static_cast<uint32_t>(rest.Text - s.Text);
}

namespace {

// Name (NameLen bytes) at P compared by ASCII upper case, within Avail bytes.
bool NameAt(const char* p, uint32_t avail, const char* name, uint32_t nameLen) {
  if (avail < nameLen) return false;
  for (uint32_t i = 0; i < nameLen; ++i)
    if (mwAsciiUpper(p[i]) != mwAsciiUpper(name[i])) return false;
  return true;
}

} // namespace

uint32_t mwIsOpenTag(const mwSliceRec& s, const char* name, uint32_t nameLen) {
  if (s.Len < 2 || s.Text[0] != '<' || !IsAsciiLetter(s.Text[1])) return 0;
  if (!NameAt(s.Text + 1, s.Len - 1, name, nameLen)) return 0;
  uint32_t i = 1 + nameLen;
  i += TmwIs::WhiteSpace({s.Text + i, s.Len - i});
  // The ">" must follow the name and white space directly, so a tag with attributes gives 0, and
  // so does "<br>" when the name is "b".
  return i < s.Len && s.Text[i] == '>' ? i + 1 : 0;
}

uint32_t mwIsCloseTag(const mwSliceRec& s, const char* name, uint32_t nameLen) {
  if (s.Len < 3 || s.Text[0] != '<' || s.Text[1] != '/' || !IsAsciiLetter(s.Text[2])) return 0;
  if (!NameAt(s.Text + 2, s.Len - 2, name, nameLen)) return 0;
  uint32_t gt = mwPosChar(s.Text + 2 + nameLen, s.Len - 2 - nameLen, '>');
  // The position from mwPosChar counts from 1, with 0 for none. For "</b >" and the name "b" it is
  // 2, so the length is 2 + 1 + 2 = 5.
  return gt ? 2 + nameLen + gt : 0;
}

uint32_t mwIsCloseTagAfter(const mwSliceRec& s, const char* name, uint32_t nameLen,
                           const mwCharSet& set) {
  uint32_t lead = mwCountInSet(s, set);
  uint32_t tag = mwIsCloseTag({s.Text + lead, s.Len - lead}, name, nameLen);
  return tag ? lead + tag : 0;
}

// ---------------------------------------------------------------------------
// UNIFOLD

// Reads one character for the collation: a well-formed sequence gives its code point; a
// malformed one gives 0x80000000 plus its first byte and consumes that byte alone. Each
// text thus becomes one sequence of values whatever the other text holds, so the order is
// antisymmetric on any input, and well-formed text orders by its code points as before.
namespace {
int32_t UnifoldNextChar(const char* p, int64_t left, uint32_t& c) {
  int32_t n = mwUtf8Decode(p, static_cast<uint32_t>(left), c);
  if (n > 0) return n;
  c = 0x80000000u | static_cast<unsigned char>(*p);
  return 1;
}
} // namespace

// Indexes that use this collation are stored in its order, so a change to any result here makes
// existing ones inconsistent until they are rebuilt.
int UnifoldCompare(void*, int len1, const void* text1, int len2, const void* text2) {
  const char* p1 = static_cast<const char*>(text1);
  const char* p2 = static_cast<const char*>(text2);
  int64_t left1 = len1 > 0 ? len1 : 0, left2 = len2 > 0 ? len2 : 0;
  while (left1 > 0 && left2 > 0) {
    uint32_t c1, c2;
    int32_t n1 = UnifoldNextChar(p1, left1, c1);
    p1 += n1;
    left1 -= n1;
    int32_t n2 = UnifoldNextChar(p2, left2, c2);
    p2 += n2;
    left2 -= n2;
    if (c1 == c2) continue;
    // Equal characters skip folding, and the second is folded only if folding the first didn't
    // settle it. The order rests on the folded values: "a" sorts before "B", although its byte is
    // larger.
    c1 = FoldChar(c1);
    if (c1 == c2) continue;
    c2 = FoldChar(c2);
    if (c1 == c2) continue;
    return c1 > c2 ? 1 : -1;
  }
  // At least one side is used up here, so a text sorts after its own prefix: "ab" against "abc"
  // gives 0 - 1 = -1. Both counts lie between 0 and the largest int, so the difference fits.
  return static_cast<int>(left1 - left2);
}
