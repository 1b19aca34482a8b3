// The parser's document building: the parse state, the two entry points, the property
// stack with the FONT size tables, the content sets, the section and block steps every
// construct shares, and the body loop.
#include "htmlview/CssStyleMemo.h"
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>

THtmlParseState HtmlParse;

namespace {

THtmlParseState& P = HtmlParse;

constexpr std::array<double, 7> NormalSizeSteps{8, 10, 12, 14, 18, 24, 36};
constexpr std::array<double, 7> PreSizeSteps{7, 8, 10, 12, 15, 20, 30};
std::array<double, 7> NormalSizes = NormalSizeSteps;
std::array<double, 7> PreSizes = PreSizeSteps;

TStyleList* Styles() {
  return P.document ? P.document->StyleSheet.get() : nullptr;
}

// Step 1 of both entry points: the root entry, the scan, the initial body block and
// section, and the reset of the per-parse state.
void StartParse(std::string source, TSectionList* document) {
  P.document = document;
  PropStack.Clear();
  auto* root = new TProperties();
  if (document->StyleSheet->defaults) root->InitFromDefault(*document->StyleSheet->defaults);
  PropStack.Add(root);
  BeginScan(std::move(source));
  HtmlScan.viewer = document->Viewer;
  HtmlScan.idNames = document->IDNames.get();
  HtmlScan.onProgress = [document](int64_t done, int64_t total) {
    if (document->OnProgress && total > 0)
      document->OnProgress(static_cast<int32_t>(document->ProgressBase * done / total));
  };
  P.cell = document;
  P.bodyBlock = new TBodyBlock(document, nullptr, document, root);
  document->AddSection(P.bodyBlock, HtmlScan.tagPosition);
  P.cell = P.bodyBlock->ContentCell();
  P.linkTarget = nullptr;
  P.linkOpen = false;
  P.baseFontSize = 3;
  P.title.clear();
  P.base.clear();
  P.baseTarget.clear();
  P.events = THtmlParseEvents();
  P.section = new TSection(document, true, nullptr, root, nullptr);
  NoBreak = false;
  P.listLevel = 0;
  P.tableDepth = 0;
  P.nesting = 0;
  P.form = nullptr;
}

// Step 2's cleanup: the last section is added, the stack emptied, the link target freed.
void FinishParse() {
  if (P.section && P.cell) P.cell->AddSection(P.section, HtmlScan.tagPosition);
  P.section = nullptr;
  PropStack.Clear();
  P.inlineStyleTexts.clear();
  P.classLists.clear();
  P.inlineStyles.clear();
  P.events = THtmlParseEvents();
  P.linkTarget = nullptr;
  P.linkOpen = false;
  P.form = nullptr;
  NoBreak = false;
  P.cell = nullptr;
  P.bodyBlock = nullptr;
  P.document = nullptr;
}

int32_t ColourOf(const TAttribute* attribute) {
  int32_t colour = 0;
  if (!ParseColor(attribute->text, false, colour)) return -1;
  return colour | PaletteFlag();
}

// BODY: replaces the initial body block while nothing has been built yet. The blank that
// white space before the tag leaves in the current section is no content.
void ParseBody() {
  const auto blank = [](char16_t c) { return c == u' '; };
  const bool nothingBuilt =
      P.bodyBlock->ContentCell()->GetCount() == 0 && P.tableDepth == 0 &&
      (!P.section || std::all_of(P.section->Text.begin(), P.section->Text.end(), blank));
  if (!nothingBuilt) {
    NextSymbol();
    return;
  }
  DiscardSection();
  P.document->ClearControlLists();
  PushTagProps("body");
  TProperties* top = TopProps();
  int32_t marginWidth = P.events.marginWidth;
  int32_t marginHeight = P.events.marginHeight;
  TAttributeList* attributes = HtmlScan.attributes.get();
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    TAttribute* a = attributes->Items(i);
    const int32_t clamped = std::clamp(a->value, 0, 200);
    switch (a->symbol) {
    case symText:
    case symBgcolorAttr: {
      const int32_t colour = ColourOf(a);
      if (colour != -1)
        top->SetUnlessOwn(a->symbol == symText ? piColor : piBackgroundColor, colour);
      break;
    }
    case symBackgroundAttr:
      top->SetUnlessOwn(piBackgroundImage, "url(" + a->text + ")");
      break;
    case symLink:
    case symVlinkAttr:
    case symOlinkAttr: {
      const int32_t colour = ColourOf(a);
      if (colour == -1) break;
      const char* state = a->symbol == symLink        ? "link"
                          : a->symbol == symVlinkAttr ? "visited"
                                                      : "hover";
      P.document->StyleSheet->SetLinkStateColor(state, colour);
      if (a->symbol == symOlinkAttr) P.document->OverLinksActive = true;
      break;
    }
    case symMarginwidthAttr:
    case symLeftmarginAttr:
      marginWidth = clamped;
      break;
    case symMarginheightAttr:
    case symTopmarginAttr:
      marginHeight = clamped;
      break;
    case symBgpropertiesAttr:
      if (SameText(a->text, "fixed")) top->SetUnlessOwn(piBackgroundAttachment, "fixed");
      break;
    default:
      break;
    }
  }
  top->SetUnlessOwn(piMarginLeft, marginWidth);
  top->SetUnlessOwn(piMarginRight, marginWidth);
  top->SetUnlessOwn(piMarginTop, marginHeight);
  top->SetUnlessOwn(piMarginBottom, marginHeight);
  P.document->Delete(P.document->IndexOf(P.bodyBlock));
  P.bodyBlock = new TBodyBlock(P.document, attributes, P.document, top);
  P.document->AddSection(P.bodyBlock, HtmlScan.tagPosition);
  P.cell = P.bodyBlock->ContentCell();
  P.section = new TSection(P.document, true, nullptr, top, nullptr);
  NextSymbol();
}

