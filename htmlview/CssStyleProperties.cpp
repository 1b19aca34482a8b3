// Property values, an element's computed style with inheritance from its parent, the
// declarations stored by index, the getters the layout reads, and the box conversions
// that turn margins, paddings, borders and sizes into pixels.
#include "htmlview/CssStyle.h"
#include "htmlview/CssStyleInternal.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <charconv>

// Holds and interprets the computed style of an element as an array of values indexed in the order
// of these names, which the pi constants must match. InheritFrom fills a style from its parent,
// SetByIndex, SetByName and SetUnlessOwn store declarations, and the getters turn single values
// into what the layout asks for. For boxes, CopyBoxValues takes out the box part, and the Resolve
// functions make pixels of it once the base sizes are known. Values live in blocks that styles
// share until one is written, with derived results remembered beside them. Changes to a style
// renew its identity, by which remembered styles recognise their parent.
const std::array<const char*, PropCount> PropertyNames = {"font-family",
                                                          "font-size",
                                                          "font-style",
                                                          "font-weight",
                                                          "text-align",
                                                          "text-decoration",
                                                          "letter-spacing",
                                                          "border-style",
                                                          "color",
                                                          "background-color",
                                                          "border-color",
                                                          "margin-top",
                                                          "margin-right",
                                                          "margin-bottom",
                                                          "margin-left",
                                                          "padding-top",
                                                          "padding-right",
                                                          "padding-bottom",
                                                          "padding-left",
                                                          "border-top-width",
                                                          "border-right-width",
                                                          "border-bottom-width",
                                                          "border-left-width",
                                                          "border-top-color",
                                                          "border-right-color",
                                                          "border-bottom-color",
                                                          "border-left-color",
                                                          "border-top-style",
                                                          "border-right-style",
                                                          "border-bottom-style",
                                                          "border-left-style",
                                                          "width",
                                                          "height",
                                                          "top",
                                                          "bottom",
                                                          "right",
                                                          "left",
                                                          "visibility",
                                                          "line-height",
                                                          "background-image",
                                                          "background-position",
                                                          "background-repeat",
                                                          "background-attachment",
                                                          "vertical-align",
                                                          "position",
                                                          "z-index",
                                                          "list-style-type",
                                                          "list-style-image",
                                                          "float",
                                                          "clear",
                                                          "text-indent",
                                                          "page-break-before",
                                                          "page-break-after",
                                                          "page-break-inside",
                                                          "text-transform",
                                                          "word-wrap",
                                                          "font-variant",
                                                          "border-collapse",
                                                          "overflow",
                                                          "display",
                                                          "empty-cells"};

// The stack of styles that elements inherit from. Entries are addressed by index, and TStyleInputs
// compares the identity of the entry at the parent's index.
TPropStack PropStack;

namespace {

// Numbers the styles in the order they are made. Unlike the identity, this number is not renewed
// here when values change.
int32_t gSerial = 0;
// The last identity given out. It is raised before use, so the first is 1 and the 0 in a
// TStyleInputs that has captured nothing matches no style.
uint64_t gIdentity = 0;

// How InheritFrom treats each index: copied from the parent, left unassigned, or NotSet.
enum class Inherit : uint8_t { Copy, None, Reset };

Inherit InheritanceOf(int index) {
  // Relies on the margins, paddings, border widths, colours and styles, the sizes and the offsets
  // lying in one unbroken run from margin-top to left. A property added inside that run is reset
  // as well.
  if (index >= piMarginTop && index <= piLeft) return Inherit::Reset;
  switch (index) {
  case piFontFamily:
  case piFontSize:
  case piFontStyle:
  case piFontWeight:
  case piTextAlign:
  case piTextDecoration:
  case piLetterSpacing:
  case piColor:
  case piVisibility:
  case piLineHeight:
  case piVerticalAlign:
  case piZIndex:
  case piListStyleType:
  case piListStyleImage:
  case piTextIndent:
  case piTextTransform:
  case piWordWrap:
  case piFontVariant:
  case piEmptyCells:
    return Inherit::Copy;
  default:
    // Backgrounds, border-style, border-color, float, clear, display, position and the like start
    // unassigned in each child, so getters can tell that nothing was declared.
    return Inherit::None;
  }
}

bool Contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

} // namespace

// ---------------------------------------------------------------------------
// StyleValue

double StyleValue::AsFloat() const {
  // Text is not converted: a string such as "12" gives 0, as an unassigned value does. NumberText
  // is the way to the number in a string.
  if (IsFloat()) return FFloat;
  if (IsInteger()) return FInteger;
  return 0;
}

const std::string& StyleValue::AsString() const {
  // Returned by reference for values that hold no string, so it has to outlive the call.
  static const std::string empty;
  return IsString() ? FText->text : empty;
}

// The reading is kept beside the text that FText points to, which lets this const method store it.
// Later calls for that text return it without parsing.
const TCssNumberText& StyleValue::NumberText() const {
  static const TCssNumberText nothing;
  if (!IsString()) return nothing;
  if (!FText->numberRead) {
    TCssNumberText read = ReadCssNumberText(FText->text);
    // ReadCssNumberText leaves whole unset, so it is filled in here. GetLineSpacing uses it to
    // tell a plain factor such as "1.5" from a length.
    read.whole = TryWholeCssNumber(FText->text, read.wholeNumber);
    FText->numberText = read;
    FText->numberRead = true;
  }
  return FText->numberText;
}

