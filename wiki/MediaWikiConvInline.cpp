// The markup converter's inline level: runs of inline text with bold and italic quotes,
// internal links with images, categories and language links, external links and bare
// URLs, and the magic links for ISBN, PMID and RFC numbers.
#include "platform/rtl/ScopeGuard.h"
#include "wiki/MediaWikiConv.h"

#include "wiki/mwEntities.h"
#include "wiki/mwTags.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWiki.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char kBlank[] = " ";

// Constructs whose failures are remembered.
enum : uint32_t { kInternalLink = 1, kExternalLink = 2, kLinkRun = 3, kExternalRun = 4 };

const char* const kImageOptions[] = {"thumbnail", "thumb",  "right",       "left",     "none",
                                     "center",    "centre", "framed",      "enframed", "frame",
                                     "frameless", "page",   "upright",     "border",   "baseline",
                                     "sub",       "super",  "sup",         "top",      "text-top",
                                     "middle",    "bottom", "text-bottom", "link=",    "alt="};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes that end a URL: 0 to 32, double quote, "<", ">", "[", "]", 127, and for bare URLs "|".
bool EndsUrl(unsigned char c, bool bare) {
  return c <= 32 || c == '"' || c == '<' || c == '>' || c == '[' || c == ']' || c == 127 ||
         (bare && c == '|');
}

// Bytes that may start a construct of an inline run or end one (the stop tests look for
// them at their first byte, or after blanks and comments): every other byte, past the
// first of a line, is plain text wherever it stands, except the first letter of a URL
// scheme after a byte that is no letter or digit, which may start a bare URL.
constexpr mwCharSet kMayStartOrStop = mwCharSet::Of(" \t\r\n<-=:|!{}[]#*;_IPR'&");

// The first letters of the URL schemes, in either case.
constexpr mwCharSet kSchemeStarts = mwCharSet::Of("fghimntFGHIMNT");

// The plain bytes from P on (see kMayStartOrStop), P not being the first of a line.
uint32_t PlainRun(const char* p, const char* end) {
  const char* q = p;
  while (q < end && !kMayStartOrStop.Contains(*q) &&
         (IsAlnum(q[-1]) || !kSchemeStarts.Contains(*q)))
    ++q;
  return static_cast<uint32_t>(q - p);
}

// True when the text starts with Word, ASCII letters compared without case.
bool StartsFolded(const char* text, const char* word, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (mwAsciiLower(text[i]) != word[i]) return false;
  return true;
}

// What the quote runs of a line have opened so far: nothing, bold, italic, italic inside
// bold, bold inside italic, or bold and italic opened by one run of five.
enum class Quotes : int { None, Bold, Italic, BoldItalic, ItalicBold, BoldItalicTogether };

// A run of apostrophes that counts: two for italic, three for bold, five for both.
enum class QuoteRun : uint32_t { None = 0, Italic = 2, Bold = 3, Both = 5 };

// The key of a state and the run that meets it, for switching over the pairs.
constexpr int Transition(Quotes state, QuoteRun run) {
  return static_cast<int>(state) * 10 + static_cast<int>(run);
}

