// The viewer's style model: CSS lengths, font sizes and colours turned into pixels, points
// and colour values; the computed style of an element (TProperties) with inheritance from
// its parent and the stack of the open elements' styles; fonts, link-state fonts and
// character sets made from a style; and the document's style sheet (TStyleList) with its
// default rules, its selector keys and the merge of matching rules into an element.
//
// The sources are split by topic: CssStyleLengths.cpp (lengths, font sizes, colours),
// CssStyleProperties.cpp (values, inheritance, getters, box conversions),
// CssStyleFonts.cpp (fonts, link states, character sets) and CssStyleSheet.cpp (the style
// sheet, selector matching and the cascade).
//
// Everything here runs on the user-interface thread; the colour cache, DefaultFontSize and
// PropStack are unguarded globals.
#pragma once

#include "htmlview/HtmlBase.h"
#include "htmlview/HtmlPlatform.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TMyFont;
class TProperties;
class TSectionList;
class TStyleList;
struct TSelectorRec;

// ---------------------------------------------------------------------------
// Shared markers and codes

// No length given (box properties).
inline constexpr int32_t NotSet = -12345678;
// "auto" given by a default rule; vertical margins with it resolve to 14 pixels.
inline constexpr int32_t AutoMark = -12348766;
// What the box conversions answer for "auto" and for unresolved lengths that fall back to it.
inline constexpr int32_t AutoLength = -12348765;
// No colour.
inline constexpr int32_t NoColor = 0x1FFFFFFF;

enum AlignKind : uint8_t {
  akNone = 0,
  akTop = 1,
  akMiddle = 2,
  akBaseline = 3,
  akBottom = 4,
  akLeft = 5,
  akRight = 6,
  akJustify = 7,
  akSub = 8,
  akSuper = 9
};

// The position in the list none, solid, inset, outset, groove, ridge, dashed, dotted, double.
enum BorderStyleCode : uint8_t {
  bssNone,
  bssSolid,
  bssInset,
  bssOutset,
  bssGroove,
  bssRidge,
  bssDashed,
  bssDotted,
  bssDouble
};

enum DisplayKind : uint8_t {
  pdUnassigned = 0,
  pdBlock = 1,
  pdInline = 2,
  pdInlineBlock = 3,
  pdListItem = 4,
  pdRunIn = 5,
  pdNone = 6
};

// The position in the list blank, circle, decimal, disc, lower-alpha, lower-roman, none,
// square, upper-alpha, upper-roman.
enum ListStyleKind : uint8_t {
  lbBlank,
  lbCircle,
  lbDecimal,
  lbDisc,
  lbLowerAlpha,
  lbLowerRoman,
  lbNone,
  lbSquare,
  lbUpperAlpha,
  lbUpperRoman
};

enum ClearSide : uint8_t { clrNone = 0, clrLeft = 1, clrRight = 2, clrBoth = 3 };
enum PositionKind : uint8_t { posStatic = 0, posAbsolute = 1, posRelative = 2 };
enum VisibilityKind : uint8_t { viHidden = 1, viVisible = 2 };
enum CaseTransform : uint8_t { ctNone = 0, ctUpper = 1, ctLower = 2 };
enum PlacementKind : uint8_t {
  bpTop = 0,
  bpCenter = 1,
  bpBottom = 2,
  bpLeft = 3,
  bpRight = 4,
  bpPercent = 5,
  bpLength = 6
};

struct BackgroundPlacement {
  PlacementKind kind = bpLength;
  int32_t value = 0;
  bool repeat = false;
  bool fixed = false;
};

