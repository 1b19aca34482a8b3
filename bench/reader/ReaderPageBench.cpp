// Opening an article end to end, as the reader does from a link. URL to painted is the
// reader's own page change as a person waits for it, measured on the reader's window
// started as the program starts it: from a small page, its dispatcher takes the article's
// URL (fetch from a store just opened, the three stages, the source view, the viewer's
// load) and the window is painted. Apart from it, the first showing of the "Wiki Source"
// tab for the page, and the page road split by stage on a viewer of its own: fetch,
// template expansion, conversion, HTML, the viewer's load (parse, styles, document
// building and layout), the paint of the first screen, and a second layout alone. For the
// largest article of a database file given as argument (or the title given after it), such
// as the bundled sample or a real export imported, and for a generated article as large and
// as rich in markup as the largest articles of a real export. Prints one line per page and
// stage with the median milliseconds of the runs, the median of URL to painted, and the
// median ratio of the viewer's load to conversion plus HTML writing. For the generated
// article and a generated help page on tables (two hundred examples, each a program-text
// block with the reader's dashed border), also the whole page drawn view by view and the
// repaint after one wheel notch.
//
// VELLUMOR_BENCH_RUNS sets the number of runs per page (15 by default; 1-3 under a
// profiler) and VELLUMOR_BENCH_HTML names a file that receives the generated article's HTML
// as the viewer gets it.
#include "reader/ReaderDriver.h"
#include "reader/ReaderNavigation.h"
#include "reader/ReaderPages.h"

