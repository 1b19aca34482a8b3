// The table of the HTML and extension tags the wiki engine knows, sorted by name; the
// index of a record is the tag's number throughout the converter, and the number one past
// the table (tnParagraph) stands for the wiki paragraph in the element rules.
#pragma once

#include "wiki/mwTypes.h"

#include <cstdint>

// Allowed: where the tag may open an element.
enum : uint8_t {
  mwTagBlock = 1,     // where blocks are parsed
  mwTagInline = 2,    // where inline text is parsed
  mwTagExtension = 4, // an extension tag whose content is taken raw
};

// Shape: how the tag may be written.
enum : uint8_t {
  mwShapeOrdinary = 0,
  mwShapeVoid = 1,         // no content, no closing tag; a closing "br" opens one
  mwShapeSelfClosable = 2, // may also be written "<x/>"
};

// Output: how the element is written and kept.
enum : uint8_t {
  mwOutputVoid = 1,          // written as a void element with "/>"
  mwOutputVoidWhenEmpty = 2, // written with "/>" when it has no children
  mwOutputDropWhenEmpty = 4, // dropped when it has neither children nor attributes
};

struct TagEntry {
  mwSliceRec Name; // lower case
  uint8_t Allowed;
  uint8_t Shape;
  uint8_t Output;
};

inline constexpr int32_t mwTagCount = 48;
extern const TagEntry mwTagTable[mwTagCount];

// Numbers of the tags the converter names in its rules.
enum : int32_t {
  tnB = 0,
  tnBlockquote = 2,
  tnBr = 3,
  tnCenter = 5,
  tnDiv = 9,
  tnH1 = 14,
  tnH6 = 19,
  tnHr = 20,
  tnLi = 24,
  tnNowiki = 26,
  tnOl = 27,
  tnP = 28,
  tnPre = 29,
  tnTable = 40,
  tnTd = 41,
  tnTh = 42,
  tnTr = 43,
  tnUl = 46,
  tnParagraph = 48, // the wiki paragraph, one past the table
};

// The index 0 to 47 of the tag named by the bytes (ASCII letters without case), -1 when
// none (also for an empty name).
int32_t mwTagIndex(const char* name, uint32_t len);
int32_t mwTagIndexOfSlice(const mwSliceRec& name);
// The Output byte of the named tag, 0 for a name not in the table.
uint8_t mwTagOutputFlags(const mwSliceRec& name);