std::string StyleValue::ToText() const {
  if (IsString()) return FText->text;
  if (IsInteger()) return IntToStr(FInteger);
  if (IsFloat()) {
    // The shortest text that reads back as the same number, "." as separator.
    char buffer[32];
    // 32 characters are enough for any double in its shortest form, which takes at most 24.
    // to_chars writes no terminating zero, hence the string made from the two ends.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, FFloat);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
  }
  return {};
}

// ---------------------------------------------------------------------------
// TPropertyValues

template <size_t N, class TMemo>
void TSharedValues<N, TMemo>::Unshare() {
  // Gives this holder a block of its own before a write. The values are copied before the old
  // block is released, as the release may free it. The memo starts empty, since what was derived
  // from the old values will not fit the new ones.
  TBlock* own = new TBlock{1, FBlock->values, {}};
  Release(FBlock);
  FBlock = own;
}
// The body of Unshare is in this source only, so both kinds in use are instantiated here. 37 is
// the number of box values: indexes 0 to 36, the last being piLeft.
template void TSharedValues<PropCount, TPropertyValuesMemo>::Unshare();
template void TSharedValues<37, TBoxLengthsMemo>::Unshare();

void TPropertyValuesMemo::Clear() {
  *this = TPropertyValuesMemo();
}

// Every new element and rule starts from these values: they are made once, and the block
// is held here for the process, so that it is never freed.
TPropertyValues::TPropertyValues()
    : TSharedValues([] {
        static TBlock* const initial = [] {
          auto* block = new TBlock{1, {}};
          // The box properties begin as the integer NotSet, which differs from unassigned:
          // BoxLength answers each of the two with a separate argument.
          for (int i = piMarginTop; i <= piLeft; ++i)
            block->values[i] = NotSet;
          // Gives GetStackLevel an integer 0 until a z-index is declared or inherited.
          block->values[piZIndex] = 0;
          return block;
        }();
        return initial;
      }()) {}

// Every block's box values start unassigned, from one block held for the process.
TBoxValues::TBoxValues()
    : TSharedValues([] {
        static TBlock* const initial = new TBlock{1, {}};
        return initial;
      }()) {}

// ---------------------------------------------------------------------------
// Creation and inheritance

TProperties::TProperties() : serial(gSerial++), identity(++gIdentity) {}

// Starts from values computed before, under a new serial and identity. Only the values are taken
// over: own flags, charset, title and link states are not.
TProperties::TProperties(const TPropertyValues& knownValues)
    : values(knownValues), serial(gSerial++), identity(++gIdentity) {}

TProperties::~TProperties() = default;

namespace {

// Freed property blocks kept for the next element. Blocks of this size come slowly from
// the general heap once a document's many small objects are allocated. Styling runs on
// the main thread only, as the property stack does; the kept blocks stay reachable here
// until the process ends.
constexpr int32_t KeptPropertyBlocks = 64;
// Used as a stack: the first gPropertyBlockCount entries are free blocks, and what lies above them
// is stale and must not be read.
void* gPropertyBlocks[KeptPropertyBlocks];
int32_t gPropertyBlockCount = 0;

} // namespace

void* TProperties::operator new(size_t size) {
  // A derived class of another size also arrives here and needs a block of its own size, so only
  // exact matches are served from the kept blocks.
  if (size != sizeof(TProperties) || gPropertyBlockCount == 0) return ::operator new(size);
  return gPropertyBlocks[--gPropertyBlockCount];
}

void TProperties::operator delete(void* block, size_t size) {
  // The same size test as in operator new keeps the stack to blocks of one size. Once 64 are kept,
  // further blocks go back to the heap.
  if (size != sizeof(TProperties) || gPropertyBlockCount == KeptPropertyBlocks) {
    ::operator delete(block);
    return;
  }
  gPropertyBlocks[gPropertyBlockCount++] = block;
}

// Needed after a change to anything a child takes over. A style remembered for a child of the old
// state then no longer matches, because TStyleInputs compares the parent's identity.
void TProperties::RenewIdentity() {
  identity = ++gIdentity;
}

// Takes the values alone. The own flags, fonts, charset and link states of this style stay as they
// are.
void TProperties::CopyValuesFrom(const TProperties& source) {
  values = source.values;
  RenewIdentity();
}

// Sets up the style at the root from a default one. The own flags are not copied, so inherited
// defaults do not pass for declarations.
void TProperties::InitFromDefault(const TProperties& source) {
  values = source.values;
  SetCharset(source.charset);
  defaultFontName = source.defaultFontName;
  tag = "default";
  RenewIdentity();
}