// How many bold and italic nodes are open in a state.
constexpr int OpenQuoteNodes(Quotes state) {
  return state == Quotes::None ? 0 : state == Quotes::Bold || state == Quotes::Italic ? 1 : 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Inline runs

uint32_t TMediaWikiConverter::ParseInline(mwSliceRec& s, mwTreeNodeRec*& head, uint32_t flags,
                                          RunRole role, bool* aborted) {
  const char* start = s.Text;
  const char* end = s.Text + s.Len;
  head = nullptr;
  mwTreeNodeRec* current = nullptr;              // where the next node goes
  Quotes state = Quotes::None;                   // what the quote runs have opened
  QuoteRun pending = QuoteRun::None;             // a quote run not yet applied
  mwTreeNodeRec* opened[2] = {nullptr, nullptr}; // the open bold and italic nodes
  const uint32_t runKind = role == RunRole::LinkText ? kLinkRun : kExternalRun;
  const bool memoRun = role != RunRole::Plain;

  auto isOpen = [&](const mwTreeNodeRec* n) {
    const int count = OpenQuoteNodes(state);
    return n && ((count >= 1 && n == opened[0]) || (count == 2 && n == opened[1]));
  };
  // Adds a node list at the current position: inside the current node when it is an
  // open bold or italic node, else after it.
  auto place = [&](mwTreeNodeRec* list) {
    if (!head) {
      head = list;
      current = mwLastSibling(list);
    } else if (isOpen(current)) {
      current = mwAddChildren(current, list);
    } else {
      current = mwAppendSiblings(current, list);
    }
  };
  auto open = [&](uint8_t kind) {
    mwTreeNodeRec* n = mwNewNode(kind);
    opened[state == Quotes::None ? 0 : 1] = n;
    place(n);
    current = n;
  };
  // Climbs K levels from the current node; the next content goes after the node
  // reached, or into it after its last child when it is still open in the new state.
  auto close = [&](int k, Quotes newState) {
    mwTreeNodeRec* child = current;
    mwTreeNodeRec* node = current;
    for (int i = 0; i < k && node->Parent; ++i) {
      child = node;
      node = node->Parent;
    }
    state = newState;
    current = isOpen(node) ? child : node;
  };
  auto applyQuotes = [&] {
    const QuoteRun q = pending;
    pending = QuoteRun::None;
    if (q == QuoteRun::None) return;
    switch (Transition(state, q)) {
    case Transition(Quotes::None, QuoteRun::Italic):
      open(nkItalic);
      state = Quotes::Italic;
      break;
    case Transition(Quotes::None, QuoteRun::Bold):
      open(nkBold);
      state = Quotes::Bold;
      break;
    case Transition(Quotes::None, QuoteRun::Both):
      open(nkBold);
      state = Quotes::BoldItalicTogether;
      open(nkItalic);
      break;
    case Transition(Quotes::Bold, QuoteRun::Italic):
      open(nkItalic);
      state = Quotes::BoldItalic;
      break;
    case Transition(Quotes::Bold, QuoteRun::Bold):
      close(1, Quotes::None);
      break;
    case Transition(Quotes::Bold, QuoteRun::Both):
      close(1, Quotes::None);
      open(nkItalic);
      state = Quotes::Italic;
      break;
    case Transition(Quotes::Italic, QuoteRun::Italic):
      close(1, Quotes::None);
      break;
    case Transition(Quotes::Italic, QuoteRun::Bold):
      open(nkBold);
      state = Quotes::ItalicBold;
      break;
    case Transition(Quotes::Italic, QuoteRun::Both):
      close(1, Quotes::None);
      open(nkBold);
      state = Quotes::Bold;
      break;
    case Transition(Quotes::BoldItalic, QuoteRun::Italic):
      close(2, Quotes::Bold);
      break;
    case Transition(Quotes::BoldItalic, QuoteRun::Bold):
      close(2, Quotes::None);
      open(nkItalic);
      state = Quotes::Italic;
      break;
    case Transition(Quotes::BoldItalic, QuoteRun::Both):
      close(2, Quotes::None);
      break;
    case Transition(Quotes::ItalicBold, QuoteRun::Italic):
      close(2, Quotes::None);
      open(nkBold);
      state = Quotes::Bold;
      break;
    case Transition(Quotes::ItalicBold, QuoteRun::Bold):
      close(2, Quotes::Italic);
      break;
    case Transition(Quotes::ItalicBold, QuoteRun::Both):
      close(2, Quotes::None);
      break;
    case Transition(Quotes::BoldItalicTogether, QuoteRun::Italic):
      close(2, Quotes::Bold);
      break;
    case Transition(Quotes::BoldItalicTogether, QuoteRun::Bold): {
      // Bold and italic were opened together: the inner node becomes bold, the outer
      // italic, and the content goes on in the italic node after the bold one.
      opened[1]->Kind = nkBold;
      opened[0]->Kind = nkItalic;
      current = opened[1];
      state = Quotes::Italic;
      break;
    }
    case Transition(Quotes::BoldItalicTogether, QuoteRun::Both):
      close(2, Quotes::None);
      break;
    }
  };
  auto addNode = [&](mwTreeNodeRec* n) {
    if (!n || IsMarker(n)) return;
    applyQuotes();
    place(n);
  };
  // The end the memo knows for a link text that starts here, if any, and whether the
  // link then fails.
  auto knownFailure = [&](const char* p, const char** stop) {
    uint32_t off = Offset(p);
    if (FRunStarts.empty() || !FRunStarts[off]) return false;
    const uint32_t* known =
        FRunEnds.Find(MemoKey(runKind * 8 + flags, {p, static_cast<uint32_t>(end - p)}));
    if (!known) return false;
    const char* r = FLow + *known;
    *stop = r;
    if (role == RunRole::LinkText)
      return !(end - r >= 2 && r[0] == ']' && r[1] == ']') || r == start;
    return !(r < end && r[0] == ']');
  };
  // A link text at the deepest nesting attempts no links of its own, so the link texts
  // that could start inside it are never measured; every position it passes where such
  // a text can start is remembered instead, each reaching the same end: after "|" for an
  // internal link, after blanks, a comment or the URL for an external one.
  std::vector<const char*> passed;
  const bool atDepthCap = memoRun && !CanNest();
  auto canStartText = [&](const char* p) {
    char before = p[-1];
    if (role == RunRole::LinkText) return before == '|';
    return before == ' ' || before == '\t' || before == '>' ||
           EndsUrl(static_cast<unsigned char>(*p), false) || *p == '\'' || *p == '&';
  };
  auto remember = [&](const char* stop) {
    if (FRunStarts.empty()) FRunStarts.assign(static_cast<size_t>(FHigh - FLow) + 1, false);
    passed.push_back(start);
    for (const char* p : passed) {
      FRunStarts[Offset(p)] = true;
      FRunEnds.Set(MemoKey(runKind * 8 + flags, {p, static_cast<uint32_t>(end - p)}), Offset(stop));
    }
  };

  {
    const auto cleanUp = OnUnwind([&] {
      mwFreeTree(head);
      head = nullptr;
    });
    while (s.Len) {
      ++FSteps;
      const char* stop = nullptr;
      if (memoRun && knownFailure(s.Text, &stop)) {
        remember(stop);
        mwFreeTree(head);
        head = nullptr;
        if (aborted) *aborted = true;
        return static_cast<uint32_t>(s.Text - start);
      }
      if (atDepthCap && s.Text != start && canStartText(s.Text)) passed.push_back(s.Text);
      if (AtStop(s)) break;
      if (SkipComments(s)) continue;
      if (uint32_t lb = TmwIs::LineBreak(s)) {
        if (flags & kBlankForLineBreak) addNode(mwNewTextNode(kBlank, 1));
        if (flags & kTakeLineBreak) mwSliceAdvance(s, lb);
        if (flags & kStopAtLineBreak) break;
      }
      if (!s.Len || IsTocSwitch(s)) break;
      if (s.Text[0] == '<') {
        mwTreeNodeRec* tag = ParseHtmlTag(s, TagContext::Inline);
        if (tag) {
          addNode(tag);
          if (AtLineStart(s.Text)) break;
          continue;
        }
        tag = ParseHtmlTag(s, TagContext::Block);
        if (tag == DroppedBlock) break;
        if (tag) {
          addNode(tag);
          continue;
        }
      }
      // Each construct has its own first byte; a bare URL starts a word.
      mwTreeNodeRec* n = nullptr;
      switch (s.Text[0]) {
      case '_':
        n = ParseMagicWord(s);
        break;
      case 'I':
        n = ParseMagicLink(s, "ISBN", 7, nkIsbn, true);
        break;
      case 'P':
        n = ParseMagicLink(s, "PMID", 6, nkPmid, false);
        break;
      case 'R':
        n = ParseMagicLink(s, "RFC", 5, nkRfc, false);
        break;
      case '[':
        n = ParseInternalLink(s);
        if (!n) n = ParseExternalLink(s);
        break;
      default:
        break;
      }
      if (!n && !(s.Text > FLow && IsAlnum(s.Text[-1]))) n = ParseBareUrl(s);
      if (n) {
        addNode(n);
        continue;
      }
      uint32_t quotes = QuoteRunLength(s);
      if (quotes == 2 || quotes == 3 || quotes == 5) {
        pending = static_cast<QuoteRun>(quotes);
        mwSliceAdvance(s, quotes);
        continue;
      }
      uint32_t unit = 1;
      uint32_t cp;
      if (s.Text[0] == '&')
        if (uint32_t e = mwDecodeEntity(s.Text, s.Len, cp)) unit = e;
      applyQuotes();
      if (!current) {
        head = current = mwNewTextNode(s.Text, unit);
      } else if (isOpen(current)) {
        current = mwAddText(current, s.Text, unit);
      } else {
        current = mwAppendText(current, s.Text, unit);
      }
      mwSliceAdvance(s, unit);
      // The plain bytes after it join the same text at once: each would pass every test
      // above without effect. A link text keeps going byte by byte for its memo.
      if (!memoRun) {
        if (const uint32_t plain = PlainRun(s.Text, s.Text + s.Len)) {
          current = mwAppendText(current, s.Text, plain);
          FSteps += plain;
          mwSliceAdvance(s, plain);
        }
      }
    }
  }
  if (memoRun) remember(s.Text);
  return static_cast<uint32_t>(s.Text - start);
}

uint32_t TMediaWikiConverter::QuoteRunLength(const mwSliceRec& s) {
  // The run is measured to the end of the text once, so a long run of apostrophes,
  // read one apostrophe at a time, is not counted again at each of them.
  if (!s.Len || s.Text[0] != '\'') return 0;
  if (!(s.Text >= FQuoteFrom && s.Text < FQuoteTo)) {
    FQuoteFrom = s.Text;
    FQuoteTo = s.Text;
    while (FQuoteTo < FHigh && *FQuoteTo == '\'')
      ++FQuoteTo;
    FSteps += static_cast<uint64_t>(FQuoteTo - FQuoteFrom) / 16;
  }
  const char* end = std::min(FQuoteTo, s.Text + s.Len);
  return static_cast<uint32_t>(end - s.Text);
}

// ---------------------------------------------------------------------------
// Internal links, images, categories and language links

mwTreeNodeRec* TMediaWikiConverter::ParseInternalLink(mwSliceRec& s) {
  if (s.Len < 3 || s.Text[0] != '[' || s.Text[1] != '[' || !Wiki || OverBudget()) return nullptr;
  if (KnownFailure(kInternalLink, s)) return nullptr;
  if (!CanNest()) {
    // Too deep: the link is text, and stays text wherever this context meets it again.
    RememberFailure(kInternalLink, s);
    return nullptr;
  }
  mwSliceRec c = s;
  mwSliceAdvance(c, 2);
  bool colon = mwEatChar(c, ':') != 0;
  mwTitleRec title;
  uint32_t used = Wiki->ParseTitle(c, title);
  FSteps += used / 16;
  if (!used) {
    RememberFailure(kInternalLink, s);
    return nullptr;
  }
  mwSliceRec target{c.Text, used};
  mwSliceAdvance(c, used);
  // A link cannot reach over the end of what encloses it; but the "]" that ends an
  // external link's text does not cut a link written inside that text: its "]]" closes it.
  const mwStopRec* stop = nullptr;
  if (AtStop(c, &stop) &&
      !(stop->Test == mwStopTest::CloseBracket && c.Len >= 2 && c.Text[1] == ']')) {
    RememberFailure(kInternalLink, s);
    return nullptr;
  }
  int32_t ns = title.NameSpace ? title.NameSpace->Id : 0;
  uint8_t kind = nkLink;
  if (!colon && title.NameSpace && ns == 6)
    kind = nkImage;
  else if (!colon && title.NameSpace && ns == 14)
    kind = nkCategory;
  else if (!colon && Wiki->IsLanguageLink(title))
    kind = nkLanguageLink;
  mwTreeNodeRec* node = mwNewNodeSlice(kind, target);
  bool ok = true;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(node); });
    if (kind == nkImage) {
      SkipBlanksAndComments(c);
      ParseImageOptions(c, node);
    } else if (c.Len && c.Text[0] == '|') {
      mwSliceNext(c);
      mwTreeNodeRec* text = nullptr;
      bool aborted = false;
      PushStop(2, mwStopTest::LinkClose);
      uint32_t consumed;
      {
        const auto pop = OnExit([this] { PopStop(); });
        consumed = ParseInline(c, text, kAcrossLines, RunRole::LinkText, &aborted);
      }
      if (aborted || (!text && !consumed)) ok = false;
      mwAddChildren(node, text);
    }
    if (ok && !mwSkip(c, TmwIs::LinkClose)) ok = false;
  }
  if (!ok) {
    mwFreeTree(node);
    RememberFailure(kInternalLink, s);
    return nullptr;
  }
  s = c;
  return node;
}

