// TmwTemplate: the template expander, the first stage of rendering a page. It writes a
// page's wiki text with every template call, template parameter, parser function and
// magic word replaced by what it stands for, ready for the markup converter.
//
// Template bodies run on an explicit stack of frames inside one loop; names, argument
// values and parser-function arguments are expanded into buffers of their own by nested
// runs of the same loop. Budgets on nesting depth, template expansions, output size and
// brace scanning keep a runaway page from hanging the reader: a call past a budget is
// written as text after an error span and the rest of the page still renders.
#pragma once

#include "datelib/DateLib.h"
#include "platform/rtl/SysUtils.h"
#include "wiki/mwParserBase.h"
#include "wiki/mwTypes.h"
#include "wiki/mwWiki.h"
#include "wiki/mwWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TmwTemplate;
struct mwTextScans;

// One argument of a call. Name and an expanded Value are owned by the argument; an
// unexpanded Value points into the caller's text, and so does a borrowed Name.
struct mwTemplateArgRec {
  mwTemplateArgRec* Next = nullptr;
  mwSliceRec Name;           // expanded name of a named argument, else the decimal position
  bool NameBorrowed = false; // Name is not owned: text that expansion left unchanged
  bool Named = false;        // written as name=value
  mwSliceRec Value;          // unexpanded text in the caller, or the owned expanded copy
  bool Expanded = false;     // Value is the owned, expanded copy
};

// A parsed call {{...}} or {{{...}}}: its expanded name and its arguments. The name is
// owned unless NameBorrowed: a name that expansion leaves unchanged points into the text.
struct mwTemplateCallRec {
  mwSliceRec Name;
  mwTemplateArgRec* Args = nullptr;
  bool NameBorrowed = false;
};

// A parser function: writes its result to Writer and answers True, or answers False to
// have the call treated as a template call.
using mwParserFunction = bool (*)(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);

// One registered parser function (the registry is singly linked, newest first).
struct mwFunctionRec {
  mwFunctionRec* Next = nullptr;
  std::string Name;
  bool CaseInsensitive = false; // ASCII letters of the name match in any case
  mwParserFunction Callback = nullptr;
};

// An argument under its trimmed name, in a frame's index of its arguments.
using mwArgIndexEntry = std::pair<std::string_view, mwTemplateArgRec*>;

// One template body being expanded; the bottom frame stands for the page itself.
struct mwTemplateFrameRec {
  mwTemplateFrameRec* Next = nullptr; // the caller
  mwSliceRec Title;                   // owned: page title, or the template's full title
  mwTemplateArgRec* Args = nullptr;   // owned; none for the page
  mwTitleRec TitleRec;                // Title parsed, on first need
  bool TitleParsed = false;
  TmwArticle* Article = nullptr; // the body's article; released when the frame is popped
  // Args by trimmed name; made on the first lookup of a frame with many arguments, so
  // that a parameter needs no walk over all of them.
  std::unique_ptr<std::vector<mwArgIndexEntry>> ArgIndex;
  mwTextScans* Scans = nullptr; // what the scanners found in the body's text, by title
};

// A saved context: where the loop goes on when the current text ends.
struct mwTemplateStateRec {
  mwTemplateStateRec* Next = nullptr;
  mwTemplateFrameRec* Frame = nullptr; // the frame current when the state was saved
  bool Stop = false;                   // a nested expansion: the loop returns at its end
  mwSliceRec Rest;                     // the caller's text after the call
  bool OnlyInclude = false;            // the saved OnlyIncludeActive
  TmwWriter* Writer = nullptr;         // the saved writer
  mwSliceRec Whole;                    // the whole caller text Rest lies in
  mwSliceRec CallText;                 // the source of the call that entered the body
};

// Called after each template fetch with the name, the article (none when not found) and
// what following a redirect told.
using mwTemplateFetchedEvent =
    std::function<void(const std::string& name, TmwArticle* article,
                       const std::string& redirectedFrom, const std::string& redirectTarget)>;

// The budgets of one page. The defaults lie far above what real pages need.
struct mwTemplateLimits {
  int32_t MaxDepth = 100;            // nested template bodies and nested expansions
  int64_t MaxExpansions = 100000;    // template bodies entered per page
  size_t MaxSize = size_t(64) << 20; // bytes held in the output buffers of the page
  // Brace-scanning steps per page: this base plus ScanFactor steps per byte of the page
  // and of every body entered.
  int64_t ScanBase = int64_t(1) << 26;
  int64_t ScanFactor = 256;
};