void TProperties::InheritFrom(const std::string& newTag, const TProperties& parent) {
  // A child of a span takes all of its values, including margins, background and others that are
  // not normally inherited, but not border-style.
  if (parent.tag == "span") {
    for (int i = 0; i < PropCount; ++i)
      if (i != piBorderStyle) values[i] = parent.values[i];
  } else if (parent.tag == "thead" || parent.tag == "tbody" || parent.tag == "tfoot") {
    // Table sections pass on their values together with the own flags, so a row in a tbody with a
    // declared background gets that colour from GetOwnBackground as if it had been declared on the
    // row.
    values = parent.values;
    own = parent.own;
  } else {
    for (int i = 0; i < PropCount; ++i)
      switch (InheritanceOf(i)) {
      case Inherit::Copy:
        values[i] = parent.values[i];
        break;
      case Inherit::None:
        values[i].Clear();
        break;
      case Inherit::Reset:
        values[i] = NotSet;
        break;
      }
    // A table starts with normal wrapping even inside an element that breaks words; its cells then
    // inherit that from it.
    if (newTag == "table") values[piWordWrap] = "normal";
  }
  defaultFontName = parent.defaultFontName;
  textBackground = parent.textBackground;
  charset = parent.charset;
  codePage = parent.codePage;
  title = parent.title;
  inLink = parent.inLink;
  // The link states are those of the parent, not a copy. Whoever changes them has to go through
  // OwnLinkStates, as SetUnlessOwn does.
  if (inLink && parent.linkStates) linkStates = parent.linkStates;
  emSize = parent.emSize;
  // Integer division: an em of 17 gives an ex of 8.
  exSize = emSize / 2;
  RenewIdentity();
}

// Brings a style up to date after its parent has changed: values marked own stay and all others
// are taken from the parent. Parents must therefore be refreshed before their children.
void TProperties::Refresh(const TProperties& parent, TStyleList* styles, int32_t stackIndex) {
  for (int i = 0; i < PropCount; ++i)
    if (!own[i]) values[i] = parent.values[i];
  // The font was made from the old values and has to be made again at the next need.
  cachedFont.reset();
  // Renewed before the link states are computed: that looks this entry up in the
  // remembered link states.
  RenewIdentity();
  // A style without link states is finished here. Otherwise they come from the parent if that is
  // inside a link, are computed anew for the link itself, and are dropped where neither holds.
  if (!linkStates) return;
  if (parent.inLink && parent.linkStates) {
    linkStates = parent.linkStates;
  } else if (pseudo == "link") {
    ComputeLinkStates(styles, stackIndex);
  } else {
    linkStates.reset();
    inLink = false;
  }
  // Renewed once more, since the link states have changed after the identity above was given out
  // and children take them over.
  RenewIdentity();
}

// ---------------------------------------------------------------------------
// Declarations

void TProperties::SetByIndex(int index, const std::string& text) {
  // Stores one declaration in the form its getter expects: colours, visibility and text-transform
  // as integers, most others as text. The own flag is not set here. Text that a property does not
  // accept either falls back to a fixed value or leaves the present one, as each case shows.
  int32_t colour;
  switch (index) {
  case piColor:
    // An unreadable text colour becomes 0, which is black, and replaces the inherited one. For a
    // background the same failure gives NoColor.
    values[index] = ParseColor(text, false, colour) ? colour : 0;
    break;
  case piBackgroundColor:
    values[index] = ParseColor(text, false, colour) ? colour : NoColor;
    break;
  case piBorderColor:
    // The shorthand also writes the four sides, so a later declaration for one side overrides it
    // there. An unreadable colour leaves all five values alone.
    if (ParseColor(text, false, colour)) {
      values[piBorderColor] = colour;
      for (int i = piBorderTopColor; i <= piBorderLeftColor; ++i)
        values[i] = colour;
    }
    break;
  case piBorderTopColor:
  case piBorderRightColor:
  case piBorderBottomColor:
  case piBorderLeftColor:
    if (ParseColor(text, false, colour)) values[index] = colour;
    break;
  case piBorderStyle:
    // Kept as text for the shorthand and each side; CopyBoxValues turns the side styles into codes
    // later.
    values[piBorderStyle] = text;
    for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i)
      values[i] = text;
    break;
  case piBorderTopStyle:
  case piBorderRightStyle:
  case piBorderBottomStyle:
  case piBorderLeftStyle:
    // A style on one side also marks the whole element as having a border, which GetBorderStyle
    // and HasBorderStyle read. "none" on one side must not wipe out what another side has set, so
    // it is stored for that side only.
    if (text != "none") values[piBorderStyle] = text;
    values[index] = text;
    break;
  case piVisibility:
    // Other words, "collapse" among them, keep the value the element had, normally the inherited
    // one.
    if (text == "visible")
      values[index] = int32_t(viVisible);
    else if (text == "hidden")
      values[index] = int32_t(viHidden);
    break;
  case piTextTransform:
    // Unknown words, "capitalize" included, are stored as ctNone and so end an inherited
    // transform.
    values[index] = int32_t(text == "uppercase" ? ctUpper : text == "lowercase" ? ctLower : ctNone);
    break;
  case piWordWrap:
    // Two texts are possible here: anything but "break-word" turns an inherited word break off.
    values[index] = text == "break-word" ? "break-word" : "normal";
    break;
  case piFontVariant:
    if (text == "small-caps" || text == "normal") values[index] = text;
    break;
  default:
    // The remaining properties keep their text unchecked, and the getters sort out unknown words.
    // An index outside the table is ignored, which protects the array.
    if (index >= 0 && index < PropCount) values[index] = text;
  }
  // Renewed even if a text was rejected; that costs at most a remembered style and never leaves an
  // outdated one valid.
  RenewIdentity();
}

