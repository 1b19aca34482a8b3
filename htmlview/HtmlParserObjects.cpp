// The parser's objects in the flow: images and panels placed in the current paragraph,
// horizontal rules in blocks of their own, page-break markers, and OBJECT elements that
// the host may take as panels.
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLists.h"
#include "htmlview/HtmlParser.h"

#include <memory>

namespace {

// Each routine that pushes a tag's properties compares the stack height before and after, since a
// push may add nothing, and pops only what it added. The image, rule and page marker routines
// leave their tag as the current symbol for the caller to step past, while ParseObject reads on
// itself.
THtmlParseState& P = HtmlParse;

} // namespace

void ParseImageOrPanel(bool trackInline) {
  const bool image = HtmlScan.symbol == symImg;
  const std::string tag = image ? "img" : "panel";
  EnsureSection();
  const int32_t height = PropStack.GetCount();
  if (trackInline)
    PushInlineProps(tag);
  else
    PushTagProps(tag);
  const bool pushed = PropStack.GetCount() > height;
  TAttributeList* attributes = HtmlScan.attributes.get();
  if (image) {
    TImageObj* obj = P.section->InsertImage(attributes, P.cell, HtmlScan.tagPosition);
    TImageObj::ApplyStyle(obj, TopProps());
  } else {
    P.section->InsertPanel(attributes, HtmlScan.tagPosition);
  }
  if (pushed) PopPropsByTag(tag);
}

void ParseHorzLine() {
  // Ends the running paragraph first, so that the rule's block follows it in the cell.
  CloseSection();
  const int32_t height = PropStack.GetCount();
  PushTagProps("hr");
  TAttributeList* attributes = HtmlScan.attributes.get();
  // Built before its block, which takes the alignment the line worked out.
  auto* line = new THorzLine(P.document, TopProps(), attributes);
  auto* block = new THRBlock(P.document, attributes, P.cell, TopProps(), line->RuleAlign);
  P.cell->AddSection(block, HtmlScan.tagPosition);
  block->ContentCell()->AddSection(line, HtmlScan.tagPosition);
  block->Rule = line;
  if (PropStack.GetCount() > height) PopPropsByTag("hr");
}

void AddPageMarker() {
  P.cell->AddSection(new TPage(P.document, TopProps()->GetDisplayKind()), HtmlScan.tagPosition);
}

// Pushes the BR's properties only to read their page breaks, then restores the stack; nothing is
// added to the layout.
bool LineBreakBreaksPage() {
  const int32_t height = PropStack.GetCount();
  PushTagProps("br");
  bool before = false, after = false, avoidInside = false;
  TopProps()->GetPageBreaks(before, after, avoidInside);
  if (PropStack.GetCount() > height) PopPropsByTag("br");
  return before || after;
}

// Returns false when no handler is set. Resume is the reader position from which the symbol
// current on return can be read again.
bool ParseObject(THtmlReaderPos& resume) {
  resume = SaveReaderPos();
  if (!P.events.onObjectTag) {
    NextSymbol();
    return false;
  }
  TAttributeList* tagAttributes = HtmlScan.attributes.get();
  // Copied now because the loop below moves the scanner on to other tags before the handler is
  // called.
  std::unique_ptr<TStringList> attributes = tagAttributes->CreateStringList();
  const int32_t tagPosition = HtmlScan.tagPosition;
  EnsureSection();
  const int32_t height = PropStack.GetCount();
  PushTagProps("object");
  const bool pushed = PropStack.GetCount() > height;
  std::unique_ptr<TPanelObj> panel(P.section->NewPanel(tagAttributes));
  auto params = std::make_unique<TStringList>();
  do {
    resume = SaveReaderPos();
    SkipBlanks();
    NextSymbol();
    TAttribute* name = nullptr;
    if (HtmlScan.symbol == symParam && HtmlScan.attributes->Find(symNameAttr, name)) {
      std::string line = name->text;
      TAttribute* value = nullptr;
      // NAME "src" with VALUE "a" gives "src=a"; without VALUE the line is just "src".
      if (HtmlScan.attributes->Find(symValueAttr, value)) line += "=" + value->text;
      params->Add(line);
    }
  } while (HtmlScan.symbol == symParam);
  // A handler that leaves this untouched declines the object.
  bool wantPanel = false;
  P.events.onObjectTag(P.document->Viewer, panel->Panel.get(), attributes.get(), params.get(),
                       wantPanel);
  if (wantPanel) {
    // Must precede the pop, as the border is read from the OBJECT's own entry.
    if (TopProps()->GetBorderStyle() != bssNone)
      P.document->TrackInline(tagPosition, TopProps(), true);
    P.section->InsertPanelObject(panel.release(), tagPosition);
    if (pushed) PopPropsByTag("object");
    // The panel replaces the element's content, so that is skipped up to the end tag.
    while (HtmlScan.symbol != symObjectEnd && HtmlScan.symbol != symEof) {
      resume = SaveReaderPos();
      NextSymbol();
    }
  } else {
    // Declined: the panel is destroyed and the content after the PARAMs stays to be parsed as
    // ordinary flow.
    panel.reset();
    if (pushed) PopPropsByTag("object");
  }
  return true;
}
