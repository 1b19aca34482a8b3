// The markup converter's document and block level: entry points, the stop stack, the memo
// tables and cached scans that keep every parse linear, and the block parsers
// (paragraphs, headings, rules, preformatted blocks, lists, behaviour switches).
#include "wiki/MediaWikiConv.h"
#include "platform/rtl/ScopeGuard.h"

#include "wiki/mwTags.h"
#include "wiki/mwUtils.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// The converter's constant texts: they never merge with page text.
const char kBlank[] = " ";

// Spreads every input bit over the whole word, with arithmetic modulo 2^64. The memo tables take a
// slot from the low bits of a key, so near offsets have to give unrelated low bits.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Compares ranges directly, so the locale has no influence and bytes from 0x80 up, parts of UTF-8
// sequences, are never letters.
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsTagNameByte(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

bool IsListMarker(char c) {
  return c == '#' || c == '*' || c == ':' || c == ';';
}

// The list kind of a marker: ":" and ";" make the same kind.
uint8_t ListKindOf(char c) {
  return c == '#' ? nkOrderedList : c == '*' ? nkUnorderedList : nkDefinitionList;
}

// Unlike ListKindOf, this keeps ":" and ";" apart: a term and a definition are different items of
// the same kind of list.
uint8_t ItemKindOf(char c) {
  return c == ':' ? nkDefinition : c == ';' ? nkTerm : nkListItem;
}

// Appends List to the sibling list Head..Tail.
void AppendList(mwTreeNodeRec*& head, mwTreeNodeRec*& tail, mwTreeNodeRec* list) {
  if (!list) return;
  if (!head) {
    // For the first list the tail has to be looked up, since the list may hold several siblings.
    // Later calls go on from the known tail and do not walk the chain again.
    head = list;
    tail = mwLastSibling(list);
  } else {
    tail = mwAppendSiblings(tail, list);
  }
}

} // namespace

// A marker that is compared by address. It points at a byte of kBlank and not at a node, so it
// must not be read through or freed.
mwTreeNodeRec* const TMediaWikiConverter::ConsumedNoNode =
    reinterpret_cast<mwTreeNodeRec*>(const_cast<char*>(&kBlank[0]));
// The second byte of kBlank gives an address different from the marker above. ParseBlocks tests
// for it before it treats a result as a node.
mwTreeNodeRec* const TMediaWikiConverter::DroppedBlock =
    reinterpret_cast<mwTreeNodeRec*>(const_cast<char*>(&kBlank[1]));

// All stop records are allocated once at full depth. Entries point at each other through Next and
// Canon, so they must not move while the stack grows.
TMediaWikiConverter::TMediaWikiConverter() : FStops(new mwStopRec[mwMaxStopDepth]) {}

TMediaWikiConverter::~TMediaWikiConverter() = default;

// ---------------------------------------------------------------------------
// Entry points

mwTreeNodeRec* TMediaWikiConverter::Parse(const char* text, int32_t len) {
  // A negative length is taken as an empty text.
  return ParseSlice({text, len > 0 ? static_cast<uint32_t>(len) : 0u});
}

// Parses a whole page into a document node. It sets TextStart, which ParseFragment leaves alone,
// so the first byte of a page counts as a line start and the first byte of a fragment does not.
mwTreeNodeRec* TMediaWikiConverter::ParseSlice(const mwSliceRec& slice) {
  TableDepth = 0;
  TextStart = slice.Text;
  BeginText(slice);
  mwTreeNodeRec* root = mwNewNode(nkDocument);
  mwSliceRec s = slice;
  {
    // If a parser throws, the stops still on the stack are removed and the partial tree is freed,
    // so the converter can be used for another text.
    const auto cleanUp = OnUnwind([&] {
      while (StopStack)
        PopStop();
      mwFreeTree(root);
    });
    mwAddChildren(root, ParseBlocks(s));
  }
  return root;
}

// Parses text that begins in the middle of a line: first inline content across lines up to a table
// or list, then the rest as blocks. The two results form one sibling list without a root, which
// the caller receives.
mwTreeNodeRec* TMediaWikiConverter::ParseFragment(const mwSliceRec& slice) {
  BeginText(slice);
  mwSliceRec s = slice;
  mwTreeNodeRec* head = nullptr;
  mwTreeNodeRec* tail = nullptr;
  {
    const auto cleanUp = OnUnwind([&] {
      while (StopStack)
        PopStop();
      mwFreeTree(head);
    });
    PushStop(1, mwStopTest::FragmentStops);
    mwTreeNodeRec* first = nullptr;
    ParseInline(s, first, kAcrossLines);
    // The stop has to go before ParseBlocks runs. Otherwise AtStop would end the block loop at the
    // very table or list that made the inline part stop.
    PopStop();
    AppendList(head, tail, first);
    AppendList(head, tail, ParseBlocks(s));
  }
  return head;
}

// Forgets everything measured on the previous text. The caches hold addresses and offsets of that
// text, so one left over could answer for the wrong bytes.
void TMediaWikiConverter::BeginText(const mwSliceRec& slice) {
  FLow = slice.Text;
  FHigh = slice.Text + slice.Len;
  FFailed.Clear();
  FRunEnds.Clear();
  FRunStarts.clear();
  FSegmentEnds.Clear();
  FCellSeparators.Clear();
  FComments = std::make_unique<TmwCommentScanner>(FHigh);
  for (RunCache& c : FRuns)
    c = RunCache();
  FGtFrom = FGtFound = nullptr;
  FNameAt = nullptr;
  FTagAt = nullptr;
  FQuoteFrom = FQuoteTo = nullptr;
  // FSteps is never reset here, so the limit is set relative to its present value: a fixed base
  // and an allowance for each byte of this text.
  FBudget = FSteps + mwStepsBase + mwStepsPerByte * slice.Len;
  FOverBudget = false;
  FCloseSearches.clear();
  FTableMarkerKnown = false;
  FTableMarkerLast = nullptr;
}