#include "database/KySQLite3Api.h"
#include "htmlview/HtmlControl.h"
#include "platform/rtl/tests/TempFolder.h"
#include "widgets/UcForms.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The templates of a country article as a large wiki writes them (an infobox built of rows,
// citation templates, hatnotes, conversions, language spans, flag icons and navigation
// boxes of grouped link lists), and an article that calls them the way the longest
// articles of a real export do: an infobox of sixty rows, some thirty sections of linked
// prose with several references per paragraph, pictures with captions, hatnotes, nested
// lists, data tables, a reference list of many hundred citations and a dozen navigation
// boxes at the end. Its page comes to about 800 KB of HTML.
std::vector<TestWikiPage> GeneratedPages() {
  std::vector<TestWikiPage> pages;
  int64_t id = 1;
  auto add = [&](const std::string& title, const std::string& text) {
    pages.push_back({id++, title, text});
  };
  add("Template:Infobox country",
      "{| class=\"infobox geography vcard\" style=\"width:22em\"\n"
      "|+ class=\"fn org\" | '''{{{conventional_long_name|{{{name}}}}}}'''\n"
      "|-\n| colspan=\"2\" style=\"text-align:center\" | [[File:{{{image_flag}}}|125px|border|"
      "Flag of {{{name}}}]] [[File:{{{image_coat}}}|85px|Coat of arms]]\n"
      "|-\n| colspan=\"2\" style=\"text-align:center\" | '''Anthem:''' ''{{{national_anthem}}}''\n"
      "|-\n| colspan=\"2\" style=\"text-align:center\" | [[File:{{{image_map}}}|250px|"
      "{{{map_caption}}}]]<br/><small>{{{map_caption}}}</small>\n"
      "{{{rows}}}\n|}\n");
  add("Template:Infobox row",
      "\n|-\n! scope=\"row\" style=\"text-align:left\" | {{{1}}}\n| {{#if:{{{2|}}}|{{{2}}}|"
      "&mdash;}}");
  add("Template:Cite web",
      "<cite class=\"citation web\">{{#if:{{{last|}}}|{{{last}}}, {{{first|}}} |}}"
      "{{#if:{{{date|}}}|({{{date}}}). |}}[{{{url}}} \"{{{title}}}\"]. "
      "''{{{website|{{{publisher|Unknown}}}}}}''. Retrieved {{{access-date|1 January 2020}}}."
      "</cite>");
  add("Template:Cite book",
      "<cite class=\"citation book\">{{{last}}}, {{{first}}} ({{{year}}}). ''[[{{{title}}}]]''. "
      "{{{location|London}}}: {{{publisher}}}. p.&nbsp;{{{page|1}}}. "
      "ISBN&nbsp;{{{isbn|978-0-00-000000-0}}}.</cite>");
  add("Template:Cite news",
      "<cite class=\"citation news\">\"[{{{url}}} {{{title}}}]\". ''[[{{{work}}}]]''. "
      "{{{date}}}. Retrieved {{{access-date|2 February 2021}}}.</cite>");
  add("Template:Main",
      "<div role=\"note\" class=\"hatnote navigation-not-searchable\">Main article"
      "{{#if:{{{2|}}}|s}}: [[{{{1}}}]]{{#if:{{{2|}}}|&#32;and [[{{{2}}}]]}}</div>");
  add("Template:Convert", "{{{1}}}&nbsp;{{{2}}} ({{#expr:{{{1}}}*0.386 round 0}}&nbsp;sq&nbsp;mi)");
  add("Template:Lang", "<span lang=\"{{{1}}}\" title=\"{{{1}}} language text\">''{{{2}}}''</span>");
  add("Template:Flagicon",
      "<span class=\"flagicon\">[[File:Flag of {{{1}}}.svg|23x15px|border|{{{1}}}]]</span>");
  add("Template:Reflist",
      "<div class=\"reflist columns references-column-width\" style=\"column-width: 30em;\">"
      "<references/></div>");
  add("Template:Navbox",
      "<div role=\"navigation\" class=\"navbox\" aria-labelledby=\"{{{name}}}\">"
      "<table class=\"nowraplinks collapsible autocollapse navbox-inner\" style=\"width:100%\">"
      "<tr><th colspan=\"2\" class=\"navbox-title\"><div id=\"{{{name}}}\">[[{{{title}}}]]"
      "</div></th></tr>"
      "{{#if:{{{group1|}}}|{{Navbox group|{{{group1}}}|{{{list1}}}}}}}"
      "{{#if:{{{group2|}}}|{{Navbox group|{{{group2}}}|{{{list2}}}}}}}"
      "{{#if:{{{group3|}}}|{{Navbox group|{{{group3}}}|{{{list3}}}}}}}"
      "{{#if:{{{group4|}}}|{{Navbox group|{{{group4}}}|{{{list4}}}}}}}"
      "{{#if:{{{group5|}}}|{{Navbox group|{{{group5}}}|{{{list5}}}}}}}"
      "{{#if:{{{group6|}}}|{{Navbox group|{{{group6}}}|{{{list6}}}}}}}"
      "</table></div>");
  add("Template:Navbox group",
      "<tr><th scope=\"row\" class=\"navbox-group\" style=\"width:1%\">{{{1}}}</th>"
      "<td class=\"navbox-list navbox-odd hlist\" style=\"text-align:left\"><div "
      "style=\"padding:0em 0.25em\">\n{{{2}}}\n</div></td></tr>");

  static const char* const words[] = {
      "kingdom", "island",   "parliament", "monarchy", "river",   "county",   "union",
      "trade",   "empire",   "industry",   "church",   "railway", "harbour",  "university",
      "army",    "navy",     "election",   "treaty",   "century", "economy",  "population",
      "culture", "language", "literature", "music",    "sport",   "football", "science"};
  static const char* const names[] = {
      "London",   "Edinburgh", "Cardiff",  "Belfast",     "Manchester", "Birmingham",
      "Glasgow",  "Liverpool", "Leeds",    "Bristol",     "Oxford",     "Cambridge",
      "Thames",   "Severn",    "Pennines", "Highlands",   "Snowdonia",  "Lake District",
      "Victoria", "Elizabeth", "Tudor",    "Stuart",      "Hanover",    "Windsor",
      "Normandy", "Wessex",    "Mercia",   "Northumbria", "Cornwall",   "Yorkshire"};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto word = [&] { return std::string(words[next(std::size(words))]); };
  auto name = [&] { return std::string(names[next(std::size(names))]); };
  auto link = [&] {
    switch (next(4)) {
    case 0:
      return "[[" + name() + "]]";
    case 1:
      return "[[" + name() + " " + word() + "|" + word() + "]]";
    case 2:
      return "[[" + word() + " of " + name() + "|the " + word() + "]]";
    default:
      return "[[" + name() + "]]s";
    }
  };
  int refNo = 0;
  auto citation = [&] {
    const std::string n = std::to_string(++refNo);
    switch (next(4)) {
    case 0:
      return "{{Cite web|last=" + name() + "|first=" + word() + "|date=" + n +
             " March 2019|url=http://www.example.org/" + word() + "/" + n + ".html|title=The " +
             word() + " of " + name() + " " + n + "|website=" + name() + " Statistics}}";
    case 1:
      return "{{Cite book|last=" + name() + "|first=" + word() +
             "|year=" + std::to_string(1900 + refNo % 120) + "|title=A History of the " + word() +
             "|publisher=" + name() + " University Press|page=" + n + "}}";
    case 2:
      return "{{Cite news|url=https://news.example.com/" + n + "|title=" + name() + " " + word() +
             " report|work=The " + name() + " Times|date=" + n + " May 2020}}";
    default:
      return name() + " " + word() + " survey, p. " + n + ".";
    }
  };
  auto reference = [&] {
    if (next(5) == 0)
      return "<ref name=\"n" + std::to_string(refNo + 1) + "\">" + citation() + "</ref>";
    return "<ref>" + citation() + "</ref>";
  };
  auto sentence = [&] {
    std::string s = "The " + word() + " of " + link() + " grew with the " + word() + " and " +
                    link() + " in the " + std::to_string(11 + next(10)) + "th century";
    switch (next(6)) {
    case 0:
      s += ", covering {{Convert|" + std::to_string(1000 + next(90000)) + "|km2}}";
      break;
    case 1:
      s += " (" + std::string("{{Lang|cy|") + word() + " " + word() + "}})";
      break;
    case 2:
      s += ", when '''" + name() + "''' joined ''" + link() + "''";
      break;
    case 3:
      s += " under {{Flagicon|" + name() + "}} " + link();
      break;
    default:
      break;
    }
    s += ".";
    if (next(2) == 0) s += reference();
    return s + " ";
  };

  std::string rows;
  for (int r = 0; r < 60; ++r)
    rows += "{{Infobox row|" + word() + " " + std::to_string(r) + "|2=" + link() +
            (r % 3 == 0 ? "<br/>" + link() + " (" + std::to_string(next(100)) + "%)" : "") +
            (r % 5 == 0 ? reference() : "") + "}}";
  std::string text = "{{Infobox country|name=United Generated|conventional_long_name=The United "
                     "Kingdom of Generated Pages|image_flag=Flag.svg|image_coat=Arms.svg|"
                     "national_anthem=God Save the Page|image_map=Map.png|map_caption=Where "
                     "the [[kingdom]] lies|rows=" +
                     rows + "}}\n";
  for (int p = 0; p < 4; ++p) {
    text += "The '''United Generated''' ";
    for (int s = 0; s < 6; ++s)
      text += sentence();
    text += "\n\n";
  }
  for (int section = 0; section < 36; ++section) {
    text += "\n== " + name() + " " + word() + " " + std::to_string(section) + " ==\n";
    for (int sub = 0; sub < 3; ++sub) {
      text += "\n=== The " + word() + " of " + name() + " ===\n";
      text += "{{Main|" + name() + " " + word() + (sub == 1 ? "|" + name() : "") + "}}\n";
      if (sub == 0)
        text += "[[File:" + name() + " " + std::to_string(section) + ".jpg|thumb|upright|The " +
                word() + " at " + link() + " in " + std::to_string(1800 + section) + "]]\n";
      for (int p = 0; p < 3; ++p) {
        for (int s = 0; s < 5; ++s)
          text += sentence();
        text += "\n\n";
      }
      if (sub == 2 && section % 2 == 0) {
        text += "* " + link() + "\n** " + link() + " and " + link() + "\n** " + word() + "\n*** " +
                link() + reference() + "\n* " + word() + " " + link() + "\n";
        text += "# " + link() + "\n# " + word() + "\n#* " + link() + "\n";
      }
      if (sub == 1 && section % 3 == 0) {
        text += "{| class=\"wikitable sortable\" style=\"text-align:right\"\n|+ " + word() +
                " by " + word() + "\n! Rank !! Name !! Region !! Population !! Area\n";
        for (int r = 0; r < 12; ++r)
          text += "|-\n| " + std::to_string(r + 1) + " || style=\"text-align:left\" | " + link() +
                  " || " + link() + " || " + std::to_string(10000 + next(900000)) + " || " +
                  std::to_string(next(2000)) + "\n";
        text += "|}\n";
      }
    }
  }
  text += "\n== See also ==\n";
  for (int i = 0; i < 12; ++i)
    text += "* " + link() + "\n";
  text += "\n== References ==\n{{Reflist}}\n\n== Further reading ==\n";
  for (int i = 0; i < 10; ++i)
    text += "* " + citation() + "\n";
  for (int box = 0; box < 14; ++box) {
    text += "{{Navbox|name=nav" + std::to_string(box) + "|title=" + name() + " " + word();
    for (int g = 1; g <= 6; ++g) {
      text += "|group" + std::to_string(g) + "=" + word() + " " + std::to_string(g) + "|list" +
              std::to_string(g) + "=";
      for (int l = 0; l < 24; ++l)
        text += "\n* " + link();
    }
    text += "}}\n";
  }
  text += "\n[[Category:Generated]]\n[[Category:" + name() + "]]\n";
  add("Generated article", text);

  // A help page on tables: some two hundred examples, each the markup in a program-text
  // block (the reader's PRE style has a dashed border) followed by the table it makes.
  std::string help = "This page explains the table markup.\n";
  for (int example = 0; example < 200; ++example) {
    if (example % 10 == 0)
      help += "\n== " + word() + " tables " + std::to_string(example / 10) + " ==\n";
    help += "\nAn example of a " + word() + " table with " + link() + ":\n<pre>\n";
    std::string table =
        "{| class=\"wikitable\"\n|+ " + word() + "\n! " + word() + " !! " + word() + "\n";
    for (int r = 0; r < 3; ++r)
      table += "|-\n| " + word() + " " + std::to_string(r) + " || " + name() + "\n";
    table += "|}\n";
    for (char c : table)
      help += c == '<' ? std::string("&lt;") : std::string(1, c);
    help += "</pre>\nwhich gives\n" + table;
  }
  add("Help:Table", help);
  return pages;
}