void TProperties::SetByName(const std::string& name, const std::string& text) {
  int index;
  // Names that are not in PropertyNames, including shorthands such as "margin", are silently
  // ignored here.
  if (FindPropertyIndex(name, index)) SetByIndex(index, text);
}

void TProperties::SetUnlessOwn(int index, const StyleValue& value) {
  // The first call for a property wins: it sets the own flag, and later calls find it set and do
  // nothing. Callers therefore have to come in order of falling precedence.
  if (index < 0 || index >= PropCount || own[index]) return;
  values[index] = value;
  own[index] = true;
  RenewIdentity();
  if (!inLink || !linkStates) return;
  // Inside a link the font data of each link state is kept apart from the values, so name, size
  // and colour are carried over here. The size is read with AsFloat, so a font size has to arrive
  // as a number: a string would give 0.
  for (ThtFontInfo& info : OwnLinkStates().info) {
    if (index == piFontFamily)
      info.name = value.ToText();
    else if (index == piFontSize)
      info.size = value.AsFloat();
    else if (index == piColor)
      info.colour = value.AsInteger();
  }
}

// ---------------------------------------------------------------------------
// Getters

bool TProperties::GetBackgroundImageName(std::string& name) const {
  const StyleValue& v = values[piBackgroundImage];
  if (!v.IsString()) return false;
  // "none" answers true with an empty name: the declaration is known and says there is no image.
  // False means that no usable name was declared.
  if (v.Is("none")) {
    name.clear();
    return true;
  }
  name = StripUrl(v);
  return !name.empty();
}

std::string TProperties::GetListImageName() const {
  // Empty when there is no url text, so "none" and an unassigned value look the same to the
  // caller.
  return StripUrl(values[piListStyleImage]);
}

bool TProperties::GetVerticalAlign(AlignKind& align) const {
  // Only the keywords below are known. For a length, a percentage or an unassigned value the
  // answer is false and align keeps the caller's value.
  const StyleValue& v = values[piVerticalAlign];
  if (v.Is("top") || v.Is("text-top"))
    align = akTop;
  else if (v.Is("middle"))
    align = akMiddle;
  else if (v.Is("baseline"))
    align = akBaseline;
  else if (v.Is("bottom"))
    align = akBottom;
  else if (v.Is("sub"))
    align = akSub;
  else if (v.Is("super"))
    align = akSuper;
  else
    return false;
  return true;
}

bool TProperties::GetFloatSide(AlignKind& align) const {
  // "none" is an answer of its own, akNone with true, whereas false means that nothing usable was
  // declared and leaves align alone.
  const StyleValue& v = values[piFloat];
  if (v.Is("left"))
    align = akLeft;
  else if (v.Is("right"))
    align = akRight;
  else if (v.Is("none"))
    align = akNone;
  else
    return false;
  return true;
}

bool TProperties::TakeClear(ClearSide& side) {
  // Read through as_const because plain indexing asks for a value to write, which would unshare
  // the block even for the many elements without a clear.
  const StyleValue& v = std::as_const(values)[piClear];
  if (!v.IsString()) return false;
  bool known = true;
  if (v.Is("left"))
    side = clrLeft;
  else if (v.Is("right"))
    side = clrRight;
  else if (v.Is("both"))
    side = clrBoth;
  else if (v.Is("none"))
    side = clrNone;
  else
    known = false;
  // Taken out so that the clear acts once: a second call finds no string and answers false. An
  // unknown word is removed too. This comes after the comparisons, since v refers to the value
  // being cleared.
  values[piClear].Clear();
  RenewIdentity();
  return known;
}

DisplayKind TProperties::GetDisplayKind() const {
  // Asked for every block and run: the text's length picks the one keyword it can be.
  const StyleValue& v = values[piDisplay];
  if (!v.IsString()) return pdUnassigned;
  const std::string& t = v.AsString();
  // A new keyword has to be added under the case of its length; 6 is shared by "inline" and
  // "run-in". Keywords not listed, "table" for one, count as unassigned.
  switch (t.size()) {
  case 4:
    return t == "none" ? pdNone : pdUnassigned;
  case 5:
    return t == "block" ? pdBlock : pdUnassigned;
  case 6:
    return t == "inline" ? pdInline : t == "run-in" ? pdRunIn : pdUnassigned;
  case 9:
    return t == "list-item" ? pdListItem : pdUnassigned;
  case 12:
    return t == "inline-block" ? pdInlineBlock : pdUnassigned;
  default:
    return pdUnassigned;
  }
}