void ParseTitle() {
  P.title.clear();
  NextSymbol();
  while (HtmlScan.symbol == symText) {
    P.title += HtmlScan.token.AsWideString();
    NextSymbol();
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Font sizes

void SetFontSizeTables(int32_t defaultSize) {
  for (size_t i = 0; i < 7; ++i) {
    NormalSizes[i] = defaultSize / 12.0 * NormalSizeSteps[i];
    PreSizes[i] = defaultSize / 12.0 * PreSizeSteps[i];
  }
}

double FontSizeOf(int32_t size, bool preformatted) {
  const auto i = static_cast<size_t>(std::clamp(size, 1, 7) - 1);
  return preformatted ? PreSizes[i] : NormalSizes[i];
}

// ---------------------------------------------------------------------------
// Property stack

namespace {

// The computed styles of the elements pushed lately, with what they were computed from:
// an element computed from the same takes a copy. Everything InheritFrom and ApplyStyles
// set is kept but the names, the title and the style attribute, which the element brings
// itself. An element with a style attribute takes the style of one whose attribute had the
// same values: merging the attribute reads nothing else of it.
struct TElementStyleMemo {
  TStyleInputs inputs;
  bool styled = false; // there was a style attribute, of these values
  TPropertyValues styleValues;
  TPropertyValues values;
  std::array<bool, PropCount> own{};
  std::shared_ptr<TFontInfoArray> linkStates;
  std::string defaultFontName;
  int32_t textBackground = 0, codePage = 0, emSize = 0, exSize = 0;
  uint8_t charset = 0;
  bool inLink = false;
  uint64_t identity = 0;

  void Take(const TProperties& p) {
    identity = p.identity;
    values = p.values;
    own = p.own;
    linkStates = p.linkStates;
    defaultFontName = p.defaultFontName;
    textBackground = p.textBackground;
    codePage = p.codePage;
    emSize = p.emSize;
    exSize = p.exSize;
    charset = p.charset;
    inLink = p.inLink;
  }
  // A new element of the remembered style.
  std::unique_ptr<TProperties> Give() const {
    auto made = std::make_unique<TProperties>(values);
    TProperties& p = *made;
    p.own = own;
    p.linkStates = linkStates;
    p.defaultFontName = defaultFontName;
    p.textBackground = textBackground;
    p.codePage = codePage;
    p.emSize = emSize;
    p.exSize = exSize;
    p.charset = charset;
    p.inLink = inLink;
    p.identity = identity;
    return made;
  }
  bool SameStyleAttribute(const TProperties* inlineStyle) const {
    return inlineStyle ? styled && styleValues == inlineStyle->values : !styled;
  }
};

// The remembered styles in sets of four, the set chosen by the parent's identity and the
// tag: a push looks at four of them only.
constexpr size_t ElementStyleMemoSets = 32, ElementStyleMemoWays = 4;
struct TElementStyleMemoSet {
  std::array<TElementStyleMemo, ElementStyleMemoWays> ways;
  size_t next = 0; // the way replaced next
};
std::array<TElementStyleMemoSet, ElementStyleMemoSets> gElementStyleMemos;

TElementStyleMemoSet& ElementStyleMemoSet(const TProperties& parent, const std::string& tag) {
  const uint64_t key = parent.identity * 31 + tag.size() * 7 + (tag.empty() ? 0 : tag[0]);
  return gElementStyleMemos[key % ElementStyleMemoSets];
}

} // namespace

void ForgetViewerMemos() {
  gElementStyleMemos.fill(TElementStyleMemoSet{});
  ForgetSharedBoxValues();
  ForgetStyleMemos();
}

void PushElementProps(const std::string& tag, const std::string& className, const std::string& id,
                      TProperties* inlineStyle, const std::string& title,
                      const std::string& pseudo) {
  if (PropStack.GetCount() == 0 || PropStack.GetCount() >= MaxPropDepth || !Styles()) return;
  TProperties& parent = *TopProps();
  TElementStyleMemoSet& set = ElementStyleMemoSet(parent, tag);
  for (const TElementStyleMemo& m : set.ways)
    if (m.inputs.SameParent(parent) &&
        m.inputs.Matches(Styles(), tag, className, id, pseudo, TopIndex()) &&
        m.SameStyleAttribute(inlineStyle)) {
      std::unique_ptr<TProperties> properties = m.Give();
      properties->inlineStyle = inlineStyle;
      properties->tag = tag;
      properties->className = className;
      properties->id = id;
      properties->pseudo = pseudo;
      properties->title = title.empty() ? parent.title : title;
      // Computing a link's states picks up its parent's own background for text.
      if (pseudo == "link") parent.PickUpTextBackground();
      PropStack.Add(properties.release());
      return;
    }
  auto properties = std::make_unique<TProperties>();
  TElementStyleMemo& memo = set.ways[set.next];
  set.next = (set.next + 1) % ElementStyleMemoWays;
  memo.inputs.Capture(Styles(), tag, className, id, pseudo, TopIndex());
  memo.styled = inlineStyle != nullptr;
  if (inlineStyle) memo.styleValues = inlineStyle->values;
  properties->InheritFrom(tag, parent);
  properties->ApplyStyles(Styles(), tag, className, id, pseudo, title, inlineStyle, TopIndex());
  memo.Take(*properties);
  PropStack.Add(properties.release());
}

void PushTagProps(const std::string& tag, const std::string& pseudo) {
  if (HtmlScan.attributes)
    PushAttributeProps(tag, *HtmlScan.attributes, pseudo);
  else
    PushElementProps(tag, "", "", nullptr, "", pseudo);
}

void PushAttributeProps(const std::string& tag, TAttributeList& attributes,
                        const std::string& pseudo) {
  static const std::string none;
  // One pass finds the attributes that style the element; the texts are passed on as they
  // are, without copies.
  TAttribute *styleAttribute = nullptr, *classAttribute = nullptr, *titleAttribute = nullptr;
  for (int32_t i = 0; i < attributes.GetCount(); ++i) {
    TAttribute* a = attributes.Items(i);
    TAttribute** slot = a->symbol == symStyle       ? &styleAttribute
                        : a->symbol == symClassAttr ? &classAttribute
                        : a->symbol == symTitle     ? &titleAttribute
                                                    : nullptr;
    if (slot && !*slot) *slot = a;
  }
  // An entry keeps a pointer to its STYLE attribute's properties, which it reads again when
  // it is restyled; the parse keeps them, as the attribute list replaces its own per tag.
  // A text read before gives the properties read then: what the declaration reader makes
  // of a text depends on the text alone (and on settings that stay for the parse), and
  // nothing changes the properties once read. Elements of one style text share them.
  TProperties* style = nullptr;
  if (styleAttribute) {
    auto known = P.inlineStyleTexts.find(styleAttribute->text);
    if (known != P.inlineStyleTexts.end()) {
      style = known->second;
    } else {
      style = attributes.GetStyle();
      P.inlineStyles.push_back(std::move(attributes.styleProps));
      P.inlineStyleTexts.emplace(styleAttribute->text, style);
    }
  }
  // The class list depends on the attribute's text alone as well.
  const std::string* className = &none;
  if (classAttribute) {
    auto known = P.classLists.find(classAttribute->text);
    if (known == P.classLists.end())
      known = P.classLists.emplace(classAttribute->text, attributes.GetClass()).first;
    className = &known->second;
  }
  PushElementProps(tag, *className, attributes.GetId(), style,
                   titleAttribute ? titleAttribute->text : none, pseudo);
}

void PopTopProps() {
  if (PropStack.GetCount() > 1) PropStack.Delete(PropStack.GetCount() - 1);
}

void PopPropsByTag(const std::string& tag) {
  for (int32_t i = TopIndex(); i >= 1; --i) {
    TProperties* entry = PropsAt(i);
    if (entry->tag != tag) continue;
    if (entry->GetBorderStyle() != bssNone && P.document)
      P.document->TrackInline(HtmlScan.sourcePos, entry, false);
    PropStack.Delete(i);
    if (i >= 2)
      for (int32_t j = i; j <= TopIndex(); ++j)
        PropsAt(j)->Refresh(*PropsAt(j - 1), Styles(), j);
    else
      // The entries above lost an ancestor: descendant rules may match them differently.
      for (int32_t j = i; j <= TopIndex(); ++j)
        PropsAt(j)->RenewIdentity();
    return;
  }
}

TProperties* TopProps() {
  return PropStack.Top();
}
TProperties* PropsAt(int32_t index) {
  return PropStack.Items(index);
}
int32_t TopIndex() {
  return PropStack.GetCount() - 1;
}

// ---------------------------------------------------------------------------
// Content sets

TSymbolSet SymbolSet(std::initializer_list<THtmlSymbol> symbols) {
  TSymbolSet set;
  for (THtmlSymbol s : symbols)
    set.set(s);
  return set;
}

const TSymbolSet& InlineContent() {
  static const TSymbolSet set = [] {
    TSymbolSet s;
    for (THtmlSymbol t :
         {symB,     symI,    symEm, symStrong, symU,        symCite,   symVar,   symTt,    symCode,
          symKbd,   symSamp, symS,  symStrike, symSub,      symSup,    symBig,   symSmall, symSpan,
          symLabel, symFont, symA,  symNobr,   symTextarea, symScript, symObject}) {
      s.set(t);
      s.set(EndSymbolOf(t));
    }
    s |= SymbolSet({symBr, symImg, symInput, symSelect, symBasefont, symMap, symPage, symPanel,
                    symWbr, symText, symUnknownTag});
    return s;
  }();
  return set;
}

const TSymbolSet& FlowContent() {
  static const TSymbolSet set = [] {
    TSymbolSet s = InlineContent();
    s.reset(symUnknownTag);
    s.reset(symScriptEnd);
    return s | SymbolSet({symH, symHEnd, symHr, symPre, symPreEnd, symTable});
  }();
  return set;
}

const TSymbolSet& ListItemContent() {
  static const TSymbolSet set = [] {
    TSymbolSet s = FlowContent();
    for (THtmlSymbol t : {symHEnd, symHr, symPre, symPreEnd, symTable})
      s.reset(t);
    s.set(symScriptEnd);
    return s;
  }();
  return set;
}

const TSymbolSet& HeadingContent() {
  static const TSymbolSet set = [] {
    TSymbolSet s = InlineContent();
    for (THtmlSymbol t : {symMap, symPage, symUnknownTag})
      s.reset(t);
    s.set(symHr);
    return s;
  }();
  return set;
}

// ---------------------------------------------------------------------------
// Sections and blocks

void CloseSection() {
  if (!P.section) return;
  P.cell->AddSection(P.section, HtmlScan.tagPosition);
  P.section = nullptr;
}

void NewSection(bool firstLineIndentAllowed, TAttributeList* attributes) {
  P.section =
      new TSection(P.document, firstLineIndentAllowed, P.linkTarget, TopProps(), attributes);
}

void EnsureSection() {
  if (!P.section) NewSection(true, nullptr);
}

TBlock* EnterNewBlock(TAttributeList* attributes) {
  auto* block = new TBlock(P.document, attributes, P.cell, TopProps());
  P.cell->AddSection(block, HtmlScan.tagPosition);
  P.cell = block->ContentCell();
  return block;
}

void DiscardSection() {
  if (!P.section) return;
  if (P.section->InIdList && P.document->IDNames) {
    const int32_t index = P.document->IDNames->IndexOfObject(P.section);
    if (index >= 0) P.document->IDNames->Delete(index);
  }
  delete P.section;
  P.section = nullptr;
}

// ---------------------------------------------------------------------------
// Body loop

void BodyStep(const TSymbolSet& stop) {
  const THtmlSymbol symbol = HtmlScan.symbol;
  switch (symbol) {
  case symTitle:
    ParseTitle();
    return;
  case symBody:
    ParseBody();
    return;
  case symP:
    Nested([&] { ParseParagraph(stop); });
    return;
  case symBase:
    ParseBase();
    return;
  case symMeta:
    ParseMeta();
    return;
  case symLink:
    ParseLinkTag();
    return;
  case symBgsound:
    ParseBackgroundSound();
    return;
  case symStyle:
    ParseStyleElement();
    return;
  case symOl:
  case symUl:
  case symDir:
  case symMenu:
  case symDl:
    if (Nested([&] { ParseList(symbol, stop); }) && !stop[HtmlScan.symbol]) NextSymbol();
    return;
  case symLi:
  case symDd:
  case symDt:
    Nested([&] {
      TBlock* block = nullptr;
      TSection* section = nullptr;
      ParseListItem(block, section, symbol == symLi ? symUnknownTag : symDl, stop, false, '1', 1,
                    symbol);
    });
    return;
  case symAddress:
  case symBlockquote:
  case symCenter:
  case symForm:
  case symDiv:
    Nested([&] { ParseDivision(symbol, stop); });
    return;
  case symFormEnd:
    P.form = nullptr;
    NextSymbol();
    return;
  default:
    if (FlowContent()[symbol])
      ParseElement();
    else
      NextSymbol();
    return;
  }
}

void BodyLoop(const TSymbolSet& stop) {
  while (HtmlScan.symbol != symEof) {
    if (stop[HtmlScan.symbol]) return;
    BodyStep(stop);
  }
  if (stop[symEof]) return;
  NextSymbol();
}

// ---------------------------------------------------------------------------
// Entry points

void ParseHtmlDocument(std::string source, TSectionList* document, THtmlParseEvents events) {
  StartParse(std::move(source), document);
  P.events = std::move(events);
  HtmlScan.onInclude = P.events.onInclude;
  try {
    ReadCharSkipping();
    NextSymbol();
    BodyLoop(TSymbolSet());
  } catch (const Exception&) {
    // The parse ends here; the document keeps what was built.
  }
  FinishParse();
  EndScan();
}

void ParsePlainText(std::string source, TSectionList* document) {
  StartParse(std::move(source), document);
  HtmlScan.rawMode = true;
  struct Cleanup {
    ~Cleanup() {
      FinishParse();
      std::string kept = std::move(HtmlScan.source);
      EndScan();
      HtmlScan.source = std::move(kept);
    }
  } cleanup;
  CloseSection();
  PushTagProps("pre");
  EnterNewBlock(nullptr);
  P.section = new TPreFormated(P.document, false, nullptr, TopProps(), nullptr);
  TokenObj& token = HtmlScan.token;
  token.Clear();
  auto flush = [&] {
    P.section->AppendToken(token);
    token.Clear();
  };
  for (ReadChar(); HtmlScan.ch != 0; ReadChar()) {
    if (HtmlScan.ch == '\r') {
      flush();
      P.cell->AddSection(P.section, HtmlScan.sourcePos);
      P.section = new TPreFormated(P.document, false, nullptr, TopProps(), nullptr);
      continue;
    }
    token.AddChar(static_cast<uint8_t>(HtmlScan.ch), HtmlScan.sourcePos);
    if (token.Count() > 200) flush();
  }
  flush();
  CloseSection();
  PopPropsByTag("pre");
}
