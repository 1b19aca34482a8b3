// The five tag extensions (see mwTagExtension.h): references with their list, the image
// map and input box placeholders, formulas as images and program text as preformatted
// text.
#include "wiki/mwTagExtension.h"

#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <memory>

namespace {

// The tag name of Node equals Z, ASCII letters without case.
bool IsTag(const mwTreeNodeRec* node, const char* z) {
  return mwSliceCompareTextZ(node->Text, z) == 0;
}

// The slice of the node's first child when that child is a text node; else empty.
mwSliceRec FirstText(const mwTreeNodeRec* node) {
  const mwTreeNodeRec* child = node->FirstChild;
  // Only the first child counts: text after another kind of node is ignored, and a tag without
  // content gives an empty slice.
  return child && child->Kind == nkText ? child->Text : mwSliceRec();
}

// The bytes a formula keeps in its image address; all others are %-escaped.
constexpr mwCharSet MathUrlChars = mwCharSet::Of("-._~") + mwCharSet::Range('0', '9') +
                                   mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z');

// Bytes 1 to 32, trimmed from program text.
constexpr mwCharSet SourceTrimChars = mwCharSet::Range(1, 32);

// The anchor form of a reference name.
void AddAnchorName(TmwWriter& writer, const std::string& name) {
  // The blank and escape characters must stay the same as in the encoded names Render writes, or
  // the links between marks and list entries no longer meet.
  writer.AddEncodedStr(name, '_', '.');
}

} // namespace

// ---------------------------------------------------------------------------
// References

TmwTagExtension_Cite::~TmwTagExtension_Cite() {
  Reset();
}

// Frees the records and returns every counter and pointer to the start of a page. The keys of
// FByName are views into the names of the records, so the map must be emptied whenever the records
// go.
void TmwTagExtension_Cite::Reset() {
  while (References) {
    mwReferenceRec* next = References->Next;
    delete References;
    References = next;
  }
  FLast = nullptr;
  FCount = 0;
  FByName.clear();
  FLastListed = nullptr;
  FListedCount = 0;
}

void TmwTagExtension_Cite::EndPage(TmwWiki& wiki, TmwWriter& writer) {
  // Must run before Reset, which frees the records this list is written from.
  WriteReferences(wiki, writer);
  // The page is complete: its references are listed and need not outlive it.
  Reset();
}

bool TmwTagExtension_Cite::HandlesTag(const mwSliceRec& name) const {
  return mwSliceCompareTextZ(name, "ref") == 0 || mwSliceCompareTextZ(name, "references") == 0;
}

bool TmwTagExtension_Cite::Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) {
  if (IsTag(node, "references")) {
    WriteReferences(wiki, writer);
    return true;
  }
  if (!IsTag(node, "ref")) return false;
  const mwTreeAttrRec* nameAttr = mwFindAttr(node, "name");
  // A missing attribute and an empty value are treated alike: the reference is unnamed.
  const mwSliceRec name = nameAttr ? nameAttr->Value : mwSliceRec();
  uint32_t useCount = 0;
  // The use is recorded first, since the mark needs both the index and the use count. For the
  // third use of "smith" at index 1 the id is "cite_ref-smith_2", the link goes to
  // "#cite_note-smith" and the label is [2].
  const uint32_t index = AddReference(name, FirstText(node), useCount);
  writer.AddStr("<sup id=\"cite_ref-");
  if (name.Len) {
    writer.AddEncodedSlice(name, '_', '.');
    writer.AddChar('_');
    writer.AddInteger(useCount - 1);
  } else {
    writer.AddInteger(index);
  }
  writer.AddStr("\" class=\"reference\"><a href=\"#cite_note-");
  if (name.Len)
    writer.AddEncodedSlice(name, '_', '.');
  else
    writer.AddInteger(index);
  writer.AddStr("\">[");
  writer.AddInteger(int64_t(index) + 1);
  writer.AddStr("]</a></sup>");
  return true;
}

uint32_t TmwTagExtension_Cite::AddReference(const mwSliceRec& name, const mwSliceRec& text,
                                            uint32_t& useCount) {
  if (name.Len) {
    auto found = FByName.find(mwSliceView(name));
    if (found != FByName.end()) {
      mwReferenceRec* rec = found->second.first;
      // The first non-empty text of a name wins; text given by later uses is dropped.
      if (rec->Text.empty() && text.Len) {
        rec->Text.assign(mwSliceView(text));
      }
      useCount = ++rec->UseCount;
      return found->second.second;
    }
  }
  auto rec = std::make_unique<mwReferenceRec>();
  rec->Name.assign(mwSliceView(name));
  rec->Text.assign(mwSliceView(text));
  rec->UseCount = 1;
  // From here the list owns the record, and Reset deletes it.
  mwReferenceRec* added = rec.release();
  (FLast ? FLast->Next : References) = added;
  FLast = added;
  const uint32_t index = FCount++;
  // The key views the name inside the heap record, which does not move, so the name must not
  // change while the record is in the map. Unnamed records stay out and are never joined.
  if (!added->Name.empty()) FByName.emplace(added->Name, std::make_pair(added, index));
  useCount = 1;
  return index;
}