ListStyleKind TProperties::GetListStyleKind() const {
  static constexpr std::string_view kinds[] = {"blank",       "circle",      "decimal", "disc",
                                               "lower-alpha", "lower-roman", "none",    "square",
                                               "upper-alpha", "upper-roman"};
  // The position in kinds is cast to the enum, so the list must keep the order of ListStyleKind up
  // to lbUpperRoman. Texts not listed end in lbBlank, as an unassigned value does.
  for (int k = 0; k <= lbUpperRoman; ++k)
    if (values[piListStyleType].Is(kinds[k])) return static_cast<ListStyleKind>(k);
  return lbBlank;
}

PositionKind TProperties::GetPositionKind() const {
  if (values[piPosition].Is("absolute")) return posAbsolute;
  if (values[piPosition].Is("relative")) return posRelative;
  // Any other text, "fixed" included, is laid out as static.
  return posStatic;
}

VisibilityKind TProperties::GetVisibilityKind() const {
  // SetByIndex stores visibility as an integer; everything other than viHidden counts as visible.
  return values[piVisibility].IsInteger(viHidden) ? viHidden : viVisible;
}

int32_t TProperties::GetStackLevel() const {
  const StyleValue& v = values[piZIndex];
  // The starting value is the integer 0, while a declared z-index is text. "auto" is not a number
  // and gives 0.
  if (v.IsInteger()) return v.AsInteger();
  if (v.IsString()) return StrToIntDef(v.AsString(), 0);
  return 0;
}

bool TProperties::CollapsesBorders() const {
  return values[piBorderCollapse].Is("collapse");
}

bool TProperties::IsOverflowHidden() const {
  return values[piOverflow].Is("hidden");
}

bool TProperties::ShowsEmptyCells() const {
  return values[piEmptyCells].Is("show");
}

CaseTransform TProperties::GetCaseTransform() const {
  int32_t v = values[piTextTransform].AsInteger();
  // The stored integer is checked before the cast, so that nothing outside the enum gets out.
  return v == ctUpper || v == ctLower ? static_cast<CaseTransform>(v) : ctNone;
}

std::string TProperties::GetFontVariant() const {
  const StyleValue& v = values[piFontVariant];
  return v.IsString() ? v.AsString() : "normal";
}

void TProperties::GetPageBreaks(bool& before, bool& after, bool& avoidInside) const {
  // Only "always" and "avoid" have an effect; "left", "right" and "auto" give false.
  before = values[piPageBreakBefore].Is("always");
  after = values[piPageBreakAfter].Is("always");
  avoidInside = values[piPageBreakInside].Is("avoid");
}

int32_t TProperties::GetOwnBackground() const {
  // The own flag keeps out colours that were merely taken over from a parent, as below a span.
  // Both conditions fail into NoColor, the value that also stands for an unreadable background.
  return values[piBackgroundColor].IsInteger() && own[piBackgroundColor]
             ? values[piBackgroundColor].AsInteger()
             : NoColor;
}

int32_t TProperties::GetOwnColor() const {
  return values[piColor].IsInteger() && own[piColor] ? values[piColor].AsInteger() : NoColor;
}

BorderStyleCode TProperties::GetBorderStyle() const {
  const StyleValue& v = values[piBorderStyle];
  // Unassigned and "none" both give bssNone here. HasBorderStyle tells them apart, as it is true
  // for a declared "none".
  return v.IsString() ? BorderStyleFromName(v.AsString()) : bssNone;
}

bool TProperties::HasBorderStyle() const {
  return values[piBorderStyle].IsString();
}

void TProperties::PickUpTextBackground() {
  // Only a background declared on the element itself replaces the one that InheritFrom took from
  // the parent as textBackground.
  if (!values[piBackgroundColor].IsInteger() || !own[piBackgroundColor]) return;
  const int32_t colour = values[piBackgroundColor].AsInteger();
  // An unchanged colour must not renew the identity, as that would throw away the styles
  // remembered for children of this one.
  if (colour == textBackground) return;
  textBackground = colour;
  RenewIdentity();
}

int32_t TProperties::GetLineSpacing(int32_t base) const {
  const StyleValue& v = values[piLineHeight];
  // -1 means that no usable line height is set, also for words such as "normal", which have no
  // unit that PixelsOf knows.
  if (!v.IsString()) return -1;
  const TCssNumberText& read = v.NumberText();
  // A plain number multiplies base: "1.5" with a base of 20 gives 30. Percentages and em go on to
  // the next line and refer to emSize instead.
  if (read.whole) return RoundToInt(base * read.wholeNumber);
  return ValueToPixels(v, true, emSize, emSize, exSize, -1);
}

int32_t TProperties::GetFirstLineIndent(bool& percent) const {
  const StyleValue& v = values[piTextIndent];
  if (!v.IsString()) return 0;
  if (!Contains(v.AsString(), "%")) return ValueToPixels(v, false, 0, emSize, emSize, 0);
  // A percentage is returned as its number, "10%" giving 10 through the base of 100, and the
  // caller applies it to a width. percent is only ever set to true here, so the caller has to
  // start it as false.
  percent = true;
  return ValueToPixels(v, true, 100, emSize, exSize, 0);
}

// ---------------------------------------------------------------------------
// Box conversions

