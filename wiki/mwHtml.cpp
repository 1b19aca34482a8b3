// Tree to HTML (see mwHtml.h): the iterative tree walk that writes each node kind, the
// heading texts and anchors, the attributes, the table of contents and the category box.
#include "wiki/mwHtml.h"

#include "wiki/mwIs.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwTags.h"
#include "wiki/mwTitle.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// What the walk does after a node's opening part has been written.
enum class Visit : uint8_t {
  Done,     // the node is complete: its children are not visited, no closing part
  Children, // its children are visited, then its closing part is written
};

// Walks First and its following siblings in document order without recursion. Enter(n)
// writes the opening part of n and tells whether its children follow; Leave(n) is called
// after the children of every node for which Enter answered Children.
template <class Enter, class Leave>
void WalkSiblings(const mwTreeNodeRec* first, Enter enter, Leave leave) {
  std::vector<const mwTreeNodeRec*> open;
  const mwTreeNodeRec* node = first;
  while (node) {
    if (enter(node) == Visit::Children) {
      if (node->FirstChild) {
        open.push_back(node);
        node = node->FirstChild;
        continue;
      }
      leave(node);
    }
    node = node->NextSibling;
    while (!node && !open.empty()) {
      const mwTreeNodeRec* parent = open.back();
      open.pop_back();
      leave(parent);
      node = parent->NextSibling;
    }
  }
}

// The title parsed from Text; all empty when Text gives none.
mwTitleRec ParsedTitle(const TmwWiki& wiki, const mwSliceRec& text) {
  mwTitleRec title;
  if (wiki.ParseTitle(text, title) == 0) return mwTitleRec();
  return title;
}

// Writes the bytes of a title link with every HTML-reserved character as an entity: the
// title writer puts decoded characters in plain form, which must not reach the markup.
void AddHtmlTitleLink(TmwWriter& writer, const mwTitleRec& title, const TmwWiki& wiki,
                      mwTitleLinkFlags flags) {
  TmwWriter plain(-256);
  plain.AddTitleLink(title, wiki, flags);
  const char* bytes = plain.GetBuffer();
  for (size_t i = 0, n = plain.Length(); i < n; ++i)
    writer.AddHtmlChar(bytes[i]);
}

void AddBlankLines(mwRenderContext& c) {
  if (c.Flags & rfBlankLines) c.Writer->AddStr("\r\n\r\n");
}

void AddHeadingTag(TmwWriter& w, const char* open, int32_t level) {
  w.AddStr(open);
  w.AddInteger(level);
  w.AddChar('>');
}

// "<a href=\"scheme://N\">Label N</a>" for the magic links; inside a link only "Label N".
void AddMagicLink(const mwRenderContext& c, const char* scheme, const char* label,
                  const mwSliceRec& number) {
  TmwWriter& w = *c.Writer;
  if (!c.OpenLink) {
    w.AddStr("<a href=\"");
    w.AddStr(scheme);
    w.AddHtmlSlice(number);
    w.AddStr("\">");
  }
  w.AddStr(label);
  w.AddHtmlSlice(number);
  if (!c.OpenLink) w.AddStr("</a>");
}

// An internal link: the resolved target, or the link as written between "[[" and "]]"
// when it does not resolve.
Visit EnterLink(const mwTreeNodeRec* n, mwRenderContext& c) {
  TmwWriter& w = *c.Writer;
  mwTitleRec target;
  mwSliceRec display;
  if (!c.Wiki->ResolveTitle(c.PageTitle, n->Text, target, &display)) {
    w.AddStr("[[");
    w.AddHtmlSlice(n->Text);
    w.AddStr("]]");
    return Visit::Done;
  }
  try {
    if (!c.OpenLink) {
      w.AddStr("<a href=\"");
      w.AddTitleLink(target, *c.Wiki, tlEncodeNameSpace | tlEncodeTitle | tlEncodeFragment);
      w.AddStr("\">");
      c.OpenLink = n;
    }
    mwFreeTitle(target);
    if (!n->FirstChild) w.AddHtmlSlice(display);
  } catch (...) {
    mwFreeTitle(target);
    mwFreeSlice(display);
    throw;
  }
  mwFreeSlice(display);
  return Visit::Children;
}

