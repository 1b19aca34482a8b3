// The parser's inline and flow content: one symbol at a time where it stands. Phrase and
// font elements change the font of the current paragraph, text is appended to it, links
// begin and end, and the elements that make blocks of their own are handed to their
// routines.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

THtmlParseState& P = HtmlParse;

// The paragraph, if there is one, goes on in the font of the top entry.
void ChangeFont() {
  if (P.section) P.section->StartFontRun(TopProps());
}

bool IsPhrase(THtmlSymbol s) {
  switch (s) {
  case symB:
  case symI:
  case symEm:
  case symStrong:
  case symU:
  case symCite:
  case symVar:
  case symTt:
  case symCode:
  case symKbd:
  case symSamp:
  case symS:
  case symStrike:
  case symSpan:
  case symLabel:
    return true;
  default:
    return false;
  }
}

bool IsSizeChange(THtmlSymbol s) {
  return s == symSub || s == symSup || s == symBig || s == symSmall;
}

// Text appended where it stands; a new paragraph only for text that is more than one blank.
void AppendText() {
  TokenObj& token = HtmlScan.token;
  if (!P.section) {
    if (token.Count() == 0 || (token.Count() == 1 && token.AsWideString()[0] == u' ')) return;
    NewSection(true, nullptr);
  }
  P.section->AppendToken(token);
}

} // namespace

bool PushInlineProps(const std::string& tag, const std::string& pseudo) {
  const int32_t before = PropStack.GetCount();
  PushTagProps(tag, pseudo);
  if (PropStack.GetCount() == before) return false;
  TProperties* top = TopProps();
  top->PickUpTextBackground();
  if (top->GetBorderStyle() != bssNone) P.document->TrackInline(HtmlScan.sourcePos, top, true);
  return true;
}

void ParseElement() {
  const THtmlSymbol s = HtmlScan.symbol;
  if (IsPhrase(s) || IsSizeChange(s)) {
    if (IsSizeChange(s)) EnsureSection();
    PushInlineProps(TagName(s));
    ChangeFont();
  } else if (s >= symHtmlEnd && s <= symObjectEnd &&
             (IsPhrase(static_cast<THtmlSymbol>(s - symHtmlEnd)) ||
              IsSizeChange(static_cast<THtmlSymbol>(s - symHtmlEnd)))) {
    PopPropsByTag(EndTagName(s));
    ChangeFont();
  } else {
    switch (s) {
    case symFont:
    case symBasefont:
      ParseFont(false);
      ChangeFont();
      break;
    case symFontEnd:
      PopPropsByTag("font");
      ChangeFont();
      break;
    case symBr:
      ParseLineBreak();
      return;
    case symH:
      Nested(ParseHeading);
      return;
    case symHr:
      ParseHorzLine();
      break;
    case symPre: {
      TAttribute* wrap = nullptr;
      if (!HtmlScan.attributes->Find(symWrap, wrap)) {
        Nested(ParsePreformatted);
        return;
      }
      CloseSection();
      PushTagProps("pre");
      break;
    }
    case symPreEnd:
      // The end of a wrapping PRE: the text after it leaves the PRE's font.
      PopPropsByTag("pre");
      ChangeFont();
      break;
    case symImg:
    case symPanel:
      ParseImageOrPanel(true);
      break;
    case symInput:
    case symTextarea:
      ParseFormControl();
      break;
    case symSelect:
      // A SELECT ended by another element leaves that element to be read.
      ParseFormControl();
      if (HtmlScan.symbol != symSelectEnd) return;
      break;
    case symA:
      ParseAnchor();
      break;
    case symAEnd:
      CloseLink();
      break;
    case symText:
      AppendText();
      break;
    case symTable:
      Nested(ParseTable);
      return;
    case symMap:
      ParseMap();
      return;
    case symScript:
      ParseScript();
      break;
    case symPage:
      CloseSection();
      AddPageMarker();
      break;
    case symObject: {
      THtmlReaderPos resume; // the flow goes on with the current symbol
      ParseObject(resume);
      return;
    }
    case symNobr:
    case symNobrEnd:
      NoBreak = s == symNobr;
      break;
    case symWbr:
      if (P.section) P.section->MarkBreakAfter();
      break;
    default:
      break;
    }
  }
  NextSymbol();
}