// Property indices: the 61 CSS properties of the style model, in the order of
// PropertyNames.
enum PropIndex : uint8_t {
  piFontFamily,
  piFontSize,
  piFontStyle,
  piFontWeight,
  piTextAlign,
  piTextDecoration,
  piLetterSpacing,
  piBorderStyle,
  piColor,
  piBackgroundColor,
  piBorderColor,
  piMarginTop,
  piMarginRight,
  piMarginBottom,
  piMarginLeft,
  piPaddingTop,
  piPaddingRight,
  piPaddingBottom,
  piPaddingLeft,
  piBorderTopWidth,
  piBorderRightWidth,
  piBorderBottomWidth,
  piBorderLeftWidth,
  piBorderTopColor,
  piBorderRightColor,
  piBorderBottomColor,
  piBorderLeftColor,
  piBorderTopStyle,
  piBorderRightStyle,
  piBorderBottomStyle,
  piBorderLeftStyle,
  piWidth,
  piHeight,
  piTop,
  piBottom,
  piRight,
  piLeft,
  piVisibility,
  piLineHeight,
  piBackgroundImage,
  piBackgroundPosition,
  piBackgroundRepeat,
  piBackgroundAttachment,
  piVerticalAlign,
  piPosition,
  piZIndex,
  piListStyleType,
  piListStyleImage,
  piFloat,
  piClear,
  piTextIndent,
  piPageBreakBefore,
  piPageBreakAfter,
  piPageBreakInside,
  piTextTransform,
  piWordWrap,
  piFontVariant,
  piBorderCollapse,
  piOverflow,
  piDisplay,
  piEmptyCells
};
inline constexpr int PropCount = 61;

// The CSS property names by index.
extern const std::array<const char*, PropCount> PropertyNames;

// ---------------------------------------------------------------------------
// Property values

// The unit of a CSS number-and-unit text: none, a length unit, a font-size keyword, or
// anything else.
enum class CssUnit : uint8_t {
  None,
  In,
  Cm,
  Mm,
  Pt,
  Px,
  Pc,
  Em,
  Ex,
  Percent,
  Smaller,
  Larger,
  XXSmall,
  XSmall,
  Small,
  Medium,
  Large,
  XLarge,
  XXLarge,
  Other
};

// What a text reads as where a number is wanted: its leading number and unit as lengths and
// font sizes read them, and whether the whole trimmed text is one number.
struct TCssNumberText {
  double number = 0; // the leading number (0 without one)
  CssUnit unit = CssUnit::None;
  bool whole = false; // the trimmed text is a number, wholeNumber
  double wholeNumber = 0;
};

// One property value: unassigned, a 32-bit integer (small codes and colours included), a
// floating-point number or a text. A text is held in a shared, immutable block with a
// count of its holders: every element copies its parent's values and many values are
// compared, so copying a value never allocates and two copies of one text compare equal
// at their first step. The block also keeps what its text reads as when a number is
// wanted, read at the first such use: lengths are converted for every element that holds
// them, and the text never changes. The count is not atomic: style values live on the
// user-interface thread only.
class StyleValue {
public:
  StyleValue() : FBits(0) {}
  StyleValue(int32_t v) : FKind(kInteger), FBits(0) { FInteger = v; }
  StyleValue(double v) : FKind(kFloat), FFloat(v) {}
  StyleValue(std::string v) : FKind(kString), FText(new TText{1, false, {}, std::move(v)}) {}
  StyleValue(const char* v) : StyleValue(std::string(v)) {}
  StyleValue(const StyleValue& other) : FKind(other.FKind), FBits(other.FBits) {
    if (FKind == kString) ++FText->holders;
  }
  StyleValue(StyleValue&& other) noexcept : FKind(other.FKind), FBits(other.FBits) {
    other.FKind = kNone;
  }
  StyleValue& operator=(const StyleValue& other) {
    if (other.FKind == kString) ++other.FText->holders;
    Release();
    FKind = other.FKind;
    FBits = other.FBits;
    return *this;
  }
  StyleValue& operator=(StyleValue&& other) noexcept {
    if (this != &other) {
      Release();
      FKind = other.FKind;
      FBits = other.FBits;
      other.FKind = kNone;
    }
    return *this;
  }
  StyleValue& operator=(int32_t v) {
    Release();
    FKind = kInteger;
    FBits = 0;
    FInteger = v;
    return *this;
  }
  StyleValue& operator=(double v) {
    Release();
    FKind = kFloat;
    FFloat = v;
    return *this;
  }
  ~StyleValue() { Release(); }