void TProperties::CopyBoxValues(TBoxValues& box) const {
  // Made once per block of values, which the blocks and list items of one style share.
  TPropertyValuesMemo& memo = values.Memo();
  if (!memo.boxMade) {
    TBoxValues made;
    // Only background-color to left, indexes 9 to 36, belong to the box; those before stay
    // unassigned.
    for (int i = piBackgroundColor; i <= piLeft; ++i)
      made[i] = values[i];
    // After the plain copy, the four side styles are replaced by integer codes, because
    // BorderWidth compares them with bssNone. A side without a text counts as having no border.
    for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i)
      made[i] = int32_t(values[i].IsString() ? BorderStyleFromName(values[i].AsString()) : bssNone);
    memo.box = made;
    memo.boxMade = true;
  }
  box = memo.box;
}

namespace {

// A string as a length; integers as themselves with NotSet giving notSet; anything else
// gives other.
int32_t BoxLength(const StyleValue& v, int32_t base, int32_t em, int32_t ex, int32_t def,
                  int32_t notSet, int32_t other) {
  // A declared text that cannot be read gives def, which lets the caller treat it differently from
  // a value that was not set. A bare number counts as pixels, as relative is false.
  if (v.IsString()) return ValueToPixels(v, false, base, em, ex, def);
  if (v.IsInteger()) return v.AsInteger() == NotSet ? notSet : v.AsInteger();
  return other;
}

// A border width; a side without a style has none. False when the value is of no kind
// that gives a width: the result is left as it was.
bool BorderWidth(const TBoxValues& box, int index, int32_t base, int32_t em, int32_t ex,
                 TBoxLengths& result) {
  const StyleValue& v = box[index];
  // The side styles lie 8 places behind the side widths, so index 19 looks at 27. This test comes
  // first: even "thick" gives 0 on a side without a style.
  if (box[index + (piBorderTopStyle - piBorderTopWidth)].AsInteger() == bssNone)
    result[index] = 0;
  else if (v.Is("thin"))
    result[index] = 2;
  else if (v.Is("medium"))
    result[index] = 4;
  else if (v.Is("thick"))
    result[index] = 6;
  else if (v.IsString() || v.IsInteger())
    result[index] = BoxLength(v, base, em, ex, 4, 4, 0);
  else
    return false;
  return true;
}

// ResolveBoxLengths without the memo; answers which border widths it wrote, a bit per side
// from the top.
uint8_t ResolveBoxLengthsOf(const TBoxValues& box, int32_t baseWidth, int32_t baseHeight,
                            int32_t emSize, int32_t exSize, int32_t& autoCount,
                            TBoxLengths& result) {
  // Counts the automatic ones among left margin, right margin and width, so it ends between 0 and
  // 3. The vertical margins are not written here; ResolveVerticalMargins does that.
  autoCount = 0;
  for (int i : {piBackgroundColor, piBorderColor})
    result[i] = box[i].IsAssigned() ? box[i].AsInteger() : NoColor;
  for (int i : {piMarginRight, piMarginLeft}) {
    if (box[i].Is("auto")) {
      result[i] = AutoLength;
      ++autoCount;
    } else {
      result[i] = BoxLength(box[i], baseWidth, emSize, exSize, 0, 0, 0);
    }
  }
  // All four paddings refer to the width, also top and bottom, as CSS has it for percentages.
  for (int i = piPaddingTop; i <= piPaddingLeft; ++i)
    result[i] = BoxLength(box[i], baseWidth, emSize, exSize, 0, 0, 0);
  uint8_t bordersWritten = 0;
  for (int i = piBorderTopWidth; i <= piBorderLeftWidth; ++i)
    if (BorderWidth(box, i, baseWidth, emSize, exSize, result))
      bordersWritten |= uint8_t(1u << (i - piBorderTopWidth));
  // Side colours and style codes are integers already and pass through unchanged; NotSet becomes
  // 0.
  for (int i = piBorderTopColor; i <= piBorderLeftStyle; ++i)
    result[i] = BoxLength(box[i], baseWidth, emSize, exSize, 0, 0, 0);
  result[piWidth] =
      BoxLength(box[piWidth], baseWidth, emSize, exSize, AutoLength, AutoLength, AutoLength);
  if (result[piWidth] == AutoLength) ++autoCount;
  result[piHeight] = BoxLength(box[piHeight], baseHeight, emSize, exSize, 0, 0, 0);
  // A percentage covers the box with its borders and paddings, so these are taken off to leave the
  // content height: 50% of 400 with borders of 2 and paddings of 10 gives 200 - 24 = 176. The
  // paddings and border widths above must be done before this.
  if (box[piHeight].IsPercentage())
    result[piHeight] -= result[piBorderTopWidth] + result[piBorderBottomWidth] +
                        result[piPaddingTop] + result[piPaddingBottom];
  result[piTop] =
      BoxLength(box[piTop], baseHeight, emSize, exSize, AutoLength, AutoLength, AutoLength);
  for (int i : {piBottom, piRight, piLeft})
    result[i] = BoxLength(box[i], baseWidth, emSize, exSize, AutoLength, AutoLength, AutoLength);
  return bordersWritten;
}

// Copies what ResolveBoxLengthsOf wrote from one result to another: all of 9-36 but the
// vertical margins and the border widths it left.
void CopyResolved(const TBoxLengths& from, uint8_t bordersWritten, TBoxLengths& to) {
  // The vertical margins are skipped so that what ResolveVerticalMargins wrote into the target
  // survives a hit in the memo.
  for (int i : {piBackgroundColor, piBorderColor, piMarginRight, piMarginLeft})
    to[i] = from[i];
  std::copy(from.begin() + piPaddingTop, from.begin() + piPaddingLeft + 1,
            to.begin() + piPaddingTop);
  for (int i = piBorderTopWidth; i <= piBorderLeftWidth; ++i)
    if (bordersWritten & (1u << (i - piBorderTopWidth))) to[i] = from[i];
  std::copy(from.begin() + piBorderTopColor, from.end(), to.begin() + piBorderTopColor);
}

} // namespace

