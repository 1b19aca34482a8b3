// The dispatcher's decisions and the history list.
#include "reader/ReaderNavigation.h"

#include "wiki/urlcode.h"

namespace {

bool BeginsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The bytes escaped in a title or fragment of an article URL.
constexpr mwCharSet ArticleUrlChars = mwUrlSpecialChars + mwCharSet::Of("?#&+;");
// The bytes escaped in a name or value of a submitted form: those of every URL, and those
// that would be read back as a blank, a separator or a fragment. The blank becomes "+".
constexpr mwCharSet QueryComponentChars =
    (mwUrlSpecialChars + mwCharSet::Of("+&=#")) - mwCharSet::Of(" ");

// Text escaped as a name or value of a query.
std::string EncodeQueryComponent(const std::string& text) {
  std::string escaped = EncodeTriplet(text, '%', QueryComponentChars);
  ReplaceChar(escaped, ' ', '+');
  return escaped;
}

} // namespace

void SplitUrlFragment(const std::string& url, std::string& base, std::string& fragment) {
  const size_t hash = url.rfind('#');
  if (hash == std::string::npos) {
    base = url;
    fragment.clear();
    return;
  }
  base = url.substr(0, hash);
  fragment = url.substr(hash + 1);
}

TUrlAction DecideUrlAction(const std::string& url, bool databaseOpen, mwCommand& command,
                           std::string& fragment) {
  command = mwCommand();
  fragment.clear();
  if (databaseOpen) {
    std::string base, rawFragment;
    SplitUrlFragment(url, base, rawFragment);
    ParseUriCommand(base, command);
    if (command.Title == "Special:Search") return TUrlAction::uaSearch;
    if (!command.Title.empty()) {
      // The fragment is read as the title is: "_" for a blank, then the escapes.
      ReplaceChar(rawFragment, '_', ' ');
      fragment = DecodeURL(rawFragment);
      return TUrlAction::uaShowTitle;
    }
  }
  if (BeginsWith(url, "help://")) return TUrlAction::uaHelp;
  if (BeginsWith(url, "ftp://") || BeginsWith(url, "http://") || BeginsWith(url, "https://") ||
      BeginsWith(url, "mailto:"))
    return TUrlAction::uaExternal;
  if (BeginsWith(url, OpenFilePrefix)) return TUrlAction::uaOpenFile;
  if (BeginsWith(url, "openFolder://")) return TUrlAction::uaOpenFolder;
  return TUrlAction::uaIgnore;
}

std::string ArticleUrl(const std::string& title, const std::string& fragment) {
  std::string url = "/wiki/" + EncodeTriplet(title, '%', ArticleUrlChars);
  if (!fragment.empty()) url += "#" + EncodeTriplet(fragment, '%', ArticleUrlChars);
  return url;
}

std::string FormSubmitUrl(const std::string& action, const std::vector<std::string>& results) {
  std::string url = action;
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string& line = results[i];
    url += i == 0 ? '?' : '&';
    const size_t equals = line.find('=');
    url += EncodeQueryComponent(line.substr(0, equals));
    if (equals != std::string::npos) url += "=" + EncodeQueryComponent(line.substr(equals + 1));
  }
  return url;
}

void TReaderHistory::Trim() {
  if (!FEntries.empty() && FIndex + 1 < FEntries.size()) FEntries.resize(FIndex + 1);
  if (FEntries.size() > MaxCount - 1)
    FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(
                                                            FEntries.size() - (MaxCount - 1)));
}

void TReaderHistory::Append(const std::string& url) {
  FEntries.push_back(THistoryEntry{url, -1});
  FIndex = FEntries.size() - 1;
}

void TReaderHistory::Clear() {
  FEntries.clear();
  FIndex = 0;
}

void TReaderHistory::SavePosition(int64_t position) {
  if (!FEntries.empty()) FEntries[FIndex].Position = position;
}

bool TReaderHistory::StepBack() {
  if (!CanGoBack()) return false;
  --FIndex;
  return true;
}

bool TReaderHistory::StepForward() {
  if (!CanGoForward()) return false;
  ++FIndex;
  return true;
}
