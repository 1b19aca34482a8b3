// The template expander: the expansion loop with its include tags, the brace scanners,
// calls, parameters, frames and states, the registry of parser functions and the
// budgets that stop runaway pages, and the magic words.
#include "wiki/mwTemplate.h"

#include "wiki/mwIs.h"
#include "wiki/mwRecordPool.h"
#include "wiki/mwTitle.h"
#include "wiki/mwUtils.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr mwCharSet kBarSet = mwCharSet::Of("|");
constexpr mwCharSet kNameSet = mwCharSet::Of("=|");
constexpr const char* kLoopWarning = "<!-- WARNING: template loop detected -->";

std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> clock;
  return clock;
}

// True when expanding Text would write it unchanged: only "{" starts a call and only
// "<" a comment or tag, so a text with neither has nothing to replace.
bool IsPlainText(const mwSliceRec& text) {
  for (uint32_t i = 0; i < text.Len; ++i)
    if (text.Text[i] == '{' || text.Text[i] == '<') return false;
  return true;
}

// Freed argument records of this thread, for the next calls: every call makes one per
// argument and frees them when its frame ends.
using TArgPool = TmwRecordPool<mwTemplateArgRec, 4096>;

TArgPool& ArgPool() {
  return TArgPool::OfThisThread();
}

void FreeArgs(mwTemplateArgRec* arg) {
  TArgPool& pool = ArgPool();
  while (arg) {
    mwTemplateArgRec* next = arg->Next;
    if (!arg->NameBorrowed) mwFreeSlice(arg->Name);
    if (arg->Expanded) mwFreeSlice(arg->Value);
    pool.Give(arg);
    arg = next;
  }
}

// Frees a call record when it goes out of scope, unless its contents were taken over.
struct CallGuard {
  mwTemplateCallRec& Call;
  ~CallGuard() { mwFreeCall(Call); }
};

// The number of bytes C at P, counted up to Max.
uint32_t CountUpTo(const char* p, const char* end, char c, uint32_t max) {
  uint32_t n = 0;
  while (n < max && p + n < end && p[n] == c)
    ++n;
  return n;
}

bool IsLineBreakByte(char c) {
  return c == '\n' || c == '\r';
}

} // namespace

// Comment, tag and section tests over one text; every answer lies within Limit, the end
// of the slice the caller looks at (a sub-slice of the text), and a shared comment
// scanner keeps repeated look-aheads for "-->" linear.
struct TmwTemplate::Scanner {
  explicit Scanner(const mwSliceRec& whole) : Comments(whole.Text + whole.Len) {}

  uint32_t Comment(const char* p, const char* limit) {
    uint32_t n = Comments.Comment(p);
    return p + n <= limit ? n : 0;
  }
  uint32_t CommentRun(const char* p, const char* limit) {
    const char* q = p;
    while (uint32_t n = q < limit && *q == '<' ? Comment(q, limit) : 0)
      q += n;
    return static_cast<uint32_t>(q - p);
  }
  uint32_t Tag(const char* p, const char* limit, const char* name, bool close) {
    uint32_t n = Comments.Tag(p, name, close);
    return p + n <= limit ? n : 0;
  }
  // The open tag, everything up to the first close tag and that tag, or up to Limit.
  uint32_t Section(const char* p, const char* limit, const char* name) {
    uint32_t open = Tag(p, limit, name, false);
    if (open == 0) return 0;
    const char* q = p + open;
    while (q < limit) {
      const void* lt = std::memchr(q, '<', static_cast<size_t>(limit - q));
      if (!lt) break;
      q = static_cast<const char*>(lt);
      if (uint32_t n = Tag(q, limit, name, true)) return static_cast<uint32_t>(q + n - p);
      ++q;
    }
    return static_cast<uint32_t>(limit - p);
  }
  // An imagemap open tag with everything up to and including its close tag, or up to Limit.
  static uint32_t ImageMap(const char* p, const char* limit) {
    mwSliceRec s{p, static_cast<uint32_t>(limit - p)};
    uint32_t open = mwIsOpenTag(s, "imagemap", 8);
    if (open == 0) return 0;
    const char* q = p + open;
    // A close tag ends at a ">"; past the last one none can start, and before it every
    // candidate finds its ">" without scanning far.
    const void* lastGt = memrchr(q, '>', static_cast<size_t>(limit - q));
    while (q < limit && lastGt && q < lastGt) {
      const void* lt = std::memchr(q, '<', static_cast<size_t>(limit - q));
      if (!lt) break;
      q = static_cast<const char*>(lt);
      if (uint32_t n = mwIsCloseTag({q, static_cast<uint32_t>(limit - q)}, "imagemap", 8))
        return static_cast<uint32_t>(q + n - p);
      ++q;
    }
    return static_cast<uint32_t>(limit - p);
  }
  // What the brace scanners step over whole at a "<": comments, noinclude and nowiki
  // sections, imagemap sections; 0 for anything else.
  uint32_t Opaque(const char* p, const char* limit) {
    if (uint32_t n = CommentRun(p, limit)) return n;
    if (uint32_t n = Section(p, limit, "noinclude")) return n;
    if (uint32_t n = Section(p, limit, "nowiki")) return n;
    return ImageMap(p, limit);
  }

  TmwCommentScanner Comments;
};

// The parts of a call as the scanners found them, before anything is expanded, as
// offsets from the call's first "{".
struct TmwTemplate::CallParts {
  struct Part {
    uint32_t Off = 0;
    uint32_t Len = 0;
    bool Plain = false; // expansion leaves it unchanged (no "{" and no "<")
  };
  struct Arg {
    Part Name;
    bool Named = false;
    Part Value;
  };
  uint32_t Length = 0; // from the first "{" to the end of the closing braces
  Part Name;
  std::vector<Arg> Args;
};

// What the brace scanners find at one position of a text: 2 for a template call, 3 for a
// parameter, any other value for no call; for a call, whether it is complete and its
// parts; and the scanning steps it took.
struct TmwTemplate::CallScan {
  uint32_t Braces = 0;
  bool Complete = false;
  CallParts Parts;
  int64_t Steps = 0;
};

