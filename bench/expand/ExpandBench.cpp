// Benchmark of template expansion: writes a database file with the templates of four
// kinds of page and expands each page through the article store as the reader does,
//   infobox    a few infoboxes of 40 parameters with conditions and defaults
//   citations  400 citation calls with named arguments through a shared core template
//   navboxes   navigation boxes nested 30 deep, each passing its groups on
//   distinct   one call each of 400 different templates (more than the store caches)
//   article    a large article: 300 KB of text with 500 calls of infobox, citation and
//              navigation-box templates of 30 to 80 named arguments each, every one
//              passing its arguments on through two more templates (nested three deep)
// One line per page: milliseconds per expansion (best of the runs), output bytes, a
// checksum of the output (so that a change of the expander's speed can be shown to keep
// its output), templates fetched per expansion and the article cache's hit rate over
// those fetches.
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Runs = 20;

// A store that can tell, when asked, whether each fetch was answered from its cache.
class TCountingStore : public TmwWikiDB {
public:
  bool Counting = false;
  int64_t Fetches = 0;
  int64_t Hits = 0;

  TmwArticle* GetArticleByTitle(const char* title, int32_t len) override {
    if (Counting) {
      ++Fetches;
      std::string_view wanted(title, static_cast<size_t>(len));
      for (TmwArticleForCache* a = GetCacheHead(); a; a = a->Next)
        if (a->Title == wanted) {
          ++Hits;
          break;
        }
    }
    return TmwWikiDB::GetArticleByTitle(title, len);
  }
};

std::string Infobox() {
  std::string body = "{| class=\"infobox\"\n! colspan=2 | {{{name|{{PAGENAME}}}}}\n";
  for (int i = 0; i < 40; ++i) {
    std::string p = "field" + std::to_string(i);
    body += "{{#if:{{{" + p + "|}}}|\n{{!}}-\n! " + p + "\n{{!}} {{{" + p + "}}}}}\n";
  }
  return body + "|}<noinclude>Documentation of the infobox.</noinclude>";
}

std::string InfoboxPage() {
  std::string page;
  for (int box = 0; box < 5; ++box) {
    page += "{{Infobox thing\n| name = Box " + std::to_string(box) + "\n";
    for (int i = 0; i < 40; i += 2)
      page += "| field" + std::to_string(i) + " = value [[Link " + std::to_string(i) + "]]\n";
    page += "}}\nSome prose about the thing with a [[link]] and '''bold''' text.\n\n";
  }
  return page;
}

std::string CitationPage() {
  std::string page = "Intro text.\n";
  for (int i = 0; i < 400; ++i)
    page += "Claim " + std::to_string(i) + ".<ref>{{cite web |url=http://example.org/" +
            std::to_string(i) + " |title=Title " + std::to_string(i) +
            " |author=Author |date=2010-01-" + std::to_string(1 + i % 28) +
            " |accessdate=2011-02-03 |publisher=Publisher}}</ref>\n";
  return page + "== References ==\n<references/>\n";
}

std::string NavboxPage() {
  return "Text.\n{{Nav0|group=Top|list=[[A]] \xC2\xB7 [[B]]}}\n";
}

std::string DistinctPage() {
  std::string page;
  for (int i = 0; i < 400; ++i)
    page += "{{Distinct " + std::to_string(i) + "|" + std::to_string(i) + "}} ";
  return page;
}

// A family of three templates nested three deep: Top takes Count named arguments
// "<prefix>N" and writes a table whose rows come from Row, which writes each value
// through Cell. Every level passes its arguments on by name.
void AddArticleFamily(std::vector<TestWikiPage>& pages, int64_t& id, const std::string& top,
                      const std::string& prefix, int count) {
  std::string body = "{| class=\"" + prefix + "\"\n! colspan=2 | {{{title|{{PAGENAME}}}}}\n";
  for (int i = 0; i < count; ++i) {
    std::string p = prefix + std::to_string(i);
    body += "{{" + top + "/row|label=" + p + "|data={{{" + p + "|}}}|style={{{style|}}}}}\n";
  }
  body += "|}<noinclude>Documentation.</noinclude>";
  pages.push_back({id++, "Template:" + top, body});
  pages.push_back({id++, "Template:" + top + "/row",
                   "{{#if:{{{data|}}}|\n{{!}}-\n! {{{label}}}\n{{!}} "
                   "{{" +
                       top + "/cell|{{{data}}}|style={{{style|}}}}}}}"});
  pages.push_back(
      {id++, "Template:" + top + "/cell", "<span style=\"{{{style|}}}\">{{{1}}}</span>"});
}

// One call of Top with Count named arguments: a line each for the boxes' many arguments,
// a run on one line for a citation's.
std::string ArticleCall(const std::string& top, const std::string& prefix, int count, int n) {
  std::string call = "{{" + top + "\n| title = " + top + " " + std::to_string(n) + "\n";
  for (int i = 0; i < count; ++i)
    if (count > 40)
      call += "| " + prefix + std::to_string(i) + " = [[L" + std::to_string(i) + "]] " +
              std::to_string(n) + "\n";
    else
      call += " |" + prefix + std::to_string(i) + "=" + std::to_string(n);
  return call + "}}";
}

