// The HTML parser of the viewer. This header holds its first layers: the character sets
// of pages with the preparation of the source (HtmlParserCharsets.cpp) and the tokenizer
// that turns the document's bytes into symbols, with its tag, attribute and entity tables
// (HtmlParserTokenizer.cpp).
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

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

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

// The lower-case tag name of a start symbol; empty for anything else.
std::string TagName(THtmlSymbol symbol);
// The lower-case tag name of an end symbol; empty for anything else.
std::string EndTagName(THtmlSymbol symbol);
// The end symbol of a start symbol of the first 57 tags; symUnknownTag for any other.
THtmlSymbol EndSymbolOf(THtmlSymbol symbol);

// ===========================================================================
// Tokenizer state

// Raised at the end of the text inside a comment or declaration ("Open Comment at End of
// HTML File"); the parse entry point ends the parse quietly with what was built.
VELLUMOR_DECLARE_EXCEPTION(EParseError, Exception);

// The viewer's include event: Command and the parameters of an include comment; IString
// (empty on entry) takes the text to read in place of the comment. The handler owns Params.
using TIncludeHandler = std::function<void(TObject* sender, const std::string& command,
                                           std::unique_ptr<TStringList> params,
                                           std::string& iString)>;

// The tokenizer's module state, valid during one parse.
struct THtmlScanState {
  std::string source;             // the document being parsed
  const char* readPtr = nullptr;  // next byte of the source
  const char* endPtr = nullptr;   // end of the source
  std::string included;           // text delivered by OnInclude (with the rest of earlier text)
  const char* includePtr = nullptr;
  const char* includeEnd = nullptr;
  uint8_t inputMode = 1;          // 1 the source, 2 included text
  uint8_t savedMode = 1;          // the mode to return to when included text is used up
  // Index of the current character in the source; -1 before the first, 2 after a removed
  // UTF-8 byte order mark. Counts only characters taken from the source.
  int32_t sourcePos = -1;
  char ch = 0;                    // the current character (line breaks folded)
  char chUpper = 0;               // the same, a to z upper-cased
  uint8_t lastLineBreak = 0;      // 0 none, 1 the previous character was CR, 2 LF
  bool inComment = false;         // a comment or declaration is being skipped
  bool rawMode = false;           // comments, declarations and "<%" blocks are not recognised
  THtmlSymbol symbol = symEof;    // the current symbol
  int32_t tagPosition = 0;        // source position of the "<" of the current tag
  int32_t headingLevel = 0;       // 1 to 6 after a heading tag, else 0
  TokenObj token;                 // the text of the current text symbol
  std::unique_ptr<TAttributeList> attributes;  // the current tag's, created per parse
  // An error met while a text run was read (the text ended in a comment, an include
  // handler failed): the run is delivered first and the next symbol raises the error.
  std::exception_ptr pendingError;
  bool charsetFixed = false;      // the bytes fixed the page's encoding (UTF-8 mark, UTF-16)
  bool jisConverted = false;      // the source was converted to Shift_JIS

  // Set by the parse entry point for a document being built:
  TObject* viewer = nullptr;       // the Sender of events
  TIDNameList* idNames = nullptr;  // the document's ids, which ID attributes enter
  TIncludeHandler onInclude;       // the viewer's include event, or empty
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
// Applies Charset (and CodePage when not 0) from FindCharsetName to Properties.
void ApplyCharset(TProperties* properties, uint8_t charset, int32_t codePage);