// An extension tag: offered to every extension; written as visible text when none took it.
Visit EnterExtensionTag(const mwTreeNodeRec* n, mwRenderContext& c) {
  bool handled = false;
  for (TmwTagExtension* extension : c.Extensions)
    if (extension->Render(n, *c.Wiki, *c.Writer)) handled = true;
  if (handled) return Visit::Done;
  TmwWriter& w = *c.Writer;
  w.AddHtmlChar('<');
  w.AddHtmlLower(n->Text.Text, n->Text.Len);
  RenderAttributes(n->FirstAttribute, c);
  if (!n->FirstChild) {
    w.AddStr("/&gt;");
    return Visit::Done;
  }
  w.AddHtmlChar('>');
  return Visit::Children;
}

// An HTML element: a void element with "/>", else a pair of tags around the children.
Visit EnterHtmlElement(const mwTreeNodeRec* n, mwRenderContext& c) {
  TmwWriter& w = *c.Writer;
  const uint8_t output = mwTagOutputFlags(n->Text);
  w.AddChar('<');
  w.AddAsciiLower(n->Text.Text, n->Text.Len);
  RenderAttributes(n->FirstAttribute, c);
  if ((output & mwOutputVoid) || ((output & mwOutputVoidWhenEmpty) && !n->FirstChild)) {
    w.AddStr("/>");
    return Visit::Done;
  }
  w.AddChar('>');
  return Visit::Children;
}

Visit EnterHeading(const mwTreeNodeRec* n, mwRenderContext& c) {
  TmwWriter& w = *c.Writer;
  if ((c.Flags & rfToc) && !c.TocDone) {
    RenderToc(c.Root, w);
    c.TocDone = true;
  }
  AddBlankLines(c);
  if (c.Flags & (rfHeadingAnchors | rfToc)) {
    w.AddStr("<a name=\"");
    RenderHeadingText(n, w, true);
    w.AddStr("\"></a>");
  }
  AddHeadingTag(w, "<h", mwHeadingLevel(n));
  return Visit::Children;
}

Visit EnterMagicWord(const mwTreeNodeRec* n, mwRenderContext& c) {
  if (!(c.Flags & rfToc)) {
    c.Writer->AddStr("<magicword value=\"");
    c.Writer->AddHtmlSlice(n->Text);
    c.Writer->AddStr("\"/>");
  } else if (!c.TocDone) {
    if (mwSliceCompareTextZ(n->Text, "NOTOC") == 0) {
      c.TocDone = true;
    } else if (mwSliceCompareTextZ(n->Text, "TOC") == 0) {
      RenderToc(c.Root, *c.Writer);
      c.TocDone = true;
    }
  }
  return Visit::Done;
}