std::string ArticlePage() {
  std::string page;
  for (int n = 0; n < 500; ++n) {
    page += "\n== Section " + std::to_string(n) + " ==\nThe '''subject''' of section " +
            std::to_string(n) + " has a [[link]] and ''quoted'' text in it.\n";
    if (n % 25 == 0)
      page += ArticleCall("Infobox article", "field", 80, n);
    else if (n % 25 == 1)
      page += ArticleCall("Navbox article", "list", 60, n);
    else
      page += "<ref>" + ArticleCall("Cite article", "part", 30 + n % 11, n) + "</ref>";
  }
  return page + "\n== References ==\n<references/>\n";
}

std::vector<TestWikiPage> Templates() {
  std::vector<TestWikiPage> pages;
  int64_t id = 1;
  auto add = [&](const std::string& title, const std::string& text) {
    pages.push_back({id++, title, text});
  };
  add("Template:!", "|");
  add("Template:Infobox thing", Infobox());
  add("Template:Cite web", "{{Citation/core|Title={{{title|}}}|URL={{{url|}}}"
                           "|Author={{{author|{{{last|}}}}}}|Date={{{date|}}}"
                           "|AccessDate={{{accessdate|}}}|Publisher={{{publisher|}}}}}");
  add("Template:Citation/core",
      "<span class=\"citation\">{{#if:{{{Author|}}}|{{{Author}}}. }}"
      "[{{{URL}}} {{{Title}}}]. {{#if:{{{Publisher|}}}|{{{Publisher}}}. }}"
      "{{#if:{{{Date|}}}|{{{Date}}}. }}Retrieved {{{AccessDate}}}.</span>");
  for (int i = 0; i < 30; ++i)
    add("Template:Nav" + std::to_string(i),
        "{| class=\"navbox\"\n! {{{group}}}\n| {{{list}}}\n|-\n| {{Nav" + std::to_string(i + 1) +
            "|group={{{group}}} " + std::to_string(i) + "|list={{{list}}} [[Item " +
            std::to_string(i) + "]]}}\n|}");
  add("Template:Nav30", "{{{list}}}");
  for (int i = 0; i < 400; ++i)
    add("Template:Distinct " + std::to_string(i), "<span>{{{1}}} " + std::to_string(i) + "</span>");
  AddArticleFamily(pages, id, "Infobox article", "field", 80);
  AddArticleFamily(pages, id, "Navbox article", "list", 60);
  AddArticleFamily(pages, id, "Cite article", "part", 40);
  return pages;
}

// FNV-1a of the writer's contents.
uint64_t Checksum(const TmwWriter& writer) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < writer.Length(); ++i)
    hash = (hash ^ static_cast<unsigned char>(writer.GetBuffer()[i])) * 1099511628211ull;
  return hash;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
  const TempFolder temp;
  const std::string path = (temp.Path() / "expand-bench.dorv").string();
  WriteTestWikiFile(path, TestWikiSite(), Templates());
  TCountingStore store;
  store.Open(UTF8Decode(path));

  struct {
    const char* Name;
    std::string Text;
  } const pages[] = {
      {"infobox", InfoboxPage()},   {"citations", CitationPage()}, {"navboxes", NavboxPage()},
      {"distinct", DistinctPage()}, {"article", ArticlePage()},
  };
  for (const auto& page : pages) {
    double best = 1e300;
    size_t bytes = 0;
    uint64_t checksum = 0;
    int64_t fetches = 0;
    for (int run = 0; run < Runs; ++run) {
      TmwTemplate tpl;
      tpl.Wiki = &store;
      TmwWriter writer;
      auto start = std::chrono::steady_clock::now();
      tpl.Expand(page.Name, page.Text, &writer);
      best = std::min(best, Milliseconds(std::chrono::steady_clock::now() - start));
      bytes = writer.Length();
      checksum = Checksum(writer);
      fetches = tpl.GetStats().Fetches;
    }
    // One more run, untimed, to see which fetches the warm cache answers.
    store.Counting = true;
    store.Fetches = store.Hits = 0;
    {
      TmwTemplate tpl;
      tpl.Wiki = &store;
      TmwWriter writer;
      tpl.Expand(page.Name, page.Text, &writer);
    }
    store.Counting = false;
    std::printf("expand %-9s (%7zu bytes): %8.3f ms/page, %8zu bytes out (checksum %016llx), "
                "%5lld fetches/page, cache hit rate %5.1f%%\n",
                page.Name, page.Text.size(), best, bytes, static_cast<unsigned long long>(checksum),
                static_cast<long long>(fetches),
                store.Fetches ? 100.0 * double(store.Hits) / double(store.Fetches) : 0.0);
  }
  store.Close();
  DeleteFile(path);
  return 0;
}
