// The HTML parser of the viewer: the character sets of pages with the preparation of the
// source (HtmlParserCharsets.cpp); the tokenizer that turns the document's bytes into
// symbols, with its tag, attribute and entity tables (HtmlParserTokenizer.cpp); and the
// recursive-descent reader that builds the document from the symbols: the parse state,
// entry points, property stack and body loop (HtmlParserDocument.cpp), the block
// constructs (HtmlParserBlocks.cpp), inline elements and links (HtmlParserInline.cpp) and
// head elements, scripts, image maps and objects (HtmlParserHead.cpp).
//
// The tokenizer reads 8-bit text. Characters of text are kept as bytes until a run of text
// ends; the run is then converted to UTF-16 in the code page of the element open at that
// point (the top of PropStack). Attribute values stay 8-bit strings.
//
// The state lives in one module-level record (HtmlScan): one parse at a time, on the
// user-interface thread; an event handler called during a parse must not start another.
#pragma once

#include "htmlview/CssStyle.h"
#include "htmlview/HtmlBase.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// ===========================================================================
// Symbols

// The one-byte symbol of the tokenizer: a start symbol for each of the 80 tag names, an
// end symbol for each of the first 57, the attribute symbols and the special symbols.
// Attribute symbols are only ever compared with attribute symbols.
enum THtmlSymbol : uint8_t {
  // Start symbols of the 80 tags, in the order of the tag table.
  symHtml = 0,
  symTitle,
  symBody,
  symHead,
  symB,
  symI,
  symH,
  symEm,
  symStrong,
  symU,
  symCite,
  symVar,
  symTt,
  symCode,
  symKbd,
  symSamp,
  symOl,
  symUl,
  symDir,
  symMenu,
  symDl,
  symA,
  symAddress,
  symBlockquote,
  symPre,
  symCenter,
  symTable,
  symTd,
  symTh,
  symCaption,
  symForm,
  symTextarea,
  symSelect,
  symOption,
  symFont,
  symSub,
  symSup,
  symBig,
  symSmall,
  symP,
  symMap,
  symFrameset,
  symNoframes,
  symScript,
  symDiv,
  symS,
  symStrike,
  symTr,
  symNobr,
  symStyle,
  symSpan,
  symColgroup,
  symLabel,
  symThead,
  symTbody,
  symTfoot,
  symObject,
  symLi,
  symBr,
  symHr,
  symDd,
  symDt,
  symImg,
  symBase,
  symButton,
  symInput,
  symSelected,
  symBasefont,
  symArea,
  symFrame,
  symPage,
  symBgsound,
  symWrap,
  symMeta,
  symPanel,
  symWbr,
  symLink,
  symCol,
  symParam,
  symReadonly,
  // End symbols of the first 57 tags, in the same order.
  symHtmlEnd = 80,
  symTitleEnd,
  symBodyEnd,
  symHeadEnd,
  symBEnd,
  symIEnd,
  symHEnd,
  symEmEnd,
  symStrongEnd,
  symUEnd,
  symCiteEnd,
  symVarEnd,
  symTtEnd,
  symCodeEnd,
  symKbdEnd,
  symSampEnd,
  symOlEnd,
  symUlEnd,
  symDirEnd,
  symMenuEnd,
  symDlEnd,
  symAEnd,
  symAddressEnd,
  symBlockquoteEnd,
  symPreEnd,
  symCenterEnd,
  symTableEnd,
  symTdEnd,
  symThEnd,
  symCaptionEnd,
  symFormEnd,
  symTextareaEnd,
  symSelectEnd,
  symOptionEnd,
  symFontEnd,
  symSubEnd,
  symSupEnd,
  symBigEnd,
  symSmallEnd,
  symPEnd,
  symMapEnd,
  symFramesetEnd,
  symNoframesEnd,
  symScriptEnd,
  symDivEnd,
  symSEnd,
  symStrikeEnd,
  symTrEnd,
  symNobrEnd,
  symStyleEnd,
  symSpanEnd,
  symColgroupEnd,
  symLabelEnd,
  symTheadEnd,
  symTbodyEnd,
  symTfootEnd,
  symObjectEnd,
  // Attribute symbols of their own (attributes named like a tag take its start
  // symbol, TEXT takes symText, and both VALUE rows share symValueAttr).
  symHrefAttr,
  symNameAttr,
  symSrcAttr,
  symAltAttr,
  symAlignAttr,
  symBgcolorAttr,
  symBackgroundAttr,
  symColspanAttr,
  symRowspanAttr,
  symBorderAttr,
  symCellpaddingAttr,
  symCellspacingAttr,
  symValignAttr,
  symWidthAttr,
  symStartAttr,
  symValueAttr,
  symTypeAttr,
  symCheckboxAttr,
  symRadioAttr,
  symMethodAttr,
  symActionAttr,
  symCheckedAttr,
  symSizeAttr,
  symMaxlengthAttr,
  symColsAttr,
  symRowsAttr,
  symMultipleAttr,
  symFaceAttr,
  symColorAttr,
  symTranspAttr,
  symClearAttr,
  symIsmapAttr,
  symBordercolorAttr,
  symUsemapAttr,
  symShapeAttr,
  symCoordsAttr,
  symNohrefAttr,
  symHeightAttr,
  symPlainAttr,
  symTargetAttr,
  symNoresizeAttr,
  symScrollingAttr,
  symHspaceAttr,
  symLanguageAttr,
  symFrameborderAttr,
  symMarginwidthAttr,
  symMarginheightAttr,
  symLoopAttr,
  symOnclickAttr,
  symNoshadeAttr,
  symHttpEquivAttr,
  symContentAttr,
  symEnctypeAttr,
  symVlinkAttr,
  symOlinkAttr,
  symActiveAttr,
  symVspaceAttr,
  symClassAttr,
  symIdAttr,
  symRelAttr,
  symRevAttr,
  symNowrapAttr,
  symBordercolorlightAttr,
  symBordercolordarkAttr,
  symCharsetAttr,
  symRatioAttr,
  symOnfocusAttr,
  symOnblurAttr,
  symOnchangeAttr,
  symTabindexAttr,
  symBgpropertiesAttr,
  symDisabledAttr,
  symTopmarginAttr,
  symLeftmarginAttr,
  // Special symbols.
  symText,
  symEof,
  symUnknownTag,
  symOtherAttribute,
  symLineEnd,
  symOneChar,
};

