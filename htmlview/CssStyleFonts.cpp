// Fonts made from an element's style: the plain description, the measured screen font with
// the metrics the layout uses, the four link-state fonts of a link, and the element's
// Windows character set with its code page.
#include "htmlview/CssStyle.h"
#include "htmlview/CssStyleInternal.h"
#include "htmlview/CssStyleMemo.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

namespace {

// Windows character sets and their code pages, searched in this order.
constexpr std::pair<uint8_t, int32_t> kCharsetCodePages[] = {
    {0, 1252},   {1, 0},      {2, 0},      {77, 2},     {128, 932},  {129, 949},  {130, 1361},
    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1}};

// The character set that marks Latin-2 pages: charset 238 with code page 28592.
constexpr uint8_t kLatin2Mark = 31;

// Reads the text metrics of Font on a screen device context (one kept for it rather than
// made each time). Fonts are measured only when the font memo below has none of the same
// inputs, and the text layer keeps each realised face's metrics.
TEXTMETRICW MeasureFont(TFont& font) {
  static const HDC dc = GetDC(nullptr);
  TEXTMETRICW tm{};
  HGDIOBJ old = SelectObject(dc, font.GetHandle());
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  return tm;
}

// A font-weight that is bold: a text containing "bold" or a weight of 600 or more.
bool IsBoldWeight(const StyleValue& v) {
  if (v.IsString())
    return v.AsString().find("bold") != std::string::npos ||
           StrToIntDef(Trim(v.AsString()), 0) >= 600;
  return v.AsInteger() >= 600;
}

bool IsInstalledFamily(const std::string& name) {
  const auto& fonts = Screen->GetFonts();
  return std::any_of(fonts.begin(), fonts.end(),
                     [&](const std::string& f) { return SameText(f, name); });
}

} // namespace

void TMyFont::Assign(TPersistent* source) {
  if (auto* font = dynamic_cast<TMyFont*>(source)) {
    AssignMyFont(*font);
    return;
  }
  TFont::Assign(source);
}

void TMyFont::AssignMyFont(const TMyFont& font) {
  textBackground = font.textBackground;
  height = font.height;
  descent = font.descent;
  externalLeading = font.externalLeading;
  averageCharWidth = font.averageCharWidth;
  maxCharWidth = font.maxCharWidth;
  measuredCharset = font.measuredCharset;
  charExtra = font.charExtra;
  AssignFont(font);
}

void SelectFontWithSpacing(TMyFont* font, TCanvas* canvas) {
  canvas->SetFont(font);
  SetTextCharacterExtra(canvas->GetHandle(), font->charExtra);
}