// Once the limit is passed the answer stays true until the next BeginText. Headings and
// preformatted blocks are then refused, and their text falls to the later, simpler parsers.
bool TMediaWikiConverter::OverBudget() {
  if (!FOverBudget && FSteps > FBudget) FOverBudget = true;
  return FOverBudget;
}

bool TMediaWikiConverter::AtLineStart(const char* p) const {
  if (p == TextStart) return true;
  // The test against FLow comes first so that the byte before the text is never read.
  return p > FLow && (p[-1] == '\n' || p[-1] == '\r');
}

// ---------------------------------------------------------------------------
// Memo tables

uint64_t TMediaWikiConverter::ContextKey() const {
  // 0 means that no stop is open. Otherwise the value stands for the set of distinct stops in
  // force, as PushElementStop computed it.
  return StopStack ? StopStack->Context : 0;
}

// Combines what a failed parse depends on: the construct, where the slice starts and ends, and the
// stops in force. The construct takes the low eight bits and must fit in them: construct 3 at
// offset 5 gives 5 * 256 + 3 = 1283 before mixing.
uint64_t TMediaWikiConverter::MemoKey(uint32_t construct, const mwSliceRec& s) const {
  uint64_t at = (static_cast<uint64_t>(Offset(s.Text)) << 8) | construct;
  return Mix(ContextKey() ^ Mix(at) ^ (static_cast<uint64_t>(Offset(s.Text + s.Len)) << 20));
}

// A failure counts only for the same slice under the same stops, because another stop may end the
// content earlier and let the construct succeed.
bool TMediaWikiConverter::KnownFailure(uint32_t construct, const mwSliceRec& s) {
  return FFailed.Find(MemoKey(construct, s)) != nullptr;
}

void TMediaWikiConverter::RememberFailure(uint32_t construct, const mwSliceRec& s) {
  FFailed.Set(MemoKey(construct, s), 1);
}

namespace {

constexpr size_t kMaxSpareMemoTables = 8;
// 65536 slots. The destructor compares this with the capacity, so a table that grew large for one
// long page is released instead of being kept.
constexpr size_t kMaxSpareMemoSlots = size_t(1) << 16;

} // namespace

// One pool for each thread, so tables are taken and returned without a lock.
std::vector<TMediaWikiConverter::MemoTable::Storage>& TMediaWikiConverter::MemoTable::Spare() {
  thread_local std::vector<Storage> spare;
  return spare;
}

// Takes over the storage of a finished table if there is one. It comes back empty but with its
// capacity, which saves the first allocations.
TMediaWikiConverter::MemoTable::MemoTable() {
  auto& spare = Spare();
  if (!spare.empty()) {
    F = std::move(spare.back());
    spare.pop_back();
  }
}

TMediaWikiConverter::MemoTable::~MemoTable() {
  auto& spare = Spare();
  if (spare.size() < kMaxSpareMemoTables && F.Keys.capacity() <= kMaxSpareMemoSlots &&
      F.SpareKeys.capacity() <= kMaxSpareMemoSlots) {
    // Emptied before it is stored, because the constructor takes the storage as it finds it.
    Clear();
    spare.push_back(std::move(F));
  }
}

// Clearing the vectors leaves their capacity in place. Find treats a table without slots as empty,
// and the next Set makes new ones.
void TMediaWikiConverter::MemoTable::Clear() {
  F.Keys.clear();
  F.Values.clear();
  FCount = 0;
}

// Looks from the key's slot onward until it meets the key or a free slot. At least half the slots
// are free, so the loop ends. The returned pointer holds until the next Set or Clear.
const uint32_t* TMediaWikiConverter::MemoTable::Find(uint64_t key) const {
  if (F.Keys.empty()) return nullptr;
  // A key of 0 marks a free slot, so a real 0 is stored and looked up as 1.
  if (!key) key = 1;
  size_t mask = F.Keys.size() - 1;
  for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
    if (F.Keys[i] == key) return &F.Values[i];
    if (!F.Keys[i]) return nullptr;
  }
}

void TMediaWikiConverter::MemoTable::Set(uint64_t key, uint32_t value) {
  if (!key) key = 1;
  // Keeps the table at most half full: with 64 slots, 32 keys fit and the next Set doubles it. An
  // empty table starts with 64. Sizes must stay powers of two for the mask to work.
  if (2 * (FCount + 1) > F.Keys.size()) {
    // Rehashed into the spare blocks, which then become the table's (keeping their
    // capacity for the next growth).
    std::vector<uint64_t>& keys = F.SpareKeys;
    std::vector<uint32_t>& values = F.SpareValues;
    keys.assign(F.Keys.empty() ? 64 : F.Keys.size() * 2, 0);
    values.assign(keys.size(), 0);
    size_t mask = keys.size() - 1;
    // The old keys are all different, so each just needs the next free slot in the new table and
    // no comparison.
    for (size_t j = 0; j < F.Keys.size(); ++j) {
      if (!F.Keys[j]) continue;
      size_t i = static_cast<size_t>(F.Keys[j]) & mask;
      while (keys[i])
        i = (i + 1) & mask;
      keys[i] = F.Keys[j];
      values[i] = F.Values[j];
    }
    F.Keys.swap(keys);
    F.Values.swap(values);
  }
  // Computed again from the present size, since the table may just have grown.
  size_t mask = F.Keys.size() - 1;
  size_t i = static_cast<size_t>(key) & mask;
  while (F.Keys[i] && F.Keys[i] != key)
    i = (i + 1) & mask;
  // The count goes up for a new key alone. A known key gets its value replaced.
  if (!F.Keys[i]) {
    F.Keys[i] = key;
    ++FCount;
  }
  F.Values[i] = value;
}

