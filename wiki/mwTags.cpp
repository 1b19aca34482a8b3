// The tag table and its lookup by halving.
#include "wiki/mwTags.h"

#include "wiki/mwUtils.h"

namespace {

// The length is given by hand and must match the literal, since nothing here checks it.
constexpr mwSliceRec Name(const char* s, uint32_t n) {
  return {s, n};
}

// Short names that keep the table rows narrow; a 0 in a row means that no flag of that column is
// set.
constexpr uint8_t B = mwTagBlock, I = mwTagInline, X = mwTagExtension;
constexpr uint8_t V = mwShapeVoid, S = mwShapeSelfClosable;
constexpr uint8_t VO = mwOutputVoid, D = mwOutputDropWhenEmpty;

} // namespace

// Rows must stay sorted, as the search relies on it, and their positions are the tn numbers. A new
// "del" before "div" would move "div" from 9 to 10, so tnDiv, all later tn numbers and mwTagCount
// would have to change with it.
const TagEntry mwTagTable[mwTagCount] = {
    {Name("b", 1), I, S, D},           {Name("big", 3), I, 0, 0},
    {Name("blockquote", 10), B, 0, 0}, {Name("br", 2), I, V, VO},
    {Name("caption", 7), I, 0, 0},     {Name("center", 6), B, S, D},
    {Name("cite", 4), I, S, D},        {Name("code", 4), I, 0, 0},
    {Name("dd", 2), B, S, 0},          {Name("div", 3), B, S, D},
    {Name("dl", 2), B, 0, 0},          {Name("dt", 2), B, S, 0},
    {Name("em", 2), I, S, D},          {Name("font", 4), I, 0, 0},
    {Name("h1", 2), B, 0, 0},          {Name("h2", 2), B, 0, 0},
    {Name("h3", 2), B, 0, 0},          {Name("h4", 2), B, 0, 0},
    {Name("h5", 2), B, 0, 0},          {Name("h6", 2), B, 0, 0},
    {Name("hr", 2), B, V, VO},         {Name("i", 1), I, S, D},
    {Name("imagemap", 8), X, 0, 0},    {Name("inputbox", 8), X, 0, 0},
    {Name("li", 2), B, S, 0},          {Name("math", 4), X, 0, 0},
    {Name("nowiki", 6), I, 0, 0},      {Name("ol", 2), B, 0, 0},
    {Name("p", 1), B, S, D},           {Name("pre", 3), 0, 0, 0},
    {Name("ref", 3), X, 0, 0},         {Name("references", 10), X, 0, 0},
    {Name("s", 1), I, S, D},           {Name("small", 5), I, S, D},
    {Name("source", 6), X, 0, 0},      {Name("span", 4), I, S, D},
    {Name("strike", 6), I, S, D},      {Name("strong", 6), I, 0, 0},
    {Name("sub", 3), I, S, D},         {Name("sup", 3), I, S, D},
    {Name("table", 5), B, 0, 0},       {Name("td", 2), B, S, 0},
    {Name("th", 2), B, S, 0},          {Name("tr", 2), B, S, 0},
    {Name("tt", 2), I, S, D},          {Name("u", 1), I, S, D},
    {Name("ul", 2), B, 0, 0},          {Name("var", 3), I, 0, 0},
};

int32_t mwTagIndex(const char* name, uint32_t len) {
  if (len == 0) return -1;
  int32_t lo = 0, hi = mwTagCount - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    // Negative when the table name sorts before the wanted one. "hr" is found in four steps: 23
    // "inputbox" is too high, 11 "dt" and 17 "h4" are too low, 20 matches.
    int32_t c = mwSliceCompareTextBuf(mwTagTable[mid].Name, name, len);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return mid;
  }
  return -1;
}

int32_t mwTagIndexOfSlice(const mwSliceRec& name) {
  return mwTagIndex(name.Text, name.Len);
}

uint8_t mwTagOutputFlags(const mwSliceRec& name) {
  int32_t i = mwTagIndexOfSlice(name);
  // The -1 of an unknown name must be caught before it is used as an index.
  return i < 0 ? 0 : mwTagTable[i].Output;
}
