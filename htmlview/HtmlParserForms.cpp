// The parser's side of forms: INPUT, SELECT and TEXTAREA become form control objects in
// the current paragraph, the OPTION elements of a SELECT are read into its list, and the
// text of a TEXTAREA is read character by character, tags inside it kept as text. Where a
// FORM begins and ends is handled with the other blocks (HtmlParserBlocks.cpp).
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"
#include "htmlview/HtmlSelects.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

namespace {

THtmlParseState& P = HtmlParse;
THtmlScanState& S = HtmlScan;

// The symbols at which the options of a SELECT end.
bool EndsOptions(THtmlSymbol s) {
  switch (s) {
  case symP:
  case symEof:
  case symTableEnd:
  case symTd:
  case symTdEnd:
  case symTr:
  case symTrEnd:
  case symTh:
  case symThEnd:
  case symCaption:
  case symCaptionEnd:
  case symInput:
  case symSelectEnd:
  case symCol:
  case symColgroup:
    return true;
  default:
    return false;
  }
}

} // namespace

void ParseFormControl() {
  const THtmlSymbol symbol = S.symbol;
  EnsureSection();
  const std::string tag = symbol == symInput    ? "input"
                          : symbol == symSelect ? "select"
                                                : "textarea";
  PushTagProps(tag);
  TFormControlObj* control = P.section->InsertFormControl(
      symbol, P.document, TopProps(), S.tagPosition, P.cell, S.attributes.get());
  if (symbol == symSelect) {
    ParseSelectOptions(static_cast<TListBoxFormControlObj*>(control));
  } else if (symbol == symTextarea) {
    ReadTextAreaContent(static_cast<TTextAreaFormControlObj*>(control));
  }
  control->ApplyStyle(TopProps());
  PopPropsByTag(tag);
}

void ParseSelectOptions(TListBoxFormControlObj* control) {
  const bool savedNoBreak = NoBreak;
  NoBreak = false;
  const int32_t codePage = CurrentCodePage();
  NextSymbol();
  std::u16string text;
  bool selected = false;
  bool inOption = false;
  std::unique_ptr<TStringList> attributes;
  const auto addOpen = [&] {
    if (inOption) control->AddOption(WideTrim(text), selected, codePage, std::move(attributes));
  };
  while (!EndsOptions(S.symbol)) {
    if (S.symbol == symText) {
      if (inOption) text += S.token.AsWideString();
    } else if (S.symbol == symOption || S.symbol == symOptionEnd) {
      addOpen();
      text.clear();
      inOption = S.symbol == symOption;
      if (inOption) {
        TAttribute* a = nullptr;
        selected = S.attributes->Find(symSelected, a);
        attributes = S.attributes->CreateStringList();
      }
    }
    NextSymbol();
  }
  addOpen();
  control->ResetContents();
  NoBreak = savedNoBreak;
}

void ReadTextAreaContent(TTextAreaFormControlObj* control) {
  const int32_t codePage = UseWideText() ? CurrentCodePage() : static_cast<int32_t>(CP_ACP);
  std::string line;
  for (;;) {
    const char c = S.ch;
    if (c == 0) break;
    if (c == '\r') {
      control->AddText(line + "\r\n");
      line.clear();
      ReadCharSkipping();
    } else if (c == '<') {
      std::string piece;
      do {
        piece += S.ch;
        ReadCharSkipping();
      } while (S.ch != 0 && S.ch != '\t' && S.ch != '\r' && S.ch != ' ' && S.ch != '>');
      if (SameText(piece, "</textarea")) {
        while (S.ch != 0 && S.ch != '>')
          ReadCharSkipping();
        if (S.ch == '>') ReadCharSkipping();
        break;
      }
      line += piece;
    } else if (c == '&') {
      line += DecodeValueReference(codePage);
    } else {
      for (int32_t n = 0; n < 100 && S.ch != 0 && S.ch != '\r' && S.ch != '&' && S.ch != '<'; ++n) {
        line += S.ch;
        ReadCharSkipping();
      }
    }
  }
  if (!line.empty()) control->AddText(line);
  control->ResetContents();
}
