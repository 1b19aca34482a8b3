// The parse tree: node making, linking with text merging, walks, freeing and the compact
// text form.
#include "wiki/mwTree.h"

#include "wiki/mwRecordPool.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <cstdint>
#include <vector>

namespace {

// True when both are text nodes and B's slice begins exactly where A's ends.
bool Touching(const mwTreeNodeRec* a, const mwTreeNodeRec* b) {
  // The pointer checks keep two nodes without text apart, since two null slices of length 0 would
  // otherwise pass the address test. A slice at offset 3 with length 4 touches one that starts at
  // offset 7.
  return a->Kind == nkText && b->Kind == nkText && a->Text.Text && b->Text.Text &&
         a->Text.Text + a->Text.Len == b->Text.Text;
}

// Sets Parent of every node of the list; returns its last node.
mwTreeNodeRec* Adopt(mwTreeNodeRec* list, mwTreeNodeRec* parent) {
  mwTreeNodeRec* last = nullptr;
  // Only this level is changed; deeper descendants keep their parents. An empty list gives
  // nullptr.
  for (mwTreeNodeRec* n = list; n; n = n->NextSibling) {
    n->Parent = parent;
    last = n;
  }
  return last;
}

// Freed nodes of this thread, for the next tree: a page's tree is made and freed whole.
using TNodePool = TmwRecordPool<mwTreeNodeRec, size_t(1) << 16>;

TNodePool& NodePool() {
  return TNodePool::OfThisThread();
}

} // namespace

mwTreeNodeRec* mwNewNode(uint8_t kind) {
  // Only Kind is set here, so the cleared links, slice and attributes of a new node rest on what
  // the pool hands out.
  mwTreeNodeRec* n = NodePool().Take();
  n->Kind = kind;
  return n;
}

mwTreeNodeRec* mwNewNodeText(uint8_t kind, const char* text, uint32_t len) {
  mwTreeNodeRec* n = mwNewNode(kind);
  n->Text = {text, len};
  return n;
}

mwTreeNodeRec* mwNewNodeSlice(uint8_t kind, const mwSliceRec& slice) {
  return mwNewNodeText(kind, slice.Text, slice.Len);
}

mwTreeNodeRec* mwNewTextNode(const char* text, uint32_t len) {
  return mwNewNodeText(nkText, text, len);
}

mwTreeAttrRec* mwNewAttr() {
  // Attributes come from the heap and not from the node pool, which is why mwFreeAttrs uses
  // delete.
  return new mwTreeAttrRec;
}

int32_t mwHeadingLevel(const mwTreeNodeRec* node) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(node->Text.Text));
}

void mwSetHeadingLevel(mwTreeNodeRec* node, int32_t level) {
  // Level 2 is stored as the pointer value 2, which must never be dereferenced. The length of 0
  // keeps code that goes by Len from reading through it.
  node->Text.Text = reinterpret_cast<const char*>(static_cast<uintptr_t>(level));
  node->Text.Len = 0;
}

mwTreeNodeRec* mwLastSibling(mwTreeNodeRec* list) {
  if (!list) return nullptr;
  while (list->NextSibling)
    list = list->NextSibling;
  return list;
}

mwTreeNodeRec* mwAppendSiblings(mwTreeNodeRec* node, mwTreeNodeRec* list) {
  // Node must not be null when List has nodes, because the last sibling is read below.
  mwTreeNodeRec* last = mwLastSibling(node);
  if (!list) return last;
  if (Touching(last, list)) {
    last->Text.Len += list->Text.Len;
    mwTreeNodeRec* rest = list->NextSibling;
    // The merged node is cut off first, as mwFreeTree would otherwise free the rest of List along
    // with it.
    list->NextSibling = nullptr;
    mwFreeTree(list);
    list = rest;
    if (!list) return last;
  }
  last->NextSibling = list;
  // If List was only the merged node, the function has returned by now. Otherwise the remaining
  // nodes take the parent of the sibling they follow.
  return Adopt(list, last->Parent);
}

mwTreeNodeRec* mwAddChildren(mwTreeNodeRec* parent, mwTreeNodeRec* list) {
  if (!parent->FirstChild) {
    parent->FirstChild = list;
    return Adopt(list, parent);
  }
  Adopt(list, parent);
  return mwAppendSiblings(parent->FirstChild, list);
}

mwTreeNodeRec* mwInsertChildren(mwTreeNodeRec* parent, mwTreeNodeRec* list) {
  mwTreeNodeRec* old = parent->FirstChild;
  if (!list) return old ? mwLastSibling(old) : nullptr;
  parent->FirstChild = list;
  // The parent must be set before the old children are joined on, because mwAppendSiblings copies
  // it from the last node of List to them.
  mwTreeNodeRec* last = Adopt(list, parent);
  if (!old) return nullptr;
  return mwAppendSiblings(last, old);
}