// The scans of one template text, kept for the page: the same body is expanded for every
// call of its template, and a scan depends only on the bytes from its position to the
// end of the text being expanded. Keyed by both offsets from the text's start.
struct mwTextScans {
  std::string Text;           // the text scanned, to recognise it in later frames
  std::string_view Title;     // the key it is kept under
  const char* Seen = nullptr; // where a frame last had it
  std::unordered_map<uint64_t, TmwTemplate::CallScan> At;
};

// ---------------------------------------------------------------------------
// Helpers

TDateTime mwNow() {
  return Clock() ? Clock()() : Now();
}

void mwSetClock(std::function<TDateTime()> clock) {
  Clock() = std::move(clock);
}

mwTemplateArgRec* mwNthArg(const mwTemplateCallRec* call, int32_t n) {
  if (!call || n < 0) return nullptr;
  mwTemplateArgRec* arg = call->Args;
  while (arg && n-- > 0)
    arg = arg->Next;
  return arg;
}

void mwFreeCall(mwTemplateCallRec& call) {
  if (call.NameBorrowed)
    call.Name = {};
  else
    mwFreeSlice(call.Name);
  call.NameBorrowed = false;
  FreeArgs(call.Args);
  call.Args = nullptr;
}

uint32_t mwRawPrefixLength(const mwSliceRec& name) {
  if (name.Len < 4 || name.Text[3] != ':') return 0;
  return mwCompareTextBuf(name.Text, 3, "raw", 3) == 0 ? 4 : 0;
}

bool mwStartsBlock(const char* text, size_t len) {
  if (len == 0) return false;
  char c = text[0];
  return c == '#' || c == '*' || c == ':' || c == ';' || (c == '{' && len > 1 && text[1] == '|');
}

void mwWriterAddArgument(TmwWriter& writer, const mwTemplateArgRec* arg, const mwCharSet& set) {
  if (!arg) return;
  if (arg->Named) {
    const char* name = arg->Name.Text;
    uint32_t nameLen = arg->Name.Len;
    mwTrimLeftBuf(name, nameLen, set);
    writer.AddBuf(name, nameLen);
    writer.AddChar('=');
    uint32_t valueLen = arg->Value.Len;
    mwTrimRightLen(arg->Value.Text, valueLen, set);
    writer.AddBuf(arg->Value.Text, valueLen);
  } else {
    writer.AddSliceTrimmed(arg->Value, set);
  }
}

void mwWriterAddEncodedArgument(TmwWriter& writer, const mwTemplateArgRec* arg,
                                const mwCharSet& set, char blankChar, char escapeChar) {
  assert(arg);
  TmwWriter plain(-static_cast<int32_t>(arg->Name.Len + arg->Value.Len + 1));
  mwWriterAddArgument(plain, arg, set);
  writer.AddEncoded(plain.GetBuffer(), plain.Length(), blankChar, escapeChar);
}

// ---------------------------------------------------------------------------
// Construction and the registry

TmwTemplate::TmwTemplate() {
  FBraceCapacity = 32;
  FBraceCounts = new uint32_t[FBraceCapacity];
  mwRegisterParserFunctions(*this);
}

TmwTemplate::~TmwTemplate() {
  ClearStacks();
  ClearFunctions();
  delete[] FBraceCounts;
}

mwFunctionRec* TmwTemplate::RegisterFunction(const std::string& name, bool caseInsensitive,
                                             mwParserFunction callback) {
  if (name.empty()) return nullptr;
  mwFunctionRec* rec = FindFunction(name.data(), static_cast<uint32_t>(name.size()));
  if (rec) {
    rec->Callback = callback;
    return rec;
  }
  rec = new mwFunctionRec;
  rec->Next = FFunctions;
  rec->Name = name;
  rec->CaseInsensitive = caseInsensitive;
  rec->Callback = callback;
  FFunctions = rec;
  return rec;
}

mwFunctionRec* TmwTemplate::FindFunction(const char* text, uint32_t len) const {
  for (mwFunctionRec* rec = FFunctions; rec; rec = rec->Next) {
    if (rec->Name.size() != len) continue; // only names of the same length can be equal
    int32_t cmp = rec->CaseInsensitive ? mwStrCompareTextBuf(rec->Name, text, len)
                                       : mwStrCompareBuf(rec->Name, text, len);
    if (cmp == 0) return rec;
  }
  return nullptr;
}

void TmwTemplate::ClearFunctions() {
  while (FFunctions) {
    mwFunctionRec* next = FFunctions->Next;
    delete FFunctions;
    FFunctions = next;
  }
}

TmwArticle* TmwTemplate::GetTemplate(const std::string& name) {
  std::string redirectedFrom, redirectTarget;
  ++FStats.Fetches;
  TmwArticle* article = Wiki->FetchArticleByTitle(name, redirectedFrom, redirectTarget);
  if (OnTemplateFetched) OnTemplateFetched(name, article, redirectedFrom, redirectTarget);
  return article;
}

// ---------------------------------------------------------------------------
// Expand

void TmwTemplate::Expand(const std::string& pageTitle, const std::string& text, TmwWriter* writer) {
  assert(Wiki && writer);
  ClearStacks();
  DateLibUnixToGmt(&FCurrentTime, DateTimeToUnixSeconds(mwNow()));
  FWriter = writer;
  FOnlyIncludeActive = false;
  FStats = {};
  FScanBudget = Limits.ScanBase;
  FScanReported = false;
  AddScanBudget(text.size());

  mwTemplateCallRec page;
  page.Name = mwNewSliceFromStrTrimmed(pageTitle, mwTrimSet);
  PushFrame(page, nullptr);
  try {
    ExpandText(mwMakeSlice(text));
  } catch (...) {
    ClearStacks();
    throw;
  }
  ClearStacks();
}

void TmwTemplate::ClearStacks() {
  mwSliceRec rest, whole;
  while (FStates)
    PopState(rest, whole);
  while (!FLiveFrames.empty()) {
    FFrames = FLiveFrames.back();
    PopFrame();
  }
  FScansByBuffer.clear();
  FTextScans.clear();
  FResolved.clear();
}

mwTemplateFrameRec* TmwTemplate::PageFrame() const {
  return FLiveFrames.empty() ? nullptr : FLiveFrames.front();
}

// ---------------------------------------------------------------------------
// Frames and states