  bool IsAssigned() const { return FKind != kNone; }
  bool IsInteger() const { return FKind == kInteger; }
  bool IsFloat() const { return FKind == kFloat; }
  bool IsString() const { return FKind == kString; }
  // The integer; 0 when the value is of another kind.
  int32_t AsInteger() const { return IsInteger() ? FInteger : 0; }
  // The number (an integer counts); 0 for a text or nothing.
  double AsFloat() const;
  // The text; empty when the value is of another kind.
  const std::string& AsString() const;
  // The value as text: a text itself, numbers in decimal with "." as separator, nothing
  // as the empty text.
  std::string ToText() const;
  // What the text reads as where a number is wanted (nothing read for another kind).
  const TCssNumberText& NumberText() const;
  // Exact, case-sensitive comparison with a keyword; false when not a text.
  // (The keyword's length is compared first: most tests are with texts of other lengths.)
  bool Is(std::string_view keyword) const {
    return IsString() && std::string_view(FText->text) == keyword;
  }
  // An integer equal to v.
  bool IsInteger(int32_t v) const { return IsInteger() && FInteger == v; }
  // A text with a "%" in it: a percentage, resolved against a base length.
  bool IsPercentage() const { return IsString() && FText->text.find('%') != std::string::npos; }
  void Clear() {
    Release();
    FKind = kNone;
  }
  // Same kind and same value; floating-point numbers as numbers (NaN equals nothing).
  bool operator==(const StyleValue& other) const {
    if (FKind != other.FKind) return false;
    switch (FKind) {
    case kInteger:
      return FInteger == other.FInteger;
    case kFloat:
      return FFloat == other.FFloat;
    case kString:
      return FText == other.FText || FText->text == other.FText->text;
    default:
      return true;
    }
  }

private:
  struct TText {
    uint32_t holders;
    mutable bool numberRead; // numberText is filled in
    mutable TCssNumberText numberText;
    const std::string text;
  };
  enum : uint8_t { kNone, kInteger, kFloat, kString };
  void Release() {
    if (FKind == kString && --FText->holders == 0) delete FText;
  }
  uint8_t FKind = kNone;
  union {
    int32_t FInteger;
    double FFloat;
    TText* FText;
    uint64_t FBits; // whichever member is in use, for copying
  };
};

// A fixed number of style values by index. Copies share one block of values with a count
// of its holders until one of them changes a value: then it takes a block of its own
// first. Reading through a copy that is not const copies nothing either, only assigning or
// clearing a value does. Not atomic, as the values themselves.
// The block also keeps a TMemo of what was made from its values: a block does not change
// while it is shared, and a value changed in a block held alone makes the block forget
// (TMemo::Forget), so the memo always belongs to the values beside it.
template <size_t N, class TMemo>
class TSharedValues {
protected:
  struct TBlock {
    uint32_t holders;
    std::array<StyleValue, N> values;
    TMemo memo{};
  };
  // Holds Block, which a derived class keeps for its initial values.
  explicit TSharedValues(TBlock* block) : FBlock(block) { Hold(); }

public:
  TSharedValues(const TSharedValues& other) : FBlock(other.FBlock) { Hold(); }
  TSharedValues& operator=(const TSharedValues& other) {
    TBlock* old = FBlock;
    FBlock = other.FBlock;
    Hold();
    Release(old);
    return *this;
  }
  ~TSharedValues() { Release(FBlock); }

  // One value to read, or to assign or clear as a StyleValue; reading it as the value it
  // stands for (converting it to const StyleValue&) never copies the block.
  class Ref {
  public:
    operator const StyleValue&() const { return FOwner->Get(FIndex); }
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Ref>) Ref& operator=(T&& value) {
      FOwner->Mutable(FIndex) = std::forward<T>(value);
      return *this;
    }
    // A value of this or another element's values (the value is taken before this one
    // changes).
    Ref& operator=(const Ref& other) {
      StyleValue value = static_cast<const StyleValue&>(other);
      FOwner->Mutable(FIndex) = std::move(value);
      return *this;
    }
    void Clear() { FOwner->Mutable(FIndex).Clear(); }
    const StyleValue& Value() const { return FOwner->Get(FIndex); }
    bool IsAssigned() const { return Value().IsAssigned(); }
    bool IsInteger() const { return Value().IsInteger(); }
    bool IsFloat() const { return Value().IsFloat(); }
    bool IsString() const { return Value().IsString(); }
    int32_t AsInteger() const { return Value().AsInteger(); }
    double AsFloat() const { return Value().AsFloat(); }
    const std::string& AsString() const { return Value().AsString(); }
    std::string ToText() const { return Value().ToText(); }
    const TCssNumberText& NumberText() const { return Value().NumberText(); }
    bool Is(std::string_view keyword) const { return Value().Is(keyword); }
    bool IsInteger(int32_t v) const { return Value().IsInteger(v); }
    bool IsPercentage() const { return Value().IsPercentage(); }
    bool operator==(const StyleValue& other) const { return Value() == other; }

