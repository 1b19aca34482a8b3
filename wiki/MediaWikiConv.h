// The markup converter: turns wiki text, after template expansion, into the parse tree
// of mwTree. One class whose parsers call each other: the document and its blocks
// (paragraphs, headings, lists, rules, preformatted text, behaviour switches), inline
// text (quotes, internal and external links, images, categories, magic links), HTML and
// extension tags, and wiki tables. Markup is never rejected: every text gives a tree, and
// a construct that does not complete is read again as whatever comes next.
//
// Where a construct ends is decided by the stop stack: every parser that reads the inside
// of a construct pushes an entry whose test reports the construct's end marker, and the
// parsers inside it return before any marker of an entry that is in force.
//
// The converter reads every text in time linear in its length. Attempts that failed are
// remembered by construct, position and stop context; the end a link's text reached is
// remembered, so that a later run reaching the same point in the same context knows at
// once whether its link can close; searches for closing tags, comment ends and segment
// ends are remembered too. Nesting of tags, links, lists and tables is capped (deeper
// markup is read as text) so no input can exhaust the stack, and a parse that has done
// many times the work an ordinary page needs stops attempting the constructs that can
// fail (links, tables, headings, preformatted blocks), so that no arrangement of them
// can make it read the text again and again.
#pragma once

#include "wiki/mwIs.h"
#include "wiki/mwParserBase.h"
#include "wiki/mwTree.h"
#include "wiki/mwTypes.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The most stop entries in force at once; constructs that would push beyond it are read
// as text.
inline constexpr int32_t mwMaxStopDepth = 48;
// The most nested list levels; deeper markers of a list line are read as its text.
inline constexpr int32_t mwMaxListDepth = 48;
// The work a parse may do per byte of its text (plus a constant) before it stops
// attempting constructs that can fail; ordinary pages need about one step per byte.
inline constexpr uint64_t mwStepsPerByte = 32;
inline constexpr uint64_t mwStepsBase = 16384;

// The test of a stop entry.
enum class mwStopTest : uint8_t {
  InlineElementEnds, // an inline HTML element's content
  BlockElementEnds,  // a block HTML element's content or a wiki paragraph
  FragmentStops,     // the first part of a fragment
  CloseBracket,      // "]" of an external link's text
  LinkClose,         // "]]" of an internal link's text
  NeverStops,        // an image caption: hides the entries of lower levels
  Colon,             // ":" after a definition term
  CellSeparator,     // "||" after a data cell's first line
  HeaderSeparator,   // "!!" or "||" after a header cell's first line
  TableMarker,       // a table's line markers
  HeadingEnd,        // the closing "=" run of a heading
};

// One entry of the stop stack.
struct mwStopRec {
  mwStopTest Test;
  int32_t TagIndex; // -1, or the element's tag number (tnParagraph for a wiki paragraph)
  int32_t Level;    // priority: entries further out are tested only with a higher level
  mwStopRec* Next;  // the enclosing entry
  // The distinct entries in force from this one outward (most recent first; an entry
  // equal to one nearer in is left out, since it reports the same stops), and a hash of
  // them that identifies the parsing context for the memo tables.
  int32_t CanonCount;
  mwStopRec* Canon[mwMaxStopDepth];
  uint64_t Identity; // what the entry tests, including its element chain
  uint64_t Context;
};

class TMediaWikiConverter : public TmwParserBase {
public:
  TMediaWikiConverter();
  ~TMediaWikiConverter();
  TMediaWikiConverter(const TMediaWikiConverter&) = delete;
  TMediaWikiConverter& operator=(const TMediaWikiConverter&) = delete;

  // The tree of Len bytes at Text; never nullptr. The tree points into the text, which
  // must outlive it; the caller frees it with mwFreeTree.
  mwTreeNodeRec* Parse(const char* text, int32_t len);
  // The same over a slice; an empty text gives an nkDocument root without children.
  mwTreeNodeRec* ParseSlice(const mwSliceRec& slice);
  // The sibling list of a text that is part of a larger one (a reference), nullptr when
  // empty. TextStart is left as it is, so a line starts in the fragment only after a line
  // break inside it; nothing before the fragment's first byte is read.
  mwTreeNodeRec* ParseFragment(const mwSliceRec& slice);