namespace {

std::string FirstInstalledFontOf(const std::string& familyList) {
  static const std::pair<const char*, const char*> generics[] = {{"serif", "Times New Roman"},
                                                                 {"monospace", "Courier New"},
                                                                 {"sans-serif", "Arial"},
                                                                 {"cursive", "Lucida Handwriting"},
                                                                 {"Helvetica", "Arial"}};
  std::string rest = familyList;
  for (;;) {
    size_t comma = rest.find(',');
    std::string name = Trim(rest.substr(0, comma));
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    for (auto [generic, face] : generics)
      if (SameText(name, generic)) name = face;
    if (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
    if (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.erase(0, 1);
    if (name.empty()) return {};
    if (IsInstalledFamily(name)) return name;
  }
}

// Every element's font asks for its family list; the answers are kept until the style
// memos are forgotten.
std::unordered_map<std::string, std::string> gInstalledFontAnswers;

} // namespace

std::string FirstInstalledFont(const std::string& familyList) {
  std::unordered_map<std::string, std::string>& answers = gInstalledFontAnswers;
  auto found = answers.find(familyList);
  if (found != answers.end()) return found->second;
  std::string answer = FirstInstalledFontOf(familyList);
  answers.emplace(familyList, answer);
  return answer;
}

void TProperties::DescribeFont(ThtFontInfo& info) const {
  info.textBackground = textBackground;
  info.colour = values[piColor].AsInteger();
  const StyleValue& weight = values[piFontWeight];
  const StyleValue& style = values[piFontStyle];
  const StyleValue& decoration = values[piTextDecoration];
  info.style = 0;
  if (IsBoldWeight(weight)) info.style |= fsBold;
  if (style.Is("italic") || style.Is("oblique")) info.style |= fsItalic;
  if (decoration.Is("underline"))
    info.style |= fsUnderline;
  else if (decoration.Is("line-through"))
    info.style |= fsStrikeOut;
  info.size = values[piFontSize].AsFloat();
  info.charset = charset;
  info.letterSpacing = values[piLetterSpacing];
  std::string name = FirstInstalledFont(values[piFontFamily].ToText());
  if (!name.empty()) info.name = name;
  if (info.name.empty()) info.name = defaultFontName;
}

namespace {

// A font made for a description, with the em and ex sizes it gives.
struct TMadeFont {
  std::unique_ptr<TMyFont> font;
  int32_t emSize = 0, exSize = 0;
};

// Makes and measures the font of Info at PixelsPerInch; Spacing is the letter-spacing.
TMadeFont BuildFont(const ThtFontInfo& info, int32_t pixelsPerInch, const StyleValue& spacing) {
  TMadeFont made;
  auto font = std::make_unique<TMyFont>();
  font->SetName(info.name);
  font->SetHeight(-RoundToInt(pixelsPerInch * info.size / 72));
  font->SetStyle(info.style);
  font->textBackground = info.textBackground;
  font->SetColor(info.colour);
  font->SetCharset(info.charset);

  uint8_t wanted = font->GetCharset();
  font->SetCharset(DEFAULT_CHARSET);
  TEXTMETRICW tm = MeasureFont(*font);
  if (tm.tmCharSet != SYMBOL_CHARSET) {
    font->SetCharset(wanted);
    if (wanted != DEFAULT_CHARSET) tm = MeasureFont(*font);
  } else {
    font->SetCharset(SYMBOL_CHARSET);
  }
  made.emSize = tm.tmHeight - tm.tmInternalLeading;
  made.exSize = made.emSize / 2;
  font->height = tm.tmHeight;
  font->descent = tm.tmDescent;
  font->externalLeading = tm.tmExternalLeading;
  font->averageCharWidth = tm.tmAveCharWidth;
  font->maxCharWidth = tm.tmMaxCharWidth;
  font->measuredCharset = tm.tmCharSet;

  if (spacing.IsInteger())
    font->charExtra = spacing.AsInteger();
  else if (spacing.IsString() && !spacing.Is("normal"))
    font->charExtra = ValueToPixels(spacing, false, made.emSize, made.emSize, made.exSize, 0);
  else
    font->charExtra = 0;
  made.font = std::move(font);
  return made;
}

} // namespace

namespace {

// The fonts made lately, each with everything it was made from: the values DescribeFont
// and BuildFont read and the screen's resolution (the installed families and the text
// layer's metrics stay the same for the process). A page styles thousands of elements
// with a few dozen fonts; an element whose inputs equal an entry's takes that entry's
// font, which is exactly the font it would have made and measured itself.
struct TFontMemo : TMadeFontEntry {
  static constexpr int Inputs[] = {piFontSize,       piColor,         piFontWeight, piFontStyle,
                                   piTextDecoration, piLetterSpacing, piFontFamily};
  std::array<StyleValue, std::size(Inputs)> values;

  bool Matches(const TProperties& p, int32_t ppi) const {
    if (!SameOtherInputs(p, ppi)) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!(values[i] == p.values[static_cast<size_t>(Inputs[i])])) return false;
    return true;
  }
  void Take(const TProperties& p, int32_t ppi) {
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = p.values[static_cast<size_t>(Inputs[i])];
    TakeOtherInputs(p, ppi);
  }
};

constexpr size_t FontMemoSize = 32;
std::array<TFontMemo, FontMemoSize> gFontMemos;
size_t gLastFontMemo = 0; // the entry found or filled last: runs of text repeat fonts
size_t gNextFontMemo = 0;

} // namespace

void TMadeFontEntry::TakeOtherInputs(const TProperties& p, int32_t ppi) {
  defaultFontName = p.defaultFontName;
  textBackground = p.textBackground;
  charset = p.charset;
  pixelsPerInch = ppi;
}

std::unique_ptr<TMyFont> TProperties::MakeFont() {
  // A plain copy of the fields: the new font has no handle yet, as one made afresh.
  return std::make_unique<TMyFont>(MadeFont());
}

const TMyFont& TProperties::MakeCachedFont() {
  const int32_t pixelsPerInch = Screen->GetPixelsPerInch();
  // Most elements share their block of values with an element styled before them: the
  // font made for the block is theirs when the other inputs are the same.
  TMadeFontEntry& known = values.Memo().font;
  if (known.SameOtherInputs(*this, pixelsPerInch)) {
    emSize = known.emSize;
    exSize = known.exSize;
    cachedFont = known.font;
    return *cachedFont;
  }
  const TFontMemo* found = nullptr;
  if (gFontMemos[gLastFontMemo].Matches(*this, pixelsPerInch)) {
    found = &gFontMemos[gLastFontMemo];
  } else {
    for (size_t i = 0; i < FontMemoSize && !found; ++i)
      if (gFontMemos[i].Matches(*this, pixelsPerInch)) {
        found = &gFontMemos[i];
        gLastFontMemo = i;
      }
  }
  if (!found) {
    ThtFontInfo info;
    DescribeFont(info);
    TMadeFont made = BuildFont(info, pixelsPerInch, values[piLetterSpacing]);
    TFontMemo& m = gFontMemos[gNextFontMemo];
    gLastFontMemo = gNextFontMemo;
    gNextFontMemo = (gNextFontMemo + 1) % FontMemoSize;
    m.Take(*this, pixelsPerInch);
    m.font = std::move(made.font);
    m.emSize = made.emSize;
    m.exSize = made.exSize;
    found = &m;
  }
  known = *found;
  emSize = found->emSize;
  exSize = found->exSize;
  cachedFont = found->font;
  return *cachedFont;
}

TFontInfoArray& TProperties::OwnLinkStates() {
  if (!linkStates)
    linkStates = std::make_shared<TFontInfoArray>();
  else if (linkStates.use_count() > 1)
    linkStates = std::make_shared<TFontInfoArray>(*linkStates);
  return *linkStates;
}

namespace {

// The visited, hover and visited-hover fonts of the links computed lately, with what they
// were computed from.
struct TLinkStateMemo {
  TStyleInputs inputs;
  std::array<ThtFontInfo, 3> states; // visited, hover, visited and hovered
};

constexpr size_t LinkStateMemoSize = 16;
std::array<TLinkStateMemo, LinkStateMemoSize> gLinkStateMemos;
size_t gNextLinkStateMemo = 0;

} // namespace

void ForgetStyleMemos() {
  gFontMemos.fill(TFontMemo{});
  gLastFontMemo = 0;
  gNextFontMemo = 0;
  gLinkStateMemos.fill(TLinkStateMemo{});
  gNextLinkStateMemo = 0;
  gInstalledFontAnswers = {};
  ForgetNamedIds();
}

void TProperties::ComputeLinkStates(TStyleList* styles, int32_t stackIndex) {
  TFontInfoArray& states = OwnLinkStates();
  TProperties& parentEntry = *PropStack.Items(stackIndex);
  parentEntry.PickUpTextBackground();
  DescribeFont(states.info[0]);

  // A style attribute's properties are not kept beyond their parse: such links are not
  // remembered.
  if (!inlineStyle)
    for (const TLinkStateMemo& m : gLinkStateMemos)
      if (m.inputs.Matches(styles, tag, className, id, pseudo, stackIndex)) {
        states.info[1] = m.states[0];
        states.info[2] = m.states[1];
        states.info[3] = m.states[2];
        return;
      }

  // Temp, a temporary entry at At styled as this link in one pseudo-class, inheriting from
  // Parent. The entries live in this frame and leave the stack without being freed: every
  // link makes three, and heap blocks of their size are slow to come by.
  auto describeState = [&](TProperties& temp, int32_t at, int32_t parent, const char* state,
                           ThtFontInfo& info) {
    PropStack.Insert(at, &temp);
    temp.InheritFrom("", *PropStack.Items(parent));
    temp.ApplyStyles(styles, tag, className, id, state, title, inlineStyle, parent);
    temp.PickUpTextBackground();
    temp.DescribeFont(info);
  };
  {
    TProperties visited, visitedHover;
    describeState(visited, stackIndex + 1, stackIndex, "visited", states.info[1]);
    describeState(visitedHover, stackIndex + 2, stackIndex + 1, "hover", states.info[3]);
    PropStack.Extract(&visitedHover);
    PropStack.Extract(&visited);
  }
  TProperties hover;
  describeState(hover, stackIndex + 1, stackIndex, "hover", states.info[2]);
  PropStack.Extract(&hover);

  if (inlineStyle) return;
  TLinkStateMemo& m = gLinkStateMemos[gNextLinkStateMemo];
  gNextLinkStateMemo = (gNextLinkStateMemo + 1) % LinkStateMemoSize;
  m.inputs.Capture(styles, tag, className, id, pseudo, stackIndex);
  m.states = {states.info[1], states.info[2], states.info[3]};
}

void TProperties::CopyLinkStatesTo(TFontInfoArray& target) const {
  if (linkStates) target.Assign(*linkStates);
}

void TProperties::SetCharset(uint8_t newCharset) {
  if (newCharset == kLatin2Mark) {
    charset = 238;
    codePage = 28592;
    if (linkStates)
      for (ThtFontInfo& info : OwnLinkStates().info)
        info.charset = charset;
    RenewIdentity();
    return;
  }
  TFont font;
  font.SetName("");
  font.SetCharset(newCharset);
  TEXTMETRICW tm = MeasureFont(font);
  charset = newCharset == DEFAULT_CHARSET ? DEFAULT_CHARSET : tm.tmCharSet;
  if (linkStates)
    for (ThtFontInfo& info : OwnLinkStates().info)
      info.charset = charset;
  codePage = CodePageOfCharset(tm.tmCharSet, codePage);
  RenewIdentity();
}

int32_t CodePageOfCharset(uint8_t charset, int32_t otherwise) {
  for (auto [set, page] : kCharsetCodePages)
    if (set == charset) return page;
  return otherwise;
}

void TProperties::SetUtf8() {
  codePage = 65001;
  charset = 0;
  RenewIdentity();
}

// Keeps the four link-state fonts in step with a value just merged into the element.
void TProperties::UpdateLinkStates(int index) {
  if (!linkStates) return;
  const StyleValue& v = values[index];
  for (ThtFontInfo& info : OwnLinkStates().info)
    switch (index) {
    case piFontFamily: {
      std::string name = FirstInstalledFont(v.ToText());
      if (!name.empty()) info.name = name;
      break;
    }
    case piFontSize:
      // A number here is a size already converted to points.
      info.size = v.IsString() ? ValueToPoints(v, info.size) : v.AsFloat();
      break;
    case piFontStyle:
      if (v.Is("italic") || v.Is("oblique"))
        info.style |= fsItalic;
      else if (v.Is("normal"))
        info.style &= ~fsItalic;
      break;
    case piFontWeight: {
      const std::string& text = v.AsString();
      if (text.find("bold") == std::string::npos && text.find("normal") != std::string::npos)
        info.style &= ~fsBold;
      else if (IsBoldWeight(v))
        info.style |= fsBold;
      break;
    }
    case piTextDecoration:
      if (v.Is("underline"))
        info.style |= fsUnderline;
      else if (v.Is("line-through"))
        info.style |= fsStrikeOut;
      else if (v.Is("none"))
        info.style &= ~(fsUnderline | fsStrikeOut);
      break;
    case piLetterSpacing:
      info.letterSpacing = v;
      break;
    case piColor:
      info.colour = v.AsInteger();
      break;
    case piBackgroundColor:
      info.textBackground = v.AsInteger();
      break;
    }
}