// The lower-case tag name of a start symbol; empty for anything else. The names are made
// once: the parser asks for one at every element.
const std::string& TagName(THtmlSymbol symbol);
// The lower-case tag name of an end symbol; empty for anything else.
const std::string& EndTagName(THtmlSymbol symbol);
// The end symbol of a start symbol of the first 57 tags; symUnknownTag for any other.
THtmlSymbol EndSymbolOf(THtmlSymbol symbol);

// ===========================================================================
// Tokenizer state

// Raised at the end of the text inside a comment or declaration ("Open Comment at End of
// HTML File"); the parse entry point ends the parse quietly with what was built.
VELLUMOR_DECLARE_EXCEPTION(EParseError, Exception);

// The viewer's include event: Command and the parameters of an include comment; IString
// (empty on entry) takes the text to read in place of the comment. The handler owns Params.
using TIncludeHandler =
    std::function<void(TObject* sender, const std::string& command,
                       std::unique_ptr<TStringList> params, std::string& iString)>;

// The tokenizer's module state, valid during one parse.
struct THtmlScanState {
  std::string source;            // the document being parsed
  const char* readPtr = nullptr; // next byte of the source
  const char* endPtr = nullptr;  // end of the source
  std::string included;          // text delivered by OnInclude (with the rest of earlier text)
  const char* includePtr = nullptr;
  const char* includeEnd = nullptr;
  uint8_t inputMode = 1; // 1 the source, 2 included text
  uint8_t savedMode = 1; // the mode to return to when included text is used up
  // Index of the current character in the source; -1 before the first, 2 after a removed
  // UTF-8 byte order mark. Counts only characters taken from the source.
  int32_t sourcePos = -1;
  char ch = 0;                 // the current character (line breaks folded)
  char chUpper = 0;            // the same, a to z upper-cased
  uint8_t lastLineBreak = 0;   // 0 none, 1 the previous character was CR, 2 LF
  bool inComment = false;      // a comment or declaration is being skipped
  bool rawMode = false;        // comments, declarations and "<%" blocks are not recognised
  THtmlSymbol symbol = symEof; // the current symbol
  int32_t tagPosition = 0;     // source position of the "<" of the current tag
  int32_t headingLevel = 0;    // 1 to 6 after a heading tag, else 0
  TokenObj token;              // the text of the current text symbol
  TCharCollection spareBytes;  // byte buffer lent to each text run, so runs reuse its storage
  std::unique_ptr<TAttributeList> attributes; // the current tag's, created per parse
  // An error met while a text run was read (the text ended in a comment, an include
  // handler failed): the run is delivered first and the next symbol raises the error.
  std::exception_ptr pendingError;
  int32_t includeCount = 0;  // texts delivered by OnInclude so far
  bool charsetFixed = false; // the bytes fixed the page's encoding (UTF-8 mark, UTF-16)
  bool jisConverted = false; // the source was converted to Shift_JIS

