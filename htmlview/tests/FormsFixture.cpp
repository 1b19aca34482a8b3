/*
 * Builds a live document on a shown window, so that form tests can click real controls and read
 * back what was submitted. The constructor ties window, panel and document together, and loading a
 * page clears the document, parses the new markup and then lays it out. Layout and painting walk
 * the same flat list of paragraphs and measure with the panel's canvas, which keeps text and
 * controls aligned. The message queue is drained after each step that changes windows, before the
 * test goes on.
 */
#include "htmlview/tests/FormsFixture.h"

namespace {

// Depth first, so paragraphs inside nested blocks come out in document order; sections of other
// kinds are skipped.
void CollectParagraphs(const TCellBasic* cell, std::vector<TSection*>& out) {
  for (int32_t i = 0; i < cell->GetCount(); ++i) {
    TSectionBase* s = cell->Section(i);
    if (auto* block = dynamic_cast<TBlock*>(s))
      CollectParagraphs(block->ContentCell(), out);
    else if (auto* para = dynamic_cast<TSection*>(s))
      out.push_back(para);
  }
}

std::vector<TSection*> ParagraphsOf(const TSectionList* doc) {
  std::vector<TSection*> out;
  CollectParagraphs(doc, out);
  return out;
}

} // namespace

void TTextPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(GetClientRect());
  if (!Document) return;
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  for (TSection* s : ParagraphsOf(Document)) {
    for (int32_t l = 0; l < s->LineList.GetCount(); ++l) {
      const LineRec* line = s->Line(l);
      const int32_t top = line->LineY + line->SpaceAbove - Document->ScrollY;
      int32_t i = line->FirstChar;
      const int32_t end = line->FirstChar + line->CharCount;
      while (i < end) {
        // Characters below a space are not drawn, but they stay in the range measured for x.
        if (s->Text[static_cast<size_t>(i)] < u' ') {
          ++i;
          continue;
        }
        // A piece ends at the line's end, at a control character or where the font run ends,
        // because one ExtTextOutW call draws in a single font.
        int32_t n = 0;
        while (i + n < end && s->Text[static_cast<size_t>(i + n)] >= u' ' &&
               s->FontRuns.GetRunLength(i, s->PosCount) > n)
          ++n;
        const int32_t x = line->LineIndent +
                          s->TextRangeWidth(canvas, line->FirstChar, i - line->FirstChar, false);
        int32_t overhang;
        SelectFontWithSpacing(s->FontRuns.FontAtPos(i, overhang), canvas);
        // The text goes out through the raw handle, so the canvas must first have its handle and
        // the chosen font in place.
        canvas->RequiredState(csHandleValid | csFontValid);
        ExtTextOutW(canvas->GetHandle(), x, top, 0, nullptr,
                    reinterpret_cast<LPCWSTR>(s->Text.data() + i), static_cast<UINT>(n), nullptr);
        i += n;
      }
    }
  }
}

FormsFixture::FormsFixture() {
  window = std::make_unique<TForm>(nullptr);
  window->SetBounds(20, 20, 560, 420);
  panel = new TTextPanel(window.get());
  panel->SetBounds(0, 0, 540, 380);
  panel->SetParent(window.get());
  doc = std::make_unique<TSectionList>(&viewer);
  doc->PaintPanel = panel;
  panel->Document = doc.get();
  // The handler owns the results list, which is gone when it returns, so the lines are copied out.
  doc->OnSubmitForm = [this](TObject* sender, const std::string&, const std::string&,
                             const std::string&, const std::string& method,
                             std::unique_ptr<TStringList> results) {
    EXPECT_EQ(sender, &viewer);
    lastMethod = method;
    std::vector<std::string> lines;
    for (int32_t i = 0; i < results->GetCount(); ++i)
      lines.push_back(results->Get(i));
    submissions.push_back(lines);
  };
  window->Show();
  HandleQueued();
}

FormsFixture::~FormsFixture() {
  // The panel holds a plain pointer to the document and must lose it before the document is freed;
  // a later paint then stops after filling the background.
  panel->Document = nullptr;
  doc.reset();
  window.reset();
  HandleQueued();
}

void FormsFixture::Load(const std::string& body) {
  // Only the document is emptied: submissions and lastMethod carry over from an earlier page.
  doc->Clear();
  doc->ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF, false,
                     true, 0, 5, 10);
  ParseHtmlDocument(
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "</head><body marginwidth=0 marginheight=0>" +
          body + "</body></html>",
      doc.get(), THtmlParseEvents());
  LayoutAndPlace();
}

void FormsFixture::LayoutAndPlace() {
  TCanvas* canvas = panel->GetCanvas();
  int32_t maxWidth = 0, cursor = 0;
  doc->Layout(canvas, 0, panel->GetWidth(), panel->GetHeight(), 0, maxWidth, cursor);
  doc->MarkControlsHidden();
  // The body and the form blocks have no left margin: each paragraph starts at X 0.
  for (TSection* s : Paragraphs()) {
    for (int32_t l = 0; l < s->LineList.GetCount(); ++l) {
      const LineRec* line = s->Line(l);
      const int32_t paintY = line->LineY + line->SpaceAbove;
      for (int32_t c = s->FormControls.IndexAtOrAfter(line->FirstChar);
           c < s->FormControls.GetCount(); ++c) {
        TFormControlObj* control = s->FormControls.Items(c);
        // With FirstChar 10 and CharCount 5 the line takes controls at positions 10 to 14; one at
        // 15 belongs to the next line.
        if (control->TextPos >= line->FirstChar + line->CharCount) break;
        const int32_t x =
            line->LineIndent +
            s->TextRangeWidth(canvas, line->FirstChar, control->TextPos - line->FirstChar, false);
        control->DrawInLine(doc.get(), canvas, x, paintY, paintY + line->TextHeight,
                            line->TextHeight, line->MaxDescent);
      }
    }
  }
  doc->ShowControlsOffscreen();
  panel->Invalidate();
  HandleQueued();
}

std::vector<TSection*> FormsFixture::Paragraphs() const {
  return ParagraphsOf(doc.get());
}

void FormsFixture::ClickOn(TWinControl* control) {
  WinDriver::Click(control->GetHandle(), control->GetWidth() / 2, control->GetHeight() / 2);
  HandleQueued();
}

std::vector<std::string> FormsFixture::LastSubmission() const {
  // A submission without any lines gives an empty vector, so it differs from no submission.
  return submissions.empty() ? std::vector<std::string>{"(none)"} : submissions.back();
}
