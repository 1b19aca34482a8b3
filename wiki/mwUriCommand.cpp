// Building search URLs and splitting internal URLs into commands (see mwUriCommand.h).
#include "wiki/mwUriCommand.h"

#include "wiki/urlcode.h"

#include <algorithm>

namespace {

// The bytes escaped in a search text: those of every URL, and "+", "&" and "#", which
// would otherwise be read back as a blank, a parameter separator and a fragment. The
// blank is not among them: it becomes "+".
constexpr mwCharSet SearchSpecialChars =
    (mwUrlSpecialChars + mwCharSet::Of("+&#")) - mwCharSet::Of(" ");

// Title or search text of a URL: From bytes turned into blanks, then escapes decoded.
std::string DecodeParam(std::string value, char from) {
  ReplaceChar(value, from, ' ');
  return DecodeURL(value);
}

} // namespace

std::string BuildSearchUrl(const std::string& query, bool fullText) {
  std::string text = EncodeTriplet(query, '%', SearchSpecialChars);
  ReplaceChar(text, ' ', '+');
  return "/wiki/Special:Search?search=" + text + (fullText ? "&fulltext=Search" : "&go=Go");
}

void ReplaceChar(std::string& s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
}

void ParseUriCommand(const std::string& url, mwCommand& command) {
  command = mwCommand();
  const size_t n = url.size();
  size_t i;
  if (url.starts_with("/wiki")) {
    i = 5;
    if (i < n && url[i] == '/') {
      ++i;
      const size_t end = std::min(url.find('?', i), n);
      if (end > i) command.Title = DecodeParam(url.substr(i, end - i), '_');
      i = end;
    }
  } else if (url.starts_with("/w/index.php")) {
    i = 12;
  } else {
    return;
  }
  if (i >= n || url[i] != '?') return;
  ++i;
  while (i < n) {
    const size_t keyEnd = std::min(url.find_first_of("&=", i), n);
    const std::string key = url.substr(i, keyEnd - i);
    i = keyEnd;
    std::string value;
    if (i < n && url[i] == '=') {
      ++i;
      const size_t valueEnd = std::min(url.find('&', i), n);
      value = url.substr(i, valueEnd - i);
      i = valueEnd;
    }
    if (key == "title") {
      if (command.Title.empty()) command.Title = DecodeParam(value, '_');
    } else if (key == "search") {
      command.Search = DecodeParam(value, '+');
    } else if (key == "action") {
      command.Action = DecodeURL(value);
    } else if (key == "fulltext") {
      command.FullText = true;
    }
    if (i < n) ++i;
  }
}