void TmwTemplate::PushFrame(mwTemplateCallRec& call, TmwArticle* article) {
  assert(!call.NameBorrowed); // the frame owns its title
  mwTemplateFrameRec* frame;
  if (FSpareFrames.empty()) {
    frame = new mwTemplateFrameRec;
  } else {
    frame = FSpareFrames.back().release();
    FSpareFrames.pop_back();
  }
  frame->Next = FFrames;
  frame->Title = call.Name;
  frame->Args = call.Args;
  frame->Article = article;
  call.Name = {};
  call.Args = nullptr;
  FLiveFrames.push_back(frame);
  FFrames = frame;
}

void TmwTemplate::ReplaceName(mwTemplateCallRec& call, mwSliceRec name) {
  if (!call.NameBorrowed) mwFreeSlice(call.Name);
  call.Name = name;
  call.NameBorrowed = false;
}

void TmwTemplate::PopFrame() {
  mwTemplateFrameRec* frame = FFrames;
  assert(frame && frame == FLiveFrames.back());
  FLiveFrames.pop_back();
  FFrames = frame->Next;
  mwFreeSlice(frame->Title);
  FreeArgs(frame->Args);
  TmwArticle* article = frame->Article;
  *frame = {};
  FSpareFrames.emplace_back(frame);
  if (article) Wiki->ReleaseArticle(article);
}

void TmwTemplate::PushState(const mwSliceRec& rest, const mwSliceRec& whole,
                            const mwSliceRec& callText) {
  mwTemplateStateRec* state;
  if (FSpareStates.empty()) {
    state = new mwTemplateStateRec;
  } else {
    state = FSpareStates.back().release();
    FSpareStates.pop_back();
  }
  state->Next = FStates;
  state->Frame = FFrames;
  state->Rest = rest;
  state->OnlyInclude = FOnlyIncludeActive;
  state->Writer = FWriter;
  state->Whole = whole;
  state->CallText = callText;
  FStates = state;
  ++FDepth;
}

void TmwTemplate::PopState(mwSliceRec& rest, mwSliceRec& whole) {
  mwTemplateStateRec* state = FStates;
  assert(state);
  FStates = state->Next;
  FFrames = state->Frame;
  FOnlyIncludeActive = state->OnlyInclude;
  GiveBackWriter(FWriter);
  FWriter = state->Writer;
  rest = state->Rest;
  whole = state->Whole;
  *state = {};
  FSpareStates.emplace_back(state);
  --FDepth;
}

// ---------------------------------------------------------------------------
// Budgets

bool TmwTemplate::ScanBudgetLeft() {
  return FScanBudget > 0;
}

void TmwTemplate::AddScanBudget(size_t textLen) {
  int64_t add = static_cast<int64_t>(std::min<size_t>(textLen, size_t(1) << 32)) *
                std::max<int64_t>(Limits.ScanFactor, 0);
  FScanBudget = FScanBudget > std::numeric_limits<int64_t>::max() - add
                    ? std::numeric_limits<int64_t>::max()
                    : FScanBudget + add;
}

size_t TmwTemplate::OutputSize() const {
  size_t size = FWriter ? FWriter->Length() : 0;
  for (mwTemplateStateRec* s = FStates; s; s = s->Next)
    size += s->Writer ? s->Writer->Length() : 0;
  return size;
}

bool TmwTemplate::FitsOutput(size_t extra) const {
  return OutputSize() + extra <= Limits.MaxSize;
}

void TmwTemplate::WriteLimitError(TmwWriter& writer, const char* message,
                                  const mwSliceRec& callText) {
  writer.AddStr("<span class=\"error\">");
  writer.AddStr(message);
  writer.AddStr("</span>");
  writer.AddWikiEscaped(callText.Text, callText.Len);
}

// Appends the output of a template body or parser function to Target: a block marker
// at its start gets a line break before it unless Target is at a line start.
void TmwTemplate::AppendResult(TmwWriter& target, const TmwWriter& result,
                               const mwSliceRec& callText) {
  if (OutputSize() + (&result == FWriter ? 0 : result.Length()) > Limits.MaxSize) {
    WriteLimitError(target, "Expanded page too large", callText);
    return;
  }
  if (!target.AtLineStart() && mwStartsBlock(result.GetBuffer(), result.Length()))
    target.AddChar('\n');
  target.AddBuf(result.GetBuffer(), result.Length());
}

// ---------------------------------------------------------------------------
// The expansion loop

void TmwTemplate::ExpandText(mwSliceRec text) {
  mwSliceRec whole = text; // the text Cur lies in
  mwSliceRec cur = text;
  std::optional<Scanner> scanner(std::in_place, whole);
  ScanRef scans = ScansFor(whole);
  for (;;) {
    while (cur.Len > 0) {
      const char* p = cur.Text;
      const char* end = p + cur.Len;
      char c = *p;
      // A line that holds only one comment vanishes with its line break.
      if ((c == ' ' || c == '\t' || c == '<') && p != whole.Text && IsLineBreakByte(p[-1])) {
        uint32_t n = TmwIs::Blanks(cur);
        uint32_t comment = scanner->Comment(p + n, end);
        if (comment) {
          n += comment;
          n += TmwIs::Blanks({p + n, cur.Len - n});
          if (uint32_t br = TmwIs::LineBreak({p + n, cur.Len - n})) {
            mwSliceAdvance(cur, n + br);
            continue;
          }
        }
      }
      if (c == '<') {
        bool insideTemplate = FFrames && FFrames->Next;
        uint32_t n;
        if ((n = scanner->CommentRun(p, end))) {
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Section(p, end, "nowiki"))) {
          FWriter->AddBuf(p, n);
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "noinclude", false))) {
          if (insideTemplate) n = scanner->Section(p, end, "noinclude");
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "noinclude", true))) {
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "includeonly", false))) {
          if (!insideTemplate) n = scanner->Section(p, end, "includeonly");
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "includeonly", true))) {
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "onlyinclude", false))) {
          if (insideTemplate) {
            FWriter->Clear();
            FOnlyIncludeActive = true;
          }
          mwSliceAdvance(cur, n);
        } else if ((n = scanner->Tag(p, end, "onlyinclude", true))) {
          mwSliceAdvance(cur, n);
          if (FOnlyIncludeActive) cur.Len = 0;
        } else {
          FWriter->AddChar(c);
          mwSliceNext(cur);
        }
        continue;
      }
      if (c == '{') {
        const mwSliceRec before = whole;
        if (!ExpandCall(cur, whole, *scanner, scans)) {
          FWriter->AddChar(c);
          mwSliceNext(cur);
        } else if (whole.Text != before.Text || whole.Len != before.Len) {
          scanner.emplace(whole);
          scans = ScansFor(whole);
        }
        continue;
      }
      // A run of bytes that start nothing.
      uint32_t n = 1;
      while (n < cur.Len) {
        char d = p[n];
        if (d == '<' || d == '{' || ((d == ' ' || d == '\t') && IsLineBreakByte(p[n - 1]))) break;
        ++n;
      }
      FWriter->AddBuf(p, n);
      mwSliceAdvance(cur, n);
    }

    // The end of a text: a nested expansion returns, a body goes back to its caller.
    if (!FStates || FStates->Stop) return;
    TmwWriter& saved = *FStates->Writer;
    AppendResult(saved, *FWriter, FStates->CallText);
    PopFrame();
    PopState(cur, whole);
    scanner.emplace(whole);
    scans = ScansFor(whole);
  }
}