// ---------------------------------------------------------------------------
// Cached scans. Each answers for a slice that may end before the text does.

uint32_t TMediaWikiConverter::Comment(const mwSliceRec& s) {
  // Seven bytes are the shortest comment, "<!--" and "-->".
  if (s.Len < 7 || s.Text[0] != '<') return 0;
  uint32_t n = FComments->Comment(s.Text);
  // The scanner looks at the whole text, so a comment that ends behind this slice is no comment
  // for it.
  return n <= s.Len ? n : 0;
}

uint32_t TMediaWikiConverter::CachedRun(const mwSliceRec& s, bool lineBreaks) {
  // A run of blanks, tabs (with line breaks: CR and LF) and comments. The last run
  // measured is kept with its comments, so a test that asks at every position of a long
  // run of blanks gets its answer without walking the run again.
  if (!s.Len) return 0;
  // "<" has to pass this quick test because it may open a comment. Whether it does is decided
  // further down.
  char first = s.Text[0];
  if (first != ' ' && first != '\t' && first != '<' &&
      !(lineBreaks && (first == '\r' || first == '\n')))
    return 0;
  // The two sorts of run are cached apart, because a run with line breaks can go on where the
  // other ends.
  RunCache& c = FRuns[lineBreaks ? 1 : 0];
  const char* p = s.Text;
  const char* end = s.Text + s.Len;
  // The cached end is valid just for slices that end at the same place, since a shorter slice may
  // cut the run or a comment in it.
  if (c.From && c.Limit == end && p >= c.From && p <= c.To) {
    // Finds the last comment that starts at or before p. Its start and everything from its end on
    // are places where the rest of the run still counts, but a position inside the comment is
    // measured anew. With a blank, an eight-byte comment and a blank, offsets 0, 1 and 9 give 10,
    // 9 and 1.
    auto it = std::upper_bound(c.Comments.begin(), c.Comments.end(), p,
                               [](const char* q, const auto& cm) { return q < cm.first; });
    if (it == c.Comments.begin() || p >= std::prev(it)->second || p == std::prev(it)->first)
      return static_cast<uint32_t>(c.To - p);
  }
  c.Limit = end;
  c.From = p;
  c.Comments.clear();
  const char* q = p;
  while (q < end) {
    ++FSteps;
    char ch = *q;
    if (ch == ' ' || ch == '\t' || (lineBreaks && (ch == '\r' || ch == '\n'))) {
      ++q;
    } else if (uint32_t n = Comment({q, static_cast<uint32_t>(end - q)})) {
      c.Comments.emplace_back(q, q + n);
      q += n;
    } else {
      break;
    }
  }
  c.To = q;
  return static_cast<uint32_t>(q - p);
}

uint32_t TMediaWikiConverter::BlanksAndComments(const mwSliceRec& s) {
  return CachedRun(s, false);
}

uint32_t TMediaWikiConverter::WhiteSpace(const mwSliceRec& s) {
  return CachedRun(s, true);
}

// Length of an empty rest of line, its line break included. The end of the slice counts as a line
// end. A result of 0 means that other text follows or that the slice is empty.
uint32_t TMediaWikiConverter::LineEnd(const mwSliceRec& s) {
  uint32_t run = BlanksAndComments(s);
  if (run == s.Len) return run;
  uint32_t lb = TmwIs::LineBreak({s.Text + run, s.Len - run});
  return lb ? run + lb : 0;
}

uint32_t TMediaWikiConverter::SkipComments(mwSliceRec& s) {
  uint32_t total = 0;
  while (uint32_t n = Comment(s)) {
    mwSliceAdvance(s, n);
    total += n;
  }
  return total;
}

// Passes whole empty lines. Blanks in front of text stay where they are, because a leading blank
// can make the next line preformatted.
uint32_t TMediaWikiConverter::SkipLineEnds(mwSliceRec& s) {
  uint32_t total = 0;
  while (s.Len) {
    uint32_t n = LineEnd(s);
    if (!n) break;
    mwSliceAdvance(s, n);
    total += n;
  }
  return total;
}

uint32_t TMediaWikiConverter::SkipBlanksAndComments(mwSliceRec& s) {
  uint32_t n = BlanksAndComments(s);
  mwSliceAdvance(s, n);
  return n;
}

// The first ">" at or after p, or null. One search answers for each position from where it began
// up to what it found, and for all later ones if it found nothing. It runs to the end of the text,
// so callers have to check that the result lies in their slice.
const char* TMediaWikiConverter::NextGreater(const char* p) {
  if (!(FGtFrom && p >= FGtFrom && (!FGtFound || p <= FGtFound))) {
    FGtFrom = p;
    FGtFound = nullptr;
    if (p < FHigh) {
      const void* at = std::memchr(p, '>', static_cast<size_t>(FHigh - p));
      // The byte search is fast, so it is charged one step for sixteen bytes.
      FSteps += static_cast<uint64_t>((at ? static_cast<const char*>(at) : FHigh) - p) / 16 + 1;
      FGtFound = static_cast<const char*>(at);
    }
  }
  return FGtFound;
}

// Remembers the last name looked up, because several tests ask about the same tag at the same
// position.
int32_t TMediaWikiConverter::TagIndexAt(const char* p, uint32_t len) {
  if (p != FTagAt || len != FTagLen) {
    FTagAt = p;
    FTagLen = len;
    FTagIndex = mwTagIndex(p, len);
  }
  return FTagIndex;
}