  // Set by the parse entry point for a document being built:
  TObject* viewer = nullptr;      // the Sender of events
  TIDNameList* idNames = nullptr; // the document's ids, which ID attributes enter
  TIncludeHandler onInclude;      // the viewer's include event, or empty
  // Reports parse progress: the bytes read of the source and its length. Called about once
  // per 4096 bytes while set.
  std::function<void(int64_t done, int64_t total)> onProgress;

  // The work of this parse: bytes taken and peeked, characters given to the text token and
  // bytes given to attribute values. It grows linearly with the source.
  int64_t steps = 0;
};

extern THtmlScanState HtmlScan;

// Starts reading Source: stores it, resets the reading state (input mode, source position,
// line breaks, comment, raw mode, charset flags, work count), forgets the include handler,
// creates the attribute list and prepares the source (PrepareSource). PropStack must hold
// the document root's entry. The caller then sets the hooks it needs.
void BeginScan(std::string source);
// Ends a parse: the source and included text are cleared, the attribute list freed and the
// hooks (viewer, id list, include and progress handlers) forgotten.
void EndScan();

// ===========================================================================
// Character level

// The next byte of the included text or the source; 0 at the end.
uint8_t ReadByte();
// The next byte without consuming it; 0 at the end.
uint8_t PeekByte();
// Reads the next character into HtmlScan.ch and chUpper: CR LF and LF CR count once, LF
// becomes CR, TAB a blank. Raises EParseError at the end of the text inside a comment.
void ReadChar();
// ReadChar, then drops comments, declarations, "<%" blocks and include comments that begin
// at the new character (unless raw mode is on).
void ReadCharSkipping();
// ReadCharSkipping while the current character is a blank or CR.
void SkipBlanks();

// A reading position: the current character and where the next one comes from.
struct THtmlReaderPos {
  char ch = 0;
  char chUpper = 0;
  uint8_t lastLineBreak = 0;
  const char* readPtr = nullptr; // none: no position was taken
  int32_t sourcePos = -1;
  const char* source = nullptr;
  uint8_t inputMode = 1;
  uint8_t savedMode = 1;
  const char* includePtr = nullptr;
  int32_t includeCount = 0;
};
// The reading position now.
THtmlReaderPos SaveReaderPos();
// Goes back to Pos, so that the characters after it are read again. False, leaving the
// position as it is, when Pos was never taken, or text was included or the source
// converted since it was.
bool RestoreReaderPos(const THtmlReaderPos& pos);

// ===========================================================================
// Symbol level

// Reads the next symbol into HtmlScan: the symbol, the text token (symText), the attribute
// list (a tag), the heading level and the tag position.
void NextSymbol();
// Decodes the reference at the current "&" into the text token in CodePage.
void DecodeTextReference(int32_t codePage);
// Decodes the reference at the current "&" into an 8-bit string in CodePage (0: the system
// ANSI code page); a reference that is not recognised gives the text as written.
std::string DecodeValueReference(int32_t codePage);
// The code page of the current properties (the top of PropStack).
int32_t CurrentCodePage();

// ===========================================================================
// Character sets and source preparation

