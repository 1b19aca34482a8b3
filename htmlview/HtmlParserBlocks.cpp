// The parser's block constructs: paragraphs, line breaks, headings, lists and list items,
// divisions and preformatted text. Each routine loops over symbols until one arrives that
// it does not own; the caller decides what to do with that symbol, which is how elements
// without end tags are closed.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutLists.h"
#include "htmlview/HtmlParser.h"

#include "platform/rtl/SysUtils.h"

namespace {

// The routines here turn the scanner's symbols into a tree of blocks through shared state:
// HtmlScan holds the current symbol and attributes, P the cell being filled and its open section,
// and a property stack the styles in force. A typical construct closes the open section, pushes
// its properties, enters a new block, reads its content, then closes, pops and puts the saved cell
// back. Lists, items and divisions recurse into one another through Nested. Preformatted text is
// read character by character and turns to the symbol scanner at a "<".
THtmlParseState& P = HtmlParse;

// The alignment of an ALIGN attribute as text-align: left, center, right or justify as
// written in lower case, "middle" as center; empty for anything else.
std::string AlignOf(const TAttributeList& attributes) {
  TAttribute* a = nullptr;
  if (!attributes.Find(symAlignAttr, a)) return "";
  const std::string value = LowerCase(a->text);
  if (value == "middle") return "center";
  if (value == "left" || value == "center" || value == "right" || value == "justify") return value;
  return "";
}

// Works on the top of the property stack, so callers push the element's properties first and call
// this before EnterNewBlock. An empty alignment changes nothing.
void SetAlign(const std::string& align) {
  if (!align.empty()) TopProps()->SetUnlessOwn(piTextAlign, align);
}

// A copy of the current tag's attributes, for a construct that reads further tags before
// it makes its block.
std::unique_ptr<TAttributeList> CopyAttributes() {
  auto copy = std::make_unique<TAttributeList>();
  const TAttributeList& source = *HtmlScan.attributes;
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TAttribute* a = source.Items(i);
    copy->Add(new TAttribute(a->symbol, a->value, a->name, a->text, a->codePage));
  }
  return copy;
}

// A block that lost its default bottom margin to its last child takes it over.
void TakeOverDefaultMargin(TBlock* block) {
  // Without a default margin to take, the block keeps the bottom margin it has.
  if (!block->ContentCell()->DropTrailingDefaultMargin()) return;
  block->Box[piMarginBottom] = 14;
  // The margin stays marked as a default one, so an enclosing block can take it over in turn.
  block->BottomMarginIsDefault = true;
}

bool IsListStart(THtmlSymbol s) {
  return s == symOl || s == symUl || s == symDir || s == symMenu || s == symDl;
}

// DL starts a list but does not deepen P.listLevel, so a UL directly inside a DL gets the same
// level as it would outside.
bool IsCounted(THtmlSymbol s) {
  return s == symOl || s == symUl || s == symDir || s == symMenu;
}

} // namespace

// ---------------------------------------------------------------------------
// Paragraphs and line breaks

void ParseParagraph(const TSymbolSet& stop) {
  // When P is a stop symbol it belongs to the caller: nothing is consumed and no block is made.
  if (stop[symP]) return;
  CloseSection();
  SkipBlanks();
  std::unique_ptr<TAttributeList> kept = CopyAttributes();
  NextSymbol();
  // A run of P and /P tags makes one block instead of several empty ones, and the last P supplies
  // the attributes: <p align=left><p align=right> gives one right-aligned paragraph.
  while (HtmlScan.symbol == symP || HtmlScan.symbol == symPEnd) {
    if (HtmlScan.symbol == symP) kept = CopyAttributes();
    SkipBlanks();
    NextSymbol();
  }
  PushAttributeProps("p", *kept);
  SetAlign(AlignOf(*kept));
  // EnterNewBlock makes the new block's cell current, so the outer one is kept here; without the
  // restore below, whatever follows would land inside the paragraph.
  TCellBasic* outer = P.cell;
  TBlock* block = EnterNewBlock(kept.get());
  while (!stop[HtmlScan.symbol] && InlineContent()[HtmlScan.symbol]) {
    if (HtmlScan.symbol == symUnknownTag)
      NextSymbol();
    else
      ParseElement();
  }
  // A table that ends the paragraph follows it without the paragraph's bottom margin between them.
  if (HtmlScan.symbol == symTable) block->Box[piMarginBottom] = 0;
  CloseSection();
  PopPropsByTag("p");
  P.cell = outer;
  if (HtmlScan.symbol == symPEnd) NextSymbol();
}

