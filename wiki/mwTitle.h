// Titles: the interwiki list that the title parser consults (6 interwiki sites and 368
// language codes, sorted by prefix), copies of parsed titles, and the redirect keywords.
// The title parser, title resolution and redirects are members of TmwWiki (mwWiki.h)
// and are implemented here.
#pragma once

#include "wiki/mwUtils.h"
#include "wiki/mwWiki.h"

#include <string>

struct mwInterWikiRec {
  std::string Prefix; // lower-case letters and "-"
  std::string Url;    // address pattern with "$1" for the title; empty for a language
  std::string Name;   // the language's own name; empty for an interwiki site
};

// The sorted list of interwiki records; it owns them and frees every deleted one.
class mwInterWikiList : public TmwList {
public:
  ~mwInterWikiList() override;
  const mwInterWikiRec* Item(int32_t index) const {
    return static_cast<const mwInterWikiRec*>(Get(index));
  }

protected:
  void Notify(void* item, TListNotification action) override;
};

// The program's interwiki list, filled with the built-in records on first use.
mwInterWikiList& InterWikiList();
// Inserts a copy of Rec at its sorted place unless a record with that prefix (ASCII
// letters without case) exists; returns the record in the list.
const mwInterWikiRec* AddInterWiki(const mwInterWikiRec& rec);
// The record whose prefix equals the title's interwiki slice byte for byte, or nullptr.
const mwInterWikiRec* FindInterWiki(const mwTitleRec& title);

// A copy of Title whose interwiki, title and fragment slices are new copies (the
// namespace is shared); release it with mwFreeTitle.
mwTitleRec mwNewTitle(const mwTitleRec& title);
void mwFreeTitle(mwTitleRec& title);

// "#REDIRECT" and "#WEITERLEITUNG".
extern const char* const mwRedirectKeywords[2];