// Prepares the source before the first character is read: NUL bytes become blanks (at most
// 100; the text ends before a further one), a UTF-8 byte order mark makes the document
// UTF-8 and fixes its character set, UTF-16 text is converted to UTF-8 likewise, and
// ISO-2022-JP text is converted to Shift_JIS.
void PrepareSource();
// The first row of the character-set table whose name occurs in Text (lower-cased).
// Charset gets the row's font character set, CodePage the code page of the row's own
// table where it is not the one the style model gives that character set (KOI8-R 20866,
// CP866 866), else 0. "euc-jp" also converts the source from EUC-JP to Shift_JIS (once per
// parse) and answers 128. False, leaving both untouched, when no row matches.
bool FindCharsetName(const std::string& text, uint8_t& charset, int32_t& codePage);
// Whether text of ASCII bytes converts in CodePage (0: the system ANSI code page) to the
// characters of the same values, each byte on its own and so any run of them: true for
// UTF-8, the single-byte pages and the double-byte pages whose lead bytes lie above ASCII;
// false for pages with shift sequences (UTF-7, ISO-2022, HZ) and pages that move an ASCII
// byte elsewhere.
bool AsciiIsItself(int32_t codePage);
// Applies Charset (and CodePage when not 0) from FindCharsetName to Properties.
void ApplyCharset(TProperties* properties, uint8_t charset, int32_t codePage);

// ===========================================================================
// Document building

class TBlock;
class TCellBasic;
class TSection;
class TSectionList;
class TStream;
class ThvPanel;
class ThtmlForm;
class TListBoxFormControlObj;
class TTextAreaFormControlObj;

// An OBJECT element: the empty panel offered for it, its attributes (name=value lines)
// and its PARAM lines (name, or name=value); WantPanel (false on entry) keeps the panel
// in the page in place of the element's fallback content. Both lists are the parser's and
// live only for the call.
using TObjectTagEvent =
    std::function<void(TObject* sender, ThvPanel* panel, TStringList* attributes,
                       TStringList* params, bool& wantPanel)>;

// The events a parse raises, each with the document's viewer as Sender. Empty ones are not
// called. An exception of the framework's Exception class raised by one ends the parse
// quietly with what was built; the stream request and the address expansion are the
// exceptions: what they raise is swallowed and the parse goes on without the sheet.
struct THtmlParseEvents {
  // A LINK element: its REL, REV and HREF.
  std::function<void(TObject* sender, const std::string& rel, const std::string& rev,
                     const std::string& href)>
      onLink;
  // A META element: its HTTP-EQUIV, NAME and CONTENT.
  std::function<void(TObject* sender, const std::string& httpEquiv, const std::string& name,
                     const std::string& content)>
      onMeta;
  // A BGSOUND element: SRC, the LOOP count (1 without one) and Terminate false.
  std::function<void(TObject* sender, const std::string& src, int32_t loop, bool terminate)>
      onSoundRequest;
  TIncludeHandler onInclude;
  // A SCRIPT element: its NAME, LANGUAGE and text (line breaks as CR LF). Without it the
  // script is read and dropped.
  std::function<void(TObject* sender, const std::string& name, const std::string& language,
                     const std::string& script)>
      onScript;
  // The text of a linked style sheet: Stream stays none for the file named by the
  // expanded address, or takes a stream that remains the handler's.
  std::function<void(TObject* sender, const std::string& src, TStream*& stream)> onStreamRequest;
  // A linked address made absolute (a file name for a local sheet); the address itself
  // when empty.
  std::function<std::string(const std::string& url)> expandUrlName;
  // Without it OBJECT is read past and its content read as ordinary content.
  TObjectTagEvent onObjectTag;
  // The body's margins in pixels unless the BODY tag or the style sheet gives them.
  int32_t marginWidth = 10;
  int32_t marginHeight = 5;
};

// The parser's module state: one parse at a time, on the user-interface thread.
struct THtmlParseState {
  TSectionList* document = nullptr;
  TCellBasic* cell = nullptr;  // the container that receives finished sections
  TSection* section = nullptr; // the paragraph being filled, added when closed
  TBlock* bodyBlock = nullptr;
  // The link being built, kept by the document's LinkTargets and shared with its runs; none
  // while no link is open.
  TUrlTarget* linkTarget = nullptr;
  bool linkOpen = false;    // an A with HREF has started and not yet ended
  int32_t listLevel = 0;    // open OL, UL, DIR and MENU lists
  int32_t tableDepth = 0;   // open tables
  int32_t baseFontSize = 3; // 1 to 7, what relative FONT sizes start from
  int32_t nesting = 0;      // constructs open inside each other (bounded)
  std::u16string title;     // kept after the parse until the next one starts
  std::string base;
  std::string baseTarget;
  THtmlParseEvents events;
  // The properties of STYLE attributes, kept while stack entries may read them again.
  std::vector<std::unique_ptr<TProperties>> inlineStyles;
  // The same by attribute text: pages repeat one style text on many elements, and its
  // properties are read only, so every element of that text shares the first one's.
  std::unordered_map<std::string, TProperties*> inlineStyleTexts;
  // The class lists (as TAttributeList::GetClass gives them) by CLASS attribute text, which
  // pages repeat as they repeat style texts.
  std::unordered_map<std::string, std::string> classLists;
  ThtmlForm* form = nullptr; // the current form, which new controls join
};

