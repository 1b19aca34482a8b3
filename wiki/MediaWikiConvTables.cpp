// The markup converter's wiki tables: "{|" ... "|}" with a caption line "|+", row lines
// "|-", data cells "|" and "||", header cells "!" and "!!", attributes on the table,
// caption, row and cell lines, cell content that goes on over further lines as blocks,
// and tables nested in cells.
#include "platform/rtl/ScopeGuard.h"
#include "wiki/MediaWikiConv.h"

#include "wiki/mwTags.h"
#include "wiki/mwUtils.h"

#include <cstring>
#include <vector>

namespace {

enum : uint32_t { kTable = 5 };

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

uint32_t TMediaWikiConverter::IsTableStart(const mwSliceRec& s) {
  uint32_t b = BlanksAndComments(s);
  return s.Len - b >= 2 && s.Text[b] == '{' && s.Text[b + 1] == '|' ? b + 2 : 0;
}

uint32_t TMediaWikiConverter::TableLineMarker(const mwSliceRec& s, char first, const char* more) {
  // At a line start inside a table: blanks and comments, First, and then one byte of More
  // when More is given; the length from the line start.
  if (TableDepth <= 0 || !s.Len || !AtLineStart(s.Text)) return 0;
  uint32_t b = BlanksAndComments(s);
  if (b >= s.Len || s.Text[b] != first) return 0;
  if (!more) return b + 1;
  if (b + 1 >= s.Len || s.Text[b + 1] != *more) return 0;
  return b + 2;
}

uint32_t TMediaWikiConverter::IsTableEnd(const mwSliceRec& s) {
  return TableLineMarker(s, '|', "}");
}

uint32_t TMediaWikiConverter::IsCaptionStart(const mwSliceRec& s) {
  return TableLineMarker(s, '|', "+");
}

uint32_t TMediaWikiConverter::IsRowStart(const mwSliceRec& s) {
  uint32_t n = TableLineMarker(s, '|', "-");
  if (n)
    while (n < s.Len && s.Text[n] == '-')
      ++n;
  return n;
}

uint32_t TMediaWikiConverter::IsCellStart(const mwSliceRec& s) {
  return TableLineMarker(s, '|', nullptr);
}

uint32_t TMediaWikiConverter::IsHeaderStart(const mwSliceRec& s) {
  return TableLineMarker(s, '!', nullptr);
}

uint32_t TMediaWikiConverter::IsCellSeparator(const mwSliceRec& s) {
  if (TableDepth <= 0 || !s.Len || AtLineStart(s.Text)) return 0;
  uint32_t b = BlanksAndComments(s);
  return s.Len - b >= 2 && s.Text[b] == '|' && s.Text[b + 1] == '|' ? b + 2 : 0;
}

uint32_t TMediaWikiConverter::IsHeaderSeparator(const mwSliceRec& s) {
  if (TableDepth <= 0 || !s.Len || AtLineStart(s.Text)) return 0;
  uint32_t b = BlanksAndComments(s);
  if (s.Len - b < 2) return 0;
  char c0 = s.Text[b], c1 = s.Text[b + 1];
  return (c0 == '!' && c1 == '!') || (c0 == '|' && c1 == '|') ? b + 2 : 0;
}

uint32_t TMediaWikiConverter::IsTableMarker(const mwSliceRec& s) {
  if (uint32_t n = IsTableEnd(s)) return n;
  if (uint32_t n = IsCaptionStart(s)) return n;
  if (uint32_t n = IsRowStart(s)) return n;
  if (uint32_t n = IsCellStart(s)) return n;
  return IsHeaderStart(s);
}

bool TMediaWikiConverter::TableCanClose(const char* p) {
  // A table is only made when a later line starts (after blanks and comments) with "|}"
  // or a cell or header marker; the last such line start is found once per text, so a
  // text full of unclosed "{|" is not read to its end again and again.
  if (!FTableMarkerKnown) {
    FTableMarkerKnown = true;
    for (const char* l = FLow; l < FHigh;) {
      if (AtLineStart(l)) {
        mwSliceRec r{l, static_cast<uint32_t>(FHigh - l)};
        uint32_t b = BlanksAndComments(r);
        if (b < r.Len) {
          char c = r.Text[b];
          char next = b + 1 < r.Len ? r.Text[b + 1] : '\0';
          if (c == '!' || (c == '|' && next != '+' && next != '-')) FTableMarkerLast = l;
        }
      }
      // The line ends at the first LF or CR: an LF found fast, then a CR before it.
      const void* lf = std::memchr(l, '\n', static_cast<size_t>(FHigh - l));
      const char* next = lf ? static_cast<const char*>(lf) : FHigh;
      if (const void* cr = std::memchr(l, '\r', static_cast<size_t>(next - l)))
        next = static_cast<const char*>(cr);
      FSteps += static_cast<uint64_t>(next - l) / 16 + 1;
      l = next + 1;
    }
  }
  return FTableMarkerLast && FTableMarkerLast >= p;
}

uint32_t TMediaWikiConverter::FindCellSeparator(const mwSliceRec& s, bool stopAtDoubleBang) {
  // The scan from a position with the link flag clear or set always ends the same way,
  // so the states it starts from and passes at bytes that can change it are remembered
  // with the answer (a run of other bytes only leads on to the next such byte): a line's
  // cells are then measured in one pass however many of them start inside a link.
  static constexpr mwCharSet kPlain = mwCharSet::Range(0, 255) - mwCharSet::Of("\r\n!<[]|");
  if (!s.Len) return 0;
  const char* p = s.Text;
  int inLink = 0;
  const uint64_t bang = stopAtDoubleBang ? 2 : 0;
  std::vector<uint64_t>& visited = FVisited;
  visited.clear();
  int32_t result = -1;
  while (p < FHigh) {
    ++FSteps;
    uint64_t state = 4 * static_cast<uint64_t>(p - FLow) + bang + static_cast<uint64_t>(inLink);
    if (const uint32_t* known = FCellSeparators.Find(state + 1)) {
      result = static_cast<int32_t>(*known) - 1;
      break;
    }
    visited.push_back(state);
    if (uint32_t plain = mwCountInSet({p, static_cast<uint32_t>(FHigh - p)}, kPlain)) {
      FSteps += plain / 16;
      p += plain;
      continue;
    }
    char c = *p;
    bool pair = p + 1 < FHigh && p[1] == c;
    if (c == '\r' || c == '\n' || (c == '!' && stopAtDoubleBang && pair)) break;
    if (c == '<') {
      mwSliceRec rest{p, static_cast<uint32_t>(FHigh - p)};
      uint32_t n = Section(rest, tnNowiki);
      if (!n) n = Comment(rest);
      p += n ? n : 1;
    } else if (c == '[' && pair) {
      inLink = 1;
      p += 2;
    } else if (c == ']' && pair && inLink) {
      inLink = 0;
      p += 2;
    } else if (c == '|' && !inLink) {
      if (!pair) result = static_cast<int32_t>(p - FLow);
      break;
    } else {
      ++p;
    }
  }
  for (uint64_t state : visited)
    FCellSeparators.Set(state + 1, static_cast<uint32_t>(result + 1));
  if (result < 0 || FLow + result >= s.Text + s.Len) return 0;
  return static_cast<uint32_t>(FLow + result - s.Text) + 1;
}

uint32_t TMediaWikiConverter::AttrValueSkip(const mwSliceRec& s) {
  uint32_t n = Comment(s);
  if (!n) n = StrictTag(s, tnNowiki, false);
  if (!n) n = StrictTag(s, tnNowiki, true);
  return n;
}

uint32_t TMediaWikiConverter::TableAttrGap(const mwSliceRec& s) {
  uint32_t i = 0;
  while (i < s.Len) {
    char c = s.Text[i];
    if (c == '"' || c == '\'' || c == '=' || IsAsciiLetter(c)) break;
    uint32_t n = c == '<' ? AttrValueSkip({s.Text + i, s.Len - i}) : 0;
    i += n ? n : 1;
  }
  FSteps += i / 16;
  return i;
}

mwTreeAttrRec* TMediaWikiConverter::ParseAttrList(mwSliceRec s) {
  mwTreeAttrRec* head = nullptr;
  mwTreeAttrRec* last = nullptr;
  const mwRecogniser gap = mwRecogniser::Bind<&TMediaWikiConverter::TableAttrGap>(this);
  const mwRecogniser valueSkip = mwRecogniser::Bind<&TMediaWikiConverter::AttrValueSkip>(this);
  while (s.Len) {
    ++FSteps;
    mwNameValueRec nv;
    uint32_t n = mwParseAttribute(s, nv, gap, valueSkip);
    if (n) {
      AppendAttr(head, last, nv);
      mwSliceAdvance(s, n);
    }
    uint32_t g = mwSkipWhile(s, gap);
    if (!n && !g) mwSliceNext(s);
  }
  return head;
}

mwTreeNodeRec* TMediaWikiConverter::ParseCellContent(mwSliceRec& s, mwStopTest separator) {
  mwTreeNodeRec* head = nullptr;
  PushStop(6, separator);
  {
    const auto pop = OnExit([this] { PopStop(); });
    ParseInline(s, head, kOneLine);
  }
  bool atSeparator =
      separator == mwStopTest::CellSeparator ? IsCellSeparator(s) != 0 : IsHeaderSeparator(s) != 0;
  if (atSeparator) return head;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(head); });
    mwTreeNodeRec* blocks = ParseBlocks(s);
    if (!head) return blocks;
    if (blocks) mwAppendSiblings(head, blocks);
  }
  return head;
}

