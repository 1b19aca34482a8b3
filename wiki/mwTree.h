// The parse tree of the wiki engine: nodes and attributes that point into the parsed text,
// the operations that build, link, walk and free them, and a compact text form of a tree
// for tests and developer tools.
//
// A tree never owns text: every slice points into the text that was parsed, which must
// stay unchanged and alive until the tree is freed with mwFreeTree. Consecutive pieces of
// text that touch in memory merge into one nkText node as they are added.
#pragma once

#include "wiki/mwTypes.h"

#include <cstdint>
#include <string>

class TmwWriter;

// What a node is. The numbers are fixed; 0, 2, 4, 6, 9 and 22 are not used.
enum mwNodeKind : uint8_t {
  nkDocument = 1,
  nkBold = 3,
  nkCategory = 5,
  nkHeading = 7,
  nkParagraph = 8,
  nkDefinition = 10,
  nkDefinitionList = 11,
  nkTerm = 12,
  nkExternalLink = 13,
  nkRule = 14,
  nkHtmlElement = 15,
  nkIsbn = 16,
  nkItalic = 17,
  nkListItem = 18,
  nkImage = 19,
  nkLanguageLink = 20,
  nkLink = 21,
  nkMagicWord = 23,
  nkOrderedList = 24,
  nkPmid = 25,
  nkPreformatted = 26,
  nkRedirect = 27,
  nkRfc = 28,
  nkTable = 29,
  nkTableCaption = 30,
  nkTableRow = 31,
  nkTableCell = 32,
  nkTableHeader = 33,
  nkTemplate = 34,
  nkText = 35,
  nkUnorderedList = 36,
  nkExtensionTag = 37,
};

struct mwTreeNodeRec;

// One attribute of an element, table, row or cell node. Value has an absent pointer and
// length 0 for an attribute written without "=".
struct mwTreeAttrRec {
  mwTreeAttrRec* Next = nullptr;
  mwTreeNodeRec* Owner = nullptr;
  mwSliceRec Name;
  mwSliceRec Value;
};

// One node. For nkHeading the pointer of Text holds the level 1 to 6 as a small integer
// and Len is 0; read it with mwHeadingLevel.
struct mwTreeNodeRec {
  mwTreeNodeRec* FirstChild = nullptr;
  mwTreeNodeRec* NextSibling = nullptr;
  mwTreeNodeRec* Parent = nullptr;
  uint8_t Kind = 0;
  mwSliceRec Text;
  mwTreeAttrRec* FirstAttribute = nullptr;
};

// ---------------------------------------------------------------------------
// Making nodes. Each returns a new zero-filled node; running out of memory raises
// std::bad_alloc.

mwTreeNodeRec* mwNewNode(uint8_t kind);
mwTreeNodeRec* mwNewNodeText(uint8_t kind, const char* text, uint32_t len);
mwTreeNodeRec* mwNewNodeSlice(uint8_t kind, const mwSliceRec& slice);
mwTreeNodeRec* mwNewTextNode(const char* text, uint32_t len);
mwTreeAttrRec* mwNewAttr();

// The heading level of an nkHeading node (1 to 6), stored in place of the slice pointer.
int32_t mwHeadingLevel(const mwTreeNodeRec* node);
void mwSetHeadingLevel(mwTreeNodeRec* node, int32_t level);

// ---------------------------------------------------------------------------
// Linking. A sibling list is a node with the nodes reachable through NextSibling; the
// operations walk such lists from the node given to their last node.

// Links List after the last sibling of Node; the appended nodes get that sibling's Parent.
// When both meeting nodes are nkText and the first of List begins where the last sibling
// ends, the two merge and the first of List is freed. Returns the last node of the whole.
mwTreeNodeRec* mwAppendSiblings(mwTreeNodeRec* node, mwTreeNodeRec* list);
// Appends List to the children of Parent and sets their Parent; returns the last child.
mwTreeNodeRec* mwAddChildren(mwTreeNodeRec* parent, mwTreeNodeRec* list);
// Puts List in front of the children of Parent (merging as mwAppendSiblings where List
// meets the old children); returns the last child, or nullptr when Parent had no
// children before.
mwTreeNodeRec* mwInsertChildren(mwTreeNodeRec* parent, mwTreeNodeRec* list);
// Appends text as the last child of Parent, growing a touching nkText child or adding a
// new one; returns that text node.
mwTreeNodeRec* mwAddText(mwTreeNodeRec* parent, const char* text, uint32_t len);
// The same after the last sibling of List (the new node gets that sibling's Parent).
mwTreeNodeRec* mwAppendText(mwTreeNodeRec* list, const char* text, uint32_t len);
// Puts text in front of List: a first nkText node that begins where the text ends grows
// backwards; else a new parentless nkText node whose NextSibling is List. Returns the
// first node.
mwTreeNodeRec* mwPrependText(mwTreeNodeRec* list, const char* text, uint32_t len);
// When the last node of List is nkText, drops trailing blanks and tabs from its slice.
void mwTrimTrailingBlanks(mwTreeNodeRec* list);
// Appends the attribute chain Attrs to Node's attributes and sets their Owner; returns
// the last attribute.
mwTreeAttrRec* mwAddAttrs(mwTreeNodeRec* node, mwTreeAttrRec* attrs);
// The last node of a sibling list (nullptr for nullptr).
mwTreeNodeRec* mwLastSibling(mwTreeNodeRec* list);

// ---------------------------------------------------------------------------
// Walking and lookup.

// The next node in document order: the first child, else the next sibling of the node
// or of its nearest ancestor that has one; nullptr at the end.
mwTreeNodeRec* mwNextNode(const mwTreeNodeRec* node);
// The next sibling of the node or of its nearest ancestor that has one.
mwTreeNodeRec* mwNextNodeSkipChildren(const mwTreeNodeRec* node);
// The first attribute whose name equals the NUL-terminated Name, ASCII letters compared
// without case; nullptr when none.
mwTreeAttrRec* mwFindAttr(const mwTreeNodeRec* node, const char* name);

// ---------------------------------------------------------------------------
// Freeing. Both work without recursion, so a tree of any depth can be freed.

// Frees Node, its following siblings, their attributes and all their descendants.
void mwFreeTree(mwTreeNodeRec* node);
// Frees an attribute chain.
void mwFreeAttrs(mwTreeAttrRec* attr);

// ---------------------------------------------------------------------------
// Writing a node's text.

// TmwWriter::AddHtml of the node's Text slice for the kinds that carry text of the page
// (nkExternalLink, nkHtmlElement, nkIsbn, nkLink, nkMagicWord, nkPmid, nkRfc, nkTemplate,
// nkText, nkExtensionTag); nothing for the other kinds and for nullptr.
void mwAddHtmlNodeText(TmwWriter& writer, const mwTreeNodeRec* node);

// ---------------------------------------------------------------------------
// Compact text form of Node and its following siblings, for tests and tools:
//   "text"                      an nkText node (\n, \r, \t, \" and \\ escaped)
//   (kind[:slice] [@name[="value"]]... [child]...)
// with the kinds doc, b, i, cat, h1..h6, p, dd, dl, dt, url, hr, html, isbn, li, img,
// lang, link, magic, ol, pmid, pre, redirect, rfc, table, caption, tr, td, th, template,
// ul and xt (extension tag), e.g. (p "a " (link:Page "text")). Works without recursion.
std::string mwTreeToString(const mwTreeNodeRec* node);