void TmwTagExtension_Cite::WriteReferences(TmwWiki& wiki, TmwWriter& writer) {
  // Resumes behind the last listed record. After a list of indexes 0 and 1, a third reference
  // starts the next list at index 2; when nothing was added, Next is null and no empty list is
  // written.
  mwReferenceRec* first = FLastListed ? FLastListed->Next : References;
  if (!first) return;
  writer.AddStr("<ol class=\"references\">");
  // One converter serves every reference of the list: each parse starts afresh.
  TMediaWikiConverter converter;
  converter.Wiki = &wiki;
  uint32_t index = FListedCount;
  for (mwReferenceRec* rec = first; rec; rec = rec->Next, ++index) {
    const bool named = !rec->Name.empty();
    // Gives the same name or index that Render puts after "#cite_note-", so a mark finds its
    // entry.
    auto addId = [&] {
      if (named)
        AddAnchorName(writer, rec->Name);
      else
        writer.AddInteger(index);
    };
    writer.AddStr("<li id=\"cite_note-");
    addId();
    writer.AddStr("\">");
    if (rec->UseCount == 1) {
      writer.AddStr("<a href=\"#cite_ref-");
      addId();
      // Render numbers the uses of a named reference from 0, so its single mark ends in "_0"; an
      // unnamed mark has no such suffix.
      if (named) writer.AddStr("_0");
      writer.AddStr("\">\u2191</a> ");
    } else {
      // Only named records are ever joined, so a count above 1 means there is a name. Each use
      // gets its own back link: index 1 used twice shows "2.0" and "2.1".
      writer.AddStr("\u2191 ");
      for (uint32_t use = 0; use < rec->UseCount; ++use) {
        writer.AddStr("<sup><a href=\"#cite_ref-");
        AddAnchorName(writer, rec->Name);
        writer.AddChar('_');
        writer.AddInteger(use);
        writer.AddStr("\">");
        writer.AddInteger(int64_t(index) + 1);
        writer.AddChar('.');
        writer.AddInteger(use);
        writer.AddStr("</a></sup> ");
      }
    }
    // Drops leading blanks from the record's own copy, before a slice of it is taken. For text of
    // blanks only the search gives npos, and the erase empties the string.
    rec->Text.erase(0, rec->Text.find_first_not_of(" \t"));
    // The tree is freed at the end of each round, also when writing it throws.
    std::unique_ptr<mwTreeNodeRec, void (*)(mwTreeNodeRec*)> list(
        converter.ParseFragment(mwMakeSlice(rec->Text)), mwFreeTree);
    if (list) RenderTree(list.get(), wiki, writer, {}, 0, std::string());
    writer.AddStr("</li>");
    FLastListed = rec;
  }
  // Kept in step with FLastListed: it is the index of the record that follows it, where the next
  // list goes on counting.
  FListedCount = index;
  writer.AddStr("</ol>");
}

// ---------------------------------------------------------------------------
// Placeholders, formulas and program text

bool TmwTagExtension_ImageMap::Render(const mwTreeNodeRec* node, TmwWiki&, TmwWriter& writer) {
  if (!HandlesTag(node->Text)) return false;
  writer.AddStr("[ImageMap]");
  return true;
}

bool TmwTagExtension_ImageMap::HandlesTag(const mwSliceRec& name) const {
  return mwSliceCompareTextZ(name, "imagemap") == 0;
}

bool TmwTagExtension_InputBox::Render(const mwTreeNodeRec* node, TmwWiki&, TmwWriter& writer) {
  if (!HandlesTag(node->Text)) return false;
  writer.AddStr("[InputBox]");
  return true;
}

bool TmwTagExtension_InputBox::HandlesTag(const mwSliceRec& name) const {
  return mwSliceCompareTextZ(name, "inputbox") == 0;
}

bool TmwTagExtension_Math::Render(const mwTreeNodeRec* node, TmwWiki&, TmwWriter& writer) {
  if (!HandlesTag(node->Text)) return false;
  const mwSliceRec formula = FirstText(node);
  // An empty formula writes nothing but still answers true, because the tag was recognised.
  if (formula.Len == 0) return true;
  writer.AddStr("<img alt=\"");
  // The formula is written twice with different escapes: as HTML in the alt text, and %-escaped in
  // the address, where "+" for example is not among the kept bytes.
  writer.AddHtmlSlice(formula);
  writer.AddStr("\" class=\"tex\" src=\"/math/");
  writer.AddUrlEncodedSlice(formula, MathUrlChars);
  writer.AddStr("\">");
  return true;
}

bool TmwTagExtension_Math::HandlesTag(const mwSliceRec& name) const {
  return mwSliceCompareTextZ(name, "math") == 0;
}

bool TmwTagExtension_Source::Render(const mwTreeNodeRec* node, TmwWiki&, TmwWriter& writer) {
  if (!HandlesTag(node->Text)) return false;
  mwSliceRec text = FirstText(node);
  // Trims the local slice only; the node keeps its text. Indentation before the first program line
  // is lost too, and blank content leaves no empty "pre".
  mwTrimSlice(text, SourceTrimChars);
  if (text.Len == 0) return true;
  writer.AddStr("<pre>");
  writer.AddHtmlSlice(text);
  writer.AddStr("</pre>");
  return true;
}

bool TmwTagExtension_Source::HandlesTag(const mwSliceRec& name) const {
  return mwSliceCompareTextZ(name, "source") == 0;
}