// Measures to the end of the text and not of a slice, so the length depends on the position alone
// and can be kept for it.
uint32_t TMediaWikiConverter::TagNameLength(const char* p) {
  if (p != FNameAt) {
    const char* q = p;
    while (q < FHigh && IsTagNameByte(*q))
      ++q;
    FSteps += static_cast<uint64_t>(q - p);
    FNameAt = p;
    FNameLen = static_cast<uint32_t>(q - p);
  }
  return FNameLen;
}

const char* TMediaWikiConverter::FindCloseTag(int32_t tag, const char* p, bool strict) {
  // Each tag has two searches, a loose and a strict one: tag 7 uses entries 14 and 15.
  CloseSearch& c = FCloseSearches[tag * 2 + (strict ? 1 : 0)];
  // No closing tag lies between the start of the earlier search and its result, so any position in
  // that range has the same answer. This also holds for "none found", which spares unclosed tags a
  // new search each time.
  if (c.From && p >= c.From && (!c.Found || p <= c.Found)) return c.Found;
  c.From = p;
  c.Found = nullptr;
  const char* q = p;
  while (q < FHigh) {
    const void* lt = std::memchr(q, '<', static_cast<size_t>(FHigh - q));
    const char* at = lt ? static_cast<const char*>(lt) : FHigh;
    FSteps += static_cast<uint64_t>(at - q) / 16 + 1;
    if (!lt) break;
    if (CloseTagAt({at, static_cast<uint32_t>(FHigh - at)}, tag, strict)) {
      c.Found = at;
      break;
    }
    q = at + 1;
  }
  return c.Found;
}

uint32_t TMediaWikiConverter::CloseTagAt(const mwSliceRec& s, int32_t tag, bool strict) {
  if (strict) return StrictTag(s, tag, true);
  // "</", an ASCII letter, the name in any ASCII case, then anything up to the next ">".
  const mwSliceRec& name = mwTagTable[tag].Name;
  // The shortest closing tag is "</", the name and ">", three bytes more than the name.
  if (s.Len < name.Len + 3 || s.Text[0] != '<' || s.Text[1] != '/' || !IsAsciiLetter(s.Text[2]))
    return 0;
  for (uint32_t i = 0; i < name.Len; ++i)
    if (mwAsciiLower(s.Text[2 + i]) != name.Text[i]) return 0;
  const char* gt = NextGreater(s.Text + 2 + name.Len);
  if (!gt || gt >= s.Text + s.Len) return 0;
  return static_cast<uint32_t>(gt + 1 - s.Text);
}

// Length of a tag that has nothing but blanks and comments between its name and ">", or 0.
// Attributes are not accepted. For "</nowiki  >" the head is 8 bytes, two blanks follow, and the
// result is 11.
uint32_t TMediaWikiConverter::StrictTag(const mwSliceRec& s, int32_t tag, bool close) {
  const mwSliceRec& name = mwTagTable[tag].Name;
  uint32_t head = name.Len + (close ? 2 : 1);
  if (s.Len < head + 1 || s.Text[0] != '<' || (close && s.Text[1] != '/')) return 0;
  for (uint32_t i = 0; i < name.Len; ++i)
    if (mwAsciiLower(s.Text[head - name.Len + i]) != name.Text[i]) return 0;
  mwSliceRec c{s.Text + head, s.Len - head};
  SkipBlanksAndComments(c);
  if (!c.Len || c.Text[0] != '>') return 0;
  return static_cast<uint32_t>(c.Text + 1 - s.Text);
}

// Length of a section from its opening tag through its closing tag, or 0 if no such tag opens
// here. Without a closing tag in the slice the section takes all the rest.
uint32_t TMediaWikiConverter::Section(const mwSliceRec& s, int32_t tag) {
  uint32_t open = StrictTag(s, tag, false);
  if (!open) return 0;
  const char* end = s.Text + s.Len;
  const char* close = FindCloseTag(tag, s.Text + open, true);
  if (close) {
    uint32_t n = StrictTag({close, static_cast<uint32_t>(end - close)}, tag, true);
    if (close < end && n) return static_cast<uint32_t>(close + n - s.Text);
  }
  return s.Len;
}

// ---------------------------------------------------------------------------
// The stop stack

void TMediaWikiConverter::PushStop(int32_t level, mwStopTest test) {
  // Tag index -1 marks a stop that belongs to no element. InBlockElement and the walk over open
  // elements below rely on it.
  PushElementStop(level, -1, test);
}

void TMediaWikiConverter::PushElementStop(int32_t level, int32_t tagIndex, mwStopTest test) {
  // Callers test CanNest first; the slot vector holds exactly the capped depth.
  assert(FStopDepth < mwMaxStopDepth);
  mwStopRec& e = FStops[static_cast<size_t>(FStopDepth)];
  e.Test = test;
  e.TagIndex = tagIndex;
  e.Level = level;
  e.Next = StopStack;
  // Two entries with the same identity stop at the same places, so an outer one adds nothing to an
  // inner one.
  uint64_t id = Mix((static_cast<uint64_t>(test) << 40) ^
                    (static_cast<uint64_t>(static_cast<uint32_t>(tagIndex)) << 8) ^
                    static_cast<uint64_t>(level));
  if (test == mwStopTest::BlockElementEnds) {
    // A closing tag ends this element when it names one of the elements open around it.
    for (const mwStopRec* o = e.Next; o && o->TagIndex >= 0; o = o->Next)
      id = Mix(id ^ static_cast<uint64_t>(o->TagIndex + 1));
  }
  e.Identity = id;
  e.CanonCount = 0;
  // Canon lists the distinct stops from the inside out, beginning with the entry itself. Its
  // pointers stay good because outer entries outlive this one.
  e.Canon[e.CanonCount++] = &e;
  uint64_t ctx = Mix(id);
  if (e.Next) {
    for (int32_t i = 0; i < e.Next->CanonCount; ++i) {
      mwStopRec* o = e.Next->Canon[i];
      // Skipping repeats keeps Context the same for stacks that behave alike: pushing A, B, A
      // gives the list A, B, just as pushing B, A does. Failures remembered at one depth therefore
      // help at others.
      if (o->Identity == id) continue;
      e.Canon[e.CanonCount++] = o;
      ctx = Mix(ctx ^ o->Identity);
    }
  }
  e.Context = ctx;
  // The entry goes on the stack last, when all its fields are filled.
  StopStack = &e;
  ++FStopDepth;
}