// Handles the braces at the start of Cur. False when they start no call (the caller then
// writes one "{"); otherwise the call is consumed: its value written, or its template
// body made the current text (Cur and Whole changed).
bool TmwTemplate::ExpandCall(mwSliceRec& cur, mwSliceRec& whole, Scanner& scanner,
                             const ScanRef& ref) {
  uint32_t n = mwCountChar(cur, '{');
  if (!ScanBudgetLeft()) {
    if (!FScanReported) {
      FScanReported = true;
      FWriter->AddStr("<span class=\"error\">Template scanning limit reached</span>");
    }
    FWriter->AddChars('{', n - 1);
    mwSliceAdvance(cur, n - 1);
    return false;
  }
  CallScan fresh;
  const CallScan& scan = ScanCallAt(cur, whole, scanner, ref, fresh);
  n = scan.Braces;
  if (n != 2 && n != 3) return false;

  const char* limitMessage = nullptr;
  if (FDepth >= Limits.MaxDepth)
    limitMessage = "Template nesting too deep";
  else if (OutputSize() > Limits.MaxSize)
    limitMessage = "Expanded page too large";
  if (!scan.Complete) return false;
  const uint32_t len = scan.Parts.Length;
  if (limitMessage) {
    WriteLimitError(*FWriter, limitMessage, {cur.Text, len});
    mwSliceAdvance(cur, len);
    return true;
  }

  mwTemplateCallRec call;
  CallGuard guard{call};
  ParseCall(cur.Text, n, scan.Parts, call);
  const mwSliceRec callText{cur.Text, len};
  const mwSliceRec rest{cur.Text + len, cur.Len - len};
  if (n == 3) {
    ExpandParameter(callText, call);
    cur = rest;
    return true;
  }

  if (!call.Args && ExpandMagicWord(&call)) {
    cur = rest;
    return true;
  }
  bool raw = false;
  if (mwRawPrefixLength(call.Name)) {
    mwSliceRec name = mwNewSlice(call.Name.Text + 4, call.Name.Len - 4);
    ReplaceName(call, name);
    raw = true;
  }

  // A parser function: the name before the first ":" is registered.
  if (uint32_t colon = mwPosChar(call.Name.Text, call.Name.Len, ':')) {
    if (mwFunctionRec* fn = FindFunction(call.Name.Text, colon - 1)) {
      mwTemplateArgRec* first = ArgPool().Take();
      first->Next = call.Args;
      first->Value = mwNewSlice(call.Name.Text + colon, call.Name.Len - colon);
      first->Expanded = true;
      call.Args = first;
      TmwWriter* out = TakeWriter(colon);
      bool done;
      try {
        done = fn->Callback(&call, this, out);
        if (done) AppendResult(*FWriter, *out, callText);
      } catch (...) {
        GiveBackWriter(out);
        throw;
      }
      GiveBackWriter(out);
      if (done) {
        cur = rest;
        return true;
      }
      call.Args = first->Next;
      first->Next = nullptr;
      FreeArgs(first);
    }
  }

  cur = rest;
  const std::string& title = ResolveTemplateTitle(call);
  if (title.empty()) {
    FWriter->AddSlice(callText);
    return true;
  }
  if (IsLoop(title)) {
    FWriter->AddStr("[[");
    FWriter->AddSlice(call.Name);
    FWriter->AddStr("]]");
    FWriter->AddStr(kLoopWarning);
    return true;
  }
  TmwArticle* article = GetTemplate(title);
  if (!article) {
    mwTitleRec parsed;
    uint32_t used = Wiki->ParseTitle(call.Name, parsed);
    if (used != 0 && used == call.Name.Len &&
        ((parsed.NameSpace && parsed.NameSpace->Id == 10) || parsed.Title.Len > 0)) {
      FWriter->AddStr("[[:");
      FWriter->AddStr(title);
      FWriter->AddStr("]]");
    } else {
      FWriter->AddStr("{{");
      FWriter->AddSlice(call.Name);
      FWriter->AddStr("}}");
    }
    return true;
  }
  if (raw) {
    if (FitsOutput(article->Text.size()))
      FWriter->AddWikiEscapedStr(article->Text);
    else
      WriteLimitError(*FWriter, "Expanded page too large", callText);
    Wiki->ReleaseArticle(article);
    return true;
  }
  if (FStats.Expansions >= Limits.MaxExpansions) {
    Wiki->ReleaseArticle(article);
    WriteLimitError(*FWriter, "Too many template expansions", callText);
    return true;
  }
  ++FStats.Expansions;

  // Enter the body: the caller's text goes on after the call when the body ends.
  std::unique_ptr<TmwWriter> bodyWriter(TakeWriter(article->Text.size()));
  ReplaceName(call, mwNewSliceFromStr(title));
  PushState(rest, whole, callText);
  FWriter = bodyWriter.release();
  PushFrame(call, article);
  FOnlyIncludeActive = false;
  whole = mwMakeSlice(article->Text);
  cur = whole;
  AddScanBudget(whole.Len);
  return true;
}

