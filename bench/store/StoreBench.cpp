// Benchmark of the article store: writes a database file of 100,000 titles the way the
// importer does (texts of about 2 KB, titles of two words and a number), then measures
// cold fetches (each title once after opening: statement, index and inflate), warm
// fetches (titles held in the 256-article cache), fetches by id, random pages, and title
// and full-text searches. One line per figure.
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int PageCount = 100000;
const char* const Words[] = {"alpha",  "bravo", "charlie", "delta",  "echo",   "foxtrot",
                             "golf",   "hotel", "india",   "juliet", "kilo",   "lima",
                             "mike",   "nov",   "oscar",   "papa",   "quebec", "romeo",
                             "sierra", "tango", "uniform", "victor", "whisky", "xray"};
constexpr int WordCount = sizeof Words / sizeof Words[0];

std::string TitleOf(int i) {
  std::string title = Words[i % WordCount];
  title[0] = char(title[0] - 32);
  return title + " " + Words[(i / WordCount) % WordCount] + " " + std::to_string(i);
}

std::string TextOf(int i) {
  std::string text = "'''" + TitleOf(i) + "''' is an article of the generated wiki.\n";
  while (text.size() < 2000)
    text += "== Section ==\nSome text about [[" + TitleOf((i * 7 + int(text.size())) % PageCount) +
            "]] and {{Template " + std::to_string(i % 50) + "}}.\n";
  return text;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
  const TempFolder temp;
  const std::string path = (temp.Path() / "store-bench.dorv").string();
  std::vector<TestWikiPage> pages;
  pages.reserve(PageCount);
  for (int i = 1; i <= PageCount; ++i)
    pages.push_back({i, TitleOf(i), TextOf(i)});
  auto start = std::chrono::steady_clock::now();
  WriteTestWikiFile(path, TestWikiSite(), pages);
  std::printf("generate: %d titles in %.1f s, %.1f MB\n", PageCount, Seconds(start),
              double(std::filesystem::file_size(path)) / 1e6);

  std::mt19937 random(42);
  std::vector<int> sample(2000);
  for (int& i : sample)
    i = int(random() % PageCount) + 1;

  TmwWikiDB store;
  store.Open(UTF8Decode(path));

  // Cold: every title once, so each fetch reads the database and inflates.
  start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (int i : sample) {
    const std::string title = pages[i - 1].Title;
    TmwArticle* a = store.GetArticleByTitle(title.data(), int32_t(title.size()));
    bytes += a->Text.size();
    store.ReleaseArticle(a);
  }
  std::printf("fetch by title, cold: %.1f us per article (%zu bytes)\n",
              Seconds(start) * 1e6 / double(sample.size()), bytes);

  start = std::chrono::steady_clock::now();
  for (int i : sample)
    store.ReleaseArticle(store.GetArticleById(i + 1 <= PageCount ? i + 1 : 1));
  std::printf("fetch by id, cold: %.1f us per article\n",
              Seconds(start) * 1e6 / double(sample.size()));

  // Warm: 200 titles fetched again and again stay in the cache.
  constexpr int WarmRounds = 500;
  start = std::chrono::steady_clock::now();
  for (int round = 0; round < WarmRounds; ++round)
    for (int k = 0; k < 200; ++k) {
      const std::string& title = pages[sample[k] - 1].Title;
      store.ReleaseArticle(store.GetArticleByTitle(title.data(), int32_t(title.size())));
    }
  std::printf("fetch by title, warm: %.3f us per article\n",
              Seconds(start) * 1e6 / double(WarmRounds * 200));

  constexpr int RandomCount = 2000;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < RandomCount; ++i)
    store.RandomArticleId();
  std::printf("random page: %.1f us per id\n", Seconds(start) * 1e6 / RandomCount);

  struct Query {
    const char* name;
    std::string text;
    bool fullText;
  } queries[] = {
      {"title search, one match", TitleOf(4242), false},
      {"title search, from the text on", "Golf", false},
      {"full-text search, rare word", "4242", true},
      {"full-text search, common word", "alpha", true},
  };
  for (const Query& q : queries) {
    constexpr int Rounds = 50;
    int32_t count = 0;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < Rounds; ++r) {
      int64_t firstId = 0;
      std::string html;
      count = store.Search(q.text, firstId, html, q.fullText, 5000);
    }
    std::printf("%s: %.2f ms per search (%d results)\n", q.name, Seconds(start) * 1e3 / Rounds,
                count);
  }
  store.Close();
  return 0;
}