// Stops come off in reverse order of pushing. The slot is used again by the next push, so no
// pointer to the entry may be kept.
void TMediaWikiConverter::PopStop() {
  StopStack = StopStack->Next;
  --FStopDepth;
}

// Returns the length of what stops the parse, or 0. The element tests receive the entry as well,
// because they depend on its tag.
uint32_t TMediaWikiConverter::TestStop(const mwStopRec* e, const mwSliceRec& s) {
  switch (e->Test) {
  case mwStopTest::InlineElementEnds:
    return InlineElementEnds(s, e);
  case mwStopTest::BlockElementEnds:
    return BlockElementEnds(s, e);
  case mwStopTest::FragmentStops:
    return FragmentStops(s);
  case mwStopTest::CloseBracket:
    return TmwIs::CloseBracket(s);
  case mwStopTest::LinkClose:
    return TmwIs::LinkClose(s);
  // Never ends anything itself, but as the innermost entry it hides outer stops whose level is not
  // higher than its own.
  case mwStopTest::NeverStops:
    return 0;
  case mwStopTest::Colon:
    return TmwIs::Colon(s);
  case mwStopTest::CellSeparator:
    return IsCellSeparator(s);
  case mwStopTest::HeaderSeparator:
    return IsHeaderSeparator(s);
  case mwStopTest::TableMarker:
    return IsTableMarker(s);
  case mwStopTest::HeadingEnd:
    return HeadingEnd(s);
  }
  return 0;
}

uint32_t TMediaWikiConverter::AtStop(const mwSliceRec& s, const mwStopRec** which) {
  // Every stop test wants one of these bytes first: its marker, or blanks, a comment or
  // a line break before it. So other positions need no test, nor does a blank or two
  // before any other byte (longer runs of blanks are left to the tests, which measure
  // them once).
  static constexpr mwCharSet kMayStop = mwCharSet::Of("\r\n<-=:|!{]#*;");
  // Counts at most two blanks. For " x" it is 1 and the "x" is in no stop's set, so the answer is
  // 0 without a test. With two blanks the tests decide.
  uint32_t first = 0;
  while (first < s.Len && first < 2 && (s.Text[first] == ' ' || s.Text[first] == '\t'))
    ++first;
  if (first == s.Len || !(first == 2 || kMayStop.Contains(s.Text[first]))) return 0;
  // The innermost entry, then the distinct entries further out whose level is higher.
  const mwStopRec* in = StopStack;
  if (!in) return 0;
  for (int32_t i = 0; i < in->CanonCount; ++i) {
    const mwStopRec* e = in->Canon[i];
    // An outer stop works through an inner one only with a higher level. The end of a heading (8)
    // is seen inside a paragraph (3), while the stops of a fragment (1) are not.
    if (i > 0 && e->Level <= in->Level) continue;
    if (uint32_t n = TestStop(e, s)) {
      if (which) *which = e;
      return n;
    }
  }
  return 0;
}

// Looks at the innermost stop alone: a link or table cell opened inside a paragraph hides it. The
// range test needs the six heading tags to have consecutive indexes.
bool TMediaWikiConverter::InBlockElement() const {
  const mwStopRec* e = StopStack;
  if (!e || e->TagIndex < 0) return false;
  int32_t t = e->TagIndex;
  return t == tnBlockquote || (t >= tnH1 && t <= tnH6) || t == tnLi || t == tnP || t == tnParagraph;
}

// ---------------------------------------------------------------------------
// Blocks

mwTreeNodeRec* TMediaWikiConverter::ParseBlocks(mwSliceRec& s) {
  mwTreeNodeRec* head = nullptr;
  mwTreeNodeRec* tail = nullptr;
  // Set when blanks or empty lines were passed, so that a blank can be put between certain blocks.
  bool gap = false;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(head); });
    while (s.Len) {
      ++FSteps;
      const char* before = s.Text;
      // Tested before anything is consumed, so the caller finds the text that ended the blocks
      // still in place.
      if (AtStop(s)) break;
      if (SkipComments(s)) continue;
      if (SkipLineEnds(s)) {
        gap = true;
        continue;
      }
      if (mwTreeNodeRec* table = ParseTable(s)) {
        if (gap) AppendList(head, tail, mwNewTextNode(kBlank, 1));
        AppendList(head, tail, table);
        continue;
      }
      {
        // Looks past blanks for a tag on a copy. If no tag follows, s still stands before the
        // blanks, which ParsePreformatted needs to see.
        mwSliceRec c = s;
        bool blanks = false;
        while (c.Len) {
          if (c.Text[0] == ' ' || c.Text[0] == '\t') {
            blanks = true;
            mwSliceNext(c);
          } else if (uint32_t n = Comment(c)) {
            mwSliceAdvance(c, n);
          } else {
            break;
          }
        }
        if (blanks) gap = true;
        mwTreeNodeRec* tag = ParseHtmlTag(c, TagContext::Block);
        // A dropped tag was consumed but gives no node, so the position moves on and nothing is
        // appended.
        if (tag == DroppedBlock) {
          s = c;
          continue;
        }
        if (tag) {
          auto isBox = [](const mwTreeNodeRec* n) {
            if (!n || n->Kind != nkHtmlElement) return false;
            int32_t t = mwTagIndexOfSlice(n->Text);
            return t == tnCenter || t == tnDiv;
          };
          if (gap && isBox(tag) && isBox(head)) AppendList(head, tail, mwNewTextNode(kBlank, 1));
          AppendList(head, tail, tag);
          gap = false;
          s = c;
          continue;
        }
      }
      gap = false;
      mwTreeNodeRec* n = ParseTocSwitch(s);
      if (!n) n = ParseMagicWord(s);
      // Inside a paragraph, list item or heading element the text is taken as inline content,
      // without opening another paragraph.
      if (!n && InBlockElement()) {
        SkipBlanksAndComments(s);
        ParseInline(s, n, kOneLineWithBlank);
        AppendList(head, tail, n);
        n = nullptr;
      } else {
        // Each parser returns null and leaves the position alone if its construct does not start
        // here. The paragraph accepts almost anything and therefore comes last.
        if (!n) n = ParseHeading(s);
        if (!n) n = ParseList(s);
        if (!n) n = ParsePreformatted(s);
        if (!n) n = ParseRule(s);
        if (!n) {
          bool consumed = false;
          n = ParseParagraph(s, consumed);
          // Used when the paragraph took nothing, for example because the stop stack was full. A
          // paragraph that consumed text without making nodes does not come here.
          if (!consumed) ParseInline(s, n, kOneLine);
        }
        AppendList(head, tail, n);
      }
      if (s.Text == before) {
        // Nothing applied: the byte is text, so the loop always moves on.
        AppendList(head, tail, mwNewTextNode(s.Text, 1));
        mwSliceNext(s);
      }
    }
  }
  return head;
}