// Writes the opening part of one node (see RenderNodes).
Visit EnterNode(const mwTreeNodeRec* n, mwRenderContext& c) {
  TmwWriter& w = *c.Writer;
  // Kinds that are written only when they have children.
  auto container = [&](const char* open) {
    if (!n->FirstChild) return Visit::Done;
    w.AddStr(open);
    return Visit::Children;
  };
  auto element = [&](const char* open) {
    w.AddStr(open);
    RenderAttributes(n->FirstAttribute, c);
    w.AddChar('>');
    return Visit::Children;
  };
  switch (n->Kind) {
  case nkBold:
    w.AddStr("<b>");
    return Visit::Children;
  case nkItalic:
    w.AddStr("<i>");
    return Visit::Children;
  case nkHeading:
    return EnterHeading(n, c);
  case nkParagraph:
    AddBlankLines(c);
    w.AddStr("<p>");
    return Visit::Children;
  case nkDefinitionList:
    w.AddStr("<dl>");
    return Visit::Children;
  case nkTerm:
    return container("<dt>");
  case nkDefinition:
    return container("<dd>");
  case nkOrderedList:
    w.AddStr("<ol>");
    return Visit::Children;
  case nkUnorderedList:
    AddBlankLines(c);
    w.AddStr("<ul>");
    return Visit::Children;
  case nkListItem:
    return container("<li>");
  case nkPreformatted:
    w.AddStr("<pre>");
    return Visit::Children;
  case nkRule:
    w.AddStr("<hr/>");
    return Visit::Done;
  case nkTable:
    AddBlankLines(c);
    return element("<table");
  case nkTableCaption:
    return element("<caption");
  case nkTableRow:
    return element("<tr");
  case nkTableCell:
    return element("<td");
  case nkTableHeader:
    return element("<th");
  case nkText:
    w.AddHtmlSlice(n->Text);
    return Visit::Done;
  case nkTemplate:
    w.AddStr("{{");
    w.AddHtmlSlice(n->Text);
    w.AddStr("}}");
    return Visit::Done;
  case nkExternalLink:
    if (!c.OpenLink) {
      w.AddStr("<a href=\"");
      w.AddHtmlSlice(n->Text);
      w.AddStr("\">");
      c.OpenLink = n;
    }
    if (!n->FirstChild) {
      w.AddChar('[');
      w.AddInteger(++c.LinkNumber);
      w.AddChar(']');
    }
    return Visit::Children;
  case nkIsbn:
    AddMagicLink(c, "isbn://", "ISBN ", n->Text);
    return Visit::Done;
  case nkPmid:
    AddMagicLink(c, "pmid://", "PMID ", n->Text);
    return Visit::Done;
  case nkRfc:
    AddMagicLink(c, "rfc://", "RFC ", n->Text);
    return Visit::Done;
  case nkImage:
    w.AddStr("[Image: ");
    if (!n->FirstChild) {
      AddHtmlTitleLink(w, ParsedTitle(*c.Wiki, n->Text), *c.Wiki,
                       tlEncodeFragment | tlNoPath | tlNoNameSpace);
    }
    return Visit::Children;
  case nkLanguageLink:
    if (c.Flags & rfNoLanguageLinks) return Visit::Done;
    return EnterLink(n, c);
  case nkLink:
    return EnterLink(n, c);
  case nkMagicWord:
    return EnterMagicWord(n, c);
  case nkHtmlElement:
    return EnterHtmlElement(n, c);
  case nkExtensionTag:
    return EnterExtensionTag(n, c);
  default:
    return Visit::Done;
  }
}

// Writes the closing part of a node whose children were visited.
void LeaveNode(const mwTreeNodeRec* n, mwRenderContext& c) {
  TmwWriter& w = *c.Writer;
  switch (n->Kind) {
  case nkBold:
    w.AddStr("</b>");
    break;
  case nkItalic:
    w.AddStr("</i>");
    break;
  case nkHeading:
    AddHeadingTag(w, "</h", mwHeadingLevel(n));
    break;
  case nkParagraph:
    w.AddStr("</p>");
    break;
  case nkDefinitionList:
    w.AddStr("</dl>");
    break;
  case nkTerm:
    w.AddStr("</dt>");
    break;
  case nkDefinition:
    w.AddStr("</dd>");
    break;
  case nkOrderedList:
    w.AddStr("</ol>");
    break;
  case nkUnorderedList:
    w.AddStr("</ul>");
    break;
  case nkListItem:
    w.AddStr("</li>");
    break;
  case nkPreformatted:
    w.AddStr("</pre>");
    break;
  case nkTable:
    w.AddStr("</table>");
    break;
  case nkTableCaption:
    w.AddStr("</caption>");
    break;
  case nkTableRow:
    w.AddStr("</tr>");
    break;
  case nkTableCell:
    w.AddStr("</td>");
    break;
  case nkTableHeader:
    w.AddStr("</th>");
    break;
  case nkExternalLink:
  case nkLink:
  case nkLanguageLink:
    if (n == c.OpenLink) {
      w.AddStr("</a>");
      c.OpenLink = nullptr;
    }
    break;
  case nkImage:
    w.AddChar(']');
    break;
  case nkHtmlElement:
    w.AddStr("</");
    w.AddAsciiLower(n->Text.Text, n->Text.Len);
    w.AddChar('>');
    break;
  case nkExtensionTag:
    w.AddStr("&lt;/");
    w.AddHtmlLower(n->Text.Text, n->Text.Len);
    w.AddHtmlChar('>');
    break;
  default:
    break;
  }
}

// The next heading at or after N in document order, the children of headings passed
// over; a NOTOC magic word sets NoToc and ends the search.
const mwTreeNodeRec* NextTocHeading(const mwTreeNodeRec* n, bool& noToc) {
  for (; n; n = n->Kind == nkHeading ? mwNextNodeSkipChildren(n) : mwNextNode(n)) {
    if (n->Kind == nkHeading) return n;
    if (n->Kind == nkMagicWord && mwSliceCompareTextZ(n->Text, "NOTOC") == 0) {
      noToc = true;
      return nullptr;
    }
  }
  return nullptr;
}

} // namespace