void TMediaWikiConverter::ParseImageOptions(mwSliceRec& s, mwTreeNodeRec* image) {
  while (mwEatChar(s, '|')) {
    uint32_t n = ImageSegmentEnd(s);
    if (!n) break;
    mwSliceRec segment{s.Text, n};
    if (!IsImageOption(segment) && CanNest()) {
      PushStop(4, mwStopTest::NeverStops);
      mwTreeNodeRec* caption;
      {
        const auto pop = OnExit([this] { PopStop(); });
        caption = ParseCaption(segment);
      }
      if (caption) {
        mwFreeTree(image->FirstChild);
        image->FirstChild = nullptr;
        mwInsertChildren(image, caption);
      }
    }
    mwSliceAdvance(s, n);
  }
}

mwTreeNodeRec* TMediaWikiConverter::ParseCaption(mwSliceRec segment) {
  mwTreeNodeRec* head = nullptr;
  while (segment.Len) {
    mwTreeNodeRec* line = nullptr;
    if (!ParseInline(segment, line, kOneLine)) break;
    if (line) {
      head = line;
      mwTreeNodeRec* tail = mwLastSibling(head);
      {
        const auto cleanUp = OnUnwind([&] { mwFreeTree(head); });
        if (mwTreeNodeRec* rest = ParseBlocks(segment)) mwAppendSiblings(tail, rest);
      }
      break;
    }
  }
  return head;
}

