// The reader's internal URLs: building the URL of a title search and splitting an
// internal URL ("/wiki/<title>", "/wiki/...?<query>", "/w/index.php?<query>") into the
// command it stands for. Any other URL (external links, magic links, anchors, the
// reader's own addresses) gives an empty command.
#pragma once

#include <string>

// What an internal URL asks for.
struct mwCommand {
  std::string Title;     // "_" as blanks, escapes decoded; a "#" fragment stays in it
  std::string Action;    // the "action" parameter, decoded
  std::string Search;    // the "search" parameter, "+" as blanks, decoded
  bool FullText = false; // the query has a "fulltext" key
};

// "/wiki/Special:Search?search=" + Query + "&fulltext=Search" (FullText) or "&go=Go". In
// Query "+", "&" and "#" are escaped so that they come back as typed, blanks become "+",
// and the other bytes are written as EncodeURL writes them.
std::string BuildSearchUrl(const std::string& query, bool fullText);
// Replaces every byte From of S by To, in place.
void ReplaceChar(std::string& s, char from, char to);
// Fills Command from Url; see mwCommand. Keys are compared exactly, the first non-empty
// title wins, a later "search" replaces an earlier one, unknown keys are ignored.
void ParseUriCommand(const std::string& url, mwCommand& command);