  private:
    friend class TSharedValues;
    Ref(TSharedValues* owner, size_t index) : FOwner(owner), FIndex(index) {}
    TSharedValues* FOwner;
    size_t FIndex;
  };

  const StyleValue& operator[](size_t index) const { return Get(index); }
  Ref operator[](size_t index) { return Ref(this, index); }
  static constexpr size_t size() { return N; }
  auto begin() const { return FBlock->values.cbegin(); }
  auto end() const { return FBlock->values.cend(); }
  // The same values; at once true for copies sharing a block.
  bool operator==(const TSharedValues& other) const {
    return FBlock == other.FBlock || FBlock->values == other.FBlock->values;
  }
  // True while this and Other share one block.
  bool Shares(const TSharedValues& other) const { return FBlock == other.FBlock; }
  // The block's address, which tells blocks apart while they are held.
  const void* BlockAddress() const { return FBlock; }
  // What was made from these values and kept with them (it does not count as a value).
  TMemo& Memo() const { return FBlock->memo; }

private:
  const StyleValue& Get(size_t index) const { return FBlock->values[index]; }
  // The value to change, in a block held by this object alone.
  StyleValue& Mutable(size_t index) {
    if (FBlock->holders > 1)
      Unshare();
    else
      FBlock->memo.Forget();
    return FBlock->values[index];
  }
  // Takes a block of its own with the same values and an empty memo (out of line: the
  // code that changes values should stay small where the block is its own already).
  void Unshare();
  void Hold() { ++FBlock->holders; }
  static void Release(TBlock* block) {
    if (--block->holders == 0) delete block;
  }
  TBlock* FBlock;
};

// The pixel results of box values.
using TBoxLengths = std::array<int32_t, 37>;

// The box lengths resolved last from one block of box values (ResolveBoxLengths), with the
// sizes and the screen resolution they were resolved at. The bases count only when a
// value is a percentage (not baseFree).
struct TBoxLengthsMemo {
  bool made = false;
  bool baseFree = false;
  uint8_t bordersWritten = 0; // the border widths written, a bit per side from the top
  int32_t baseWidth = 0, baseHeight = 0, emSize = 0, exSize = 0, pixelsPerInch = 0;
  int32_t autoCount = 0;
  TBoxLengths result{};
  void Forget() { made = false; }
};

// Box values indexed 9-36 (CopyBoxValues; 0-8 stay unassigned). Blocks of one style share
// them: a block keeps them for its whole life and resolves them at every layout.
class TBoxValues : public TSharedValues<37, TBoxLengthsMemo> {
public:
  // All unassigned.
  TBoxValues();
};

// A font made from an element's values, with what else it was made from: the default font
// name, the text background, the character set and the screen resolution.
struct TMadeFontEntry {
  std::string defaultFontName;
  int32_t textBackground = 0, pixelsPerInch = 0;
  uint8_t charset = 0;
  std::shared_ptr<const TMyFont> font; // none while the entry is unused
  int32_t emSize = 0, exSize = 0;

  bool SameOtherInputs(const TProperties& p, int32_t ppi) const;
  void TakeOtherInputs(const TProperties& p, int32_t ppi);
};

// What was made from one block of an element's values: its font (MadeFont) and its box
// values (CopyBoxValues, when boxMade). Most elements share their block with elements
// styled before them, and take these without making them again.
struct TPropertyValuesMemo {
  TMadeFontEntry font;
  bool boxMade = false;
  TBoxValues box;
  void Forget() {
    if (font.font || boxMade) Clear();
  }
  void Clear();
};

// The values of an element's computed style, by property index. Most elements of a page
// are styled like an element before them, so they take its values without copying them.
class TPropertyValues : public TSharedValues<PropCount, TPropertyValuesMemo> {
public:
  // Margins, paddings, border widths, colours and styles, sizes and offsets (11-36) NotSet,
  // z-index 0, everything else unassigned.
  TPropertyValues();
};

// ---------------------------------------------------------------------------
// Lengths, font sizes and colours

// The document's default font size in points; set by TStyleList::LoadDefaults.
extern double DefaultFontSize;