  // Units of work done by the parses so far (loop steps and bytes scanned), for tests
  // and benchmarks that check the converter's complexity.
  uint64_t GetSteps() const { return FSteps; }

private:
  // Results of ParseHtmlTag besides a node and nullptr.
  static mwTreeNodeRec* const ConsumedNoNode;
  static mwTreeNodeRec* const DroppedBlock;
  static bool IsMarker(const mwTreeNodeRec* n) { return n == ConsumedNoNode || n == DroppedBlock; }

  // The memo tables: 64-bit keys (already mixed) to 32-bit values, open addressing.
  // The storage of a table comes from the thread's spare storage and goes back to it, so
  // that a converter per page neither allocates its tables anew nor hands large blocks
  // back to the system after each page.
  class MemoTable {
  public:
    MemoTable();
    ~MemoTable();
    MemoTable(const MemoTable&) = delete;
    MemoTable& operator=(const MemoTable&) = delete;
    void Clear();
    // The value stored for Key, or nullptr.
    const uint32_t* Find(uint64_t key) const;
    void Set(uint64_t key, uint32_t value);

    struct Storage {
      std::vector<uint64_t> Keys; // 0 marks an empty slot; key 0 is stored as 1
      std::vector<uint32_t> Values;
      std::vector<uint64_t> SpareKeys; // the blocks the table grows into
      std::vector<uint32_t> SpareValues;
    };

  private:
    // Spare storage of this thread: a few tables' worth, of modest blocks only, so that
    // what is kept stays small beside a page.
    static std::vector<Storage>& Spare();

    Storage F;
    size_t FCount = 0;
  };

  // Appends lists to a node's children in time proportional to the lists alone, by
  // keeping the node's last child.
  struct ChildAppender {
    mwTreeNodeRec* Parent = nullptr;
    mwTreeNodeRec* Last = nullptr;
    void Add(mwTreeNodeRec* list) {
      if (list) Last = Last ? mwAppendSiblings(Last, list) : mwAddChildren(Parent, list);
    }
  };

  // Role of an inline run: link texts may end early when a memo shows their link fails.
  enum class RunRole : uint8_t { Plain, LinkText, ExternalLinkText };

  // --- setup, memo tables and cached scans (MediaWikiConv.cpp)
  void BeginText(const mwSliceRec& slice);
  uint32_t Offset(const char* p) const { return static_cast<uint32_t>(p - FLow); }
  const char* End() const { return FHigh; }
  bool AtLineStart(const char* p) const;
  bool CanNest() const { return FStopDepth < mwMaxStopDepth; }
  // True once the parse has used its budget of work: from then on links, tables,
  // headings and preformatted blocks, whose failures are what makes text be read again,
  // are not attempted.
  bool OverBudget();
  uint64_t ContextKey() const;
  // The memo key of a construct at the start of S in the current context; the end of S
  // is part of it, since a construct inside a caption sees a shorter text.
  uint64_t MemoKey(uint32_t construct, const mwSliceRec& s) const;
  bool KnownFailure(uint32_t construct, const mwSliceRec& s);
  void RememberFailure(uint32_t construct, const mwSliceRec& s);

  // Slice-bounded recognisers over the whole text's caches.
  uint32_t Comment(const mwSliceRec& s);
  uint32_t BlanksAndComments(const mwSliceRec& s);
  uint32_t WhiteSpace(const mwSliceRec& s);
  uint32_t LineEnd(const mwSliceRec& s);
  uint32_t CachedRun(const mwSliceRec& s, bool lineBreaks);
  uint32_t SkipComments(mwSliceRec& s);
  uint32_t SkipLineEnds(mwSliceRec& s);
  uint32_t SkipBlanksAndComments(mwSliceRec& s);
  const char* NextGreater(const char* p);
  uint32_t TagNameLength(const char* p);
  // mwTagIndex of the Len bytes at P, the last answer kept: the same tag name is looked up
  // by several tests at one position.
  int32_t TagIndexAt(const char* p, uint32_t len);
  // Position of the first close tag of tag number Tag at or after P, nullptr when none
  // before the end of the text. A loose close tag takes anything after its name up to
  // ">"; a strict one only blanks and comments.
  const char* FindCloseTag(int32_t tag, const char* p, bool strict);
  uint32_t CloseTagAt(const mwSliceRec& s, int32_t tag, bool strict);
  // "<" or "</", the tag's name in any ASCII case, blanks and comments, ">".
  uint32_t StrictTag(const mwSliceRec& s, int32_t tag, bool close);
  // The open tag, the bytes up to the first strict close tag and that tag (or the end of
  // the slice); 0 when the open tag does not match.
  uint32_t Section(const mwSliceRec& s, int32_t tag);