extern THtmlParseState HtmlParse;

// Constructs nest at most this deep: a start tag deeper than that is skipped and its
// content joins the enclosing construct, so that no input can exhaust the stack.
inline constexpr int32_t MaxParseNesting = 64;
// The property stack holds at most this many entries; an element opened above it takes
// the style of the top entry. Matching a rule walks the stack, so the bound keeps the
// work per element bounded.
inline constexpr int32_t MaxPropDepth = 256;
// Tables nest at most this deep.
inline constexpr int32_t MaxTableDepth = 10;

// Parses Source into Document, which the caller has emptied and given its style sheet.
// Nothing in the HTML makes it fail; an exception of the framework's Exception class ends
// the parse quietly and the document keeps what was built. Title, base and base target
// stay in HtmlParse for the caller.
void ParseHtmlDocument(std::string source, TSectionList* document, THtmlParseEvents events);
// Empties everything the viewer keeps from one document for the next: the element styles,
// box values, fonts and link states computed lately and what they were computed from. Pages
// parsed and laid out afterwards come out the same; they are only styled anew.
void ForgetViewerMemos();
// Shows Source as preformatted text without looking for tags. An exception raised while
// the text is read reaches the caller after the cleanup.
void ParsePlainText(std::string source, TSectionList* document);

// Property stack (entry 0 the document root; also used by the paragraph code while it
// takes text).
// Pushes the style of an element: inherited from the top entry, then the document's style
// sheet and the inline style merged in. Nothing is pushed outside a parse (no style sheet)
// or when the stack is at its depth limit.
void PushElementProps(const std::string& tag, const std::string& className, const std::string& id,
                      TProperties* inlineStyle, const std::string& title,
                      const std::string& pseudo = std::string());
// PushElementProps with the class, id, style and title of the current tag's attributes.
void PushTagProps(const std::string& tag, const std::string& pseudo = std::string());
// PushElementProps with the class, id, style and title of Attributes.
void PushAttributeProps(const std::string& tag, TAttributeList& attributes,
                        const std::string& pseudo = std::string());
// Deletes the top entry unless it is entry 0.
void PopTopProps();
// Deletes the topmost entry of Tag above entry 0 (nothing without one), ends its inline
// box, and lets the entries above it inherit anew from the entry below it.
void PopPropsByTag(const std::string& tag);
TProperties* TopProps();
TProperties* PropsAt(int32_t index);
int32_t TopIndex();

// Fills the FONT size tables from the default font size in points: entry n (1 to 7) is
// DefaultSize / 12 x (8, 10, 12, 14, 18, 24, 36), preformatted (7, 8, 10, 12, 15, 20, 30).
void SetFontSizeTables(int32_t defaultSize);
// The point size of FONT SIZE Size (1 to 7) in normal or preformatted text.
double FontSizeOf(int32_t size, bool preformatted);

// ---------------------------------------------------------------------------
// The routines of the reader, shared between its sources. Each is called with its symbol
// current; a stop set holds the symbols that an enclosing construct owns.

using TSymbolSet = std::bitset<256>;
TSymbolSet SymbolSet(std::initializer_list<THtmlSymbol> symbols);

// Inline content (what a paragraph accepts), flow content (what the body, a list and a
// division hand to ParseElement), list-item content and heading content.
const TSymbolSet& InlineContent();
const TSymbolSet& FlowContent();
const TSymbolSet& ListItemContent();
const TSymbolSet& HeadingContent();

