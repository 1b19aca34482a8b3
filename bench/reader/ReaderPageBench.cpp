// Opening an article end to end, as the reader does from a link: URL to the first screen
// painted, split by stage: fetch (from a store whose cache was emptied), template
// expansion, conversion, HTML, the viewer's load (parse and layout), a second layout
// alone, and the paint of the first screen. For the bundled sample's largest page
// (argument: the sample imported as a database file) and for a generated article of
// about 300 KB with a hundred templates. Prints one line per page and stage with the
// median milliseconds of the runs, and the total.
#include "reader/ReaderNavigation.h"
#include "reader/ReaderPages.h"

#include "database/KySQLite3Api.h"
#include "htmlview/HtmlControl.h"
#include "widgets/UcForms.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/TestWikiFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A hundred templates with parameters, defaults and parser functions, and an article of
// about 300 KB that calls each of them a few times between sections of prose, links,
// lists and tables.
std::vector<TestWikiPage> GeneratedPages() {
  std::vector<TestWikiPage> pages;
  int64_t id = 1;
  for (int t = 0; t < 100; ++t)
    pages.push_back({id++, "Template:T" + std::to_string(t),
                     "<span class=\"t" + std::to_string(t) + "\">'''{{{1|none}}}''' "
                     "{{#if:{{{2|}}}|[[{{{2}}}]]|no link}} {{#expr:{{{3|1}}}*" +
                         std::to_string(t) + "+1}} {{uc:{{{name|x}}}}}</span>"});
  std::string text = "{| class=\"infobox\"\n|+ Generated\n|-\n! Key !! Value\n";
  for (int r = 0; r < 12; ++r)
    text += "|-\n| Row " + std::to_string(r) + " || {{T" + std::to_string(r) + "|v|Link " +
            std::to_string(r) + "|" + std::to_string(r) + "}}\n";
  text += "|}\n";
  for (int s = 0; text.size() < 300000; ++s) {
    text += "\n== Section " + std::to_string(s) + " ==\n";
    for (int p = 0; p < 6; ++p) {
      text += "The '''article''' speaks of [[Topic " + std::to_string(s * 7 + p) +
              "|a topic]] and [[Other page]] with ''some'' emphasis, a reference"
              "<ref>Source " + std::to_string(s) + ", page " + std::to_string(p) +
              ".</ref> and an [http://example.org/" + std::to_string(p) + " external link]. ";
      text += "{{T" + std::to_string((s * 6 + p) % 100) + "|value " + std::to_string(p) +
              "|Target " + std::to_string(s) + "|" + std::to_string(p + 2) + "|name=n" +
              std::to_string(s) + "}} ";
      text += "More plain words follow here to make a paragraph of the usual length for an "
              "encyclopedia, with numbers like 1905 and 1921 and names like Ulm.\n\n";
    }
    text += "* first item\n* second item with [[Link]]\n** nested item\n";
  }
  text += "\n== References ==\n<references/>\n[[Category:Generated]]\n";
  pages.push_back({id++, "Generated article", text});
  return pages;
}

// The title of the largest page of the main namespace of Db.
std::string LargestTitle(TmwWikiDB& wiki) {
  std::string best;
  size_t bestSize = 0;
  for (int64_t id = 1; id < 10000; ++id) {
    std::string from, target;
    TmwArticle* article = wiki.FetchArticleById(id, from, target);
    if (!article) continue;
    if (article->Title.find(':') == std::string::npos && article->Text.size() > bestSize) {
      bestSize = article->Text.size();
      best = article->Title;
    }
    wiki.ReleaseArticle(article);
  }
  return best;
}

void Bench(const std::u16string& file, const std::string& title, const char* label,
           THtmlControl* viewer) {
  std::map<std::string, std::vector<double>> times;
  const char* const order[] = {"fetch", "expand", "convert", "html", "load", "layout", "paint"};
  constexpr int Runs = 9;
  for (int run = 0; run < Runs; ++run) {
    TmwWikiDB wiki;
    wiki.Open(file);
    TmwPageExtensions extensions;
    auto t0 = Clock::now();
    std::string from, target;
    TmwArticle* article = wiki.FetchArticleByTitle(title, from, target);
    auto t1 = Clock::now();
    if (!article) {
      std::printf("%s: no page %s\n", label, title.c_str());
      return;
    }
    times["fetch"].push_back(Ms(t0, t1));
    auto stageStart = Clock::now();
    const char* stageNames[] = {"expand", "convert", "html"};
    const std::string html = RenderArticlePage(
        wiki, *article, from, extensions.All, "", [&](TPageStage stage, uint32_t) {
          const auto now = Clock::now();
          times[stageNames[static_cast<int>(stage)]].push_back(Ms(stageStart, now));
          stageStart = now;
        });
    wiki.ReleaseArticle(article);
    auto t2 = Clock::now();
    viewer->LoadHtmlString(html, "");
    auto t3 = Clock::now();
    viewer->Relayout();
    auto t4 = Clock::now();
    viewer->GetPaintPanel()->Invalidate();
    viewer->GetPaintPanel()->Update();
    auto t5 = Clock::now();
    times["load"].push_back(Ms(t2, t3));
    times["layout"].push_back(Ms(t3, t4));
    times["paint"].push_back(Ms(t4, t5));
    if (run == 0)
      std::printf("%s: %s, %zu bytes of wiki text, %zu bytes of HTML\n", label, title.c_str(),
                  article->Text.size(), html.size());
  }
  double total = 0;
  for (const char* stage : order) {
    std::vector<double>& v = times[stage];
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    if (std::string(stage) != "layout") total += median;
    std::printf("%s %-8s %8.2f ms\n", label, stage, median);
  }
  std::printf("%s %-8s %8.2f ms (URL to painted first screen, without the second layout)\n",
              label, "total", total);
}

} // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  TUcForm form(nullptr);
  form.SetBounds(0, 0, 750, 550);
  auto* viewer = new THtmlControl(&form);
  viewer->SetBounds(0, 0, 740, 480);
  viewer->SetParent(&form);
  form.Show();
  Application->ProcessMessages();

  if (argc > 1) {
    const std::u16string sample = Utf8ToWide(argv[1]);
    TmwWikiDB wiki;
    wiki.Open(sample);
    const std::string title = LargestTitle(wiki);
    wiki.Close();
    Bench(sample, title, "sample", viewer);
  } else {
    std::printf("sample: skipped (give the sample imported as a database file)\n");
  }
  const std::string generated = TestWikiFileName("reader-bench");
  WriteTestWikiFile(generated, TestWikiSite(), GeneratedPages());
  Bench(Utf8ToWide(generated), "Generated article", "generated", viewer);
  std::filesystem::remove(generated);
  return 0;
}
