// Feeds arbitrary bytes through the HTML parser as a page, lays the document out at a
// width the first byte chooses and paints it; odd first bytes also answer include
// comments, take scripts and take OBJECT panels; the page's forms answer their values,
// reset and take their values back. Images are answered with their own names as picture
// data (or left pending when the name starts with "p"). No input may crash, loop, exhaust
// the stack or take more than linear work. The screen canvas and the painted bitmap are made
// once and serve every input, and what the viewer remembers for later documents is freed
// after each. Run it with -max_len=16384: longer inputs are passed over.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlParser.h"
#include "htmlview/fuzz/FuzzCanvases.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Inputs longer than this are passed over: a page of a few thousand tags reaches every path,
// and longer pages only make each input slower.
constexpr size_t kMaxInputSize = 16384;
constexpr int32_t kMinWidth = 20;
constexpr int32_t kWidthStep = 16;
constexpr int32_t kWidthSteps = 63; // the most the six upper bits of the mode byte count
constexpr int32_t kMaxWidth = kMinWidth + kWidthSteps * kWidthStep;
constexpr int32_t kLayoutHeight = 600;
constexpr int32_t kPaintHeight = 200;

// Parses Text as Mode chooses, lays it out, paints it and works its forms.
void Run(uint8_t mode, std::string text) {
  TSectionList document(nullptr);
  document.ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF,
                         false, true, 0, 5, 10);
  TStringBitmapList cache;
  document.ImageCache = &cache;
  document.ImagesOn = true;
  document.ExpandUrlName = [](const std::string&) { return std::string(); };
  document.OnImageRequest = [](TObject*, const std::string& src, TMemoryStream*& stream) {
    if (!src.empty() && src[0] == 'p') {
      stream = PendingImageStream();
      return;
    }
    stream = new TMemoryStream();
    stream->WriteBuffer(src.data(), static_cast<int64_t>(src.size()));
    stream->SetPosition(0);
  };
  THtmlParseEvents events;
  int includes = 0;
  if (mode & 1) {
    events.onInclude = [&](TObject*, const std::string& command,
                           std::unique_ptr<TStringList> params, std::string& included) {
      if (++includes <= 4) included = "<b>" + command + params->GetText() + "</b>";
    };
    events.onScript = [](TObject*, const std::string&, const std::string&, const std::string&) {};
    events.onObjectTag = [](TObject*, ThvPanel*, TStringList*, TStringList* params,
                            bool& wantPanel) { wantPanel = params->GetCount() % 2 == 1; };
  }
  if (mode & 2)
    ParsePlainText(text, &document);
  else
    ParseHtmlDocument(text, &document, events);

  TCanvas& canvas = ScreenCanvas();
  int32_t maxWidth = 0;
  int32_t cursor = 0;
  const int32_t width = kMinWidth + (mode >> 2) * kWidthStep;
  document.Layout(&canvas, 0, width, kLayoutHeight, 0, maxWidth, cursor);
  // The forms answer their values, reset their controls and take the values back.
  std::unique_ptr<TFreeList> values = document.GetFormData();
  for (int32_t i = 0; i < document.FormList.GetCount(); ++i)
    static_cast<ThtmlForm*>(document.FormList.Get(i))->ResetAll();
  if (values) document.SetFormData(*values);
  document.Draw(&PaintCanvas(kMaxWidth, kPaintHeight), RECT{0, 0, width, kPaintHeight}, 6000, 0, 0,
                0, 0);
  // The images release their cache entries as the document goes.
  document.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputSize) return 0;
  Run(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  EndInput();
  return 0;
}
