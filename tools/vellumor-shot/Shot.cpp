// vellumor-shot's pictures and command line (see Shot.h).
#include "tools/vellumor-shot/Shot.h"
#include "tools/vellumor-shot/PngRows.h"

#include "htmlview/HtmlBase.h"
#include "htmlview/HtmlControl.h"
#include "htmlview/UrlHelpers.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/IniFiles.h"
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

const char* const Usage =
    "usage: vellumor-shot --html FILE --width W --out FILE.png\n"
    "       vellumor-shot DB TITLE --width W --out FILE.png [--settings FILE.ini]\n";

// The height of the view the page is drawn through, one band at a time.
constexpr int32_t BandHeight = 1000;

void Pump() {
  for (int i = 0; i < 4; ++i)
    WinDriver::ProcessMessages();
}

// A viewer whose relative link and image names are taken from the folder of the file it
// shows (the control itself hands names on unchanged, which would read them from the
// working folder).
class TShotViewer : public THtmlControl {
public:
  using THtmlControl::THtmlControl;
  std::string Folder; // with its closing "/"; empty for a page given as a string

  std::string ExpandUrlName(const std::string& name) override {
    if (CompareText(name.substr(0, 5), "file:") == 0) return FileUrlToPath(name);
    if (Folder.empty() || name.empty() || name[0] == '/' || name[0] == '#' || IsFullUrl(name))
      return name;
    return CombineUrl(Folder, name);
  }
};

// Draws the document loaded by Load into a viewer of Width, band by band from the top:
// Begin learns the picture's size once, then Rows gets each band's rows in order. Only one
// band of pixels is held at a time.
template <class LoadFn>
void Shot(int32_t width, const TReaderFonts* readerFonts, const std::string& folder, LoadFn load,
          TPageShotSink& sink) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, width + 20, BandHeight + 40);
  auto* viewer = new TShotViewer(form.get());
  viewer->Folder = folder;
  viewer->SetBorderStyle(THTMLBorderStyle::htNone);
  viewer->SetScrollBars(TScrollStyle::ssNone);
  viewer->SetBounds(0, 0, width, BandHeight);
  if (readerFonts) {
    ApplyReaderViewerDesign(viewer);
    ApplyReaderFonts(viewer, *readerFonts);
  }
  viewer->SetParent(form.get());
  form->Show();
  Pump();
  load(viewer);
  Pump();

  const int32_t height = std::max(viewer->DocHeight, 1);
  sink.Begin(width, height, viewer->DocHeight);
  HWND panel = viewer->GetPaintPanel()->GetHandle();
  std::vector<uint32_t> blank;
  for (int32_t top = 0; top < height; top += BandHeight) {
    viewer->SetVScrollPos(top);
    Pump();
    const int32_t shown = viewer->GetVScrollPos();
    int w = 0, h = 0;
    std::vector<uint32_t> band = WinDriver::Capture(panel, w, h);
    const int32_t rows = std::min(BandHeight, height - top);
    // Rows the view could not reach (a viewer narrower or shorter than asked) stay white.
    if (w != width || h - (top - shown) < rows || top < shown) {
      std::vector<uint32_t> full(static_cast<size_t>(width) * rows, 0xFFFFFF);
      const int32_t cols = std::min(w, width);
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t from = top - shown + r;
        if (from < 0 || from >= h || cols <= 0) continue;
        std::memcpy(&full[static_cast<size_t>(r) * width], &band[static_cast<size_t>(from) * w],
                    static_cast<size_t>(cols) * sizeof(uint32_t));
      }
      band = std::move(full);
      sink.Rows(band.data(), rows, width);
    } else {
      sink.Rows(&band[static_cast<size_t>(top - shown) * w], rows, w);
    }
    if (sink.Failed()) break;
  }
  form.reset();
  Pump();
}

// Collects the bands into a whole picture in memory.
class TPageShotCollector : public TPageShotSink {
public:
  TPageShot Shot;
  void Begin(int32_t width, int32_t height, int32_t docHeight) override {
    Shot.Width = width;
    Shot.Height = height;
    Shot.DocHeight = docHeight;
    Shot.Pixels.reserve(static_cast<size_t>(width) * height);
  }
  void Rows(const uint32_t* pixels, int32_t count, int32_t stride) override {
    for (int32_t r = 0; r < count; ++r)
      Shot.Pixels.insert(Shot.Pixels.end(), pixels + static_cast<size_t>(r) * stride,
                         pixels + static_cast<size_t>(r) * stride + Shot.Width);
  }
};