uint32_t TMediaWikiConverter::ImageSegmentEnd(const mwSliceRec& s) {
  // The scan over the whole text from a position with the nested flag clear or set
  // always ends at the same marker, so the states it starts from and passes at bytes
  // that can change it are remembered with the answer (a run of other bytes only leads
  // on to the next such byte); a slice that ends before the marker has no segment end.
  static constexpr mwCharSet kPlain = mwCharSet::Range(0, 255) - mwCharSet::Of("<[]|");
  const char* p = s.Text;
  int flag = 0;
  std::vector<uint64_t>& visited = FVisited;
  visited.clear();
  int32_t result = -1;
  while (p < FHigh) {
    ++FSteps;
    uint64_t state = 2 * static_cast<uint64_t>(p - FLow) + static_cast<uint64_t>(flag);
    if (const uint32_t* known = FSegmentEnds.Find(state + 1)) {
      result = static_cast<int32_t>(*known) - 1;
      break;
    }
    visited.push_back(state);
    mwSliceRec rest{p, static_cast<uint32_t>(FHigh - p)};
    if (uint32_t plain = mwCountInSet(rest, kPlain)) {
      FSteps += plain / 16;
      p += plain;
      continue;
    }
    char c = *p;
    if (c == '<') {
      uint32_t n = Section(rest, tnNowiki);
      if (!n) n = Comment(rest);
      p += n ? n : 1;
    } else if (c == '[' && p + 1 < FHigh && p[1] == '[') {
      flag = 1;
      p += 2;
    } else if (c == ']' && p + 1 < FHigh && p[1] == ']') {
      if (!flag) {
        result = static_cast<int32_t>(p - FLow);
        break;
      }
      flag = 0;
      p += 2;
    } else if (c == '|' && !flag) {
      result = static_cast<int32_t>(p - FLow);
      break;
    } else {
      ++p;
    }
  }
  for (uint64_t state : visited)
    FSegmentEnds.Set(state + 1, static_cast<uint32_t>(result + 1));
  if (result < 0) return 0;
  const char* marker = FLow + result;
  uint32_t markerLen = *marker == '|' ? 1 : 2;
  if (marker + markerLen > s.Text + s.Len) return 0;
  return static_cast<uint32_t>(marker - s.Text);
}