// A CSS length to pixels: in, cm, mm, pt, px, pc by the screen's pixels per inch, em and ex
// by the given sizes, % of Base, a bare number as Base times it when Relative, else as
// pixels; any other unit gives Default. Rounded to the nearest, halves to even.
int32_t LengthToPixels(const std::string& text, bool relative, int32_t base, int32_t emSize,
                       int32_t exSize, int32_t defaultValue);
// LengthToPixels of a text value, its text read once for all its holders; 0 for a value of
// another kind.
int32_t ValueToPixels(const StyleValue& value, bool relative, int32_t base, int32_t emSize,
                      int32_t exSize, int32_t defaultValue);
// A CSS font size to points; Base is the inherited size in points. Units as for lengths
// (a bare number counts as pixels), the keywords smaller, larger and xx-small ... xx-large;
// any other text gives DefaultFontSize.
double FontSizeToPoints(const std::string& text, double base);
// FontSizeToPoints of a text value, read once for all its holders; a value of another kind
// counts as 0 pixels.
double ValueToPoints(const StyleValue& value, double base);
// A colour text to a colour value: a name (176 of them, "transparent" gives NoColor,
// system colours 0xFF000000 + index), hex digits with or without "#" (PaletteFlag OR-ed
// in; without "#" only when NeedHash is false) or rgb(). False when the text is none.
bool ParseColor(const std::string& text, bool needHash, int32_t& colour);
// The part of an rgb() text after "rgb": three components, integers or percentages
// (p% gives p x 255 / 100 rounded), each clamped to 0-255.
bool ParseRgb(const std::string& text, int32_t& colour);

// ---------------------------------------------------------------------------
// Fonts

// A plain font description.
class ThtFontInfo {
public:
  std::string name;
  double size = 0;       // points
  TFontStyles style = 0; // fsBold, fsItalic, fsUnderline, fsStrikeOut
  int32_t colour = 0;
  int32_t textBackground = NoColor;
  uint8_t charset = 0;
  StyleValue letterSpacing; // the "letter-spacing" value as stored
  bool operator==(const ThtFontInfo&) const = default;
};

// The fonts of the four link states: 0 link, 1 visited, 2 hover, 3 visited and hovered.
class TFontInfoArray {
public:
  std::array<ThtFontInfo, 4> info;
  void Assign(const TFontInfoArray& source) { info = source.info; }
};

// A framework font with the metrics the layout needs.
class TMyFont : public TFont {
public:
  int32_t textBackground = NoColor;
  int32_t height = 0; // text metric height
  int32_t descent = 0;
  int32_t externalLeading = 0;
  int32_t averageCharWidth = 0;
  int32_t maxCharWidth = 0;
  uint8_t measuredCharset = 0; // the character set the system chose
  int32_t charExtra = 0;       // extra pixels between characters (letter-spacing)

  // Copies the added fields when source is a TMyFont, then the font itself.
  void Assign(TPersistent* source) override;
  // Assign from a TMyFont: the added fields, then the font itself.
  void AssignMyFont(const TMyFont& source);
};

// Selects Font into the canvas and sets its device context's character extra.
void SelectFontWithSpacing(TMyFont* font, TCanvas* canvas);

// The code page of a Windows character set; Otherwise for a set without one.
int32_t CodePageOfCharset(uint8_t charset, int32_t otherwise);

// The first family of a CSS font list that is installed (generic names mapped: serif,
// sans-serif, monospace, cursive, Helvetica; quotes removed); empty when none.
std::string FirstInstalledFont(const std::string& familyList);

// Empties what computed styles keep beyond their document for later ones: the fonts and
// link states made lately, the installed-font answers and the ids the rules name. Styles
// computed afterwards are the same; they are only computed anew.
void ForgetStyleMemos();

// ---------------------------------------------------------------------------
// Computed style of an element

