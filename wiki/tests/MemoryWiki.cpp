// Test helper: the in-memory wiki (see MemoryWiki.h).
#include "wiki/tests/MemoryWiki.h"

#include "wiki/mwTemplate.h"

TMemoryWiki::TMemoryWiki() {
  FirstLetterCase = true;
}

void TMemoryWiki::AddPage(const std::string& title, const std::string& text) {
  auto article = std::make_unique<TmwArticle>();
  article->Id = static_cast<int64_t>(FPages.size()) + 1;
  article->Title = title;
  article->Text = text;
  // Replacing a title frees its old article, so no pointer to it may still be in use.
  FPages[title] = std::move(article);
}

bool TMemoryWiki::TitleExists(const char* title, int32_t len) {
  return FPages.count(std::string(title, static_cast<size_t>(len))) > 0;
}

TmwArticle* TMemoryWiki::GetArticleByTitle(const char* title, int32_t len) {
  // Counted before the lookup, so failed and missing fetches count too, while Held rises only when
  // an article is handed out.
  ++Fetches;
  if (!FailTitle.empty() && FailTitle == std::string(title, static_cast<size_t>(len)))
    throw Exception("database error");
  auto it = FPages.find(std::string(title, static_cast<size_t>(len)));
  if (it == FPages.end()) return nullptr;
  ++Held;
  return it->second.get();
}

// The map keeps ownership, so this only lowers the count; null is accepted.
bool TMemoryWiki::ReleaseArticle(TmwArticle* article) {
  if (article) --Held;
  return true;
}

std::string ExpandPage(TmwWiki& wiki, const std::string& title, const std::string& text) {
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  TmwWriter writer;
  tpl.Expand(title, text, &writer);
  return writer.GetAsString();
}

TScopedClock::TScopedClock(TDateTime time) {
  mwSetClock([time] { return time; });
}

// Clears the clock rather than restoring an earlier one, so these scopes must not be nested.
TScopedClock::~TScopedClock() {
  mwSetClock({});
}