// Work counters of one page (for benchmarks and tests).
struct mwTemplateStats {
  int64_t Expansions = 0; // template bodies entered
  int64_t Fetches = 0;    // GetTemplate calls
  int64_t ScanSteps = 0;  // bytes stepped over by the brace scanners
};

class TmwTemplate : public TmwParserBase {
public:
  // Registers the parser functions of the wiki engine (mwRegisterParserFunctions).
  TmwTemplate();
  TmwTemplate(const TmwTemplate&) = delete;
  TmwTemplate& operator=(const TmwTemplate&) = delete;
  virtual ~TmwTemplate();

  // Fetches the template page Name through Wiki (following one redirect) and reports
  // the fetch to OnTemplateFetched. The caller releases the article with
  // TmwWiki::ReleaseArticle. Raises what the wiki raises.
  virtual TmwArticle* GetTemplate(const std::string& name);

  // Writes Text expanded to Writer. PageTitle names the page (for magic words, the loop
  // check and subpage names). Errors of the wiki text are written into the output;
  // exceptions of the wiki (database errors) and of parser functions pass through.
  void Expand(const std::string& pageTitle, const std::string& text, TmwWriter* writer);

  // The registry. An empty Name registers nothing and returns nullptr. A name already
  // registered keeps its record and CaseInsensitive and gets the new callback.
  mwFunctionRec* RegisterFunction(const std::string& name, bool caseInsensitive,
                                  mwParserFunction callback);
  // The first record whose name equals the text (ASCII case aside when the record is
  // case-insensitive), or nullptr.
  mwFunctionRec* FindFunction(const char* text, uint32_t len) const;
  void ClearFunctions();

  // Operations for parser functions, valid during Expand.
  // Expands Arg's value once, in the current context, without trimming.
  void ExpandArg(mwTemplateArgRec* arg);
  // Owned copy (mwFreeSlice): the expanded argument, "name=value" for a named one;
  // absent when empty.
  mwSliceRec ArgText(mwTemplateArgRec* arg);
  // As ArgText, trimmed by Set: a named argument loses leading Set bytes of the name
  // and trailing ones of the value.
  mwSliceRec ArgTextTrimmed(mwTemplateArgRec* arg, const mwCharSet& set);
  // Expands Text into a new owned slice (mwFreeSlice). UseCaller: in the context of the
  // caller of the current frame. Trim: input and result trimmed.
  mwSliceRec ExpandToSlice(const mwSliceRec& text, bool useCaller, bool trim);
  // The bottom frame (the page), or nullptr outside Expand.
  mwTemplateFrameRec* PageFrame() const;
  // Writes the value of the magic word Call names (a call without arguments) and
  // answers True; False, writing nothing, for any other name.
  bool ExpandMagicWord(const mwTemplateCallRec* call);

  mwFunctionRec* GetFunctions() const { return FFunctions; }
  TmwWriter* GetWriter() const { return FWriter; }
  mwTemplateFrameRec* GetFrames() const { return FFrames; }
  const DateLibTime& GetCurrentTime() const { return FCurrentTime; }
  const mwTemplateStats& GetStats() const { return FStats; }

  mwTemplateLimits Limits;
  mwTemplateFetchedEvent OnTemplateFetched;

private:
  struct Scanner;
  struct CallParts;
  struct CallScan;

  void ExpandText(mwSliceRec text);
  // The kept scans of the text a slice lies in, and where that text starts.
  struct ScanRef {
    mwTextScans* Scans = nullptr;
    const char* Base = nullptr;
  };
  friend struct mwTextScans;