class TProperties : public TObject {
public:
  // Made by MakeFont; never changed once made, so elements of the same font share one.
  std::shared_ptr<const TMyFont> cachedFont;
  bool inLink = false;         // a link or inside one; linkStates present
  std::string defaultFontName; // used when no family of the list is installed
  std::string tag;             // lower-case tag; "default" for the root
  std::string className;       // several classes joined by "."
  std::string id;
  std::string pseudo;                 // "link" for a link, "visited"/"hover" while computing
  std::string title;                  // inherited when the element has none
  TProperties* inlineStyle = nullptr; // the style attribute's properties; not owned
  int32_t textBackground = NoColor;
  uint8_t charset = 0;  // Windows character set
  int32_t codePage = 0; // code page matching charset
  int32_t emSize = 0;   // font height minus internal leading, pixels
  int32_t exSize = 0;   // emSize div 2
  TPropertyValues values;
  std::array<bool, PropCount> own{}; // set by a rule, the style attribute or an HTML attribute
  // Shared with the entries inside the link and with remembered styles until one of them
  // changes its states (OwnLinkStates): a link's descendants take its states as they are.
  std::shared_ptr<TFontInfoArray> linkStates;
  int32_t serial = 0; // from a process-wide counter
  // Identity of what the children of this entry are styled from: its values, own flags,
  // link states, default font, character set, code page, text background and the names of
  // it and of every PropStack entry below it (not its em and ex sizes, which MakeFont
  // fills in later). Every method here that changes one of them renews it from a
  // process-wide counter, so equal identities mean equal styles; code that writes these
  // fields of a pushed entry directly calls RenewIdentity. An element given a remembered
  // style takes that style's identity, as it equals it in all of the above.
  uint64_t identity = 0;

  // Margins, paddings, border widths, colours and styles, sizes and offsets (11-36) NotSet,
  // z-index 0, everything else unassigned.
  TProperties();
  // An element whose values are known already (a remembered style): it shares them until
  // it changes one. The rest is as TProperties().
  explicit TProperties(const TPropertyValues& knownValues);
  ~TProperties() override;
  TProperties(const TProperties&) = delete;
  // Every element of a page makes and frees one: blocks are recycled by the class.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  TProperties& operator=(const TProperties&) = delete;

  // A new identity: the entry's style is no longer the one it was.
  void RenewIdentity();
  // Copies the 61 values; own flags and the other fields stay.
  void CopyValuesFrom(const TProperties& source);
  // The document root from the default rule: values, charset, default font; tag "default".
  void InitFromDefault(const TProperties& source);
  // Fills a new element's values from its parent: inherited values copied, others
  // unassigned or NotSet; a span's child takes all but border-style, a child of thead,
  // tbody or tfoot all values with their own flags.
  void InheritFrom(const std::string& newTag, const TProperties& parent);
  // Re-inherits every value this element did not set itself after Parent changed, drops
  // the cached font and brings the link states up to date. StackIndex is this element's
  // index in PropStack.
  void Refresh(const TProperties& parent, TStyleList* styles, int32_t stackIndex);

  // Stores one declaration text by index (colours parsed, keywords mapped; see the table
  // of the model) or by name (nothing for an unknown name).
  void SetByIndex(int index, const std::string& text);
  void SetByName(const std::string& name, const std::string& text);
  // A presentational HTML attribute: stored unless a rule already set the index; updates
  // the link-state fonts' name, size or colour.
  void SetUnlessOwn(int index, const StyleValue& value);

  // Getters; none raises, none changes the object but TakeClear.
  bool GetBackgroundImageName(std::string& name) const;
  std::string GetListImageName() const;
  bool GetVerticalAlign(AlignKind& align) const;
  bool GetFloatSide(AlignKind& align) const;
  // The clear side, once: the value is dropped after it was read.
  bool TakeClear(ClearSide& side);
  DisplayKind GetDisplayKind() const;
  ListStyleKind GetListStyleKind() const;
  PositionKind GetPositionKind() const;
  VisibilityKind GetVisibilityKind() const;
  int32_t GetStackLevel() const;
  bool CollapsesBorders() const;
  bool IsOverflowHidden() const;
  bool ShowsEmptyCells() const;
  CaseTransform GetCaseTransform() const;
  std::string GetFontVariant() const;
  void GetPageBreaks(bool& before, bool& after, bool& avoidInside) const;
  int32_t GetOwnBackground() const;
  int32_t GetOwnColor() const;
  BorderStyleCode GetBorderStyle() const;
  bool HasBorderStyle() const;
  void PickUpTextBackground();
  // Line height in pixels: a bare number times Base, a length, -1 when none.
  int32_t GetLineSpacing(int32_t base) const;
  // First-line indent in pixels, or the percentage with Percent set.
  int32_t GetFirstLineIndent(bool& percent) const;