mwTreeNodeRec* TMediaWikiConverter::ParseParagraph(mwSliceRec& s, bool& consumed) {
  consumed = false;
  if (!CanNest()) return nullptr;
  const char* before = s.Text;
  PushElementStop(3, tnParagraph, mwStopTest::BlockElementEnds);
  mwTreeNodeRec* lines;
  {
    // Removes the stop on a normal return and on an exception alike.
    const auto pop = OnExit([this] { PopStop(); });
    lines = ParseParagraphLines(s);
  }
  // Reported apart from the result, since lines may be consumed and yet leave no nodes.
  consumed = s.Text != before;
  if (!lines) return nullptr;
  mwTreeNodeRec* p = mwNewNode(nkParagraph);
  mwAddChildren(p, lines);
  return p;
}

mwTreeNodeRec* TMediaWikiConverter::ParseParagraphLines(mwSliceRec& s) {
  mwTreeNodeRec* head = nullptr;
  mwTreeNodeRec* tail = nullptr;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(head); });
    if (InBlockElement()) SkipBlanksAndComments(s);
    while (s.Len) {
      ++FSteps;
      const char* lineStart = s.Text;
      mwTreeNodeRec* line = nullptr;
      ParseInline(s, line, kOneLine);
      AppendList(head, tail, line);
      // Ends the paragraph before an empty line or whatever starts another block. A leading blank
      // belongs here because it opens a preformatted block.
      if (!s.Len || AtStop(s) || LineEnd(s) || HeadingStart(s) || IsListStart(s) || RuleStart(s) ||
          IsTableStart(s) || s.Text[0] == ' ' || IsTocSwitch(s) || IsBlockTagStart(s))
        break;
      if (s.Text != lineStart) {
        // Two lines of one paragraph are joined by a blank in place of the line break.
        AppendList(head, tail, mwNewTextNode(kBlank, 1));
      } else {
        if (head) AppendList(head, tail, mwNewTextNode(s.Text, 1));
        mwSliceNext(s);
      }
    }
  }
  // Takes off the blank that was added after the last line in the hope of another one.
  mwTrimTrailingBlanks(tail);
  SkipLineEnds(s);
  return head;
}

// Tells whether an opening tag allowed as a block starts here. The result is a mere yes or no, 1
// and not a length, and the ">" must lie in the slice.
uint32_t TMediaWikiConverter::IsBlockTagStart(const mwSliceRec& s) {
  if (s.Len < 2 || s.Text[0] != '<' || !IsAsciiLetter(s.Text[1])) return 0;
  uint32_t n = TagNameLength(s.Text + 1);
  int32_t t = TagIndexAt(s.Text + 1, n);
  if (t < 0 || !(mwTagTable[t].Allowed & mwTagBlock)) return 0;
  const char* gt = NextGreater(s.Text + 1 + n);
  return gt && gt < s.Text + s.Len ? 1 : 0;
}

// Counts the equals signs at a line start, six at most. Further ones belong to the title.
uint32_t TMediaWikiConverter::HeadingStart(const mwSliceRec& s) {
  if (!s.Len || s.Text[0] != '=' || !AtLineStart(s.Text)) return 0;
  uint32_t n = 0;
  while (n < 6 && n < s.Len && s.Text[n] == '=')
    ++n;
  return n;
}

// Matches up to six equals signs that just blanks and comments separate from the line end, and
// returns the length with the line break. For "===" and a line feed that is 4. Seven signs do not
// match at the first one but do at the second.
uint32_t TMediaWikiConverter::HeadingEnd(const mwSliceRec& s) {
  uint32_t d = 0;
  while (d < 6 && d < s.Len && s.Text[d] == '=')
    ++d;
  if (!d) return 0;
  mwSliceRec c{s.Text + d, s.Len - d};
  uint32_t run = BlanksAndComments(c);
  if (run == c.Len) return s.Len;
  uint32_t lb = TmwIs::LineBreak({c.Text + run, c.Len - run});
  return lb ? d + run + lb : 0;
}