void ParseLineBreak() {
  TAttributeList* attributes = HtmlScan.attributes.get();
  TAttribute* clear = nullptr;
  // With CLEAR the break is a new section that carries the attributes; without it, the break is a
  // character at the end of the current section.
  if (attributes->Find(symClearAttr, clear)) {
    CloseSection();
    NewSection(false, attributes);
    if (LineBreakBreaksPage()) {
      // The page marker has to stand between two sections, so the one just opened is closed first
      // and another with the same attributes follows the marker.
      CloseSection();
      AddPageMarker();
      NewSection(false, attributes);
    }
  } else {
    EnsureSection();
    P.section->AppendChar(BrkChar, HtmlScan.tagPosition);
    P.cell->AddSection(P.section, HtmlScan.tagPosition);
    // The section now belongs to the cell's content; clearing the pointer keeps later text out of
    // it.
    P.section = nullptr;
    if (LineBreakBreaksPage()) AddPageMarker();
    NewSection(false, attributes);
  }
  NextSymbol();
}

// ---------------------------------------------------------------------------
// Headings

void ParseHeading() {
  const int32_t level = HtmlScan.headingLevel;
  // A level outside 1 to 6 makes no block: the tag is passed over and what follows is left to the
  // caller.
  if (level < 1 || level > 6) {
    NextSymbol();
    return;
  }
  CloseSection();
  const std::string tag = "h" + std::to_string(level);
  std::unique_ptr<TAttributeList> attributes = CopyAttributes();
  PushAttributeProps(tag, *attributes);
  SetAlign(AlignOf(*attributes));
  SkipBlanks();
  NextSymbol();
  // A CENTER directly after the heading tag is folded into the heading's own alignment, which
  // works because the block has not been made yet.
  if (HtmlScan.symbol == symCenter) {
    SetAlign("center");
    NextSymbol();
  }
  TCellBasic* outer = P.cell;
  EnterNewBlock(attributes.get());
  NewSection(true, attributes.get());
  for (;;) {
    const THtmlSymbol s = HtmlScan.symbol;
    // A P does not end the heading; it becomes a block inside it and reading goes on afterwards.
    // The first symbol that no branch accepts ends the heading.
    if (s == symP)
      Nested([] { ParseParagraph(TSymbolSet()); });
    else if (HeadingContent()[s])
      ParseElement();
    else if (s == symUnknownTag)
      NextSymbol();
    else if (s == symDiv)
      Nested([] { ParseDivision(symDiv, SymbolSet({symHEnd})); });
    else
      break;
  }
  CloseSection();
  PopPropsByTag(tag);
  P.cell = outer;
  // The end tag's level is not compared, so <h2>Title</h3> ends the heading too.
  if (HtmlScan.symbol == symHEnd) NextSymbol();
}

// ---------------------------------------------------------------------------
// Lists