void ParseFont(bool preformatted) {
  const bool isBase = HtmlScan.symbol == symBasefont;
  TAttributeList* attributes = HtmlScan.attributes.get();
  int32_t size = 0;
  int32_t colour = 0;
  bool hasColour = false;
  std::string face;
  uint8_t charset = 0;
  int32_t codePage = 0;
  bool hasCharset = false;
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const TAttribute* a = attributes->Items(i);
    switch (a->symbol) {
    case symSizeAttr: {
      int32_t n = a->value;
      if (a->text.size() >= 2 && (a->text[0] == '+' || a->text[0] == '-')) n += P.baseFontSize;
      size = std::clamp(n, 1, 7);
      if (isBase) P.baseFontSize = size;
      break;
    }
    case symColorAttr:
      hasColour = ParseColor(a->text, false, colour);
      break;
    case symFaceAttr:
      if (!isBase && !a->text.empty()) face = a->text;
      break;
    case symCharsetAttr:
      if (!HtmlScan.charsetFixed) hasCharset = FindCharsetName(a->text, charset, codePage);
      break;
    default:
      break;
    }
  }
  if (!PushInlineProps("font")) return;
  TProperties* top = TopProps();
  if (hasColour) top->SetUnlessOwn(piColor, colour | PaletteFlag());
  if (size > 0) top->SetUnlessOwn(piFontSize, FontSizeOf(size, preformatted));
  if (!face.empty()) {
    const std::string family = FirstInstalledFont(face);
    if (!family.empty()) top->SetUnlessOwn(piFontFamily, family);
  }
  if (hasCharset) ApplyCharset(top, charset, codePage);
}

void ParseAnchor() {
  TAttributeList* attributes = HtmlScan.attributes.get();
  TAttribute* href = nullptr;
  const bool isLink = attributes->Find(symHrefAttr, href);
  if (isLink) {
    if (P.linkOpen) CloseLink();
    TAttribute* a = nullptr;
    const std::string target = attributes->Find(symTargetAttr, a) ? a->text : std::string();
    // A target of its own for each link: the link's runs share it.
    P.linkTarget = P.document->LinkTargets.Add();
    P.linkTarget->Assign(href->text, target, attributes, HtmlScan.sourcePos);
    if (attributes->Find(symTabindexAttr, a)) P.linkTarget->tabIndex = a->value;
    P.linkOpen = true;
  }
  PushInlineProps("a", isLink ? "link" : "");
  // A link's run starts below (StartLinkRun, in the same font): a run of the element's
  // font started here first would only be taken up again at the same place.
  if (!P.section)
    NewSection(true, nullptr);
  else if (!isLink)
    P.section->StartFontRun(TopProps());
  TAttribute* name = nullptr;
  if (attributes->Find(symNameAttr, name)) {
    std::string anchor = UpperCase(name->text);
    if (!anchor.empty() && anchor[0] == '#') anchor.erase(0, 1);
    if (P.document->IDNames) P.document->IDNames->AddChPosObject(anchor, HtmlScan.sourcePos);
    P.section->HasAnchor = true;
  }
  if (isLink) P.section->StartLinkRun(symA, TopProps(), P.linkTarget);
}

void CloseLink() {
  if (P.linkOpen) {
    TList& links = P.document->Links;
    P.linkTarget->SetLast(
        links.GetCount(),
        [&links](int32_t i) { return static_cast<TFontObj*>(links.Get(i))->Link; },
        HtmlScan.sourcePos);
    P.linkTarget = nullptr;
    P.linkOpen = false;
  }
  PopPropsByTag("a");
  if (P.section) P.section->StartLinkRun(symAEnd, TopProps(), P.linkTarget);
}