  // --- stop stack
  void PushStop(int32_t level, mwStopTest test);
  void PushElementStop(int32_t level, int32_t tagIndex, mwStopTest test);
  void PopStop();
  // The length of the stop marker at the start of S, 0 when the text goes on; Which, when
  // given, tells the entry that reported it.
  uint32_t AtStop(const mwSliceRec& s, const mwStopRec** which = nullptr);
  uint32_t TestStop(const mwStopRec* e, const mwSliceRec& s);
  bool InBlockElement() const;

  // --- document and blocks
  mwTreeNodeRec* ParseBlocks(mwSliceRec& s);
  mwTreeNodeRec* ParseParagraph(mwSliceRec& s, bool& consumed);
  mwTreeNodeRec* ParseParagraphLines(mwSliceRec& s);
  mwTreeNodeRec* ParseHeading(mwSliceRec& s);
  mwTreeNodeRec* ParseRule(mwSliceRec& s);
  mwTreeNodeRec* ParsePreformatted(mwSliceRec& s);
  mwTreeNodeRec* ParseList(mwSliceRec& s);
  mwTreeNodeRec* ParseTocSwitch(mwSliceRec& s);
  mwTreeNodeRec* ParseMagicWord(mwSliceRec& s);
  uint32_t HeadingStart(const mwSliceRec& s);
  uint32_t HeadingEnd(const mwSliceRec& s);
  uint32_t RuleStart(const mwSliceRec& s);
  uint32_t IsListStart(const mwSliceRec& s);
  uint32_t IsTocSwitch(const mwSliceRec& s);
  uint32_t IsBlockTagStart(const mwSliceRec& s);
  uint32_t FragmentStops(const mwSliceRec& s);

  // --- inline text (MediaWikiConvInline.cpp)
  // How ParseInline meets a line break: it stops there, steps over it, puts a blank in its
  // place (the flags are bits of its Flags argument, which also keys its memo entries).
  static constexpr uint32_t kStopAtLineBreak = 1;
  static constexpr uint32_t kTakeLineBreak = 2;
  static constexpr uint32_t kBlankForLineBreak = 4;
  // The combinations the parsers use: a run across line breaks; the rest of a line taken
  // with its break; and that with a blank for the break.
  static constexpr uint32_t kAcrossLines = 0;
  static constexpr uint32_t kOneLine = kStopAtLineBreak | kTakeLineBreak;
  static constexpr uint32_t kOneLineWithBlank = kOneLine | kBlankForLineBreak;
  uint32_t ParseInline(mwSliceRec& s, mwTreeNodeRec*& head, uint32_t flags,
                       RunRole role = RunRole::Plain, bool* aborted = nullptr);
  mwTreeNodeRec* ParseInternalLink(mwSliceRec& s);
  void ParseImageOptions(mwSliceRec& s, mwTreeNodeRec* image);
  mwTreeNodeRec* ParseCaption(mwSliceRec segment);
  uint32_t ImageSegmentEnd(const mwSliceRec& s);
  bool IsImageOption(mwSliceRec segment);
  mwTreeNodeRec* ParseExternalLink(mwSliceRec& s);
  mwTreeNodeRec* ParseBareUrl(mwSliceRec& s);
  mwTreeNodeRec* ParseMagicLink(mwSliceRec& s, const char* keyword, uint32_t minLen, uint8_t kind,
                                bool isbn);
  uint32_t UrlLength(const mwSliceRec& s, bool bare);
  // The run of apostrophes at the start of S.
  uint32_t QuoteRunLength(const mwSliceRec& s);

  // --- HTML and extension tags (MediaWikiConvTags.cpp)
  // Where a tag stands: among blocks, or inside a run of text.
  enum class TagContext : uint8_t { Block, Inline };
  mwTreeNodeRec* ParseHtmlTag(mwSliceRec& s, TagContext context);
  uint32_t InlineElementEnds(const mwSliceRec& s, const mwStopRec* e);
  uint32_t BlockElementEnds(const mwSliceRec& s, const mwStopRec* e);
  uint32_t ClosingTagLength(const mwSliceRec& s);
  uint32_t TagAttrGap(const mwSliceRec& s);
  // Appends a new attribute with the name and value of NV to the chain Head..Last.
  static void AppendAttr(mwTreeAttrRec*& head, mwTreeAttrRec*& last, const mwNameValueRec& nv);