// Writes the value of the parameter Call (parsed from CallText) in the current frame.
void TmwTemplate::ExpandParameter(const mwSliceRec& callText, mwTemplateCallRec& call) {
  mwTemplateArgRec* chosen = FindFrameArg(*FFrames, call.Name);
  if (chosen) {
    if (!chosen->Expanded) {
      chosen->Value = ExpandToSlice(chosen->Value, true, false);
      chosen->Expanded = true;
    }
    if (!FitsOutput(chosen->Value.Len))
      WriteLimitError(*FWriter, "Expanded page too large", callText);
    else if (chosen->Named)
      FWriter->AddSliceTrimmed(chosen->Value, mwTrimSet);
    else
      FWriter->AddSlice(chosen->Value);
  } else if (call.Args) {
    mwSliceRec value = ArgText(call.Args);
    if (!FitsOutput(value.Len))
      WriteLimitError(*FWriter, "Expanded page too large", callText);
    else
      FWriter->AddSliceTrimmed(value, mwTrimSet);
    mwFreeSlice(value);
  } else {
    FWriter->AddStr("{{{");
    FWriter->AddSlice(call.Name);
    FWriter->AddStr("}}}");
  }
}

// The last argument of Frame whose trimmed name equals Name trimmed, or nullptr. Frames
// of a few arguments are searched in order; larger ones get an index on first use.
mwTemplateArgRec* TmwTemplate::FindFrameArg(mwTemplateFrameRec& frame, const mwSliceRec& name) {
  constexpr int kIndexFrom = 8;
  auto trimmed = [](mwSliceRec s) {
    mwTrimSlice(s, mwTrimSet);
    return mwSliceView(s);
  };
  if (!frame.ArgIndex) {
    int count = 0;
    for (mwTemplateArgRec* arg = frame.Args; arg && count < kIndexFrom; arg = arg->Next)
      ++count;
    if (count < kIndexFrom) {
      const std::string_view wanted = trimmed(name);
      mwTemplateArgRec* chosen = nullptr;
      for (mwTemplateArgRec* arg = frame.Args; arg; arg = arg->Next)
        if (trimmed(arg->Name) == wanted) chosen = arg;
      return chosen;
    }
    // Sorted by name, arguments of one name in the order written: the last of a name's
    // run is the one that counts.
    frame.ArgIndex = std::make_unique<std::vector<mwArgIndexEntry>>();
    for (mwTemplateArgRec* arg = frame.Args; arg; arg = arg->Next)
      frame.ArgIndex->push_back({trimmed(arg->Name), arg});
    std::stable_sort(
        frame.ArgIndex->begin(), frame.ArgIndex->end(),
        [](const mwArgIndexEntry& a, const mwArgIndexEntry& b) { return a.first < b.first; });
  }
  const std::string_view wanted = trimmed(name);
  auto after = std::upper_bound(
      frame.ArgIndex->begin(), frame.ArgIndex->end(), wanted,
      [](std::string_view key, const mwArgIndexEntry& e) { return key < e.first; });
  if (after == frame.ArgIndex->begin() || std::prev(after)->first != wanted) return nullptr;
  return std::prev(after)->second;
}

TmwWriter* TmwTemplate::TakeWriter(size_t len) {
  if (!FSpareWriters.empty()) {
    TmwWriter* writer = FSpareWriters.back().release();
    FSpareWriters.pop_back();
    return writer;
  }
  // A first block of the text's length (4096 bytes for none), up to 16 MiB.
  constexpr size_t kMaxFirstBlock = size_t(1) << 24;
  return new TmwWriter(-static_cast<int32_t>(std::min(len, kMaxFirstBlock)));
}

void TmwTemplate::GiveBackWriter(TmwWriter* writer) {
  // Only writers of modest blocks are kept, and only as many as usual nesting needs.
  constexpr size_t kMaxKeptBlock = size_t(1) << 18;
  constexpr size_t kMaxKept = 32;
  if (writer && writer->GetCapacity() <= kMaxKeptBlock && FSpareWriters.size() < kMaxKept) {
    writer->Clear();
    FSpareWriters.emplace_back(writer);
  } else {
    delete writer;
  }
}

// ---------------------------------------------------------------------------
// Nested expansion and arguments

mwSliceRec TmwTemplate::ExpandToSlice(const mwSliceRec& text, bool useCaller, bool trim) {
  mwSliceRec s = text;
  if (trim) mwTrimSlice(s, mwTrimSet);
  if (IsPlainText(s)) return mwCopySlice(s);
  std::unique_ptr<TmwWriter> writer(TakeWriter(s.Len));
  PushState({}, {}, {});
  FStates->Stop = true;
  if (useCaller && FFrames && FFrames->Next) FFrames = FFrames->Next;
  FWriter = writer.release();
  ExpandText(s);
  mwSliceRec result = trim ? FWriter->GetAsSliceTrimmed(mwTrimSet) : FWriter->GetAsSlice();
  mwSliceRec rest, whole;
  PopState(rest, whole);
  return result;
}

void TmwTemplate::ExpandArg(mwTemplateArgRec* arg) {
  if (!arg || arg->Expanded) return;
  arg->Value = ExpandToSlice(arg->Value, false, false);
  arg->Expanded = true;
}

mwSliceRec TmwTemplate::ArgText(mwTemplateArgRec* arg) {
  if (!arg) return {};
  ExpandArg(arg);
  if (!arg->Named) return mwCopySlice(arg->Value);
  std::string text(mwSliceView(arg->Name));
  text += '=';
  text += mwSliceView(arg->Value);
  return mwNewSliceFromStr(text);
}

mwSliceRec TmwTemplate::ArgTextTrimmed(mwTemplateArgRec* arg, const mwCharSet& set) {
  if (!arg) return {};
  ExpandArg(arg);
  TmwWriter writer(-static_cast<int32_t>(arg->Name.Len + arg->Value.Len + 1));
  mwWriterAddArgument(writer, arg, set);
  return writer.GetAsSlice();
}

// ---------------------------------------------------------------------------
// Calls and the brace scanners