void RenderTree(const mwTreeNodeRec* root, TmwWiki& wiki, TmwWriter& writer,
                std::span<TmwTagExtension* const> extensions, mwRenderFlags flags,
                const std::string& pageTitle) {
  if (!root) return;
  if (root->Kind == nkRedirect) {
    writer.AddStr("<redirect>");
    writer.AddHtmlSlice(root->Text);
    writer.AddStr("</redirect>");
  }
  for (TmwTagExtension* extension : extensions) {
    extension->Reset();
    extension->BeginPage(wiki, writer);
  }
  mwRenderContext context;
  context.Root = root;
  context.Wiki = &wiki;
  context.Writer = &writer;
  context.Extensions = extensions;
  context.Flags = flags;
  if (wiki.ParseTitleStr(pageTitle, context.PageTitle) == 0) context.PageTitle = mwTitleRec();
  if (!context.PageTitle.NameSpace) context.PageTitle.NameSpace = wiki.NameSpaceById(0);
  if (root->Kind == nkDocument) {
    RenderNodes(root->FirstChild, context);
    if (flags & rfCategories) RenderCategories(root->FirstChild, wiki, writer);
  } else {
    RenderNodes(root, context);
  }
  for (TmwTagExtension* extension : extensions)
    extension->EndPage(wiki, writer);
}

std::string AnchorEncode(const std::string& text) {
  const size_t first = std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max());
  TmwWriter writer(-static_cast<int32_t>(first));
  writer.AddEncodedStr(text, '_', '.');
  return writer.GetAsString();
}

void RenderNodes(const mwTreeNodeRec* node, mwRenderContext& context) {
  WalkSiblings(
      node, [&](const mwTreeNodeRec* n) { return EnterNode(n, context); },
      [&](const mwTreeNodeRec* n) { LeaveNode(n, context); });
}

void RenderHeadingText(const mwTreeNodeRec* heading, TmwWriter& writer, bool asAnchor) {
  auto text = [&](const mwSliceRec& s) {
    if (asAnchor)
      writer.AddEncodedSlice(s, '_', '.');
    else
      writer.AddHtmlSlice(s);
  };
  WalkSiblings(
      heading->FirstChild,
      [&](const mwTreeNodeRec* n) {
        switch (n->Kind) {
        case nkText:
          text(n->Text);
          return Visit::Done;
        case nkBold:
        case nkItalic:
        case nkHtmlElement:
          return Visit::Children;
        case nkExternalLink:
        case nkLink:
          if (!n->FirstChild) text(n->Text);
          return Visit::Children;
        default:
          return Visit::Done;
        }
      },
      [](const mwTreeNodeRec*) {});
}

namespace {

// Calls Run(text, len) for each stretch of Value outside the comments and nowiki tags that
// a quoted value may hold: they are markup of the wiki text, not part of the value.
template <class Run>
void ForEachValueRun(const mwSliceRec& value, Run run) {
  const char* end = value.Text + value.Len;
  TmwCommentScanner scanner(end);
  const char* from = value.Text;
  const char* p = value.Text;
  while (p < end) {
    const void* lt = std::memchr(p, '<', static_cast<size_t>(end - p));
    if (!lt) break;
    p = static_cast<const char*>(lt);
    uint32_t n = scanner.Comment(p);
    if (!n) n = scanner.Tag(p, "nowiki", false);
    if (!n) n = scanner.Tag(p, "nowiki", true);
    if (n == 0 || p + n > end) {
      ++p;
      continue;
    }
    if (p > from) run(from, static_cast<size_t>(p - from));
    p += n;
    from = p;
  }
  if (end > from) run(from, static_cast<size_t>(end - from));
}

// True for an attribute through which wiki text could run script or load something: an
// event handler (a name beginning "on") or a style whose value holds "javascript:",
// "expression(" or "url(" in any case, read as a browser would: character references
// decoded, blanks, backslashes and CSS comments not counted.
bool IsUnsafeAttribute(const mwTreeAttrRec* attr) {
  const mwSliceRec& name = attr->Name;
  if (name.Len >= 2 && mwAsciiLower(name.Text[0]) == 'o' && mwAsciiLower(name.Text[1]) == 'n')
    return true;
  if (mwSliceCompareTextZ(name, "style") != 0 || !attr->Value.Text) return false;
  TmwWriter decoded;
  ForEachValueRun(attr->Value,
                  [&decoded](const char* text, size_t len) { decoded.AddHtml(text, len); });
  std::string folded;
  const char* p = decoded.GetBuffer();
  const char* end = p + decoded.Length();
  while (p < end) {
    if (p + 1 < end && p[0] == '/' && p[1] == '*') {
      const char* close = static_cast<const char*>(memmem(p + 2, end - p - 2, "*/", 2));
      p = close ? close + 2 : end;
      continue;
    }
    const char c = *p++;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\\' && c != 0)
      folded += mwAsciiLower(c);
  }
  for (const char* danger : {"javascript:", "expression(", "url("})
    if (folded.find(danger) != std::string::npos) return true;
  return false;
}

} // namespace