bool TMediaWikiConverter::IsImageOption(mwSliceRec segment) {
  SkipBlanksAndComments(segment);
  for (const char* option : kImageOptions)
    if (mwSliceBeginsWith(segment, option)) return true;
  uint32_t digits = mwCountInSet(segment, mwCharSet::Range('0', '9'));
  if (!digits) return false;
  mwSliceAdvance(segment, digits);
  SkipBlanksAndComments(segment);
  if (mwEatChar(segment, 'x')) {
    SkipBlanksAndComments(segment);
    digits = mwCountInSet(segment, mwCharSet::Range('0', '9'));
    if (!digits) return false;
    mwSliceAdvance(segment, digits);
    SkipBlanksAndComments(segment);
  }
  return mwSliceBeginsWith(segment, "px") != 0;
}

// ---------------------------------------------------------------------------
// External links and bare URLs

uint32_t TMediaWikiConverter::UrlLength(const mwSliceRec& s, bool bare) {
  if (s.Len < 7 || !kSchemeStarts.Contains(s.Text[0])) return 0;
  uint32_t colon = 0;
  for (uint32_t i = 3; i <= 6; ++i)
    if (s.Text[i] == ':') {
      colon = i;
      break;
    }
  if (!colon) return 0;
  const char* t = s.Text;
  bool known = false;
  switch (colon) {
  case 3:
    known = StartsFolded(t, "ftp", 3) || StartsFolded(t, "irc", 3);
    break;
  case 4:
    known = StartsFolded(t, "http", 4) || StartsFolded(t, "news", 4);
    break;
  case 5:
    known = StartsFolded(t, "https", 5);
    break;
  case 6:
    known = StartsFolded(t, "mailto", 6) || StartsFolded(t, "telnet", 6) ||
            StartsFolded(t, "gopher", 6);
    break;
  }
  if (!known) return 0;
  uint32_t scheme;
  if (colon == 6 && StartsFolded(t, "mailto", 6)) {
    scheme = 7;
  } else {
    if (s.Len < colon + 3 || t[colon + 1] != '/' || t[colon + 2] != '/') return 0;
    scheme = colon + 3;
  }
  uint32_t i = scheme;
  while (i < s.Len) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (EndsUrl(c, bare)) break;
    if (c == '\'' && i + 1 < s.Len && t[i + 1] == '\'') break;
    if (c == '&') {
      uint32_t cp;
      if (mwDecodeNamedEntity(t + i, s.Len - i, cp) && cp < 128 &&
          EndsUrl(static_cast<unsigned char>(cp), bare))
        break;
    }
    ++i;
  }
  FSteps += i / 16;
  return i > scheme ? i : 0;
}

