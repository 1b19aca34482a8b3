// Feeds arbitrary bytes through the HTML parser as a page and lays the document out at a
// width the first byte chooses; odd first bytes also answer include comments and take
// scripts; the page's forms answer their values and reset. No input may crash, loop,
// exhaust the stack or take more than linear work.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinUser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  TSectionList document(nullptr);
  document.ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF,
                         false, true, 0, 5, 10);
  THtmlParseEvents events;
  int includes = 0;
  if (mode & 1) {
    events.onInclude = [&](TObject*, const std::string& command,
                           std::unique_ptr<TStringList> params, std::string& included) {
      if (++includes <= 4) included = "<b>" + command + params->GetText() + "</b>";
    };
    events.onScript = [](TObject*, const std::string&, const std::string&, const std::string&) {};
  }
  if (mode & 2) ParsePlainText(text, &document);
  else ParseHtmlDocument(text, &document, events);

  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  int32_t maxWidth = 0;
  int32_t cursor = 0;
  document.Layout(&canvas, 0, 20 + (mode >> 2) * 16, 600, 0, maxWidth, cursor);
  // The forms answer their values and reset their controls.
  for (int32_t i = 0; i < document.FormList.GetCount(); ++i) {
    auto* form = static_cast<ThtmlForm*>(document.FormList.Get(i));
    form->CollectValues();
    form->ResetAll();
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  return 0;
}