void ParseList(THtmlSymbol symbol, const TSymbolSet& stop) {
  TAttributeList* attributes = HtmlScan.attributes.get();
  TAttribute* a = nullptr;
  int32_t number = 1;
  char listType = '1';
  bool plain = false;
  if (symbol == symOl) {
    // START may be 0, but a negative value is ignored and counting begins at 1.
    if (attributes->Find(symStartAttr, a) && a->value >= 0) number = a->value;
    if (attributes->Find(symTypeAttr, a) && !a->text.empty()) listType = a->text[0];
  } else if (symbol == symUl) {
    plain = attributes->Find(symPlainAttr, a) ||
            (attributes->Find(symTypeAttr, a) &&
             (SameText(a->text, "none") || SameText(a->text, "plain")));
  }
  CloseSection();
  const std::string tag = TagName(symbol);
  PushTagProps(tag);
  TCellBasic* outer = P.cell;
  TBlock* block = EnterNewBlock(attributes);
  NextSymbol();
  const THtmlSymbol own = EndSymbolOf(symbol);
  const THtmlSymbol first = HtmlScan.symbol;
  // An end tag right after the start tag makes the list empty, even if it is the end tag of
  // another kind of list. The loop is then skipped and the end tag stays current for the caller.
  const bool empty = first == symOlEnd || first == symUlEnd || first == symDirEnd ||
                     first == symMenuEnd || first == symDlEnd || first == symBlockquoteEnd;
  const bool counted = !empty && IsCounted(symbol);
  // Items are given this level when they are made, so it is raised before the loop and lowered
  // under the same condition after it.
  if (counted) ++P.listLevel;
  // Passed to ParseListItem by reference: inline items of one list continue in the same block and
  // section, while an item shown as a block resets both to null.
  TBlock* itemBlock = nullptr;
  TSection* itemSection = nullptr;
  // Divisions in the list also stop at the next item or at a list's end tag, so a DIV without an
  // end tag cannot swallow the remaining items.
  const TSymbolSet divisionStop = stop | SymbolSet({symOlEnd, symLi, symUlEnd, symDirEnd,
                                                    symMenuEnd, symDlEnd, symDd, symDt, symEof});
  while (!empty && HtmlScan.symbol != own && HtmlScan.symbol != symEof && !stop[HtmlScan.symbol]) {
    const THtmlSymbol s = HtmlScan.symbol;
    if (s == symP) {
      Nested([&] { ParseParagraph(stop); });
    } else if (IsListStart(s)) {
      // The nested list returns with the symbol that ended it still current. It is consumed here
      // unless the stop set claims it for an outer construct.
      if (Nested([&] { ParseList(s, stop); }) && !stop[HtmlScan.symbol]) NextSymbol();
    } else if (s == symLi || s == symDd || s == symDt) {
      // VALUE renumbers this item and counting continues from there: three LI tags with value=10
      // on the second are numbered 1, 10 and 11. A value of 0 is ignored.
      if (s == symLi && HtmlScan.attributes->Find(symValueAttr, a) && a->value != 0)
        number = a->value;
      Nested(
          [&] { ParseListItem(itemBlock, itemSection, symbol, stop, plain, listType, number, s); });
      ++number;
    } else if (s == symAddress || s == symBlockquote) {
      Nested([&] { ParseDivision(s, stop); });
    } else if (s == symCenter || s == symForm || s == symDiv) {
      Nested([&] { ParseDivision(s, divisionStop); });
    } else if (FlowContent()[s]) {
      ParseElement();
    } else {
      // A symbol that fits nowhere is passed over, so a stray tag does not end the list.
      NextSymbol();
    }
  }
  if (counted) --P.listLevel;
  CloseSection();
  TakeOverDefaultMargin(block);
  P.cell = outer;
  PopPropsByTag(tag);
}

