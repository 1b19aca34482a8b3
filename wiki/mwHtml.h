// Tree to HTML: writes a parse tree as an HTML fragment in UTF-8 (no document head, no
// body element) into a writer, with heading anchors, the table of contents, the category
// box and the tag extensions, under a set of render flags. Also makes the anchor names
// that headings carry, for the "#" part of internal URLs.
//
// Text of the wiki page reaches the HTML only through the writer's HTML escaping, so the
// four characters HTML reserves always leave as entities. The walk is iterative: a tree
// of any depth is written without deep recursion.
#pragma once

#include "wiki/mwTree.h"
#include "wiki/mwWiki.h"

#include <cstdint>
#include <span>
#include <string>

class TmwTagExtension;
class TmwWriter;

// What RenderTree adds to the plain conversion.
using mwRenderFlags = uint8_t;
inline constexpr mwRenderFlags rfCategories = 1;      // the category box after a document
inline constexpr mwRenderFlags rfHeadingAnchors = 2;  // an anchor element before each heading
inline constexpr mwRenderFlags rfNoLanguageLinks = 4; // language links are dropped
inline constexpr mwRenderFlags rfBlankLines = 8;      // CR LF CR LF before block elements
inline constexpr mwRenderFlags rfToc = 16;            // table of contents and heading anchors
// The reader's flags for an article page.
inline constexpr mwRenderFlags rfPage = rfCategories | rfNoLanguageLinks | rfBlankLines | rfToc;

// The state of one RenderTree call.
struct mwRenderContext {
  const mwTreeNodeRec* Root = nullptr;
  TmwWiki* Wiki = nullptr;
  TmwWriter* Writer = nullptr;
  std::span<TmwTagExtension* const> Extensions;
  mwRenderFlags Flags = 0;
  mwTitleRec PageTitle;    // the page, the reference point of relative links
  uint32_t LinkNumber = 0; // external links written as numbers so far
  bool TocDone = false;    // the table of contents was placed or ruled out
  // The link whose "a" element is open: a link in its text is written as text only,
  // since an "a" element must not hold another.
  const mwTreeNodeRec* OpenLink = nullptr;
};

// Writes the tree Root (nothing for nullptr) as HTML. Every extension, in order, gets
// Reset and BeginPage before the walk and EndPage after it. A document root is written
// by its children, followed by the category box with rfCategories; any other root is
// written with its following siblings. PageTitle names the page for relative links.
// Exceptions of the writer or of an extension pass through; what was written stays.
void RenderTree(const mwTreeNodeRec* root, TmwWiki& wiki, TmwWriter& writer,
                std::span<TmwTagExtension* const> extensions, mwRenderFlags flags,
                const std::string& pageTitle);

// The anchor name of a text: a blank becomes "_"; "-", ".", "/", digits, ":", letters and
// "_" stay; every other byte becomes "." and two upper-case hexadecimal digits.
std::string AnchorEncode(const std::string& text);

// Writes Node and its following siblings, with everything below them.
void RenderNodes(const mwTreeNodeRec* node, mwRenderContext& context);
// Writes the text of the heading's children, as an anchor name (entities kept as they
// stand) or as HTML; only text, quotes, HTML elements and links contribute.
void RenderHeadingText(const mwTreeNodeRec* heading, TmwWriter& writer, bool asAnchor);
// Writes the attributes of the chain from Attr: ' name="value"' for each with a name; an
// attribute without "=" gets its own name as value.
void RenderAttributes(const mwTreeAttrRec* attr, mwRenderContext& context);
// Writes the table of contents of the tree from Root when it has three or more headings
// and no NOTOC magic word.
void RenderToc(const mwTreeNodeRec* root, TmwWriter& writer);
// Writes the category box of the categories from First on (document order, each text
// once, interwiki titles left out); nothing when there are none.
void RenderCategories(const mwTreeNodeRec* first, TmwWiki& wiki, TmwWriter& writer);
