// vellumor-shot's pictures and command line (see Shot.h).
#include "tools/vellumor-shot/Shot.h"

#include "htmlview/HtmlControl.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinDriver.h"
#include "reader/ReaderPages.h"
#include "reader/ReaderViewer.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

const char* const Usage = "usage: vellumor-shot --html FILE --width W --out FILE.png\n"
                          "       vellumor-shot DB TITLE --width W --out FILE.png\n";

// The height of the view the page is drawn through, one band at a time.
constexpr int32_t BandHeight = 1000;

void Pump() {
  for (int i = 0; i < 4; ++i) WinDriver::ProcessMessages();
}

// Draws the document loaded by Load into a viewer of Width, band by band.
template <class LoadFn>
TPageShot Shot(int32_t width, bool readerLook, LoadFn load) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, width + 20, BandHeight + 40);
  auto* viewer = new THtmlControl(form.get());
  viewer->SetBorderStyle(THTMLBorderStyle::htNone);
  viewer->SetScrollBars(TScrollStyle::ssNone);
  viewer->SetBounds(0, 0, width, BandHeight);
  if (readerLook) ApplyReaderViewerDesign(viewer);
  viewer->SetParent(form.get());
  form->Show();
  Pump();
  load(viewer);
  Pump();

  TPageShot shot;
  shot.Width = width;
  shot.DocHeight = viewer->DocHeight;
  shot.Height = std::max(viewer->DocHeight, 1);
  shot.Pixels.assign(static_cast<size_t>(shot.Width) * shot.Height, 0xFFFFFF);
  HWND panel = viewer->GetPaintPanel()->GetHandle();
  for (int32_t top = 0; top < shot.Height; top += BandHeight) {
    viewer->SetVScrollPos(top);
    Pump();
    const int32_t shown = viewer->GetVScrollPos();
    int w = 0, h = 0;
    const std::vector<uint32_t> band = WinDriver::Capture(panel, w, h);
    const int32_t rows = std::min({BandHeight, shot.Height - top, h - (top - shown)});
    const int32_t cols = std::min(w, shot.Width);
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(&shot.Pixels[static_cast<size_t>(top + r) * shot.Width],
                  &band[static_cast<size_t>(top - shown + r) * w],
                  static_cast<size_t>(cols) * sizeof(uint32_t));
  }
  form.reset();
  Pump();
  return shot;
}

struct TCommandLine {
  std::string Html, Db, Title, Out;
  int32_t Width = 0;
};

// Fills Line from Args; false for wrong use (the reason on Err).
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& line,
                      std::ostream& err) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--html" || arg == "--width" || arg == "--out") {
      if (i + 1 >= args.size()) {
        err << "vellumor-shot: " << arg << " needs a value\n";
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "--html") {
        line.Html = value;
      } else if (arg == "--out") {
        line.Out = value;
      } else {
        line.Width = StrToIntDef(value, 0);
        if (line.Width < 1 || line.Width > 10000) {
          err << "vellumor-shot: the width must be 1 to 10000 pixels\n";
          return false;
        }
      }
    } else if (arg.starts_with("--")) {
      err << "vellumor-shot: unexpected argument " << arg << '\n';
      return false;
    } else {
      plain.push_back(arg);
    }
  }
  if (line.Width == 0 || line.Out.empty()) return false;
  if (!line.Html.empty()) return plain.empty();
  if (plain.size() != 2) return false;
  line.Db = plain[0];
  line.Title = plain[1];
  return true;
}

} // namespace

TPageShot ShotHtml(const std::string& html, int32_t width, bool readerLook) {
  return Shot(width, readerLook, [&](THtmlControl* viewer) { viewer->LoadHtmlString(html, ""); });
}

TPageShot ShotHtmlFile(const std::string& fileName, int32_t width) {
  return Shot(width, false, [&](THtmlControl* viewer) { viewer->LoadHtmlFile(fileName, 0); });
}

std::string ArticlePageHtml(const std::string& db, const std::string& title, bool& found) {
  TmwWikiDB wiki;
  wiki.Open(UTF8Decode(db));
  std::string redirectedFrom, redirectTarget;
  TmwArticle* article = wiki.FetchArticleByTitle(title, redirectedFrom, redirectTarget);
  found = article != nullptr;
  if (!article) return std::string();
  struct TRelease {
    TmwWikiDB& wiki;
    TmwArticle* article;
    ~TRelease() { wiki.ReleaseArticle(article); }
  } release{wiki, article};
  std::string styleSheet;
  const std::string css = ChangeFileExt(db, ".css");
  if (FileExists(css)) {
    std::ifstream in(css, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    styleSheet = text.str();
  }
  TmwPageExtensions extensions;
  return RenderArticlePage(wiki, *article, redirectedFrom, extensions.All, styleSheet, {});
}

bool SavePageShot(const TPageShot& shot, const std::string& fileName) {
  try {
    TPngImage png;
    png.GetBitmap()->SetPixels(shot.Width, shot.Height, shot.Pixels.data());
    png.SaveToFile(fileName);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

int ShotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCommandLine line;
  if (!ParseCommandLine(args, line, err)) {
    err << Usage;
    return 2;
  }
  TPageShot shot;
  try {
    if (!line.Html.empty()) {
      if (!FileExists(line.Html)) {
        err << "vellumor-shot: cannot read " << line.Html << '\n';
        return 1;
      }
      shot = ShotHtmlFile(line.Html, line.Width);
    } else {
      bool found = false;
      const std::string html = ArticlePageHtml(line.Db, line.Title, found);
      if (!found) {
        err << "vellumor-shot: no article titled " << line.Title << '\n';
        return 1;
      }
      shot = ShotHtml(html, line.Width, true);
    }
  } catch (const std::exception& e) {
    err << "vellumor-shot: " << e.what() << '\n';
    return 1;
  }
  if (!SavePageShot(shot, line.Out)) {
    err << "vellumor-shot: cannot write " << line.Out << '\n';
    return 1;
  }
  out << shot.Width << 'x' << shot.Height << '\n';
  return 0;
}