  // Box conversions: Box becomes values 9-36 with 27-30 as BorderStyleCode integers
  // (0-8 unassigned). Elements that share their values get the same box values, shared.
  void CopyBoxValues(TBoxValues& box) const;
  // Vertical margins (11, 13) in pixels; AutoMark gives 14 and sets that side's flag.
  void ResolveVerticalMargins(const TBoxValues& box, int32_t base, int32_t emSize, int32_t exSize,
                              TBoxLengths& result, bool& topAuto, bool& bottomAuto) const;
  // Background position (index 0 horizontal, 1 vertical), repeat and attachment.
  void GetBackgroundPlacement(int32_t emSize, int32_t exSize,
                              std::array<BackgroundPlacement, 2>& p) const;

  // Merges the style sheet's rules that match the element into it (the cascade), then
  // the inline style; converts font-size to points; computes link states for a link.
  // ParentIndex is the PropStack index of the entry the element inherited from.
  void ApplyStyles(TStyleList* styles, const std::string& newTag, const std::string& newClass,
                   const std::string& newId, const std::string& newPseudo,
                   const std::string& newTitle, TProperties* newInlineStyle, int32_t parentIndex);
  // Copies every assigned value of Rule (NotSet box values skipped) and sets own flags;
  // keeps the link-state fonts in step.
  void MergeRule(const TProperties& rule);

  // Fonts (link states, character sets).
  void DescribeFont(ThtFontInfo& info) const;
  // A new measured font owned by the caller; the element keeps its own in cachedFont and
  // takes its em and ex sizes from it.
  std::unique_ptr<TMyFont> MakeFont();
  // The element's own measured font (cachedFont), made when missing, as MakeFont makes it.
  // Asked for every run of text: the font is there mostly, and taken at once.
  const TMyFont& MadeFont() { return cachedFont ? *cachedFont : MakeCachedFont(); }
  // Fills linkStates with the fonts of the four link states; StackIndex is the PropStack
  // index of the entry this element inherits from.
  void ComputeLinkStates(TStyleList* styles, int32_t stackIndex);
  void CopyLinkStatesTo(TFontInfoArray& target) const;
  void SetCharset(uint8_t newCharset);
  void SetUtf8();

private:
  struct ClassTexts;
  // Makes cachedFont (MadeFont).
  const TMyFont& MakeCachedFont();
  void ApplyRulesFor(TStyleList* styles, const std::string& key);
  void ApplyDescendantRules(TStyleList* styles, const std::string& prefix,
                            const ClassTexts& classes, int32_t parentIndex);
  // The link states to change, held by this entry alone; made when missing.
  TFontInfoArray& OwnLinkStates();
  void UpdateLinkStates(int index);
};

inline bool TMadeFontEntry::SameOtherInputs(const TProperties& p, int32_t ppi) const {
  return font && textBackground == p.textBackground && charset == p.charset &&
         pixelsPerInch == ppi && defaultFontName == p.defaultFontName;
}

// The parser's stack of the open elements' properties; entry 0 is the document root.
// Deleting an entry frees its properties. Selector matching and link-state computation
// walk it.
class TPropStack : public TFreeList {
public:
  TProperties* Items(int32_t index) const { return static_cast<TProperties*>(Get(index)); }
  TProperties* Top() const { return static_cast<TProperties*>(Last()); }
};

// The stack of the current parse (one parse at a time).
extern TPropStack PropStack;

// ---------------------------------------------------------------------------
// Plain functions of the model

// Exact lookup of a property name; false when unknown.
bool FindPropertyIndex(const std::string& name, int& index);
// An HTML align or valign attribute (any case) to an AlignKind.
AlignKind AlignFromName(const std::string& text);
// The address inside a url() text value (quotes removed); empty for anything else.
std::string StripUrl(const StyleValue& value);
BorderStyleCode BorderStyleFromName(const std::string& text);

// Box values 9-36 but the vertical margins in pixels: widths and horizontal lengths of
// BaseWidth, height and top of BaseHeight; autoCount counts "auto" horizontal margins and
// an automatic width. Box values shared with a box resolved lately at the same bases and
// sizes take its results without reading their texts again.
void ResolveBoxLengths(const TBoxValues& box, int32_t baseWidth, int32_t baseHeight, int32_t emSize,
                       int32_t exSize, int32_t& autoCount, TBoxLengths& result);