// The title of the largest article of Wiki: of the fifty pages whose stored (compressed)
// text is longest, the one of the main namespace with the longest wiki text.
std::string LargestTitle(TmwWikiDB& wiki) {
  std::vector<int64_t> ids;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(wiki.GetDatabase().Handle,
                         "SELECT t_id FROM t ORDER BY length(t_text) DESC LIMIT 50", -1, &statement,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(statement) == SQLITE_ROW)
      ids.push_back(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  std::string best;
  size_t bestSize = 0;
  for (int64_t id : ids) {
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The reader's window with File open, shown as its program shows it.
class TBenchWindow {
public:
  // The program's folder (and its settings file) is a temporary folder of its own.
  TBenchWindow() {
    FReader.emplace(
        std::vector<std::u16string>{Utf8ToWide((FFolder.Path() / "Vellumor").string())});
  }
  TBenchWindow(const TBenchWindow&) = delete;
  TBenchWindow& operator=(const TBenchWindow&) = delete;
  TReaderDriver& Reader() { return *FReader; }

private:
  TempFolder FFolder;
  std::optional<TReaderDriver> FReader;
};

// URL to painted and the Source tab's first showing on the reader's window, one run: the
// window shows the welcome page with File open afresh (its cache empty), as when a link
// is followed to a page not read before.
void WindowRun(TReaderDriver& reader, const std::u16string& file, const std::string& title,
               double& change, double& source) {
  Vellumor_Form_Main::TfrmMain& form = reader.Form();
  form.PageControl->SetActivePage(form.tabHtml);
  form.Navigate("help://help", -1, false);
  form.WikiDb->Close();
  form.WikiDb->Open(file);
  reader.Driver().Pump();
  const auto t0 = Clock::now();
  form.Navigate(ArticleUrl(title, ""), -1, false);
  reader.Driver().Pump();
  const auto t1 = Clock::now();
  form.PageControl->SetActivePage(form.tabSource);
  reader.Driver().Pump();
  const auto t2 = Clock::now();
  if (form.CurrentUrl != ArticleUrl(title, "") || form.SourceMemo->GetWideText().empty())
    std::printf("the window did not show %s\n", title.c_str());
  change = Ms(t0, t1);
  source = Ms(t1, t2);
}

void Bench(const std::u16string& file, const std::string& title, const char* label,
           THtmlControl* viewer, TReaderDriver& reader) {
  std::map<std::string, std::vector<double>> times;
  const char* const order[] = {"fetch", "expand", "convert", "html", "load", "layout", "paint"};
  std::vector<double> ratios, totals, sources;
  const char* runsText = std::getenv("VELLUMOR_BENCH_RUNS");
  const int Runs = runsText && std::atoi(runsText) > 0 ? std::atoi(runsText) : 15;
  reader.Form().OpenDatabase(file, Utf8ToWide(title));
  for (int run = 0; run < Runs; ++run) {
    double change = 0, source = 0;
    WindowRun(reader, file, title, change, source);
    totals.push_back(change);
    sources.push_back(source);
    viewer->LoadHtmlString("<p>another page</p>", "");
    Application->ProcessMessages();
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
    std::map<std::string, double> run1;
    run1["fetch"] = Ms(t0, t1);
    auto stageStart = Clock::now();
    const char* stageNames[] = {"expand", "convert", "html"};
    const std::string html = RenderArticlePage(
        wiki, *article, from, extensions.All, "", [&](TPageStage stage, uint32_t) {
          const auto now = Clock::now();
          run1[stageNames[static_cast<int>(stage)]] = Ms(stageStart, now);
          stageStart = now;
        });
    auto t2 = Clock::now();
    viewer->LoadHtmlString(html, "");
    auto t3 = Clock::now();
    viewer->GetPaintPanel()->Invalidate();
    viewer->GetPaintPanel()->Update();
    auto t4 = Clock::now();
    viewer->Relayout();
    auto t5 = Clock::now();
    run1["load"] = Ms(t2, t3);
    run1["paint"] = Ms(t3, t4);
    run1["layout"] = Ms(t4, t5);
    for (const auto& [stage, ms] : run1)
      times[stage].push_back(ms);
    ratios.push_back(run1["load"] / (run1["convert"] + run1["html"]));
    if (run == 0 && std::string(label) == "generated")
      if (const char* htmlFile = std::getenv("VELLUMOR_BENCH_HTML"))
        std::ofstream(htmlFile, std::ios::binary) << html;
    if (run == 0)
      std::printf("%s: %s, %zu bytes of wiki text, %zu bytes of HTML\n", label, title.c_str(),
                  article->Text.size(), html.size());
    wiki.ReleaseArticle(article);
  }
  for (const char* stage : order)
    std::printf("%s %-8s %8.2f ms%s\n", label, stage, Median(times[stage]),
                std::string(stage) == "layout" ? " (a second layout alone)" : "");
  std::printf("%s %-8s %8.2f ms (URL to painted: the reader's page change in its window)\n", label,
              "total", Median(totals));
  std::printf("%s %-8s %8.2f ms (the Wiki Source tab first shown for the page)\n", label, "source",
              Median(sources));
  std::printf("%s %-8s %8.2f (viewer load / (conversion + HTML writing))\n", label, "ratio",
              Median(ratios));
  std::fflush(stdout);
}

// The whole page drawn view by view from its top, as a picture of it is taken, and one
// wheel notch downwards from the middle of the page repainted, for the page last loaded.
// Prints the medians in milliseconds.
void BenchScrolling(THtmlControl* viewer, const char* label) {
  const int32_t view = viewer->GetPaintPanel()->GetHeight();
  std::vector<double> wholes, notches;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    for (int32_t top = 0; top < viewer->DocHeight; top += view) {
      viewer->SetVScrollPos(top);
      viewer->GetPaintPanel()->Update();
    }
    wholes.push_back(Ms(start, Clock::now()));
  }
  viewer->SetVScrollPos(viewer->DocHeight / 2);
  viewer->GetPaintPanel()->Update();
  for (int notch = 0; notch < 31; ++notch) {
    const auto start = Clock::now();
    viewer->WheelScroll(-120);
    viewer->GetPaintPanel()->Update();
    notches.push_back(Ms(start, Clock::now()));
  }
  std::printf("%s %-8s %8.2f ms (the whole page, %d pixels high, drawn view by view)\n", label,
              "whole", Median(wholes), viewer->DocHeight);
  std::printf("%s %-8s %8.2f ms (one wheel notch repainted)\n", label, "notch", Median(notches));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  TBenchWindow window;
  TUcForm form(nullptr);
  form.SetBounds(0, 0, 750, 550);
  auto* viewer = new THtmlControl(&form);
  viewer->SetBounds(0, 0, 740, 480);
  viewer->SetParent(&form);
  form.Show();
  Application->ProcessMessages();

  if (argc > 1) {
    const std::u16string sample = Utf8ToWide(argv[1]);
    std::string title = argc > 2 ? argv[2] : "";
    if (title.empty()) {
      TmwWikiDB wiki;
      wiki.Open(sample);
      title = LargestTitle(wiki);
      wiki.Close();
    }
    Bench(sample, title, "sample", viewer, window.Reader());
  } else {
    std::printf("sample: skipped (give the sample imported as a database file)\n");
  }
  const TempFolder temp;
  const std::string generated = (temp.Path() / "reader-bench.dorv").string();
  WriteTestWikiFile(generated, TestWikiSite(), GeneratedPages());
  Bench(Utf8ToWide(generated), "Generated article", "generated", viewer, window.Reader());
  BenchScrolling(viewer, "generated");
  Bench(Utf8ToWide(generated), "Help:Table", "help", viewer, window.Reader());
  BenchScrolling(viewer, "help");
  window.Reader().Form().WikiDb->Close();
  return 0;
}