void RenderAttributes(const mwTreeAttrRec* attr, mwRenderContext& context) {
  TmwWriter& w = *context.Writer;
  for (; attr; attr = attr->Next) {
    if (attr->Name.Len == 0 || IsUnsafeAttribute(attr)) continue;
    w.AddChar(' ');
    w.AddSlice(attr->Name);
    w.AddStr("=\"");
    // A value written with "=" stays as written, also when empty; a bare name is its
    // own value.
    if (attr->Value.Text)
      ForEachValueRun(attr->Value, [&w](const char* text, size_t len) { w.AddHtml(text, len); });
    else
      w.AddHtmlSlice(attr->Name);
    w.AddChar('"');
  }
}

void RenderToc(const mwTreeNodeRec* root, TmwWriter& writer) {
  bool noToc = false;
  int32_t count = 0;
  int32_t smallest = 255;
  for (const mwTreeNodeRec* h = NextTocHeading(root, noToc); h;
       h = NextTocHeading(mwNextNodeSkipChildren(h), noToc)) {
    ++count;
    smallest = std::min(smallest, mwHeadingLevel(h));
  }
  if (noToc || count < 3) return;
  writer.AddStr("<table id=\"toc\" class=\"toc\" summary=\"Contents\"><tbody><tr><td>");
  int32_t depth = smallest - 1;
  for (const mwTreeNodeRec* h = NextTocHeading(root, noToc); h;
       h = NextTocHeading(mwNextNodeSkipChildren(h), noToc)) {
    const int32_t level = mwHeadingLevel(h);
    for (; depth < level; ++depth)
      writer.AddStr("<ol>");
    for (; depth > level; --depth)
      writer.AddStr("</ol>");
    writer.AddStr("<li><a href=\"#");
    RenderHeadingText(h, writer, true);
    writer.AddStr("\">");
    RenderHeadingText(h, writer, false);
    writer.AddStr("</a></li>");
  }
  for (; depth > smallest - 1; --depth)
    writer.AddStr("</ol>");
  writer.AddStr("</td></tr></tbody></table>");
}

void RenderCategories(const mwTreeNodeRec* first, TmwWiki& wiki, TmwWriter& writer) {
  std::vector<mwSliceRec> names;
  std::unordered_set<std::string_view> seen;
  for (const mwTreeNodeRec* n = first; n; n = mwNextNode(n)) {
    if (n->Kind != nkCategory || !seen.insert(mwSliceView(n->Text)).second) continue;
    if (ParsedTitle(wiki, n->Text).InterWiki.Len == 0) names.push_back(n->Text);
  }
  if (names.empty()) return;
  writer.AddStr("<div class=\"catlinks\" id=\"catlinks\">");
  writer.AddStr(names.size() == 1 ? "Category: " : "Categories: ");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) writer.AddStr(" | ");
    const mwTitleRec title = ParsedTitle(wiki, names[i]);
    writer.AddStr("<a href=\"");
    AddHtmlTitleLink(writer, title, wiki, tlNoFragment);
    writer.AddStr("\">");
    AddHtmlTitleLink(writer, title, wiki, tlNoFragment | tlNoPath | tlNoNameSpace);
    writer.AddStr("</a>");
  }
  writer.AddStr("</div>");
}