bool TmwTemplate::ScanCall(const mwSliceRec& s, uint32_t count, CallParts& parts,
                           Scanner& scanner) {
  if (CountUpTo(s.Text, s.Text + s.Len, '{', count) < count) return false;
  mwSliceRec cur{s.Text + count, s.Len - count};
  auto part = [&s, &cur](uint32_t len) {
    return CallParts::Part{static_cast<uint32_t>(cur.Text - s.Text), len,
                           IsPlainText({cur.Text, len})};
  };
  uint32_t n = ScanPart(cur, count, kBarSet, scanner);
  parts.Name = part(n);
  mwSliceAdvance(cur, n);
  while (cur.Len > 0 && *cur.Text == '|') {
    mwSliceNext(cur);
    CallParts::Arg arg;
    n = ScanPart(cur, count, kNameSet, scanner);
    if (n < cur.Len && cur.Text[n] == '=') {
      arg.Named = true;
      arg.Name = part(n);
      mwSliceAdvance(cur, n + 1);
      n = ScanPart(cur, count, kBarSet, scanner);
    }
    arg.Value = part(n);
    mwSliceAdvance(cur, n);
    parts.Args.push_back(arg);
    mwSliceAdvance(cur, scanner.CommentRun(cur.Text, cur.Text + cur.Len));
  }
  if (CountUpTo(cur.Text, cur.Text + cur.Len, '}', count) < count) return false;
  parts.Length = static_cast<uint32_t>(cur.Text - s.Text) + count;
  return true;
}

void TmwTemplate::ParseCall(const char* start, uint32_t count, const CallParts& parts,
                            mwTemplateCallRec& call) {
  auto slice = [start](const CallParts::Part& part) {
    return mwSliceRec{start + part.Off, part.Len};
  };
  // A name that expansion would leave unchanged is borrowed from the text instead of
  // copied, as are the positions 1 to 9 of unnamed arguments.
  // An empty name stays absent, as an expanded one would be.
  static constexpr char kPositions[] = "123456789";
  auto borrowed = [](mwSliceRec s) { return s.Len ? s : mwSliceRec(); };
  mwSliceRec name = slice(parts.Name);
  if (count == 2) mwTrimSlice(name, mwTrimSet);
  call.NameBorrowed = parts.Name.Plain;
  call.Name =
      call.NameBorrowed ? borrowed(name) : ExpandToSlice(slice(parts.Name), false, count == 2);
  mwTemplateArgRec** tail = &call.Args;
  int32_t unnamed = 0;
  for (const CallParts::Arg& part : parts.Args) {
    mwTemplateArgRec* arg = ArgPool().Take();
    *tail = arg;
    tail = &arg->Next;
    arg->Named = part.Named;
    if (part.Named) {
      arg->NameBorrowed = part.Name.Plain;
      arg->Name = arg->NameBorrowed ? borrowed(slice(part.Name))
                                    : ExpandToSlice(slice(part.Name), false, false);
    } else if (++unnamed <= 9) {
      arg->NameBorrowed = true;
      arg->Name = {kPositions + unnamed - 1, 1};
    } else {
      arg->Name = mwNewSliceFromInt(unnamed);
    }
    arg->Value = slice(part.Value);
  }
}

const TmwTemplate::CallScan& TmwTemplate::ScanCallAt(const mwSliceRec& cur, const mwSliceRec& whole,
                                                     Scanner& scanner, const ScanRef& ref,
                                                     CallScan& fresh) {
  uint64_t key = 0;
  if (ref.Scans) {
    key = (static_cast<uint64_t>(cur.Text - ref.Base) << 32) |
          static_cast<uint64_t>(whole.Text + whole.Len - ref.Base);
    auto found = ref.Scans->At.find(key);
    // A kept scan stands for a new one only where the new one would not run out of
    // scanning budget on the way; its steps are counted as if it had run.
    if (found != ref.Scans->At.end() && found->second.Steps < FScanBudget) {
      FScanBudget -= found->second.Steps;
      FStats.ScanSteps += found->second.Steps;
      return found->second;
    }
  }
  const int64_t budget = FScanBudget;
  const int64_t steps = FStats.ScanSteps;
  fresh.Braces = mwCountChar(cur, '{');
  if (fresh.Braces >= 3) fresh.Braces = MatchBraces(cur, scanner);
  if (fresh.Braces == 2 || fresh.Braces == 3)
    fresh.Complete = ScanCall(cur, fresh.Braces, fresh.Parts, scanner);
  fresh.Steps = FStats.ScanSteps - steps;
  if (ref.Scans && fresh.Steps < budget) return ref.Scans->At[key] = fresh;
  return fresh;
}

TmwTemplate::ScanRef TmwTemplate::ScansFor(const mwSliceRec& whole) {
  mwTemplateFrameRec* frame = FFrames;
  if (!frame || !frame->Article) return {};
  const std::string& text = frame->Article->Text;
  if (whole.Text < text.data() || whole.Text + whole.Len > text.data() + text.size()) return {};
  if (!frame->Scans) {
    const std::string_view title = mwSliceView(frame->Title);
    // A template's frames usually share the cached article's buffer: the scans last seen
    // there are found by its address, without hashing the title.
    auto known = FScansByBuffer.find(text.data());
    if (known != FScansByBuffer.end() && known->second->Seen == text.data() &&
        known->second->Text.size() == text.size() && known->second->Title == title) {
      frame->Scans = known->second;
      return {frame->Scans, text.data()};
    }
    auto found = FTextScans.find(title);
    if (found == FTextScans.end()) {
      found = FTextScans.emplace(std::string(title), std::make_unique<mwTextScans>()).first;
      found->second->Text = text;
      found->second->Title = found->first;
      found->second->Seen = text.data();
    }
    // The kept scans hold for this frame's text only when it is the same text: the same
    // buffer as last time, or equal bytes.
    mwTextScans& scans = *found->second;
    if (scans.Seen != text.data() || scans.Text.size() != text.size()) {
      if (scans.Text != text) return {};
      scans.Seen = text.data();
    }
    frame->Scans = &scans;
    FScansByBuffer[text.data()] = &scans;
  }
  return {frame->Scans, text.data()};
}