// Adds the current section to the current cell at the tag position; none is current then.
void CloseSection();
// Makes a new current section in the top properties with the open link's target.
void NewSection(bool firstLineIndentAllowed, TAttributeList* attributes);
// Makes a current section when there is none.
void EnsureSection();
// Frees the current section without adding it: its runs leave the document's links and
// it leaves the id list.
void DiscardSection();
// A new block of the top properties with the current tag's Attributes, added to the
// current cell, whose content becomes the current cell.
TBlock* EnterNewBlock(TAttributeList* attributes);
// Runs Routine one construct deeper; at the nesting bound the current start tag is
// skipped instead and the answer is false. A template, so that each construct's routine is
// called directly rather than through a wrapped function object.
template <class Routine>
bool Nested(Routine&& routine) {
  if (HtmlParse.nesting >= MaxParseNesting) {
    NextSymbol();
    return false;
  }
  ++HtmlParse.nesting;
  routine();
  --HtmlParse.nesting;
  return true;
}

void BodyLoop(const TSymbolSet& stop);
// One symbol of the body loop that is not in Stop and not symEof.
void BodyStep(const TSymbolSet& stop);
void ParseParagraph(const TSymbolSet& stop);
void ParseLineBreak();
void ParseHeading();
void ParseList(THtmlSymbol symbol, const TSymbolSet& stop);
// Kind is the list's start symbol (symUnknownTag without a list); Block and Section are
// what a previous inline item left.
void ParseListItem(TBlock*& block, TSection*& section, THtmlSymbol kind, const TSymbolSet& stop,
                   bool plain, char listType, int32_t number, THtmlSymbol symbol);
void ParseDivision(THtmlSymbol symbol, const TSymbolSet& stop);
void ParsePreformatted();
// TABLE: the whole table, up to and with its end tag, into the current cell.
void ParseTable();

void ParseElement();
// Pushes an inline element: its text background is picked up and, with a border, its
// inline box starts here. False when the stack was full and nothing was pushed.
bool PushInlineProps(const std::string& tag, const std::string& pseudo = std::string());
void ParseFont(bool preformatted);
void CloseLink();
// The A start tag: opens a link with HREF, registers an anchor with NAME.
void ParseAnchor();

void ParseMeta();
void ParseBase();
void ParseLinkTag();
void ParseBackgroundSound();
void ParseStyleElement();
void ParseScript();
// Reads a MAP element up to its end tag; answers the map when it ended at /MAP with at
// most three other tags inside, else none. Reads the next symbol.
std::unique_ptr<TMapItem> ReadMap();
// Appends a map that ReadMap kept (none is ignored) to the document's image maps.
void KeepMap(std::unique_ptr<TMapItem> map);
// MAP: ReadMap, KeepMap and the next symbol.
void ParseMap();

// Objects in the flow (HtmlParserObjects.cpp).
// IMG or PANEL at the current tag: added to the current section (made when none) in the
// element's style; with TrackInline a bordered element records its inline box. Does not
// read the next symbol.
void ParseImageOrPanel(bool trackInline);
// HR: ends the current section and adds the rule in a block of its own. Does not read the
// next symbol.
void ParseHorzLine();
// A page-break marker in the top properties' display, added to the current cell.
void AddPageMarker();
// The page breaks of a BR (TagAttributes' class, id and style): true when one breaks
// before or after it.
bool LineBreakBreaksPage();
// OBJECT: offered to the onObjectTag handler as a panel (see THtmlParseEvents); answers
// whether the handler exists. Leaves the symbol that ended it current; Resume is the
// reading position before that symbol (right after the OBJECT tag without a handler), from
// which preformatted text goes on reading characters.
bool ParseObject(THtmlReaderPos& resume);
// Forms (HtmlParserForms.cpp).
// INPUT, SELECT or TEXTAREA, the current symbol: the control in the current paragraph,
// styled by the element, with a SELECT's options or a TEXTAREA's text read. The symbol
// that ended a SELECT stays current; after a TEXTAREA the next character is current.
void ParseFormControl();
// The OPTION elements up to the symbol that ends the SELECT (left current) into Control.
void ParseSelectOptions(TListBoxFormControlObj* control);
// The text of a TEXTAREA up to its end tag, read character by character with tags kept as
// text and references decoded, into Control; the character after the end tag is current.
void ReadTextAreaContent(TTextAreaFormControlObj* control);
