// Builds a document from arbitrary bytes through the layout classes, the way the parser
// would, and lays it out at several widths: nothing may crash, overflow or loop. Each line
// of the input is one step: "b" opens a block styled by the rest of the line (a STYLE
// attribute), "e" closes it, "s" starts a font run in such a style, "t" appends the rest of
// the line as text (bytes 1 to 4 stand for a soft hyphen, a no-break space, a forced break
// and a CJK character), "p" ends the paragraph, "r" starts a preformatted one, "n" turns
// the no-break state over, "w" sets the first layout width from the digits that follow,
// "i" opens an inline box styled by the rest of the line and "j" closes the last one.
// After every layout the document is painted at a few scroll positions with a selection
// and asked for positions, links and the selected text. The screen canvas and the painted
// bitmap are made once and serve every input, and what the viewer remembers for later
// documents is freed after each. Run it with -max_len=4096: longer inputs are
// passed over.
#include "htmlview/CssParser.h"
#include "htmlview/HtmlLayout.h"
#include "htmlview/fuzz/FuzzCanvases.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Inputs longer than this are passed over: a few thousand steps reach every path, and
// longer documents only make each input slower.
constexpr size_t kMaxInputSize = 4096;
constexpr int32_t kPaintWidth = 120;
constexpr int32_t kPaintHeight = 60;

std::unique_ptr<TProperties> Styled(const std::string& declarations) {
  auto p = std::make_unique<TProperties>();
  p->tag = "div";
  p->values[piFontFamily] = "Arial";
  p->values[piFontSize] = 12.0;
  p->values[piColor] = 0;
  p->defaultFontName = "Arial";
  ParseStyleAttribute(declarations, p.get());
  p->MakeFont();
  return p;
}

// Paints the laid-out document of Height at a few scroll positions with a selection, and
// asks it what lies under a few points.
void Paint(TSectionList& doc, int32_t height) {
  TCanvas* canvas = &PaintCanvas(kPaintWidth, kPaintHeight);
  doc.SelStart = doc.CharCount / 3;
  doc.SelEnd = doc.CharCount - doc.CharCount / 3;
  for (int32_t scroll : {0, height / 2, height - 10}) {
    doc.SetScrollY(scroll);
    doc.Draw(canvas, RECT{0, 0, kPaintWidth, kPaintHeight}, 6000, 0, 0, 0, 0);
    for (int32_t x : {-5, 3, 40, 110}) {
      int32_t xr = 0, yr = 0, caret = 0;
      bool inText = false;
      doc.PositionAtPoint(canvas, x, scroll + 20, xr, yr, caret, inText);
      TUrlTarget* target = nullptr;
      TObject* control = nullptr;
      std::string title;
      doc.GetUrlAt(canvas, x, scroll + 20, target, control, title);
    }
  }
  int32_t x = 0, y = 0;
  doc.PointOfPosition(canvas, doc.CharCount / 2, x, y);
  std::vector<char16_t> buffer(64);
  doc.SelectionText(buffer.data(), 64);
  if (doc.SelectionLength() < 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  return 0;
}

namespace {

// Builds the document that Text describes, lays it out and paints it.
void Run(const std::string& text) {
  std::vector<std::unique_ptr<TProperties>> styles;
  styles.push_back(Styled(""));
  PropStack.Clear();
  PropStack.Add(new TProperties());
  NoBreak = false;
  int32_t width = 300;
  int32_t pos = 0;
  {
    TSectionList doc(nullptr);
    std::vector<TCellBasic*> cells{&doc};
    TSection* paragraph = nullptr;
    TProperties* runStyle = styles[0].get();
    std::vector<TProperties*> openInlines;
    const auto endParagraph = [&] {
      if (paragraph) cells.back()->AddSection(paragraph, pos);
      paragraph = nullptr;
    };
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.empty()) continue;
      const std::string rest = line.substr(1);
      switch (line[0]) {
      case 'b': {
        endParagraph();
        styles.push_back(Styled(rest));
        auto* block = new TBlock(&doc, nullptr, cells.back(), styles.back().get());
        cells.back()->AddSection(block, pos);
        cells.push_back(block->ContentCell());
        break;
      }
      case 'e':
        endParagraph();
        if (cells.size() > 1) {
          cells.back()->DropTrailingDefaultMargin();
          cells.pop_back();
        }
        break;
      case 's':
        styles.push_back(Styled(rest));
        runStyle = styles.back().get();
        if (paragraph) paragraph->StartFontRun(runStyle);
        break;
      case 't': {
        if (!paragraph) paragraph = new TSection(&doc, true, nullptr, runStyle, nullptr);
        TokenObj token;
        for (char c : rest) {
          const uint8_t b = static_cast<uint8_t>(c);
          const char16_t ch = b == 1   ? 0x00AD
                              : b == 2 ? 0x00A0
                              : b == 3 ? BrkChar
                              : b == 4 ? 0x4E00
                                       : static_cast<char16_t>(b);
          token.AddChar(ch, pos++);
        }
        paragraph->AppendToken(token);
        break;
      }
      case 'p':
        endParagraph();
        break;
      case 'r':
        endParagraph();
        paragraph = new TPreFormated(&doc, false, nullptr, runStyle, nullptr);
        break;
      case 'n':
        NoBreak = !NoBreak;
        break;
      case 'w':
        width = std::atoi(rest.substr(0, 6).c_str());
        break;
      case 'i':
        styles.push_back(Styled(rest));
        doc.TrackInline(pos, styles.back().get(), true);
        openInlines.push_back(styles.back().get());
        break;
      case 'j':
        if (!openInlines.empty()) {
          doc.TrackInline(pos, openInlines.back(), false);
          openInlines.pop_back();
        }
        break;
      default:
        break;
      }
    }
    endParagraph();
    TCanvas& canvas = ScreenCanvas();
    for (int32_t w : {width, 0, 1, 640}) {
      int32_t maxWidth = 0, cursor = 0;
      const int32_t height = doc.Layout(&canvas, 0, w, 400, 0, maxWidth, cursor);
      if (height < 0 && doc.GetCount() == 0) std::abort();
      if (cursor != doc.CharCount) std::abort();
      int32_t min = 0, max = 0;
      doc.MeasureWidths(&canvas, min, max);
      Paint(doc, height);
    }
  }
  PropStack.Clear();
  NoBreak = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  Run(std::string(reinterpret_cast<const char*>(data), size));
  EndInput();
  return 0;
}