mwTreeNodeRec* TMediaWikiConverter::ParseExternalLink(mwSliceRec& s) {
  if (s.Len < 8 || s.Text[0] != '[' || OverBudget()) return nullptr;
  mwSliceRec c = s;
  mwSliceNext(c);
  uint32_t url = UrlLength(c, false);
  if (!url || KnownFailure(kExternalLink, s)) return nullptr;
  if (!CanNest()) {
    RememberFailure(kExternalLink, s);
    return nullptr;
  }
  mwTreeNodeRec* node = mwNewNodeText(nkExternalLink, c.Text, url);
  mwSliceAdvance(c, url);
  SkipBlanksAndComments(c);
  bool ok = true;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(node); });
    if (!c.Len || c.Text[0] != ']') {
      // The text ends at the line's end: a line break before "]" leaves no link.
      mwTreeNodeRec* text = nullptr;
      bool aborted = false;
      PushStop(2, mwStopTest::CloseBracket);
      {
        const auto pop = OnExit([this] { PopStop(); });
        ParseInline(c, text, kStopAtLineBreak, RunRole::ExternalLinkText, &aborted);
      }
      if (aborted) ok = false;
      mwAddChildren(node, text);
    }
    if (ok && !mwEatChar(c, ']')) ok = false;
  }
  if (!ok) {
    mwFreeTree(node);
    RememberFailure(kExternalLink, s);
    return nullptr;
  }
  s = c;
  return node;
}

mwTreeNodeRec* TMediaWikiConverter::ParseBareUrl(mwSliceRec& s) {
  if (s.Text > FLow && IsAlnum(s.Text[-1])) return nullptr;
  uint32_t url = UrlLength(s, true);
  if (!url) return nullptr;
  mwTreeNodeRec* node = mwNewNodeText(nkExternalLink, s.Text, url);
  mwAddText(node, s.Text, url);
  mwSliceAdvance(s, url);
  return node;
}

// ---------------------------------------------------------------------------
// Magic links

mwTreeNodeRec* TMediaWikiConverter::ParseMagicLink(mwSliceRec& s, const char* keyword,
                                                   uint32_t minLen, uint8_t kind, bool isbn) {
  if (s.Len < minLen || s.Text[0] != keyword[0]) return nullptr;
  uint32_t k = static_cast<uint32_t>(std::strlen(keyword));
  if (std::memcmp(s.Text, keyword, k) != 0) return nullptr;
  mwSliceRec c{s.Text + k, s.Len - k};
  bool blank = false;
  while (c.Len) {
    if (c.Text[0] == ' ' || c.Text[0] == '\t') {
      blank = true;
      mwSliceNext(c);
    } else if (uint32_t n = Comment(c)) {
      mwSliceAdvance(c, n);
    } else {
      break;
    }
  }
  if (!blank) return nullptr;
  uint32_t n = 0;
  while (n < c.Len && (IsDigit(c.Text[n]) ||
                       (isbn && (c.Text[n] == '-' || c.Text[n] == 'X' || c.Text[n] == 'x'))))
    ++n;
  if (!n) return nullptr;
  mwTreeNodeRec* node = mwNewNodeText(kind, c.Text, n);
  mwSliceAdvance(c, n);
  s = c;
  return node;
}
