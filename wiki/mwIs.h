// Recognisers of the wiki engine: the class TmwIs, whose class-level functions tell what
// stands at the start of a slice (line breaks, comments, blanks, link brackets, the
// inclusion and nowiki tags), and the tests that follow them (counting, integers,
// prefixes, cell separators of tables, HTML attributes and tags).
//
// Every routine is a function of its arguments: it keeps no state, never changes the
// slice it looks at, never reads beyond it and allocates nothing.
#pragma once

#include "wiki/mwTypes.h"

#include <cstdint>
#include <string>

// Matches comments, blanks and tags over one text, remembering where the next "-->" is,
// so that a scan which asks again and again ahead of itself (a text full of unclosed
// "<!--" or of blanks between tags) stays linear. All positions lie in [start, End).
class TmwCommentScanner {
public:
  explicit TmwCommentScanner(const char* end) : FEnd(end) {}

  uint32_t Comment(const char* p); // "<!--" ... "-->", at least 7 bytes; else 0
  uint32_t BlanksAndComments(const char* p) { return Run(p, false); } // blanks, tabs, comments
  uint32_t WhiteSpace(const char* p) { return Run(p, true); }         // the same with CR and LF
  // "<" (and "/" when Close) and the lower-case Name in any ASCII case, then blanks and
  // comments, then ">"; the length of the tag or 0.
  uint32_t Tag(const char* p, const char* name, bool close);
  // The open tag, everything up to the first close tag and that tag (or the end); 0
  // when the open tag does not match.
  uint32_t Section(const char* p, const char* name);

private:
  const char* NextCommentClose(const char* from);
  uint32_t Run(const char* p, bool lineBreaks);

  const char* FEnd;
  const char* FFrom = nullptr;  // the last search for "-->" started here
  const char* FFound = nullptr; // and found it here (nullptr: none up to FEnd)
};

// The class-level recognisers. Derived parser classes call them as their own and pass
// them as mwRecogniser callbacks.
class TmwIs {
public:
  TmwIs() = delete;

  static uint32_t LineBreak(const mwSliceRec& s); // LF, CR LF or CR: 1, 2, 1
  // Blanks and comments followed by a line break (their length plus the break's) or
  // reaching the end of the slice (their length); 0 when another byte follows them.
  static uint32_t LineEnd(const mwSliceRec& s);
  static uint32_t Comment(const mwSliceRec& s);
  static uint32_t Blanks(const mwSliceRec& s);            // run of blanks and tabs
  static uint32_t BlanksAndComments(const mwSliceRec& s); // blanks, tabs and comments
  static uint32_t WhiteSpace(const mwSliceRec& s);        // the same with CR and LF
  static uint32_t Colon(const mwSliceRec& s);             // ":"
  static uint32_t CloseBracket(const mwSliceRec& s);      // "]"
  static uint32_t DoubleUnderscore(const mwSliceRec& s);  // "__"
  static uint32_t LinkOpen(const mwSliceRec& s);          // "[["
  static uint32_t LinkClose(const mwSliceRec& s);         // "]]"
  static uint32_t ParentPath(const mwSliceRec& s);        // "../"
  static uint32_t IncludeOnlyOpen(const mwSliceRec& s);
  static uint32_t IncludeOnlyClose(const mwSliceRec& s);
  static uint32_t NoIncludeOpen(const mwSliceRec& s);
  static uint32_t NoIncludeClose(const mwSliceRec& s);
  static uint32_t OnlyIncludeOpen(const mwSliceRec& s);
  static uint32_t OnlyIncludeClose(const mwSliceRec& s);
  static uint32_t NoWikiOpen(const mwSliceRec& s);
  static uint32_t NoWikiClose(const mwSliceRec& s);
  // The open tag, the bytes up to the first close tag and the close tag; without a close
  // tag the section runs to the end of the slice. 0 when the open tag does not match.
  static uint32_t NoIncludeSection(const mwSliceRec& s);
  static uint32_t NoWikiSection(const mwSliceRec& s);
};

// Number of leading bytes equal to C / in the set.
uint32_t mwCountChar(const mwSliceRec& s, char c);
uint32_t mwCountInSet(const mwSliceRec& s, const mwCharSet& set);
// True when the slice is empty or starts with CR or LF.
bool mwAtLineEnd(const mwSliceRec& s);
// 1 when the first byte is C, else 0.
uint32_t mwStartsWithChar(const mwSliceRec& s, char c);
// Bytes up to and including the "|" that ends a table cell's attributes on the current
// line, 0 when there is none (line break, "||", or "!!" with StopAtDoubleBang first).
uint32_t mwFindCellSeparator(const mwSliceRec& s, bool stopAtDoubleBang);
// An optional "-" and decimal digits (32-bit, wrapping): the bytes used, 0 for none.
// An empty slice or a lone "-" leaves Value unchanged.
uint32_t mwParseInt(const mwSliceRec& s, int32_t& value);
// Leading decimal digits into Value (wrapping modulo 2^32); the number of digits.
uint32_t mwParseCardinal(const mwSliceRec& s, uint32_t& value);
// Length of the NUL-terminated Prefix when the text starts with it byte for byte, else 0
// (also for an absent text or prefix and an empty prefix).
uint32_t mwBufBeginsWith(const char* text, uint32_t len, const char* prefix);
uint32_t mwSliceBeginsWith(const mwSliceRec& s, const char* prefix);
uint32_t mwStrBeginsWith(const std::string& s, const char* prefix);
// Bytes of Text matched when the whole Prefix matches it under simple case folding
// (both UTF-8; code points above U+FFFF only when equal), else 0; 0 for an empty prefix.
uint32_t mwBeginsWithFolded(const char* text, uint32_t len, const char* prefix, uint32_t prefixLen);
// One HTML attribute (name, optional "=" and value) at the start of the slice; Skip is
// stepped over between the name and "=". A quoted value ends at its quote or at ">";
// what ValueSkip matches at a "<" inside it (comments, nowiki tags) is stepped over whole
// and stays part of the value. The bytes consumed, 0 when no attribute starts here (Attr
// is then untouched).
uint32_t mwParseAttribute(const mwSliceRec& s, mwNameValueRec& attr, const mwRecogniser& skip,
                          const mwRecogniser& valueSkip = mwRecogniser());
// "<" Name white-space ">" with the name in any ASCII case: its length, else 0.
uint32_t mwIsOpenTag(const mwSliceRec& s, const char* name, uint32_t nameLen);
// "</" Name and anything up to the next ">": its length, else 0.
uint32_t mwIsCloseTag(const mwSliceRec& s, const char* name, uint32_t nameLen);
// Leading bytes of the set plus the close tag after them; 0 when no close tag follows.
uint32_t mwIsCloseTagAfter(const mwSliceRec& s, const char* name, uint32_t nameLen,
                           const mwCharSet& set);

// The "UNIFOLD" collation of the database engine: orders two UTF-8 texts by their code
// points after simple case folding; when one text runs out (or a malformed sequence ends
// the walk) the result is the difference of the bytes left. UserData is not used.
int UnifoldCompare(void* userData, int len1, const void* text1, int len2, const void* text2);