  bool ExpandCall(mwSliceRec& cur, mwSliceRec& whole, Scanner& scanner, const ScanRef& ref);
  const CallScan& ScanCallAt(const mwSliceRec& cur, const mwSliceRec& whole, Scanner& scanner,
                             const ScanRef& ref, CallScan& fresh);
  ScanRef ScansFor(const mwSliceRec& whole);
  void ExpandParameter(const mwSliceRec& callText, mwTemplateCallRec& call);
  void ParseCall(const char* start, uint32_t count, const CallParts& parts,
                 mwTemplateCallRec& call);
  bool ScanCall(const mwSliceRec& s, uint32_t count, CallParts& parts, Scanner& scanner);
  uint32_t ScanPart(const mwSliceRec& s, uint32_t count, const mwCharSet& stopSet,
                    Scanner& scanner);
  uint32_t MatchBraces(const mwSliceRec& s, Scanner& scanner);
  // Steps over what the brace scanners skip whole or count as opening at P (comments and
  // sections, a run of two or more "{", which is pushed, and "[["): the bytes, 0 for none.
  uint32_t ScanOpen(const char* p, const char* end, int32_t& depth, int32_t& links,
                    Scanner& scanner);
  const std::string& ResolveTemplateTitle(const mwTemplateCallRec& call);
  bool IsLoop(const std::string& title) const;
  void PushFrame(mwTemplateCallRec& call, TmwArticle* article);
  // Call's name becomes the owned Name; the old one is freed when it was owned.
  static void ReplaceName(mwTemplateCallRec& call, mwSliceRec name);
  void PopFrame();
  void PushState(const mwSliceRec& rest, const mwSliceRec& whole, const mwSliceRec& callText);
  void PopState(mwSliceRec& rest, mwSliceRec& whole);
  void PushBrace(uint32_t count, int32_t depth);
  bool ScanBudgetLeft();
  void AddScanBudget(size_t textLen);
  size_t OutputSize() const;
  bool FitsOutput(size_t extra) const;
  void WriteLimitError(TmwWriter& writer, const char* message, const mwSliceRec& callText);
  void AppendResult(TmwWriter& target, const TmwWriter& result, const mwSliceRec& callText);
  void ClearStacks();
  mwTemplateArgRec* FindFrameArg(mwTemplateFrameRec& frame, const mwSliceRec& name);
  // Writers for bodies, nested expansions and function results come from a pool of
  // cleared ones and go back to it, so that their blocks are allocated once per page.
  TmwWriter* TakeWriter(size_t len);
  void GiveBackWriter(TmwWriter* writer);

  mwFunctionRec* FFunctions = nullptr;
  bool FOnlyIncludeActive = false;
  TmwWriter* FWriter = nullptr;
  uint32_t* FBraceCounts = nullptr;
  int32_t FBraceCapacity = 0;
  mwTemplateStateRec* FStates = nullptr;
  mwTemplateFrameRec* FFrames = nullptr;
  std::vector<mwTemplateFrameRec*> FLiveFrames; // every frame not yet popped, oldest first
  DateLibTime FCurrentTime{};
  int32_t FDepth = 0;         // states on the stack
  int64_t FScanBudget = 0;    // brace-scanning steps left
  bool FScanReported = false; // the scan budget's error span was written
  mwTemplateStats FStats;
  std::vector<std::unique_ptr<TmwWriter>> FSpareWriters;
  // Popped states and frames, cleared, for the next push.
  std::vector<std::unique_ptr<mwTemplateStateRec>> FSpareStates;
  std::vector<std::unique_ptr<mwTemplateFrameRec>> FSpareFrames;
  // Kept for the page: the scans of each template text by title, and the titles that
  // call names resolve to (by name alone, or by name and page title where subpages count).
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::unique_ptr<mwTextScans>, TextHash, std::equal_to<>>
      FTextScans;
  std::unordered_map<const char*, mwTextScans*> FScansByBuffer; // by where a frame last had them
  std::unordered_map<std::string, std::string> FResolved;
  std::string FResolveKey;
  std::string FResolvedTitle;
};

// The argument at 0-based position N of the call (0: the text after a function's ":"),
// or nullptr.
mwTemplateArgRec* mwNthArg(const mwTemplateCallRec* call, int32_t n);
// Frees the call's name and arguments (names unless borrowed, values when expanded).
void mwFreeCall(mwTemplateCallRec& call);
// 4 when the name begins with "raw:" (letters in any case), else 0.
uint32_t mwRawPrefixLength(const mwSliceRec& name);
// True when the text begins with "#", "*", ":", ";" or "{|".
bool mwStartsBlock(const char* text, size_t len);

// Writes an argument: nothing for an absent one; a named one as its name without leading
// Set bytes, "=", and its value without trailing Set bytes; an unnamed one as its value
// trimmed by Set at both ends.
void mwWriterAddArgument(TmwWriter& writer, const mwTemplateArgRec* arg, const mwCharSet& set);
// As mwWriterAddArgument with every byte, "=" included, through AddEncodedChar.
void mwWriterAddEncodedArgument(TmwWriter& writer, const mwTemplateArgRec* arg,
                                const mwCharSet& set, char blankChar, char escapeChar);

// The local wall-clock time that the expander and the date functions read. Tests fix it
// with mwSetClock; an empty function restores the computer's clock.
TDateTime mwNow();
void mwSetClock(std::function<TDateTime()> clock);

// Registers the wiki engine's parser functions with Tpl, in the order of their table.
// Defined by the parser-function unit; every new expander calls it.
void mwRegisterParserFunctions(TmwTemplate& tpl);
