// Feeds arbitrary bytes to the title parser, title resolution, redirects, the recognisers,
// attribute parsing, entity decoding and the writers: none may crash, read outside its
// input or loop; the checks below hold for every input.
#include "wiki/mwEntities.h"
#include "wiki/mwIs.h"
#include "wiki/mwTitle.h"
#include "wiki/mwWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  mwSliceRec s = mwMakeSlice(text);
  TmwWiki wiki;
  wiki.FirstLetterCase = size % 2 == 1;

  mwTitleRec title;
  uint32_t n = wiki.ParseTitle(s, title);
  if (n > size) std::abort();
  if (n > 0) {
    wiki.TitleToText(title);
    TmwWriter w;
    w.AddTitleLink(title, wiki, tlEncodeNameSpace | tlEncodeTitle | tlEncodeFragment);
  }
  wiki.NormalizeTitle(s);

  std::string pageText = "User:A/B/C";
  mwTitleRec page;
  wiki.ParseTitleStr(pageText, page);
  mwTitleRec target;
  mwSliceRec display;
  if (wiki.ResolveTitle(page, s, target, &display)) {
    mwFreeTitle(target);
    mwFreeSlice(display);
  }
  mwTitleRec redirect;
  wiki.ParseRedirect(s, redirect);

  const mwRecogniser recognisers[] = {
      TmwIs::LineBreak,         TmwIs::LineEnd,         TmwIs::Comment,
      TmwIs::BlanksAndComments, TmwIs::WhiteSpace,      TmwIs::NoWikiSection,
      TmwIs::NoIncludeSection,  TmwIs::IncludeOnlyOpen, TmwIs::OnlyIncludeClose};
  for (const auto& r : recognisers)
    if (r(s) > size) std::abort();
  mwSliceRec line = s;
  mwSkipToLineEnd(line);
  if (mwFindCellSeparator(s, true) > size || mwFindCellSeparator(s, false) > size) std::abort();
  mwNameValueRec attr;
  if (mwParseAttribute(s, attr, TmwIs::WhiteSpace) > size) std::abort();
  if (mwIsOpenTag(s, "imagemap", 8) > size || mwIsCloseTag(s, "imagemap", 8) > size) std::abort();
  int32_t value = 0;
  mwParseInt(s, value);

  uint32_t cp;
  for (size_t i = 0; i < size; ++i)
    if (mwDecodeEntity(text.data() + i, static_cast<uint32_t>(size - i), cp) > size - i)
      std::abort();

  TmwWriter w;
  w.AddHtmlStr(text);
  w.AddWikiEscapedStr(text);
  w.AddCssClassName(text);
  w.AddUpperSlice(s);
  w.AddLowerSlice(s);
  w.AddEncodedStr(text, '_', '.');

  size_t half = size / 2;
  int a = UnifoldCompare(nullptr, static_cast<int>(half), text.data(),
                         static_cast<int>(size - half), text.data() + half);
  if (UnifoldCompare(nullptr, static_cast<int>(half), text.data(), static_cast<int>(half),
                     text.data()) != 0)
    std::abort();
  (void)a;
  return 0;
}