mwSliceRec TMediaWikiConverter::TakeRestOfLine(mwSliceRec& s) {
  const char* start = s.Text;
  while (s.Len && s.Text[0] != '\n' && s.Text[0] != '\r') {
    uint32_t n = Comment(s);
    mwSliceAdvance(s, n ? n : 1);
  }
  FSteps += static_cast<uint64_t>(s.Text - start) / 16;
  return {start, static_cast<uint32_t>(s.Text - start)};
}

mwTreeNodeRec* TMediaWikiConverter::ParseTable(mwSliceRec& s) {
  uint32_t open = IsTableStart(s);
  // The table and the first cell inside it take two stop entries.
  if (!open || FStopDepth + 2 > mwMaxStopDepth || OverBudget()) return nullptr;
  if (KnownFailure(kTable, s)) return nullptr;
  if (!TableCanClose(s.Text + open)) {
    RememberFailure(kTable, s);
    return nullptr;
  }
  mwSliceRec c = s;
  mwSliceAdvance(c, open);
  SkipBlanksAndComments(c);
  mwTreeNodeRec* table = mwNewNode(nkTable);
  mwAddAttrs(table, ParseAttrList(TakeRestOfLine(c)));
  if (!SkipLineEnds(c)) {
    mwFreeTree(table);
    RememberFailure(kTable, s);
    return nullptr;
  }
  ++TableDepth;
  PushStop(7, mwStopTest::TableMarker);
  mwTreeNodeRec* row = nullptr;     // the row that takes cells
  mwTreeNodeRec* pending = nullptr; // made by "|-", attached with its first cell
  ChildAppender rows{table, nullptr};
  ChildAppender cells;
  {
    const auto cleanUp = OnUnwind([&] {
      PopStop();
      --TableDepth;
      mwFreeTree(pending);
      mwFreeTree(table);
    });
    while (c.Len) {
      ++FSteps;
      if (uint32_t n = IsCaptionStart(c)) {
        mwSliceAdvance(c, n);
        if (table->FirstChild && table->FirstChild->Kind == nkTableCaption) {
          TakeRestOfLine(c);
          mwSkip(c, TmwIs::LineBreak);
          continue;
        }
        mwTreeNodeRec* caption = mwNewNode(nkTableCaption);
        mwInsertChildren(table, caption);
        SkipBlanksAndComments(c);
        if (uint32_t k = FindCellSeparator(c, false)) {
          mwAddAttrs(caption, ParseAttrList({c.Text, k - 1}));
          mwSliceAdvance(c, k);
        }
        SkipBlanksAndComments(c);
        mwTreeNodeRec* text = nullptr;
        ParseInline(c, text, kOneLine);
        mwTrimTrailingBlanks(text);
        mwAddChildren(caption, text);
        continue;
      }
      if (uint32_t n = IsRowStart(c)) {
        mwSliceAdvance(c, n);
        SkipBlanksAndComments(c);
        mwTreeAttrRec* attrs = ParseAttrList(TakeRestOfLine(c));
        if (!SkipLineEnds(c) || IsTableEnd(c)) {
          mwFreeAttrs(attrs);
          break;
        }
        if (IsCaptionStart(c) || IsRowStart(c)) {
          mwFreeAttrs(attrs);
          continue;
        }
        row = nullptr;
        if (!pending) {
          pending = mwNewNode(nkTableRow);
        } else {
          mwFreeAttrs(pending->FirstAttribute);
          pending->FirstAttribute = nullptr;
        }
        mwAddAttrs(pending, attrs);
        continue;
      }
      if (IsTableEnd(c)) break;
      const bool header = IsHeaderStart(c) != 0;
      uint32_t marker = header ? IsHeaderStart(c) : IsCellStart(c);
      if (!marker) {
        mwSliceNext(c);
        continue;
      }
      if (pending) {
        row = pending;
        pending = nullptr;
        rows.Add(row);
        cells = {row, nullptr};
      } else if (!row) {
        row = mwNewNode(nkTableRow);
        rows.Add(row);
        cells = {row, nullptr};
      }
      mwSliceAdvance(c, marker);
      while (c.Len) {
        ++FSteps;
        mwTreeNodeRec* cell = mwNewNode(header ? nkTableHeader : nkTableCell);
        cells.Add(cell);
        SkipBlanksAndComments(c);
        if (uint32_t k = FindCellSeparator(c, header)) {
          mwAddAttrs(cell, ParseAttrList({c.Text, k - 1}));
          mwSliceAdvance(c, k);
        }
        SkipBlanksAndComments(c);
        mwAddChildren(cell, ParseCellContent(c, header ? mwStopTest::HeaderSeparator
                                                       : mwStopTest::CellSeparator));
        uint32_t sep = header ? IsHeaderSeparator(c) : IsCellSeparator(c);
        if (!sep) break;
        mwSliceAdvance(c, sep);
      }
    }
  }
  mwFreeTree(pending);
  PopStop();
  bool closed = mwSkip(c, mwRecogniser::Bind<&TMediaWikiConverter::IsTableEnd>(this)) != 0;
  if (TableDepth > 0) --TableDepth;
  if (!closed && !(c.Len == 0 && row)) {
    mwFreeTree(table);
    RememberFailure(kTable, s);
    return nullptr;
  }
  mwTreeNodeRec* rest = nullptr;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(table); });
    ParseInline(c, rest, kStopAtLineBreak);
  }
  table->NextSibling = rest;
  s = c;
  return table;
}