  // --- tables (MediaWikiConvTables.cpp)
  mwTreeNodeRec* ParseTable(mwSliceRec& s);
  mwTreeNodeRec* ParseCellContent(mwSliceRec& s, mwStopTest separator);
  mwTreeAttrRec* ParseAttrList(mwSliceRec s);
  uint32_t TableAttrGap(const mwSliceRec& s);
  // At a "<" inside a quoted attribute value: a comment or a nowiki tag, stepped over
  // whole so that its ">" does not end the value.
  uint32_t AttrValueSkip(const mwSliceRec& s);
  uint32_t IsTableStart(const mwSliceRec& s);
  uint32_t TableLineMarker(const mwSliceRec& s, char first, const char* more);
  uint32_t IsTableEnd(const mwSliceRec& s);
  uint32_t IsCaptionStart(const mwSliceRec& s);
  uint32_t IsRowStart(const mwSliceRec& s);
  uint32_t IsCellStart(const mwSliceRec& s);
  uint32_t IsHeaderStart(const mwSliceRec& s);
  uint32_t IsCellSeparator(const mwSliceRec& s);
  uint32_t IsHeaderSeparator(const mwSliceRec& s);
  uint32_t IsTableMarker(const mwSliceRec& s);
  bool TableCanClose(const char* p);
  // The bytes up to and including the "|" that ends a cell's attributes on this line, 0
  // when there is none (a line break, "||", or with StopAtDoubleBang "!!" first); "|"
  // inside a link, a comment or a nowiki section does not count.
  uint32_t FindCellSeparator(const mwSliceRec& s, bool stopAtDoubleBang);
  // The rest of the line, comments stepped over whole; S moves to the line break.
  mwSliceRec TakeRestOfLine(mwSliceRec& s);

  int32_t TableDepth = 0;
  mwStopRec* StopStack = nullptr;

  // The text being parsed: [FLow, FHigh). FLow is TextStart for a page and the first
  // byte of a fragment.
  const char* FLow = nullptr;
  const char* FHigh = nullptr;
  int32_t FStopDepth = 0;
  // Storage of the stop stack, one slot per depth; each slot is filled when pushed.
  std::unique_ptr<mwStopRec[]> FStops;
  uint64_t FSteps = 0;
  uint64_t FBudget = 0; // steps at which OverBudget starts to hold
  bool FOverBudget = false;

  // Memo tables (cleared for each text).
  MemoTable FFailed;              // construct, position, context
  MemoTable FRunEnds;             // link text start, context -> end
  std::vector<bool> FRunStarts;   // positions with an FRunEnds entry
  std::vector<uint64_t> FVisited; // scratch list of the states a memoised scan passes
  MemoTable FSegmentEnds;         // image segment scan state -> marker offset + 1 (0: none)
  MemoTable FCellSeparators;      // cell separator scan state -> "|" offset + 1 (0: none)
  std::unique_ptr<TmwCommentScanner> FComments;
  // The last blank run measured for each of the two kinds (without and with line breaks):
  // from From to To over a slice that ended at Limit, with its comments, so that a test
  // asking at every position of a long run gets its answer without walking it again.
  struct RunCache {
    const char* From = nullptr;
    const char* To = nullptr;
    const char* Limit = nullptr;
    std::vector<std::pair<const char*, const char*>> Comments;
  };
  RunCache FRuns[2];
  // The last ">" search and the last tag name measured.
  const char* FGtFrom = nullptr;
  const char* FGtFound = nullptr;
  const char* FQuoteFrom = nullptr; // the last run of apostrophes measured
  const char* FQuoteTo = nullptr;
  const char* FNameAt = nullptr;
  uint32_t FNameLen = 0;
  const char* FTagAt = nullptr; // the last tag name looked up, its length and index
  uint32_t FTagLen = 0;
  int32_t FTagIndex = -1;
  // Per tag and kind of close tag: the last search (from, found; found nullptr: none).
  struct CloseSearch {
    const char* From = nullptr;
    const char* Found = nullptr;
  };
  std::unordered_map<int32_t, CloseSearch> FCloseSearches;
  // The last line start at which a table can close or take a cell (-1: not measured).
  const char* FTableMarkerLast = nullptr;
  bool FTableMarkerKnown = false;
};
