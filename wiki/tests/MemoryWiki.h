// Test helper: a wiki whose pages live in memory, served through the wiki model's
// virtual article fetch, so the template expander and the parser functions can be tested
// without a database file. It counts fetches and the articles handed out and not yet
// handed back.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "wiki/mwWiki.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TMemoryWiki : public TmwWiki {
public:
  // The default namespaces, language "en" and the first-letter rule.
  TMemoryWiki();

  // Adds or replaces the page Title (namespace prefix included, blanks as blanks).
  void AddPage(const std::string& title, const std::string& text);

  bool TitleExists(const char* title, int32_t len) override;
  TmwArticle* GetArticleByTitle(const char* title, int32_t len) override;
  bool ReleaseArticle(TmwArticle* article) override;

  std::string FailTitle; // fetching this title raises Exception "database error"
  int32_t Fetches = 0;   // GetArticleByTitle calls
  int32_t Held = 0;      // articles handed out and not yet released

private:
  std::map<std::string, std::unique_ptr<TmwArticle>> FPages;
};

// Expands Text as the page Title of Wiki with a new expander and returns the result.
std::string ExpandPage(TmwWiki& wiki, const std::string& title, const std::string& text);

// Fixes the expander's clock at Time for its lifetime.
class TScopedClock {
public:
  explicit TScopedClock(TDateTime time);
  ~TScopedClock();
};
