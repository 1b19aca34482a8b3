// The markup converter's HTML and extension tags: one tag with its attributes becomes an
// element with its content, a void element, raw text for "pre", "nowiki" and the
// extension tags, or nothing, in which case its bytes stay text; and the two tests that
// decide where an element opened without its closing tag ends.
#include "platform/rtl/ScopeGuard.h"
#include "wiki/MediaWikiConv.h"

#include "wiki/mwTags.h"
#include "wiki/mwUtils.h"

#include <algorithm>

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes that are not part of a tag's attribute gap.
constexpr mwCharSet kTagAttrBytes = mwCharSet::Of("\"'-/:<=>[]_{|}") + mwCharSet::Range('0', '9') +
                                    mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z');

// Blank bytes before a closing tag that raw content drops.
constexpr mwCharSet kRawTrailing = mwCharSet::Of("\t\n\r ");

// The index must lie between 0 and 63, since a negative or wider shift is undefined. A failed
// TagIndexAt lookup may go to RuleOf, but not here.
constexpr uint64_t Bit(int32_t tag) {
  return uint64_t{1} << tag;
}
constexpr uint64_t kHeadings = Bit(14) | Bit(15) | Bit(16) | Bit(17) | Bit(18) | Bit(19);
constexpr uint64_t kPara = Bit(tnParagraph);

// The element rules: for a tag E, the elements A that an opening and a closing E tag end.
struct ElementRule {
  uint64_t OpenEnds;
  uint64_t CloseEnds;
};

// An index without a rule, a negative one included, gets two empty sets, so BlockElementEnds can
// pass a failed lookup straight in. In "<li>a<li>b" the second tag has li in OpenEnds, so the
// first item ends before it.
ElementRule RuleOf(int32_t e) {
  const uint64_t p = Bit(tnP);
  switch (e) {
  case tnBlockquote:
    return {kPara, p | kPara};
  case tnCenter:
  case tnDiv:
    return {p | kPara, Bit(tnCenter) | Bit(tnLi) | Bit(tnOl) | p | Bit(tnUl) | kPara};
  case tnHr:
    return {kHeadings, 0};
  case tnLi:
    return {Bit(tnLi), p | kPara};
  case tnOl:
  case tnUl:
    return {kPara, Bit(tnLi) | p | kPara};
  case tnP:
    return {p | kPara, 0};
  case tnTable:
    return {Bit(tnTable) | kPara, Bit(tnTd) | Bit(tnTh) | Bit(tnTr)};
  case tnTr:
    return {Bit(tnTd) | Bit(tnTh) | Bit(tnTr), Bit(tnTd) | Bit(tnTh)};
  case tnTd:
  case tnTh:
    return {Bit(tnTd) | Bit(tnTh),
            Bit(tnCenter) | Bit(tnDiv) | Bit(tnLi) | Bit(tnOl) | p | Bit(tnUl) | kPara};
  default:
    if (e >= tnH1 && e <= tnH6) return {kHeadings | p | kPara, p | kPara};
    return {0, 0};
  }
}

} // namespace

// Keeps document order without walking the list. Both pointers must start as null and be passed on
// unchanged between calls. Names are not compared, so a repeated attribute gets a second entry.
void TMediaWikiConverter::AppendAttr(mwTreeAttrRec*& head, mwTreeAttrRec*& last,
                                     const mwNameValueRec& nv) {
  mwTreeAttrRec* a = mwNewAttr();
  a->Name = nv.Name;
  a->Value = nv.Value;
  if (last)
    last->Next = a;
  else
    head = a;
  last = a;
}

uint32_t TMediaWikiConverter::TagAttrGap(const mwSliceRec& s) {
  uint32_t n = 0;
  while (n < s.Len && !kTagAttrBytes.Contains(s.Text[n]))
    ++n;
  FSteps += n / 16;
  // '<' is in kTagAttrBytes, so a comment can start just where the run stopped. One comment at
  // most is taken per call; blanks after it are left for another call.
  if (n < s.Len) n += Comment({s.Text + n, s.Len - n});
  return n;
}