// Writes the bands straight into a PNG file.
class TPngSink : public TPageShotSink {
public:
  explicit TPngSink(const std::string& fileName) : FFileName(fileName) {}
  int32_t Width = 0, Height = 0;
  void Begin(int32_t width, int32_t height, int32_t) override {
    Width = width;
    Height = height;
    FOk = FWriter.Begin(FFileName, width, height);
  }
  void Rows(const uint32_t* pixels, int32_t count, int32_t stride) override {
    FOk = FOk && FWriter.Rows(pixels, count, stride);
  }
  bool Failed() const override { return !FOk; }
  bool Finish() { return FOk && FWriter.Finish(); }

private:
  std::string FFileName;
  TPngRowWriter FWriter;
  bool FOk = false;
};

// The folder of FileName, absolute and with its closing "/".
std::string FolderOf(const std::string& fileName) {
  return IncludeTrailingPathDelimiter(ExtractFilePath(ExpandFileName(fileName)));
}

struct TCommandLine {
  std::string Html, Db, Title, Out, Settings;
  int32_t Width = 0;
};

// Fills Line from Args; false for wrong use (the reason on Err).
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& line, std::ostream& err) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--html" || arg == "--width" || arg == "--out" || arg == "--settings") {
      if (i + 1 >= args.size()) {
        err << "vellumor-shot: " << arg << " needs a value\n";
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "--html") {
        line.Html = value;
      } else if (arg == "--out") {
        line.Out = value;
      } else if (arg == "--settings") {
        line.Settings = value;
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
  if (!line.Html.empty()) return plain.empty() && line.Settings.empty();
  if (plain.size() != 2) return false;
  line.Db = plain[0];
  line.Title = plain[1];
  return true;
}

} // namespace

void DrawPageShot(const std::string& html, int32_t width, const TReaderFonts* readerFonts,
                  TPageShotSink& sink) {
  Shot(
      width, readerFonts, "", [&](THtmlControl* viewer) { viewer->LoadHtmlString(html, ""); },
      sink);
}

void DrawPageShotFile(const std::string& fileName, int32_t width, TPageShotSink& sink) {
  Shot(
      width, nullptr, FolderOf(fileName),
      [&](THtmlControl* viewer) { viewer->LoadHtmlFile(fileName, 0); }, sink);
}

TPageShot ShotHtml(const std::string& html, int32_t width, const TReaderFonts* readerFonts) {
  TPageShotCollector collector;
  DrawPageShot(html, width, readerFonts, collector);
  return std::move(collector.Shot);
}

TPageShot ShotHtmlFile(const std::string& fileName, int32_t width) {
  TPageShotCollector collector;
  DrawPageShotFile(fileName, width, collector);
  return std::move(collector.Shot);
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

int ShotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCommandLine line;
  if (!ParseCommandLine(args, line, err)) {
    err << Usage;
    return 2;
  }
  TPngSink png(line.Out);
  try {
    if (!line.Html.empty()) {
      if (!FileExists(line.Html)) {
        err << "vellumor-shot: cannot read " << line.Html << '\n';
        return 1;
      }
      DrawPageShotFile(line.Html, line.Width, png);
    } else {
      if (!line.Settings.empty() && !FileExists(line.Settings)) {
        err << "vellumor-shot: cannot read " << line.Settings << '\n';
        return 1;
      }
      // Without a settings file the reader's defaults hold, as in a reader started
      // without one.
      TIniFile settings(line.Settings);
      const TReaderFonts fonts = ReadReaderFonts(settings);
      bool found = false;
      const std::string html = ArticlePageHtml(line.Db, line.Title, found);
      if (!found) {
        err << "vellumor-shot: no article titled " << line.Title << '\n';
        return 1;
      }
      DrawPageShot(html, line.Width, &fonts, png);
    }
  } catch (const std::exception& e) {
    err << "vellumor-shot: " << e.what() << '\n';
    return 1;
  }
  if (!png.Finish()) {
    err << "vellumor-shot: cannot write " << line.Out << '\n';
    return 1;
  }
  out << png.Width << 'x' << png.Height << '\n';
  return 0;
}