void ParseListItem(TBlock*& block, TSection*& section, THtmlSymbol kind, const TSymbolSet& stop,
                   bool plain, char listType, int32_t number, THtmlSymbol symbol) {
  const std::string tag = TagName(symbol);
  PushTagProps(tag);
  const bool isInline = TopProps()->GetDisplayKind() == pdInline;
  // A block item gets a new block each time. An inline item makes one only when no earlier inline
  // item of this list has left its block and section to continue in.
  if (!isInline || !block || !section) {
    CloseSection();
    block = new TBlockLI(P.document, HtmlScan.attributes.get(), P.listLevel, number, listType,
                         plain, kind, P.cell, TopProps());
    P.cell->AddSection(block, HtmlScan.tagPosition);
    section = new TSection(P.document, true, P.linkTarget, TopProps(), nullptr);
  }
  TCellBasic* outer = P.cell;
  P.cell = block->ContentCell();
  P.section = section;
  const bool inList =
      kind == symOl || kind == symUl || kind == symDir || kind == symMenu || kind == symDl;
  SkipBlanks();
  NextSymbol();
  for (;;) {
    const THtmlSymbol s = HtmlScan.symbol;
    if (s == symP) {
      // ParseDivision sends ADDRESS and BLOCKQUOTE through ParseList, so kind may be neither of
      // the list tags. There a P ends the item and is handled by ParseList.
      if (!inList) break;
      Nested([] { ParseParagraph(TSymbolSet()); });
    } else if (s == symPEnd || s == symUnknownTag) {
      NextSymbol();
    } else if (ListItemContent()[s]) {
      ParseElement();
    } else if (IsListStart(s)) {
      if (Nested([&] { ParseList(s, stop); })) {
        block->ContentCell()->DropTrailingDefaultMargin();
        if (!stop[HtmlScan.symbol]) NextSymbol();
      }
    } else if (s == symAddress || s == symBlockquote || s == symCenter || s == symForm ||
               s == symDiv) {
      Nested([&] { ParseDivision(s, stop); });
    } else if (s == symTable) {
      Nested(ParseTable);
    } else {
      // The symbol, such as the next LI, stays current for the loop in ParseList.
      break;
    }
  }
  // If the first section is still the open one and has no text, a no-break space keeps the item
  // from being empty.
  if (P.section == section && section->Text.empty())
    section->AppendChar(0x00A0, HtmlScan.tagPosition);
  // An inline item leaves its section open so that the next inline item can append to it.
  if (!isInline) CloseSection();
  block->ContentCell()->DropTrailingDefaultMargin();
  PopPropsByTag(tag);
  P.cell = outer;
  if (!isInline) {
    block = nullptr;
    section = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Divisions

void ParseDivision(THtmlSymbol symbol, const TSymbolSet& stop) {
  switch (symbol) {
  case symAddress:
  case symBlockquote:
    CloseSection();
    // These two share the list code, and both end tags are in the stop set, so <blockquote> is
    // also closed by </address>. ParseList leaves the end tag current, and it is consumed here.
    ParseList(symbol, stop | SymbolSet({symAddressEnd, symBlockquoteEnd}));
    if (HtmlScan.symbol == symAddressEnd || HtmlScan.symbol == symBlockquoteEnd) NextSymbol();
    return;
  case symCenter:
    CloseSection();
    // CENTER makes no block of its own; it only puts properties on the stack while its content is
    // read into the current cell.
    PushElementProps("center", "", "", nullptr, "");
    NextSymbol();
    BodyLoop(stop | SymbolSet({symCenterEnd}));
    CloseSection();
    PopPropsByTag("center");
    if (HtmlScan.symbol == symCenterEnd) NextSymbol();
    return;
  case symForm:
    // Forms do not nest: a FORM inside an open form ends it, and the loop then builds the second
    // one beside the first.
    while (HtmlScan.symbol == symForm) {
      CloseSection();
      PushTagProps("form");
      TCellBasic* outer = P.cell;
      TBlock* block = EnterNewBlock(HtmlScan.attributes.get());
      P.form = new ThtmlForm(P.document, HtmlScan.attributes.get());
      NextSymbol();
      BodyLoop(stop | SymbolSet({symForm, symFormEnd}));
      CloseSection();
      PopPropsByTag("form");
      TakeOverDefaultMargin(block);
      P.cell = outer;
      // Only an explicit /FORM clears P.form here. A form ended by an outer construct's symbol
      // leaves it set.
      if (HtmlScan.symbol == symFormEnd) {
        P.form = nullptr;
        NextSymbol();
      }
    }
    return;
  default: {
    CloseSection();
    PushTagProps("div");
    SetAlign(AlignOf(*HtmlScan.attributes));
    TCellBasic* outer = P.cell;
    TBlock* block = EnterNewBlock(HtmlScan.attributes.get());
    NewSection(true, nullptr);
    NextSymbol();
    BodyLoop(stop | SymbolSet({symDivEnd}));
    CloseSection();
    PopPropsByTag("div");
    TakeOverDefaultMargin(block);
    P.cell = outer;
    // Made after the outer cell is restored, so text following the division goes there and not
    // into the division.
    NewSection(true, nullptr);
    if (HtmlScan.symbol == symDivEnd) NextSymbol();
    return;
  }
  }
}

// ---------------------------------------------------------------------------
// Preformatted text

namespace {

// The state of one preformatted block while its characters are read.
class PreReader {
public:
  PreReader() : height(PropStack.GetCount()) {}

  // Entered with the PRE tag current. HtmlScan.ch drives the loop, and after a tag is read it
  // continues with the character the scanner stopped at.
  void Run() {
    CloseSection();
    PushTagProps("pre");
    outer = P.cell;
    EnterNewBlock(HtmlScan.attributes.get());
    NewLine(true);
    bool ended = false;
    while (!ended && HtmlScan.ch != 0) {
      if (HtmlScan.ch == '\r') {
        AddLine();
        NewLine(false);
        ReadCharSkipping();
      } else if (HtmlScan.ch == '<') {
        // The text goes into the line before the tag is read, so it keeps the font in force when
        // it was written and the token is free for the scanner.
        Flush();
        NextSymbol();
        ended = Tag();
      } else {
        Text();
      }
    }
    // A form still open ends with the block, so P.form does not outlast the PRE.
    if (formOpen) {
      EndForm();
    } else {
      Flush();
      CloseSection();
    }
    // This removes the PRE's own properties together with those of inline tags left open, so
    // <pre><b>text</pre> does not leave bold on the stack.
    while (PropStack.GetCount() > height)
      PopTopProps();
    P.cell = outer;
    // At the end of the text the last tag read is no longer current.
    if (!ended || HtmlScan.symbol == symPreEnd) NextSymbol();
  }

private:
  // The token (HtmlScan's own text token) goes into the current line.
  void Flush() {
    // With no line open the text is discarded, since the token is cleared either way.
    if (P.section) P.section->AppendToken(HtmlScan.token);
    HtmlScan.token.Clear();
  }
  void NewLine(bool firstLineIndentAllowed) {
    P.section =
        new TPreFormated(P.document, firstLineIndentAllowed, P.linkTarget, TopProps(), nullptr);
  }
  // Unlike AddOrDropLine, this does not discard a line without text, which matters for blank lines
  // in the source.
  void AddLine() {
    Flush();
    CloseSection();
  }
  // The line goes, or is dropped when it holds nothing.
  void AddOrDropLine() {
    Flush();
    if (P.section && P.section->Text.empty())
      DiscardSection();
    else
      CloseSection();
  }
  // Swallows one line end directly after a tag, so a BR at the end of a source line gives one
  // break instead of two.
  void SkipLineBreak() {
    if (HtmlScan.ch == '\r') ReadCharSkipping();
  }
  // Leaves no line open; the caller must begin a new one before more text is read.
  void CloseParagraph() {
    AddOrDropLine();
    PopPropsByTag("p");
    P.cell = paragraphOuter;
    paragraphOpen = false;
  }
  void ChangeFont() {
    if (P.section) P.section->StartFontRun(TopProps());
  }
  // The form opened in this block ends: its line is added and the block's owner cell is
  // current again.
  void EndForm() {
    P.form = nullptr;
    AddLine();
    PopPropsByTag("form");
    P.cell = formOuter;
    formOpen = false;
  }

  // A run of text up to NUL, a control character, CR or "<", with every blank kept.
  void Text() {
    const int32_t codePage = CurrentCodePage();
    TCharCollection bytes;
    // Plain bytes are gathered with their source positions and converted in one go. They must go
    // into the token before a reference is decoded, so that a&lt;b keeps its order.
    auto flushBytes = [&] {
      HtmlScan.token.AddCollection(bytes, codePage);
      bytes.Clear();
    };
    char c = HtmlScan.ch;
    while (c != 0 && c != '\r' && c != '<' && !(c >= 1 && c <= 8)) {
      if (c == '&') {
        flushBytes();
        DecodeTextReference(codePage);
      } else {
        bytes.Add(c, HtmlScan.sourcePos);
        ReadCharSkipping();
      }
      c = HtmlScan.ch;
    }
    flushBytes();
    // The control character that ended the run is consumed here; otherwise the loop in Run would
    // meet it again and make no progress.
    if (c >= 1 && c <= 8) ReadCharSkipping();
  }

  // The tag just read; true when it ends the block.
  bool Tag() {
    const THtmlSymbol s = HtmlScan.symbol;
    switch (s) {
    case symP:
      if (paragraphOpen)
        CloseParagraph();
      else
        AddOrDropLine();
      SkipLineBreak();
      PushTagProps("p");
      // An earlier paragraph has been closed above, so this is the cell around it and paragraphs
      // do not nest.
      paragraphOuter = P.cell;
      EnterNewBlock(HtmlScan.attributes.get());
      NewLine(true);
      paragraphOpen = true;
      return false;
    case symPEnd:
      if (paragraphOpen) {
        CloseParagraph();
        NewLine(false);
      }
      return false;
    case symB:
    case symI:
    case symEm:
    case symStrong:
    case symU:
    case symCite:
    case symVar:
    case symS:
    case symStrike:
    case symSub:
    case symSup:
    case symBig:
    case symSmall:
    case symSpan:
    case symLabel:
      // The properties change first, then a font run starts from them; text already in the line
      // keeps its earlier run.
      PushInlineProps(TagName(s));
      ChangeFont();
      return false;
    case symBEnd:
    case symIEnd:
    case symEmEnd:
    case symStrongEnd:
    case symUEnd:
    case symCiteEnd:
    case symVarEnd:
    case symSEnd:
    case symStrikeEnd:
    case symSubEnd:
    case symSupEnd:
    case symBigEnd:
    case symSmallEnd:
    case symSpanEnd:
    case symLabelEnd:
      PopPropsByTag(EndTagName(s));
      ChangeFont();
      return false;
    case symBr:
    case symPage:
      AddLine();
      if (s == symPage || LineBreakBreaksPage()) AddPageMarker();
      NewLine(false);
      if (s == symBr) SkipLineBreak();
      return false;
    case symImg:
    case symPanel:
      Flush();
      ParseImageOrPanel(false);
      return false;
    // These end the block. Run consumes only /PRE and leaves the table or cell tag current for the
    // caller.
    case symPreEnd:
    case symTable:
    case symTdEnd:
    case symThEnd:
      return true;
    case symA:
      ParseAnchor();
      return false;
    case symAEnd:
      CloseLink();
      return false;
    case symFont:
    case symBasefont:
      ParseFont(true);
      ChangeFont();
      return false;
    case symFontEnd:
      // The 1 stands for the PRE's own entry. With height 3 the stack holds 4 after the PRE is
      // pushed, so a stray /FONT finds 4 > 4 false and cannot reach a FONT opened outside the
      // block.
      if (PropStack.GetCount() > height + 1) {
        PopPropsByTag("font");
        ChangeFont();
      }
      return false;
    case symMap:
      KeepMap(ReadMap());
      return false;
    case symScript:
      ParseScript();
      return false;
    case symObject: {
      // The object's fallback content, or what follows its end tag, is read again as
      // preformatted characters; the token holds what the object's symbols left in it.
      // Where text was included since, there is no going back: a run of text read past
      // the include goes into the line as it was read, another symbol is handled here.
      THtmlReaderPos resume;
      EnsureLine();
      ParseObject(resume);
      if (RestoreReaderPos(resume)) {
        HtmlScan.token.Clear();
        SkipLineBreak();
      } else if (HtmlScan.symbol == symText) {
        Flush();
      } else {
        HtmlScan.token.Clear();
        if (HtmlScan.symbol != symEof) return Tag();
      }
      return false;
    }
    case symInput:
    case symTextarea:
      EnsureLine();
      ParseFormControl();
      return false;
    case symSelect:
      EnsureLine();
      ParseFormControl();
      // A SELECT ended by another tag leaves that tag to be handled here.
      if (HtmlScan.symbol != symSelectEnd && HtmlScan.symbol != symEof) return Tag();
      return false;
    case symForm:
      // The paragraph is closed before the form, innermost first, so that P.cell is the form's or
      // the PRE's cell again when formOuter is taken below.
      if (paragraphOpen) CloseParagraph();
      if (formOpen)
        EndForm();
      else
        AddLine();
      PushTagProps("form");
      formOuter = P.cell;
      EnterNewBlock(HtmlScan.attributes.get());
      P.form = new ThtmlForm(P.document, HtmlScan.attributes.get());
      NewLine(false);
      formOpen = true;
      return false;
    case symFormEnd:
      if (paragraphOpen) CloseParagraph();
      if (formOpen) EndForm();
      // Ending the form or paragraph closed the line, so a new one begins; a stray /FORM with
      // neither open keeps the current line.
      if (!P.section) NewLine(false);
      return false;
    default:
      // Other tags have no effect here, and the text after them continues in the same line.
      return false;
    }
  }

  const int32_t height; // the stack height before the PRE
  TCellBasic* outer = nullptr;
  TCellBasic* paragraphOuter = nullptr;
  bool paragraphOpen = false;
  TCellBasic* formOuter = nullptr;
  bool formOpen = false;
  // Controls go into the current line; a new one begins when there is none.
  void EnsureLine() {
    if (!P.section) NewLine(false);
  }
};

} // namespace

// A fresh reader for each block records the stack height before the PRE is pushed, which the final
// unwinding depends on.
void ParsePreformatted() {
  PreReader().Run();
}