mwTreeNodeRec* mwAddText(mwTreeNodeRec* parent, const char* text, uint32_t len) {
  if (!parent->FirstChild) {
    mwTreeNodeRec* n = mwNewTextNode(text, len);
    // With no sibling to copy the parent from, the first child gets it here; later text goes
    // through mwAppendText, which takes it from the last sibling.
    n->Parent = parent;
    parent->FirstChild = n;
    return n;
  }
  return mwAppendText(parent->FirstChild, text, len);
}

mwTreeNodeRec* mwAppendText(mwTreeNodeRec* list, const char* text, uint32_t len) {
  mwTreeNodeRec* last = mwLastSibling(list);
  // Growing the slice needs no new node: text at offset 10 with length 3 followed by 2 bytes at
  // offset 13 becomes one slice of length 5. List must have at least one node.
  if (last->Kind == nkText && last->Text.Text && last->Text.Text + last->Text.Len == text) {
    last->Text.Len += len;
    return last;
  }
  mwTreeNodeRec* n = mwNewTextNode(text, len);
  n->Parent = last->Parent;
  last->NextSibling = n;
  return n;
}

mwTreeNodeRec* mwPrependText(mwTreeNodeRec* list, const char* text, uint32_t len) {
  if (list && list->Kind == nkText && list->Text.Text && text + len == list->Text.Text) {
    list->Text.Text = text;
    list->Text.Len += len;
    return list;
  }
  mwTreeNodeRec* n = mwNewTextNode(text, len);
  // Neither the new node's Parent nor the FirstChild of a parent that holds List is set, so the
  // caller has to link the returned node.
  n->NextSibling = list;
  return n;
}

void mwTrimTrailingBlanks(mwTreeNodeRec* list) {
  mwTreeNodeRec* last = mwLastSibling(list);
  if (!last || last->Kind != nkText) return;
  while (last->Text.Len > 0) {
    char c = last->Text.Text[last->Text.Len - 1];
    if (c != ' ' && c != '\t') break;
    // Only the length shrinks, so "ab" followed by a blank and a tab goes from 4 to 2. A text of
    // blanks alone stays in the list with length 0. Text that followed the dropped blanks in
    // memory no longer touches this slice and will not merge with it.
    --last->Text.Len;
  }
}

mwTreeAttrRec* mwAddAttrs(mwTreeNodeRec* node, mwTreeAttrRec* attrs) {
  mwTreeAttrRec* last = node->FirstAttribute;
  if (!last) {
    node->FirstAttribute = attrs;
  } else {
    while (last->Next)
      last = last->Next;
    last->Next = attrs;
  }
  // Starts at the new attributes, as the earlier ones already have their owner. With no new ones,
  // the last existing attribute is returned.
  for (mwTreeAttrRec* a = attrs; a; a = a->Next) {
    a->Owner = node;
    last = a;
  }
  return last;
}

mwTreeNodeRec* mwNextNode(const mwTreeNodeRec* node) {
  if (!node) return nullptr;
  if (node->FirstChild) return node->FirstChild;
  return mwNextNodeSkipChildren(node);
}

mwTreeNodeRec* mwNextNodeSkipChildren(const mwTreeNodeRec* node) {
  // The climb relies on correct Parent links and does not stop at the node where a walk began, so
  // a caller walking one subtree must check for its end itself.
  for (; node; node = node->Parent)
    if (node->NextSibling) return node->NextSibling;
  return nullptr;
}

mwTreeAttrRec* mwFindAttr(const mwTreeNodeRec* node, const char* name) {
  // With duplicate names the earliest attribute in the chain wins.
  for (mwTreeAttrRec* a = node->FirstAttribute; a; a = a->Next)
    if (mwSliceCompareTextZ(a->Name, name) == 0) return a;
  return nullptr;
}

void mwFreeTree(mwTreeNodeRec* node) {
  // The children of each node are spliced in front of its following siblings, so the
  // whole tree is freed as one flat list; every node is walked over at most twice.
  TNodePool& pool = NodePool();
  while (node) {
    if (mwTreeNodeRec* child = node->FirstChild) {
      node->FirstChild = nullptr;
      // For A with children B and C and a following sibling D, the list becomes A, B, C, D. The
      // caller must already have unlinked the first node from whatever pointed to it.
      mwLastSibling(child)->NextSibling = node->NextSibling;
      node->NextSibling = child;
    }
    // The link is read before the node goes back to the pool, after which its fields must not be
    // used.
    mwTreeNodeRec* next = node->NextSibling;
    mwFreeAttrs(node->FirstAttribute);
    pool.Give(node);
    node = next;
  }
}

