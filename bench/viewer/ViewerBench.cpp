// Opening a page in the viewer: writes a database file of generated articles of 4 KB to
// 1 MB of wiki text (sections, paragraphs with links, bold and italic runs, references,
// lists, tables and a category footer), renders the largest through the page road as the
// reader does (template expansion, conversion, the page frame's HTML), and then opens that
// HTML in a viewer control of 1000 x 800 pixels off-screen: load, layout and the paint of
// the first screen. Prints the median milliseconds of both, the HTML's size, and the
// viewer's time as a ratio of the page road's.
#include "htmlview/HtmlControl.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinDriver.h"
#include "reader/ReaderPages.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Runs = 7;

// An article of at least Size bytes of wiki text.
std::string Article(size_t size, uint32_t seed) {
  static const char* const words[] = {"river", "city",  "history", "north", "empire",  "science",
                                      "Größe", "music", "village", "port",  "century", "war"};
  auto word = [&] {
    seed = seed * 1664525u + 1013904223u;
    return std::string(words[(seed >> 8) % std::size(words)]);
  };
  std::string text = "{| class=\"infobox\"\n|+ " + word() + "\n";
  for (int i = 0; i < 12; ++i)
    text += "|-\n! " + word() + "\n| [[" + word() + "]]\n";
  text += "|}\n'''" + word() + "''' is a " + word() + ".\n";
  for (int section = 0; text.size() < size; ++section) {
    text += "\n== " + word() + " " + std::to_string(section) + " ==\n";
    for (int p = 0; p < 4; ++p) {
      for (int s = 0; s < 6; ++s)
        text += "The " + word() + " of [[" + word() + "|the " + word() + "]] was ''" + word() +
                "'' and '''" + word() + "''' in " + std::to_string(1000 + section) + ". ";
      text += "<ref>" + word() + ", ''" + word() + "'', p. " + std::to_string(p) + ".</ref>\n\n";
    }
    text += "* " + word() + "\n* [[" + word() + "]]\n** " + word() + "\n";
    if (section % 3 == 0)
      text += "{| class=\"wikitable\"\n! " + word() + " !! " + word() + "\n|-\n| " + word() +
              " || " + word() + "\n|}\n";
  }
  return text + "\n== References ==\n<references/>\n[[Category:" + word() + "]]\n";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void Pump() {
  while (WinDriver::ProcessMessages() > 0) {
  }
}

} // namespace

int main() {
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  std::vector<TestWikiPage> pages;
  int64_t id = 1;
  for (size_t size = 4096; size <= 1024 * 1024; size *= 4)
    pages.push_back({id++, "Article " + std::to_string(size), Article(size, uint32_t(size)), {}});
  const TestWikiPage& largest = pages.back();
  const TempFolder temp;
  const std::string db = (temp.Path() / "viewer-bench.dorv").string();
  WriteTestWikiFile(db, TestWikiSite(), pages);

  TmwWikiDB wiki;
  wiki.Open(std::u16string(db.begin(), db.end()));
  TmwPageExtensions extensions;
  std::string html;
  std::vector<double> road;
  for (int r = 0; r < Runs; ++r) {
    std::string from, target;
    const auto start = std::chrono::steady_clock::now();
    TmwArticle* article = wiki.FetchArticleByTitle(largest.Title, from, target);
    html = RenderArticlePage(wiki, *article, from, extensions.All, "", {});
    road.push_back(Ms(start));
    wiki.ReleaseArticle(article);
  }

  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 1040, 860);
  auto* viewer = new THtmlControl(form.get());
  viewer->SetBounds(0, 0, 1000, 800);
  viewer->SetParent(form.get());
  form->Show();
  Pump();
  std::vector<double> open;
  for (int r = 0; r < Runs; ++r) {
    viewer->LoadHtmlString("<p>another page</p>", "");
    Pump();
    const auto start = std::chrono::steady_clock::now();
    viewer->LoadHtmlString(html, "");
    viewer->GetPaintPanel()->Update();
    open.push_back(Ms(start));
  }
  const int32_t height = viewer->DocHeight;
  form.reset();

  const double roadMs = Median(road), openMs = Median(open);
  std::printf("page road %zu bytes of wiki text -> %zu bytes of HTML: %8.1f ms\n",
              largest.Text.size(), html.size(), roadMs);
  std::printf("viewer open (load, layout %d px high, first screen): %8.1f ms, %.2f x the page "
              "road\n",
              height, openMs, openMs / roadMs);
  return 0;
}
