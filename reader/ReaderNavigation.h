// What the reader does with an internal URL, decided without any window: the fragment
// split, the dispatcher's choice among a title, a search, the welcome page, the opener
// of external links and the database commands, the URL of a submitted form, and the
// history of visited URLs with the document position at which each was left.
#pragma once

#include "wiki/mwUriCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits Url at its last "#": Base before it, Fragment after it; without one Base is Url
// and Fragment empty.
void SplitUrlFragment(const std::string& url, std::string& base, std::string& fragment);

// What the dispatcher does with a URL.
enum class TUrlAction {
  uaIgnore,     // nothing (magic links, titles while no database is open, unknown URLs)
  uaShowTitle,  // show Command.Title
  uaSearch,     // the title search of Command.Search (Command.FullText)
  uaHelp,       // the welcome and help page
  uaExternal,   // hand the URL to the system's opener
  uaOpenFile,   // open the database file named after "openFile://" (ask when empty)
  uaOpenFolder, // choose the database folder
};

// The dispatcher's decision for Url (already made absolute). While a database is open
// the URL is split into Command first, and a title decides; otherwise, and when no title
// comes out, the prefixes "help://", the external schemes, "openFile://" and
// "openFolder://" decide, compared exactly. The fragment after the URL's last "#" is cut
// off before the escapes are decoded: Command.Title is the title alone (an escaped "#"
// stays part of it) and Fragment the decoded fragment of a title URL (empty otherwise).
TUrlAction DecideUrlAction(const std::string& url, bool databaseOpen, mwCommand& command,
                           std::string& fragment);

// The internal URL of an article: "/wiki/", the %-escaped title and, when Fragment is not
// empty, "#" and the %-escaped fragment. Besides the bytes every URL escapes, "?", "#",
// "&", "+" and ";" are escaped the way the page's own links write them, so that any
// title comes back whole from the URL (history, reload, the wiki's own site).
std::string ArticleUrl(const std::string& title, const std::string& fragment);

// The prefix of the database-file command; the file name follows it.
inline constexpr const char* OpenFilePrefix = "openFile://";

// The URL of a form submitted with the method "Get": Action, then each line of Results
// ("name=value") after "?" (first) or "&". The name and the value are each escaped as a
// query component: blanks become "+", and "+", "&", "=", "#" and the bytes EncodeURL
// escapes are %-escaped, so that every value comes back whole from the URL.
std::string FormSubmitUrl(const std::string& action, const std::vector<std::string>& results);

// One visited page.
struct THistoryEntry {
  std::string Url;
  int64_t Position = -1; // document position at which the page was left; -1 none yet
};

// The reader's list of visited URLs. After an append it holds at most MaxCount entries;
// Index is the entry of the page shown (0 while the list is empty).
class TReaderHistory {
public:
  static constexpr size_t MaxCount = 51;

  // Drops the entries after the current one, then the oldest while more than
  // MaxCount - 1 remain.
  void Trim();
  // Url at the end as the current entry (the caller trims first, so that the list keeps
  // at most MaxCount entries).
  void Append(const std::string& url);
  void Clear();
  // Stores Position with the current entry (nothing while the list is empty).
  void SavePosition(int64_t position);
  // Moves the current entry one back or on; false (nothing moved) at either end.
  bool StepBack();
  bool StepForward();
  bool CanGoBack() const { return !FEntries.empty() && FIndex > 0; }
  bool CanGoForward() const { return FEntries.size() >= 2 && FIndex + 1 < FEntries.size(); }

  size_t Count() const { return FEntries.size(); }
  size_t Index() const { return FIndex; }
  const THistoryEntry& Entry(size_t index) const { return FEntries.at(index); }
  const THistoryEntry& Current() const { return FEntries.at(FIndex); }

private:
  std::vector<THistoryEntry> FEntries;
  size_t FIndex = 0;
};