void mwFreeAttrs(mwTreeAttrRec* attr) {
  while (attr) {
    mwTreeAttrRec* next = attr->Next;
    delete attr;
    attr = next;
  }
}

void mwAddHtmlNodeText(TmwWriter& writer, const mwTreeNodeRec* node) {
  if (!node) return;
  // Headings must stay out of this list, since their text pointer holds a level and not an
  // address.
  switch (node->Kind) {
  case nkExternalLink:
  case nkHtmlElement:
  case nkIsbn:
  case nkLink:
  case nkMagicWord:
  case nkPmid:
  case nkRfc:
  case nkTemplate:
  case nkText:
  case nkExtensionTag:
    writer.AddHtml(node->Text.Text, node->Text.Len);
    break;
  default:
    break;
  }
}

namespace {

const char* KindName(uint8_t kind) {
  switch (kind) {
  case nkDocument:
    return "doc";
  case nkBold:
    return "b";
  case nkCategory:
    return "cat";
  case nkParagraph:
    return "p";
  case nkDefinition:
    return "dd";
  case nkDefinitionList:
    return "dl";
  case nkTerm:
    return "dt";
  case nkExternalLink:
    return "url";
  case nkRule:
    return "hr";
  case nkHtmlElement:
    return "html";
  case nkIsbn:
    return "isbn";
  case nkItalic:
    return "i";
  case nkListItem:
    return "li";
  case nkImage:
    return "img";
  case nkLanguageLink:
    return "lang";
  case nkLink:
    return "link";
  case nkMagicWord:
    return "magic";
  case nkOrderedList:
    return "ol";
  case nkPmid:
    return "pmid";
  case nkPreformatted:
    return "pre";
  case nkRedirect:
    return "redirect";
  case nkRfc:
    return "rfc";
  case nkTable:
    return "table";
  case nkTableCaption:
    return "caption";
  case nkTableRow:
    return "tr";
  case nkTableCell:
    return "td";
  case nkTableHeader:
    return "th";
  case nkTemplate:
    return "template";
  case nkUnorderedList:
    return "ul";
  case nkExtensionTag:
    return "xt";
  // Headings have no name here because AppendOpening writes them with their level.
  default:
    return "?";
  }
}

void AppendQuoted(std::string& out, const mwSliceRec& s) {
  out += '"';
  for (uint32_t i = 0; i < s.Len; ++i) {
    char c = s.Text[i];
    switch (c) {
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
    }
  }
  out += '"';
}

// A text node is written whole, while any other node is left without its closing parenthesis,
// which mwTreeToString adds after the children.
void AppendOpening(std::string& out, const mwTreeNodeRec* n) {
  if (n->Kind == nkText) {
    AppendQuoted(out, n->Text);
    return;
  }
  out += '(';
  if (n->Kind == nkHeading) {
    out += 'h';
    out += std::to_string(mwHeadingLevel(n));
  } else {
    out += KindName(n->Kind);
  }
  if (n->Kind != nkHeading && n->Text.Len > 0) {
    out += ':';
    out += mwSliceView(n->Text);
  }
  for (const mwTreeAttrRec* a = n->FirstAttribute; a; a = a->Next) {
    out += " @";
    out += mwSliceView(a->Name);
    // The pointer, not the length, decides: an empty value with a pointer gives @name="", an
    // absent one just @name.
    if (a->Value.Text) {
      out += '=';
      AppendQuoted(out, a->Value);
    }
  }
}

} // namespace

std::string mwTreeToString(const mwTreeNodeRec* node) {
  // Document order with an explicit climb: after a node without children, close the
  // parentheses of every ancestor whose last child was just written.
  std::string out;
  // The parent of the starting node marks where the climb ends, so a subtree can be written
  // without running on into the rest of its tree.
  const mwTreeNodeRec* top = node ? node->Parent : nullptr;
  while (node) {
    if (!out.empty() && out.back() != '(') out += ' ';
    AppendOpening(out, node);
    if (node->Kind != nkText && node->FirstChild) {
      node = node->FirstChild;
      continue;
    }
    if (node->Kind != nkText) out += ')';
    // In (p "a" (b "c")), the text "c" has no sibling, so the climb closes b, then p, and returns
    // on reaching the parent of p. That parent gets no parenthesis, as its opening was never
    // written.
    while (node && !node->NextSibling) {
      node = node->Parent;
      if (node == top) return out;
      out += ')';
    }
    if (node) node = node->NextSibling;
  }
  return out;
}