bool FreeOfBases(const TBoxValues& box) {
  // Without a percentage the lengths do not depend on the size of the container, so a result can
  // be reused at any base.
  return std::none_of(box.begin(), box.end(), [](const StyleValue& v) { return v.IsPercentage(); });
}

void ResolveBoxLengths(const TBoxValues& box, int32_t baseWidth, int32_t baseHeight, int32_t emSize,
                       int32_t exSize, int32_t& autoCount, TBoxLengths& result) {
  const int32_t pixelsPerInch = Screen->GetPixelsPerInch();
  // The blocks of one container and style resolve the same shared values at the same
  // bases: the lengths resolved last for the values are kept with them.
  TBoxLengthsMemo& m = box.Memo();
  // The resolution counts because it scales in, cm, mm, pt and pc. The bases count only when a
  // percentage is present: a width of "200px" resolved in a container of 500 also holds in one of
  // 300.
  if (m.made && m.emSize == emSize && m.exSize == exSize && m.pixelsPerInch == pixelsPerInch &&
      (m.baseFree || (m.baseWidth == baseWidth && m.baseHeight == baseHeight))) {
    autoCount = m.autoCount;
    // A hit has to leave result just as a computation would, including the entries that are not
    // written.
    CopyResolved(m.result, m.bordersWritten, result);
    return;
  }
  const uint8_t bordersWritten =
      ResolveBoxLengthsOf(box, baseWidth, baseHeight, emSize, exSize, autoCount, result);
  // A percentage height takes off the top and bottom border widths: one left as it was
  // makes the height depend on the result given, which is not kept.
  constexpr uint8_t topAndBottom = (1u << 0) | (1u << (piBorderBottomWidth - piBorderTopWidth));
  // Leaving early keeps an older memo intact, which is still right for its own bases.
  if (box[piHeight].IsPercentage() && (bordersWritten & topAndBottom) != topAndBottom) return;
  m.made = true;
  m.baseFree = FreeOfBases(box);
  m.baseWidth = baseWidth;
  m.baseHeight = baseHeight;
  m.emSize = emSize;
  m.exSize = exSize;
  m.pixelsPerInch = pixelsPerInch;
  m.bordersWritten = bordersWritten;
  m.autoCount = autoCount;
  // Holds the vertical margins and unwritten borders of this caller too, but CopyResolved never
  // hands them on.
  m.result = result;
}

void ResolvePaddings(const TBoxValues& box, int32_t emSize, int32_t exSize, TBoxLengths& result) {
  // The base of -100 makes a percentage come out as its negative number: "25%" gives -25, while
  // "25px" gives 25. A padding that is not set gives -1.
  for (int i = piPaddingTop; i <= piPaddingLeft; ++i)
    result[i] = BoxLength(box[i], -100, emSize, exSize, 0, -1, -1);
}

void ResolveInlineBoxLengths(const TBoxValues& box, int32_t base, int32_t emSize, int32_t exSize,
                             TBoxLengths& result) {
  // Margins that were not declared stay NotSet, so the caller can tell them from a declared 0. A
  // text that cannot be read does give 0.
  for (int i = piMarginTop; i <= piMarginLeft; ++i)
    result[i] = BoxLength(box[i], base, emSize, exSize, 0, NotSet, NotSet);
  for (int i = piBorderTopWidth; i <= piBorderLeftWidth; ++i)
    BorderWidth(box, i, base, emSize, exSize, result);
  // An unreadable text such as "auto" gives AutoLength, while a size that was not declared stays
  // NotSet.
  for (int i : {piWidth, piHeight})
    result[i] = BoxLength(box[i], base, emSize, exSize, AutoLength, NotSet, NotSet);
}

void TProperties::ResolveVerticalMargins(const TBoxValues& box, int32_t base, int32_t emSize,
                                         int32_t exSize, TBoxLengths& result, bool& topAuto,
                                         bool& bottomAuto) const {
  topAuto = bottomAuto = false;
  for (int i : {piMarginTop, piMarginBottom}) {
    // The integer AutoMark stands for an automatic margin. It gets the length 14, and the flag
    // tells the caller that this was not declared. It must be tested before BoxLength, which would
    // return the mark itself as a length.
    if (box[i].IsInteger(AutoMark)) {
      result[i] = 14;
      (i == piMarginTop ? topAuto : bottomAuto) = true;
    } else {
      result[i] = BoxLength(box[i], base, emSize, exSize, 0, 0, 0);
    }
  }
}