// The name is not compared, so the caller must already know which tag starts here. "</b>" gives 4.
// NextGreater is handed no limit, so a '>' past the slice is turned down and gives 0.
uint32_t TMediaWikiConverter::ClosingTagLength(const mwSliceRec& s) {
  if (s.Len < 3 || s.Text[0] != '<' || s.Text[1] != '/' || !IsAsciiLetter(s.Text[2])) return 0;
  const char* gt = NextGreater(s.Text + 2);
  if (!gt || gt >= s.Text + s.Len) return 0;
  return static_cast<uint32_t>(gt + 1 - s.Text);
}

// A null result leaves s where it was, so the bytes can stay text. Every other result has moved s
// past what was read; ConsumedNoNode and DroppedBlock mean the markup was used up without giving a
// node.
mwTreeNodeRec* TMediaWikiConverter::ParseHtmlTag(mwSliceRec& s, TagContext context) {
  if (s.Len < 3 || s.Text[0] != '<') return nullptr;
  const bool closing = s.Text[1] == '/';
  const uint32_t at = closing ? 2 : 1;
  if (at >= s.Len || !IsAsciiLetter(s.Text[at])) return nullptr;
  const char* end = s.Text + s.Len;
  uint32_t nameLen = std::min(TagNameLength(s.Text + at), s.Len - at);
  int32_t tag = TagIndexAt(s.Text + at, nameLen);
  // Tags that can give nothing here are left at once: the attributes would not change that.
  if (tag < 0 || (closing && tag != tnBr)) return nullptr;
  const TagEntry& entry = mwTagTable[tag];
  const uint8_t modeBit = context == TagContext::Block ? mwTagBlock : mwTagInline;
  const bool raw = tag == tnPre || (entry.Allowed & mwTagExtension);
  // Nowiki is refused in block context. Raw and void tags pass in either context at this point;
  // the others need the bit of the current one.
  if (tag == tnNowiki ? context == TagContext::Block
                      : !raw && !(entry.Shape & mwShapeVoid) && !(entry.Allowed & modeBit))
    return nullptr;
  // Tested before any attribute is allocated: without a '>' inside the slice the tag cannot be
  // complete.
  const char* gt = NextGreater(s.Text + at + nameLen);
  if (!gt || gt >= end) return nullptr;

  mwSliceRec name{s.Text + at, nameLen};
  mwSliceRec c{name.Text + nameLen, static_cast<uint32_t>(end - name.Text - nameLen)};
  mwTreeAttrRec* attrs = nullptr;
  mwTreeAttrRec* lastAttr = nullptr;
  bool selfClosing = false;
  const mwRecogniser gap = mwRecogniser::Bind<&TMediaWikiConverter::TagAttrGap>(this);
  const mwRecogniser valueSkip = mwRecogniser::Bind<&TMediaWikiConverter::AttrValueSkip>(this);
  {
    const auto cleanUp = OnUnwind([&] { mwFreeAttrs(attrs); });
    while (c.Len) {
      ++FSteps;
      mwSkipWhile(c, gap);
      if (!c.Len) break;
      // Set anew in each round, so a slash counts only with '>' right after it. "<br/>" leaves the
      // loop with true; in "<br/a>" the round that meets '>' sets it back to false.
      selfClosing = c.Text[0] == '/';
      if (selfClosing) {
        mwSliceNext(c);
        if (!c.Len) break;
      }
      if (c.Text[0] == '<' || c.Text[0] == '>') break;
      mwNameValueRec nv;
      if (uint32_t n = mwParseAttribute(c, nv, gap, valueSkip)) {
        AppendAttr(attrs, lastAttr, nv);
        mwSliceAdvance(c, n);
      } else {
        // A byte that starts no attribute is stepped over, so the loop cannot stand still.
        mwSliceNext(c);
      }
    }
  }
  // The loop also stops at the end of the slice or at a '<'. No node owns the attributes yet, so
  // they are freed by hand.
  if (!c.Len || c.Text[0] != '>') {
    mwFreeAttrs(attrs);
    return nullptr;
  }
  mwSliceNext(c);

  if (tag == tnNowiki) {
    mwFreeAttrs(attrs);
    if (selfClosing) {
      s = c;
      return ConsumedNoNode;
    }
    const char* close = FindCloseTag(tnNowiki, c.Text, false);
    uint32_t closeLen = 0;
    if (close && close < end)
      closeLen = ClosingTagLength({close, static_cast<uint32_t>(end - close)});
    // An unclosed nowiki runs to the end of the slice, while the raw tags below stay text without
    // their closing tag.
    if (!closeLen) close = end;
    // The empty text node in front gives "<nowiki></nowiki>" a node to return; any content follows
    // as its sibling.
    mwTreeNodeRec* result = mwNewTextNode(c.Text, 0);
    if (close > c.Text)
      result->NextSibling = mwNewTextNode(c.Text, static_cast<uint32_t>(close - c.Text));
    s = {close + closeLen, static_cast<uint32_t>(end - close - closeLen)};
    return result;
  }

  mwTreeNodeRec* node = mwNewNodeSlice(raw && tag != tnPre ? nkExtensionTag : nkHtmlElement, name);
  // From here on the node owns the attributes, so the failure paths free just the node.
  mwAddAttrs(node, attrs);
  if (raw) {
    // "<pre/>" is not finished here: it still needs a closing tag.
    if (selfClosing && tag != tnPre) {
      s = c;
      return node;
    }
    const char* close = FindCloseTag(tag, c.Text, false);
    uint32_t closeLen = 0;
    if (close && close < end)
      closeLen = CloseTagAt({close, static_cast<uint32_t>(end - close)}, tag, false);
    if (!closeLen) {
      mwFreeTree(node);
      return nullptr;
    }
    uint32_t len = static_cast<uint32_t>(close - c.Text);
    // Only the text is shortened: "a \n" before the closing tag is stored as "a", while s still
    // moves on from the untrimmed close.
    mwTrimRightLen(c.Text, len, kRawTrailing);
    mwAddText(node, c.Text, len);
    s = {close + closeLen, static_cast<uint32_t>(end - close - closeLen)};
    return node;
  }

  if (selfClosing) {
    if (!(entry.Allowed & modeBit) || entry.Shape == mwShapeOrdinary) {
      mwFreeTree(node);
      return nullptr;
    }
    // A single attribute is enough to keep an empty element that would otherwise be dropped.
    if ((entry.Output & mwOutputDropWhenEmpty) && !node->FirstAttribute) {
      mwFreeTree(node);
      s = c;
      return context == TagContext::Block ? DroppedBlock : ConsumedNoNode;
    }
    s = c;
    return node;
  }
  if (entry.Shape & mwShapeVoid) {
    s = c;
    return node;
  }
  if (!CanNest()) {
    mwFreeTree(node);
    return nullptr;
  }

  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(node); });
    if (context == TagContext::Inline) {
      // The stop entry makes the content parser halt where InlineElementEnds says so. It is popped
      // on leaving the scope, also by an exception, so the stop stack stays balanced.
      PushElementStop(1, tag, mwStopTest::InlineElementEnds);
      mwTreeNodeRec* content;
      {
        const auto pop = OnExit([this] { PopStop(); });
        content = ParseParagraphLines(c);
      }
      mwAddChildren(node, content);
      // Another element's closing tag, a list or a table marker may have ended the content; it is
      // then left unread for the enclosing parser.
      if (uint32_t n = CloseTagAt(c, tag, false)) {
        mwSliceAdvance(c, n);
        if ((entry.Output & mwOutputDropWhenEmpty) && !node->FirstChild && !node->FirstAttribute) {
          mwFreeTree(node);
          s = c;
          return ConsumedNoNode;
        }
      }
    } else {
      PushElementStop(3, tag, mwStopTest::BlockElementEnds);
      {
        const auto pop = OnExit([this] { PopStop(); });
        // Text on the same line as the opening tag is read as paragraph lines first; blocks begin
        // after that.
        if (!SkipLineEnds(c)) mwAddChildren(node, ParseParagraphLines(c));
        while (c.Len && !AtStop(c)) {
          const char* before = c.Text;
          mwAddChildren(node, ParseBlocks(c));
          // ParseBlocks may return without reading anything, which would otherwise repeat forever.
          if (c.Text == before) break;
        }
      }
      // Blanks are skipped only together with the element's own closing tag; otherwise they stay
      // in the input.
      uint32_t blanks = mwCountInSet(c, kRawTrailing);
      if (uint32_t n = CloseTagAt({c.Text + blanks, c.Len - blanks}, tag, false))
        mwSliceAdvance(c, blanks + n);
      if ((entry.Output & mwOutputDropWhenEmpty) && !node->FirstChild && !node->FirstAttribute) {
        mwFreeTree(node);
        s = c;
        return DroppedBlock;
      }
    }
  }
  s = c;
  return node;
}