// True when no value of Box is a percentage, so that the bases change none of its lengths.
bool FreeOfBases(const TBoxValues& box);
// Paddings (15-18); a percentage p comes back as -p, nothing as -1.
void ResolvePaddings(const TBoxValues& box, int32_t emSize, int32_t exSize, TBoxLengths& result);
void ResolveInlineBoxLengths(const TBoxValues& box, int32_t base, int32_t emSize, int32_t exSize,
                             TBoxLengths& result);

// ---------------------------------------------------------------------------
// Style sheet

// The style sheet of one document: a sorted, case-insensitive list of selector keys with
// duplicates, each owning its rule. Keys are written by the CSS parser: a compound
// selector as tag.class#id:pseudo, a descendant selector as the subject, a blank, the
// count of ancestors followed by a sequence number, then the ancestors from the nearest
// outward, each followed by a blank (">" ends an ancestor that must be the parent).
class TStyleList : public TStringList {
public:
  explicit TStyleList(TSectionList* owner);
  ~TStyleList() override;

  // The document, or none: a rule that names :hover turns on its OverLinksActive, so that
  // it restyles links under the mouse.
  TSectionList* owner;
  int32_t sequence = 10;
  // Changes with every rule added or modified and when the list is cleared; unique in
  // the process, so that results computed from the rules can tell they are still good.
  uint64_t version = 0;
  TProperties* defaults = nullptr; // the rule "default"

  // Frees every rule, empties the list, restarts the sequence.
  void Clear() override;
  // The sequence number as text; the counter grows by one.
  std::string NextSequence();
  // Adds a rule (owned by the list from now on) and writes its key into its tag.
  int32_t AddObject(const std::string& key, TObject* rule) override;
  // Adds under Key a new rule with the values of Rule.
  TProperties* AddCopy(const std::string& key, const TProperties& rule);
  // The colour of the link-state rule "::" + Pseudo, when there is one.
  void SetLinkStateColor(const std::string& pseudo, int32_t colour);
  // One declaration of a style sheet under a selector key.
  void AddOrModify(const std::string& key, const std::string& propertyName,
                   const std::string& valueText);
  // Resets the sheet to the default rules of a document.
  void LoadDefaults(const std::string& fontName, const std::string& monoFontName, int32_t size,
                    int32_t textColour, int32_t linkColour, int32_t visitedColour,
                    int32_t hoverColour, bool underlineLinks, uint8_t charset, int32_t marginHeight,
                    int32_t marginWidth);
  TProperties* Rule(int32_t index) const { return static_cast<TProperties*>(GetObject(index)); }
  // Keys compare without regard to ASCII letter case, byte by byte otherwise, so that the
  // keys beginning with a prefix stand together.
  int CompareStrings(const std::string& a, const std::string& b) const override;
  // Key split as SplitSelector does; each key is split once and kept while the list lives.
  const std::vector<TSelectorRec>& SplitKey(const std::string& key);

  // Between BeginBatch and EndBatch the rules added (AddObject answers -1 for them) wait
  // beside the list and are sorted into it once at the end, in the order one sorted
  // insertion each would have given them (a rule goes before the equal keys already
  // there); so a sheet of n rules costs n log n, not n squared. FindRule, RuleCount and
  // AddOrModify see them meanwhile; the list itself (Find, Get, GetCount) does not.
  // Batches do not nest; Clear drops the waiting rules too.
  void BeginBatch();
  void EndBatch();
  // The rule Find gives for Key (the first with that key), waiting rules included; null
  // when there is none.
  TProperties* FindRule(const std::string& key);
  // The number of rules, waiting ones included.
  int32_t RuleCount() const;

private:
  std::unique_ptr<struct TSelectorCache> selectorCache;
  std::unique_ptr<struct TPendingRules> pendingRules;
};

// A selector key split into its compound selectors: the subject first, then the
// ancestors from the nearest; at most 10.
struct TSelectorRec {
  std::string tag, className, id, pseudo;
  bool child = false; // the next record must match the immediate parent
};
std::vector<TSelectorRec> SplitSelector(const std::string& key);
// True when every "."-separated class of A is among those of B.
bool ClassListContains(const std::string& a, const std::string& b);