void TProperties::GetBackgroundPlacement(int32_t emSize, int32_t exSize,
                                         std::array<BackgroundPlacement, 2>& p) const {
  // Entry 0 is the horizontal axis and entry 1 the vertical one. Both are reset, so nothing of the
  // caller's former content remains.
  p = {};
  const StyleValue& position = values[piBackgroundPosition];
  if (position.IsString()) {
    std::string text = Trim(position.AsString());
    std::vector<std::string> words;
    size_t blank = text.find(' ');
    // There are at most two entries: the text up to the first blank and all the rest. Without a
    // blank substr takes the whole text.
    words.push_back(text.substr(0, blank));
    if (blank != std::string::npos) words.push_back(Trim(text.substr(blank + 1)));
    size_t k = 0;
    bool verticalFirst = false;
    for (const std::string& word : words) {
      p[k].kind = bpLength;
      if (word == "center") {
        p[k].kind = bpCenter;
      } else if (Contains(word, "%")) {
        p[k].kind = bpPercent;
        // With a base of 100 the value is the percentage itself: "25%" gives 25.
        p[k].value = LengthToPixels(word, false, 100, emSize, exSize, 0);
      } else if (word == "left" || word == "right") {
        // A horizontal word in second place, as in "center left": the first word was put on the
        // horizontal axis and moves to the vertical one to make room.
        if (k == 1) p[1] = p[0];
        p[0].kind = word == "left" ? bpLeft : bpRight;
      } else if (word == "top" || word == "bottom") {
        p[1].kind = word == "top" ? bpTop : bpBottom;
        // A vertical word in first place goes straight to entry 1 and k stays 0, so that the next
        // word fills the horizontal axis. "top left" thus ends like "left top".
        if (k == 0) {
          verticalFirst = true;
          continue;
        }
      } else {
        p[k].value = LengthToPixels(word, false, 100, emSize, exSize, 0);
      }
      ++k;
    }
    // A single word leaves the other axis centred: "top" centres horizontally, "left" or "25%"
    // vertically.
    if (words.size() == 1) (verticalFirst ? p[0] : p[1]).kind = bpCenter;
  }
  // Repeating both ways is the default, also for words that are not known. The words below only
  // switch an axis off.
  p[0].repeat = p[1].repeat = true;
  // Most elements have neither value: nothing to read as text then (it would be empty).
  if (const StyleValue& r = values[piBackgroundRepeat]; r.IsAssigned()) {
    std::string repeat = Trim(r.ToText());
    if (repeat == "no-repeat")
      p[0].repeat = p[1].repeat = false;
    else if (repeat == "repeat-x")
      p[1].repeat = false;
    else if (repeat == "repeat-y")
      p[0].repeat = false;
  }
  if (const StyleValue& a = values[piBackgroundAttachment]; a.IsAssigned())
    p[0].fixed = p[1].fixed = Trim(a.ToText()) == "fixed";
}

// ---------------------------------------------------------------------------
// Plain functions

bool FindPropertyIndex(const std::string& name, int& index) {
  // Compares exactly, so the name has to be in lower case already. index is written only when the
  // name is found.
  for (int i = 0; i < PropCount; ++i)
    if (name == PropertyNames[i]) {
      index = i;
      return true;
    }
  return false;
}

AlignKind AlignFromName(const std::string& text) {
  // Unlike the getters above this ignores case. "absmiddle" and "center" are folded into akMiddle,
  // and unknown or empty text gives akNone.
  std::string s = LowerCase(text);
  if (s == "top") return akTop;
  if (s == "middle" || s == "absmiddle" || s == "center") return akMiddle;
  if (s == "left") return akLeft;
  if (s == "right") return akRight;
  if (s == "bottom") return akBottom;
  if (s == "baseline") return akBaseline;
  if (s == "justify") return akJustify;
  return akNone;
}

std::string StripUrl(const StyleValue& value) {
  if (!value.IsString() || !Contains(value.AsString(), "url(")) return {};
  // Drops the four characters of "url(", so the text is expected to begin with it. "url('a.png')"
  // is cut to the quoted name and then to a.png.
  std::string s = value.AsString().substr(4);
  s = s.substr(0, s.find(')'));
  // Only the first character is tested for a quote; the last is taken to be its partner. The size
  // test leaves an empty pair of quotes as it is.
  if (s.size() > 2 && (s[0] == '"' || s[0] == '\'')) s = s.substr(1, s.size() - 2);
  return s;
}

BorderStyleCode BorderStyleFromName(const std::string& text) {
  static const char* const names[] = {"none",  "solid",  "inset",  "outset", "groove",
                                      "ridge", "dashed", "dotted", "double"};
  // The position in names is cast to the code, so the list must keep the order of BorderStyleCode
  // up to bssDouble. Case matters, and unknown words give bssNone, so such a side gets no width.
  for (int i = 0; i <= bssDouble; ++i)
    if (text == names[i]) return static_cast<BorderStyleCode>(i);
  return bssNone;
}