mwTreeNodeRec* TMediaWikiConverter::ParseHeading(mwSliceRec& s) {
  uint32_t a = HeadingStart(s);
  if (!a || !CanNest() || OverBudget()) return nullptr;
  const char* lineStart = s.Text;
  // Works on a copy and stores it back at the end, so a line that turns out to be no heading is
  // left untouched for the next parser.
  mwSliceRec c = s;
  mwSliceAdvance(c, a);
  SkipBlanksAndComments(c);
  const char* titleStart = c.Text;
  mwTreeNodeRec* title = nullptr;
  // Level 8 lets the end of the heading be seen through inner stops of a lower level.
  PushStop(8, mwStopTest::HeadingEnd);
  uint32_t used;
  {
    const auto pop = OnExit([this] { PopStop(); });
    used = ParseInline(c, title, kOneLine);
  }
  // An empty title is refused, so a line of nothing but equals signs is not handled as a heading
  // here.
  uint32_t end = used ? HeadingEnd(c) : 0;
  if (!end) {
    mwFreeTree(title);
    return nullptr;
  }
  uint32_t d = 0;
  while (d < 6 && d < c.Len && c.Text[d] == '=')
    ++d;
  mwTreeNodeRec* h = mwNewNode(nkHeading);
  // The smaller number of signs sets the level, and the surplus becomes title text. "=== a ==" has
  // 3 and 2: level 2, with "= " put back in front, so the title is "= a". "== a ===" is level 2
  // with the title "a =".
  if (d < a) {
    mwSetHeadingLevel(h, static_cast<int32_t>(d));
    title = mwPrependText(title, lineStart + d, static_cast<uint32_t>(titleStart - lineStart) - d);
  } else {
    mwSetHeadingLevel(h, static_cast<int32_t>(a));
    if (a < d) {
      if (title)
        mwAppendText(title, c.Text, d - a);
      else
        title = mwNewTextNode(c.Text, d - a);
    }
  }
  mwTrimTrailingBlanks(title);
  mwAddChildren(h, title);
  mwSliceAdvance(c, end);
  SkipLineEnds(c);
  s = c;
  return h;
}

// Four dashes at a line start make a rule, and any further dashes belong to it.
uint32_t TMediaWikiConverter::RuleStart(const mwSliceRec& s) {
  if (s.Len < 4 || std::memcmp(s.Text, "----", 4) != 0 || !AtLineStart(s.Text)) return 0;
  uint32_t n = 4;
  while (n < s.Len && s.Text[n] == '-')
    ++n;
  return n;
}

mwTreeNodeRec* TMediaWikiConverter::ParseRule(mwSliceRec& s) {
  uint32_t n = RuleStart(s);
  if (!n) return nullptr;
  mwSliceAdvance(s, n);
  SkipBlanksAndComments(s);
  mwTreeNodeRec* rule = mwNewNode(nkRule);
  mwTreeNodeRec* rest = nullptr;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(rule); });
    ParseInline(s, rest, kOneLine);
  }
  // Text behind the dashes follows the rule as its sibling and not as its child, so the result can
  // be a list of several nodes.
  rule->NextSibling = rest;
  return rule;
}

mwTreeNodeRec* TMediaWikiConverter::ParsePreformatted(mwSliceRec& s) {
  static const char kLineFeed[] = "\n";
  if (!s.Len || s.Text[0] != ' ' || !AtLineStart(s.Text) || OverBudget()) return nullptr;
  mwTreeNodeRec* pre = nullptr;
  ChildAppender lines;
  bool taken = false;
  uint32_t emptyLines = 0;
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(pre); });
    while (s.Len && s.Text[0] == ' ' && AtLineStart(s.Text)) {
      ++FSteps;
      mwSliceRec c = s;
      // Drops the one blank that marks the line. Further blanks are part of its text.
      mwSliceNext(c);
      mwTreeNodeRec* line = nullptr;
      ParseInline(c, line, kStopAtLineBreak);
      // The line ended at a stop and not at a line break. It is given up as a whole, and s still
      // stands at its start.
      if (c.Len && !TmwIs::LineBreak(c)) {
        mwFreeTree(line);
        break;
      }
      mwSkip(c, TmwIs::LineBreak);
      s = c;
      taken = true;
      if (!line) {
        // Empty lines are counted and not added at once. Those before the first text or after the
        // last one thus leave no trace.
        if (pre) ++emptyLines;
        continue;
      }
      if (!pre) {
        pre = mwNewNode(nkPreformatted);
        lines.Parent = pre;
      } else {
        // One line feed ends the previous line and one more stands for each empty line: with a
        // single empty line between "a" and "b", two are added.
        for (uint32_t i = 0; i <= emptyLines; ++i)
          lines.Add(mwNewTextNode(kLineFeed, 1));
      }
      emptyLines = 0;
      lines.Add(line);
    }
  }
  // Lines that held nothing but blanks were consumed, so an empty node is returned to show that
  // the block was taken.
  if (taken && !pre) pre = mwNewNode(nkPreformatted);
  return pre;
}

uint32_t TMediaWikiConverter::IsListStart(const mwSliceRec& s) {
  return s.Len && IsListMarker(s.Text[0]) && AtLineStart(s.Text) ? 1 : 0;
}