uint32_t TMediaWikiConverter::InlineElementEnds(const mwSliceRec& s, const mwStopRec* e) {
  if (s.Len >= 3 && s.Text[0] == '<' && s.Text[1] == '/') {
    if (!IsAsciiLetter(s.Text[2])) return 0;
    uint32_t nameLen = std::min(TagNameLength(s.Text + 2), s.Len - 2);
    mwSliceRec rest{s.Text + 2 + nameLen, s.Len - 2 - nameLen};
    uint32_t ws = WhiteSpace(rest);
    if (ws >= rest.Len || rest.Text[ws] != '>') return 0;
    int32_t t = TagIndexAt(s.Text + 2, nameLen);
    // A closing tag allowed as a block ends the inline element too, so an unclosed one cannot
    // swallow the end of its container. Unknown names and other inline closing tags do not stop
    // it.
    if (t < 0 || (t != e->TagIndex && !(mwTagTable[t].Allowed & mwTagBlock))) return 0;
    return 2 + nameLen + ws + 1;
  }
  if (IsListStart(s)) return 1;
  // This gives 0 outside a wiki table or away from a line start, as TableLineMarker demands both.
  return IsTableMarker(s);
}

uint32_t TMediaWikiConverter::BlockElementEnds(const mwSliceRec& s, const mwStopRec* e) {
  // Only white space and comments before a tag, a rule or a heading end the element; the
  // first bytes tell most positions apart (a word, or one blank before a word) without
  // measuring anything.
  auto mayEnd = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '-' || c == '=';
  };
  if (!s.Len || !mayEnd(s.Text[0])) return 0;
  // " a" is turned down here, while two blanks before a word go on to the full measurement.
  if ((s.Text[0] == ' ' || s.Text[0] == '\t') && s.Len > 1 && !mayEnd(s.Text[1])) return 0;
  const int32_t a = e->TagIndex;
  mwSliceRec c = s;
  uint32_t ws = WhiteSpace(c);
  mwSliceAdvance(c, ws);
  // Headings end at a rule and "p" at a heading, neither of which is a tag, so RuleOf cannot cover
  // them.
  if (a >= tnH1 && a <= tnH6)
    if (uint32_t n = RuleStart(c)) return ws + n;
  if (a == tnP)
    if (uint32_t n = HeadingStart(c)) return ws + n;
  if (c.Len < 2 || c.Text[0] != '<') return 0;
  const bool closing = c.Text[1] == '/';
  const uint32_t at = closing ? 2 : 1;
  if (at >= c.Len || !IsAsciiLetter(c.Text[at])) return 0;
  uint32_t nameLen = std::min(TagNameLength(c.Text + at), c.Len - at);
  int32_t t = TagIndexAt(c.Text + at, nameLen);
  ElementRule rule = RuleOf(t);
  bool stops;
  if (!closing) {
    stops = (rule.OpenEnds & Bit(a)) != 0;
  } else if (rule.CloseEnds & Bit(a)) {
    // Only when the closing tag names an element that is open around this one.
    stops = false;
    // Walks outwards from this element and gives up at the first entry without a tag index.
    // "</ul>" thus ends an open li when a ul is found around it, and is ignored by the li when
    // there is none.
    for (const mwStopRec* o = e; o && o->TagIndex >= 0; o = o->Next)
      if (o->TagIndex == t) {
        stops = true;
        break;
      }
  } else {
    // The sets leave out the element's own tag, so "</div>" ends a div through this comparison.
    stops = t == a;
  }
  if (!stops) return 0;
  const char* gt = NextGreater(c.Text + at);
  if (!gt || gt >= s.Text + s.Len) return 0;
  // Counted from s, so leading white space is included: "\n</div>" gives 7.
  return static_cast<uint32_t>(gt + 1 - s.Text);
}
