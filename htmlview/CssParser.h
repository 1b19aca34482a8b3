// The CSS parser: reads style sheets into the document's style sheet (TStyleList) and STYLE
// attributes into one element's properties. It knows rules with selector lists and
// declaration blocks, comments, media blocks (only those naming "screen" are used) and other
// at-rules (skipped); writes each selector as the key the style sheet looks up; expands the
// shorthands margin, padding, border-width, border-color, border-style, border, border-top,
// border-right, border-bottom, border-left, font, background and list-style; and resolves
// url() values against the sheet's base address. Property names and values are handed on
// unchecked (lower-cased, but url() arguments keep their case); the style model decides
// what it understands.
//
// Nothing raises: malformed rules are skipped up to the next block or declaration, an
// unterminated comment ends the sheet. Reading is linear in the text; the bytes stored and
// the number of rules are bounded by budgets proportional to the text read, so a huge
// selector list before a huge block cannot make the work quadratic, nor a flood of
// distinct selectors the memory excessive. Sheets written by people never come near them.
//
// One parse at a time, on the user-interface thread (module-level state).
#pragma once

#include "htmlview/CssStyle.h"

#include <cstdint>
#include <functional>
#include <string>

// Where a sheet's characters come from: the next character, 0 at the end of the text.
using TCssReader = std::function<char()>;
// The character the reader would give next, without taking it (0 at the end).
using TCssPeek = std::function<char()>;

// Reads a style sheet into Styles. FirstChar is the first character, already taken by the
// caller; on return it holds the upper-case form of the character at which reading stopped
// (already taken from the reader). An embedded sheet (Linked false) stops at the first "<";
// a linked sheet reads to the end of its text. Base is the sheet's address for url()
// values: a URL, or a folder; empty for an embedded sheet without one.
//
// An embedded sheet may begin with "<!--": Peek lets the parser see whether a "<" at the
// start opens one without taking the character after it, so that the "<" of the "</style>"
// of an empty sheet is left for the caller. Without Peek a "<" at the start ends the sheet.
void ParseStyleSheet(TStyleList* styles, char& firstChar, const TCssReader& reader, bool linked,
                     const std::string& base, const TCssPeek& peek = {});

// Reads the declarations of a STYLE attribute into Properties (TProperties::SetByName).
void ParseStyleAttribute(const std::string& text, TProperties* properties);

// A selector as read (lower case) to the key form of the style sheet; compound parts (two
// or more of "#", "." and ":") are written as tag, sorted classes, id, pseudo-class. A
// selector with ancestors takes a sequence number from Styles. Exposed for tests.
std::string BuildSelectorKey(TStyleList* styles, const std::string& selector, bool compound);

// The words of a shorthand value: at most Limit, quoted stretches kept together, a "/"
// after a word's first character starting a new word.
std::vector<std::string> SplitCssWords(const std::string& value, size_t limit);

// Counters of the last parse, for tests of its cost: characters read, declarations stored
// and the bytes of key and value they carried.
struct TCssParseStats {
  int64_t charsRead = 0;
  int64_t declarations = 0;
  int64_t storedBytes = 0;
};
const TCssParseStats& LastCssParseStats();