// Reads consecutive marker lines into nested lists. The markers of each line are compared with
// those of the line before: levels that no longer fit are closed, missing ones are opened, and
// otherwise the line adds an item to the current list.
mwTreeNodeRec* TMediaWikiConverter::ParseList(mwSliceRec& s) {
  if (!s.Len || !IsListMarker(s.Text[0])) return nullptr;
  mwTreeNodeRec* result = nullptr;
  mwTreeNodeRec* lastTop = nullptr;   // the last list at the outermost level
  mwTreeNodeRec* item = nullptr;      // the current item, always the last of its list
  ChildAppender kids[mwMaxListDepth]; // the children of the current item of each depth
  char prev[mwMaxListDepth];
  uint32_t depth = 0;
  // Closes the innermost level: the item around the current item's list becomes current.
  auto closeLevel = [&] {
    // The parent of an item is its list, and that list's parent is the item around it. At the
    // outermost level there is none, and the current item becomes null.
    item = item->Parent ? item->Parent->Parent : nullptr;
    --depth;
  };
  {
    const auto cleanUp = OnUnwind([&] { mwFreeTree(result); });
    while (s.Len && IsListMarker(s.Text[0])) {
      ++FSteps;
      uint32_t n = 0;
      // Markers beyond the deepest allowed level are left in the line as text.
      while (n < s.Len && n < static_cast<uint32_t>(mwMaxListDepth) && IsListMarker(s.Text[n]))
        ++n;
      const char* m = s.Text;
      uint32_t i = 0;
      if (result) {
        while (n < depth)
          closeLevel();
        i = depth;
        // Goes outward from the deepest level until the kinds agree. After "*#" a line "**" closes
        // the second level, keeps the first, and then opens an unordered list inside the same
        // item.
        while (i > 0 && ListKindOf(m[i - 1]) != ListKindOf(prev[i - 1])) {
          closeLevel();
          --i;
        }
      }
      if (n > i) {
        for (uint32_t k = i; k < n; ++k) {
          mwTreeNodeRec* list = mwNewNode(ListKindOf(m[k]));
          if (!result) {
            // The first list is the result itself. A later change of kind at the outermost level
            // adds a sibling list, and deeper lists become children of the item one level up.
            result = lastTop = list;
          } else if (k == 0) {
            lastTop->NextSibling = list;
            lastTop = list;
          } else {
            kids[k - 1].Add(list);
          }
          item = mwNewNode(ItemKindOf(m[k]));
          mwAddChildren(list, item);
          kids[k] = {item, nullptr};
        }
      } else {
        // No new level is needed, so i equals n and is at least 1. The new item follows the
        // current one in its list.
        mwTreeNodeRec* next = mwNewNode(ItemKindOf(m[i - 1]));
        mwAppendSiblings(item, next);
        item = next;
        kids[i - 1] = {item, nullptr};
      }
      depth = n;
      std::memcpy(prev, m, n);
      mwSliceAdvance(s, n);
      SkipBlanksAndComments(s);
      ChildAppender& here = kids[n - 1];
      mwTreeNodeRec* content = nullptr;
      char first = m[0];
      // The outermost marker decides here: a line that begins with ":" may hold a table, which
      // then becomes the content of the item.
      if (first == ':' && (content = ParseTable(s)) != nullptr) {
        here.Add(content);
      } else if (first == ';' && CanNest()) {
        PushStop(5, mwStopTest::Colon);
        {
          const auto pop = OnExit([this] { PopStop(); });
          ParseInline(s, content, kOneLine);
        }
        mwTrimTrailingBlanks(content);
        here.Add(content);
        // A colon at a line start belongs to the next list line and not to this term, even though
        // it is the next byte.
        if (content && s.Len && s.Text[0] == ':' && !AtLineStart(s.Text)) {
          mwSliceNext(s);
          mwTreeNodeRec* def = nullptr;
          ParseInline(s, def, kOneLine);
          if (def) {
            mwTreeNodeRec* dd = mwNewNode(nkDefinition);
            mwTrimTrailingBlanks(def);
            // The definition follows the term in the same list and becomes the current item, so a
            // deeper list on the next line goes under the definition.
            mwAppendSiblings(item, dd);
            item = dd;
            kids[n - 1] = {dd, nullptr};
            kids[n - 1].Add(def);
          }
        }
      } else {
        ParseInline(s, content, kOneLine);
        mwTrimTrailingBlanks(content);
        here.Add(content);
      }
    }
  }
  SkipLineEnds(s);
  return result;
}

uint32_t TMediaWikiConverter::IsTocSwitch(const mwSliceRec& s) {
  if (s.Len < 7 || s.Text[0] != '_' || s.Text[1] != '_' || s.Text[5] != '_' || s.Text[6] != '_')
    return 0;
  return mwAsciiLower(s.Text[2]) == 't' && mwAsciiLower(s.Text[3]) == 'o' &&
                 mwAsciiLower(s.Text[4]) == 'c'
             ? 7
             : 0;
}

mwTreeNodeRec* TMediaWikiConverter::ParseTocSwitch(mwSliceRec& s) {
  if (!IsTocSwitch(s)) return nullptr;
  // The node's text is the three letters between the underscores, in the page's own spelling.
  mwTreeNodeRec* n = mwNewNodeText(nkMagicWord, s.Text + 2, 3);
  mwSliceAdvance(s, 7);
  return n;
}

// Takes any run of ASCII letters between double underscores, whether the word is known or not. For
// "__NOTOC__" n stops at 7, the node holds the 5 letters, and 9 bytes are consumed.
mwTreeNodeRec* TMediaWikiConverter::ParseMagicWord(mwSliceRec& s) {
  if (s.Len < 5 || s.Text[0] != '_' || s.Text[1] != '_') return nullptr;
  uint32_t n = 2;
  while (n < s.Len && IsAsciiLetter(s.Text[n]))
    ++n;
  FSteps += n / 16;
  // The length is tested before the two closing underscores are read, so nothing behind the slice
  // is touched.
  if (n == 2 || n + 2 > s.Len || s.Text[n] != '_' || s.Text[n + 1] != '_') return nullptr;
  mwTreeNodeRec* node = mwNewNodeText(nkMagicWord, s.Text + 2, n - 2);
  mwSliceAdvance(s, n + 2);
  return node;
}

uint32_t TMediaWikiConverter::FragmentStops(const mwSliceRec& s) {
  if (uint32_t n = IsTableStart(s)) return n;
  return IsListStart(s);
}