void TmwTemplate::PushBrace(uint32_t count, int32_t depth) {
  if (depth + 1 >= FBraceCapacity) {
    int32_t capacity = FBraceCapacity + 32;
    auto* counts = new uint32_t[capacity];
    std::copy(FBraceCounts, FBraceCounts + depth, counts);
    delete[] FBraceCounts;
    FBraceCounts = counts;
    FBraceCapacity = capacity;
  }
  FBraceCounts[depth] = count;
}

uint32_t TmwTemplate::ScanOpen(const char* p, const char* end, int32_t& depth, int32_t& links,
                               Scanner& scanner) {
  const uint32_t left = static_cast<uint32_t>(end - p);
  if (*p == '<') return scanner.Opaque(p, end);
  if (*p == '{' && left >= 2 && p[1] == '{') {
    uint32_t run = mwCountChar({p, left}, '{');
    PushBrace(run, depth++);
    return run;
  }
  if (*p == '[' && left >= 2 && p[1] == '[') {
    ++links;
    return 2;
  }
  return 0;
}

uint32_t TmwTemplate::ScanPart(const mwSliceRec& s, uint32_t count, const mwCharSet& stopSet,
                               Scanner& scanner) {
  const char* start = s.Text;
  const char* end = s.Text + s.Len;
  const char* p = start;
  int32_t depth = 0;
  int32_t links = 0;
  uint32_t result = 0;
  bool stopped = false;
  while (p < end) {
    if (p - start >= FScanBudget) break;
    char c = *p;
    if (depth == 0 && links == 0) {
      if (c == '}' && CountUpTo(p, end, '}', count) >= count) {
        stopped = true;
        break;
      }
      if (stopSet.Contains(c)) {
        stopped = true;
        break;
      }
    }
    if (uint32_t n = ScanOpen(p, end, depth, links, scanner)) {
      p += n;
      continue;
    }
    const uint32_t left = static_cast<uint32_t>(end - p);
    if (c == '}' && depth > 0) {
      uint32_t run = CountUpTo(p, end, '}', 3);
      if (run >= 2) {
        run = std::min<uint32_t>(run, 3);
        uint32_t& top = FBraceCounts[depth - 1];
        if (run < top) {
          top -= run;
          p += run;
          if (top < 2) --depth;
        } else {
          p += top;
          --depth;
        }
        continue;
      }
    } else if (c == ']' && links > 0 && left >= 2 && p[1] == ']') {
      --links;
      p += 2;
      continue;
    }
    ++p;
  }
  FScanBudget -= p - start;
  FStats.ScanSteps += p - start;
  if (stopped) result = static_cast<uint32_t>(p - start);
  return result;
}

uint32_t TmwTemplate::MatchBraces(const mwSliceRec& s, Scanner& scanner) {
  const char* start = s.Text;
  const char* end = s.Text + s.Len;
  uint32_t r = mwCountChar(s, '{');
  PushBrace(r, 0);
  const char* p = start + r;
  int32_t depth = 1;
  int32_t links = 0;
  while (p < end && (depth > 0 || links > 0)) {
    if (p - start >= FScanBudget) {
      r = 0;
      break;
    }
    if (uint32_t n = ScanOpen(p, end, depth, links, scanner)) {
      p += n;
      continue;
    }
    const uint32_t left = static_cast<uint32_t>(end - p);
    const char c = *p;
    // Four stands for any longer run: only 2 and 3 make a call.
    r = CountUpTo(p, end, '}', 4);
    if (r >= 2 && depth > 0) {
      r = std::min<uint32_t>(r, 3);
      uint32_t& top = FBraceCounts[depth - 1];
      if (r < top) {
        top -= r;
        p += r;
        if (top >= 2) continue;
        if (depth == 1) {
          r = top;
          break;
        }
        --depth;
      } else {
        p += top;
        --depth;
      }
      continue;
    }
    if (c == ']' && links > 0 && left >= 2 && p[1] == ']') {
      --links;
      p += 2;
    } else {
      ++p;
    }
  }
  FScanBudget -= p - start;
  FStats.ScanSteps += p - start;
  return r;
}

// ---------------------------------------------------------------------------
// Titles and the loop check

const std::string& TmwTemplate::ResolveTemplateTitle(const mwTemplateCallRec& call) {
  mwTemplateFrameRec* frame = FFrames;
  // The result depends on the name and the title of the frame (for subpage names) only,
  // so each pair is resolved once a page.
  FResolveKey.assign(reinterpret_cast<const char*>(&call.Name.Len), sizeof call.Name.Len);
  FResolveKey.append(call.Name.Text, call.Name.Len);
  FResolveKey.append(frame->Title.Text, frame->Title.Len);
  auto found = FResolved.find(FResolveKey);
  if (found != FResolved.end()) return found->second;
  if (!frame->TitleParsed && Wiki->ParseTitle(frame->Title, frame->TitleRec)) {
    if (!frame->TitleRec.NameSpace) frame->TitleRec.NameSpace = Wiki->NameSpaceById(0);
    frame->TitleParsed = true;
  }
  std::string& title = FResolved[FResolveKey];
  mwTitleRec target;
  if (!Wiki->ResolveTitle(frame->TitleRec, call.Name, target)) return title;
  if (target.Title.Len > 0) {
    if (!target.NameSpace) target.NameSpace = Wiki->NameSpaceById(10);
    title = Wiki->TitleToText(target);
  }
  mwFreeTitle(target);
  return title;
}

// A template is a loop when it is being expanded in the current context: the current
// frame or one of its callers has its title. A frame whose argument is being expanded
// is not among them, so {{T|{{T|x}}}} expands both calls.
bool TmwTemplate::IsLoop(const std::string& title) const {
  for (const mwTemplateFrameRec* f = FFrames; f; f = f->Next)
    if (mwSliceView(f->Title) == title) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Magic words

namespace {

enum class DateWord {
  Day,
  Day2,
  DayName,
  Dow,
  Month,
  MonthAbbrev,
  MonthName,
  Year,
  Hour,
  Time,
  Timestamp
};

struct DateWordRec {
  const char* Suffix; // after "CURRENT" or "LOCAL"
  DateWord Word;
};

constexpr DateWordRec kDateWords[] = {
    {"DAY", DateWord::Day},
    {"DAY2", DateWord::Day2},
    {"DAYNAME", DateWord::DayName},
    {"DOW", DateWord::Dow},
    {"MONTH", DateWord::Month},
    {"MONTHABBREV", DateWord::MonthAbbrev},
    {"MONTHNAME", DateWord::MonthName},
    {"YEAR", DateWord::Year},
    {"HOUR", DateWord::Hour},
    {"TIME", DateWord::Time},
    {"TIMESTAMP", DateWord::Timestamp},
};

enum class PageCut { None, Base, Sub, Subject, Talk };

struct PageWordRec {
  const char* Name;
  PageCut Cut;
  mwTitleLinkFlags Flags; // besides tlNoInterWiki, tlNoPath and tlNoFragment
};

constexpr PageWordRec kPageWords[] = {
    {"FULLPAGENAME", PageCut::None, 0},
    {"FULLPAGENAMEE", PageCut::None, tlEncodeTitle},
    {"PAGENAME", PageCut::None, tlNoNameSpace},
    {"PAGENAMEE", PageCut::None, tlNoNameSpace | tlEncodeTitle},
    {"BASEPAGENAME", PageCut::Base, tlNoNameSpace},
    {"BASEPAGENAMEE", PageCut::Base, tlNoNameSpace | tlEncodeTitle},
    {"SUBPAGENAME", PageCut::Sub, tlNoNameSpace | tlKeepCase},
    {"SUBPAGENAMEE", PageCut::Sub, tlNoNameSpace | tlKeepCase | tlEncodeTitle},
    {"SUBJECTPAGENAME", PageCut::Subject, 0},
    {"SUBJECTPAGENAMEE", PageCut::Subject, tlEncodeTitle},
    {"TALKPAGENAME", PageCut::Talk, 0},
    {"TALKPAGENAMEE", PageCut::Talk, tlEncodeNameSpace | tlEncodeTitle},
};

void WriteDateWord(TmwWriter& w, const TmwWiki& wiki, const DateLibTime& t, DateWord word) {
  switch (word) {
  case DateWord::Day:
    w.AddInteger(t.Day, 0, '0');
    break;
  case DateWord::Day2:
    w.AddInteger(t.Day, 2, '0');
    break;
  case DateWord::DayName:
    w.AddStr(wiki.GetDayName(static_cast<int32_t>(DateLibDayOfWeek(t.Year, t.Month, t.Day))));
    break;
  case DateWord::Dow:
    w.AddInteger(DateLibDayOfWeek(t.Year, t.Month, t.Day), 0, '0');
    break;
  case DateWord::Month:
    w.AddInteger(t.Month, 2, '0');
    break;
  case DateWord::MonthAbbrev:
    w.AddStr(wiki.GetShortMonthName(static_cast<int32_t>(t.Month)));
    break;
  case DateWord::MonthName:
    w.AddStr(wiki.GetMonthName(static_cast<int32_t>(t.Month)));
    break;
  case DateWord::Year:
    w.AddInteger(t.Year, 0, '0');
    break;
  case DateWord::Hour:
    w.AddInteger(t.Hour, 2, '0');
    break;
  case DateWord::Time:
    w.AddInteger(t.Hour, 2, '0');
    w.AddChar(':');
    w.AddInteger(t.Minute, 2, '0');
    break;
  case DateWord::Timestamp:
    w.AddInteger(t.Year, 0, '0');
    w.AddInteger(t.Month, 2, '0');
    w.AddInteger(t.Day, 2, '0');
    w.AddInteger(t.Hour, 2, '0');
    w.AddInteger(t.Minute, 2, '0');
    w.AddInteger(t.Second, 2, '0');
    break;
  }
}

// Writes a page word of the title Text; nothing when the title cannot be parsed.
void WritePageWord(TmwWriter& w, const TmwWiki& wiki, const mwSliceRec& text,
                   const PageWordRec& word) {
  mwTitleRec title;
  if (wiki.ParseTitle(text, title) == 0) return;
  bool subpages = title.NameSpace && title.NameSpace->Subpages;
  uint32_t slash = subpages ? mwSliceLastPosChar(title.Title, '/') : 0;
  switch (word.Cut) {
  case PageCut::None:
    break;
  case PageCut::Base:
    if (slash) title.Title.Len = slash - 1;
    break;
  case PageCut::Sub:
    if (slash) mwSliceAdvance(title.Title, slash);
    break;
  case PageCut::Subject:
    title.NameSpace = wiki.SubjectNameSpace(title.NameSpace);
    break;
  case PageCut::Talk:
    if (!mwNameSpaceHasTalk(title.NameSpace)) return;
    title.NameSpace = wiki.TalkNameSpace(title.NameSpace);
    break;
  }
  w.AddTitleLink(title, wiki, tlNoInterWiki | tlNoPath | tlNoFragment | word.Flags);
}

} // namespace

bool TmwTemplate::ExpandMagicWord(const mwTemplateCallRec* call) {
  std::string_view name = mwSliceView(call->Name);
  // Every magic word starts with one of these letters.
  if (name.empty() || std::string_view("BCFLNPST").find(name[0]) == std::string_view::npos)
    return false;
  std::string_view suffix;
  if (name.starts_with("CURRENT"))
    suffix = name.substr(7);
  else if (name.starts_with("LOCAL"))
    suffix = name.substr(5);
  if (!suffix.empty()) {
    for (const DateWordRec& word : kDateWords)
      if (suffix == word.Suffix) {
        WriteDateWord(*FWriter, *Wiki, FCurrentTime, word.Word);
        return true;
      }
  }
  for (const PageWordRec& word : kPageWords)
    if (name == word.Name) {
      if (mwTemplateFrameRec* page = PageFrame()) WritePageWord(*FWriter, *Wiki, page->Title, word);
      return true;
    }
  if (name == "NAMESPACE" || name == "NAMESPACEE") {
    mwTemplateFrameRec* page = PageFrame();
    mwTitleRec title;
    if (!page || Wiki->ParseTitle(page->Title, title) == 0) return true;
    std::string ns = Wiki->NameSpaceName(title.NameSpace);
    if (name == "NAMESPACE")
      FWriter->AddStr(ns);
    else
      FWriter->AddEncodedStr(ns, '_', '%');
    return true;
  }
  if (name == "NUMBEROFEDITS") {
    FWriter->AddChar('1');
    return true;
  }
  return false;
}
