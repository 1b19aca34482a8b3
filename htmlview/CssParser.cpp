// The CSS parser: characters with comments removed, rules, selectors to style-sheet keys,
// declaration blocks, at-rules, shorthand expansion and url() resolution.
#include "htmlview/CssParser.h"

#include "htmlview/HtmlBase.h"
#include "htmlview/UrlHelpers.h"

#include <algorithm>
#include <array>

namespace {

// The state of the parse in progress.
struct CssScan {
  char ch = 0;        // the current character
  char pending = 0;   // one character pushed back, 0 when none
  bool atEnd = false; // the reader has answered 0
  const TCssReader* reader = nullptr;
  const TCssPeek* peek = nullptr;
  std::string base; // the sheet's address for url() values
  bool linked = false;
  TStyleList* styles = nullptr;      // a sheet is being read
  TProperties* properties = nullptr; // a style attribute is being read
  std::vector<std::string> keys;     // the selector keys of the current rule
  TCssParseStats stats;
};

CssScan S;

const char* const kShorthands[] = {"margin",      "padding",      "border-width",  "border",
                                   "border-top",  "border-right", "border-bottom", "border-left",
                                   "font",        "background",   "list-style",    "border-color",
                                   "border-style"};
enum Shorthand {
  shMargin,
  shPadding,
  shBorderWidth,
  shBorder,
  shBorderTop,
  shBorderRight,
  shBorderBottom,
  shBorderLeft,
  shFont,
  shBackground,
  shListStyle,
  shBorderColor,
  shBorderStyle
};
const char* const kFontWords[] = {
    "italic",  "oblique",  "normal",  "bolder", "lighter", "bold",  "small-caps", "larger",
    "smaller", "xx-small", "x-small", "small",  "medium",  "large", "x-large",    "xx-large"};
const char* const kBorderStyleWords[] = {"none",   "solid", "dashed", "dotted", "double",
                                         "groove", "inset", "outset", "ridge"};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
  return c == '-' || IsDigit(c) || IsLetter(c);
}
template <size_t N>
int IndexIn(const char* const (&words)[N], const std::string& word) {
  for (size_t i = 0; i < N; ++i)
    if (word == words[i]) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Characters

// The pending character or the reader's next; line ends and tabs become blanks.
char ReadCssChar() {
  char c;
  if (S.pending) {
    c = S.pending;
    S.pending = 0;
  } else if (S.atEnd) {
    return 0;
  } else {
    c = (*S.reader)();
    ++S.stats.charsRead;
    if (c == 0) S.atEnd = true;
  }
  return c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
}

// The next character into S.ch, comments removed.
void NextCssChar() {
  char c = ReadCssChar();
  while (c == '/') {
    char next = ReadCssChar();
    if (next != '*') {
      S.pending = next;
      break;
    }
    char previous = 0;
    for (;;) {
      char inside = ReadCssChar();
      if (inside == 0) {
        S.ch = 0;
        return;
      }
      if (previous == '*' && inside == '/') break;
      previous = inside;
    }
    c = ReadCssChar();
  }
  S.ch = c;
}

void SkipCssBlanks() {
  while (S.ch == ' ')
    NextCssChar();
}

// The character after the current one, without taking it.
char PeekCssChar() {
  if (S.pending) return S.pending;
  if (S.atEnd || !S.peek || !*S.peek) return 0;
  return (*S.peek)();
}

// ---------------------------------------------------------------------------
// Values

// Lower case, except inside url(...), whose address keeps its letters.
std::string LowerCaseKeepingUrls(const std::string& text) {
  std::string lower = LowerCase(text);
  size_t from = 0;
  for (;;) {
    size_t url = lower.find("url(", from);
    if (url == std::string::npos) break;
    size_t end = lower.find(')', url + 4);
    if (end == std::string::npos) end = lower.size();
    lower.replace(url + 4, end - url - 4, text, url + 4, end - url - 4);
    from = end;
  }
  return lower;
}

// A value of at least two characters between matching quotes loses them.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// A declaration's priority mark is dropped: "!important" (blanks allowed after "!") at the
// end of the value. The declaration itself stands.
std::string WithoutImportant(const std::string& value) {
  size_t bang = value.rfind('!');
  if (bang == std::string::npos || Trim(value.substr(bang + 1)) != "important") return value;
  return Trim(value.substr(0, bang));
}

// The address of a url() value made absolute against the base: a folder takes file paths,
// a URL takes relative addresses.
std::string ResolveCssUrl(const std::string& value) {
  std::string address = StripUrl(StyleValue(value));
  if (S.base.find("://") == std::string::npos) {
    address = FileUrlToPath(address);
    bool absolute = (address.size() >= 2 && address[1] == ':') ||
                    address.compare(0, 2, "\\\\") == 0 || address.compare(0, 1, "/") == 0;
    if (!absolute) address = S.base + address;
  } else if (!IsFullUrl(address)) {
    address = CombineUrl(S.base, address);
  }
  return "url(" + address + ")";
}

// Takes every url(...) piece and then every rgb(...) piece out of Value, in this order.
std::vector<std::string> ExtractCssFunctions(std::string& value) {
  std::vector<std::string> pieces;
  for (const char* function : {"url(", "rgb("}) {
    std::string rest;
    size_t from = 0;
    for (;;) {
      size_t at = value.find(function, from);
      if (at == std::string::npos) break;
      size_t close = value.find(')', at);
      size_t end = close == std::string::npos ? value.size() : close + 1;
      rest.append(value, from, at - from);
      pieces.push_back(value.substr(at, end - at));
      from = end;
    }
    rest.append(value, std::min(from, value.size()), std::string::npos);
    value = rest;
  }
  return pieces;
}

// ---------------------------------------------------------------------------
// Storing declarations

// Stores one declaration for every selector of the rule (a sheet) or into the properties
// (a style attribute). For a sheet, the bytes stored and the number of rules stay within
// budgets proportional to the characters read, which only text built to multiply its work
// (a huge selector list before a huge block, or thousands of distinct selectors) ever meets.
void Emit(const std::string& name, const std::string& value) {
  if (S.properties) {
    S.properties->SetByName(name, value);
    ++S.stats.declarations;
    return;
  }
  for (const std::string& key : S.keys) {
    int64_t bytes = static_cast<int64_t>(key.size() + name.size() + value.size());
    if (S.stats.storedBytes + bytes > 32 * S.stats.charsRead + 65536) return;
    if (S.styles->RuleCount() >= S.stats.charsRead / 32 + 4096 && !S.styles->FindRule(key))
      continue;
    S.stats.storedBytes += bytes;
    ++S.stats.declarations;
    S.styles->AddOrModify(key, name, value);
  }
}

// A url() value resolved when the sheet has a base address.
std::string Resolved(const std::string& value) {
  return !S.base.empty() && value.find("url(") != std::string::npos ? ResolveCssUrl(value) : value;
}

bool IsHashColour(const std::string& word) {
  int32_t colour;
  return ParseColor(word, true, colour);
}

void ExpandBox(const std::string& prefix, const std::string& suffix, const std::string& value) {
  std::vector<std::string> w = SplitCssWords(value, 4);
  if (w.empty()) return;
  std::string top = w[0], right = w[0], bottom = w[0], left = w[0];
  if (w.size() == 2) {
    right = left = w[1];
  } else if (w.size() == 3) {
    right = left = w[1];
    bottom = w[2];
  } else if (w.size() == 4) {
    right = w[1];
    bottom = w[2];
    left = w[3];
  }
  Emit(prefix + "-top" + suffix, top);
  Emit(prefix + "-right" + suffix, right);
  Emit(prefix + "-bottom" + suffix, bottom);
  Emit(prefix + "-left" + suffix, left);
}

void ExpandBorder(const std::string& name, std::string value) {
  for (const std::string& piece : ExtractCssFunctions(value))
    if (IsHashColour(piece)) Emit(name + "-color", piece);
  for (const std::string& word : SplitCssWords(value, 7)) {
    if (IsHashColour(word)) {
      Emit(name + "-color", word);
    } else if (IndexIn(kBorderStyleWords, word) >= 0) {
      Emit(name + "-style", word);
    } else if (name == "border") {
      for (const char* side : {"top", "right", "bottom", "left"})
        Emit(std::string("border-") + side + "-width", word);
    } else {
      Emit(name + "-width", word);
    }
  }
}

void ExpandFont(const std::string& value) {
  for (const std::string& word : SplitCssWords(value, 7)) {
    int font = IndexIn(kFontWords, word);
    if (word[0] == '/') {
      Emit("line-height", word.substr(1));
    } else if (font >= 0) {
      Emit(font <= 1   ? "font-style"
           : font <= 5 ? "font-weight"
           : font == 6 ? "font-variant"
                       : "font-size",
           word);
    } else if (!IsDigit(word[0])) {
      Emit("font-family", word);
    } else {
      int64_t whole;
      if (!(TryStrToInt64(word, whole) && whole >= 100)) Emit("font-size", word);
    }
  }
}

void ExpandBackground(std::string value) {
  for (const std::string& piece : ExtractCssFunctions(value)) {
    if (piece.compare(0, 4, "rgb(") == 0)
      Emit("background-color", piece);
    else
      Emit("background-image", Resolved(piece));
  }
  std::vector<std::string> rest;
  for (const std::string& word : SplitCssWords(value, 7)) {
    if (IsHashColour(word)) {
      Emit("background-color", word);
    } else if (word == "none") {
      Emit("background-image", "none");
      Emit("background-color", "transparent");
    } else {
      rest.push_back(word);
    }
  }
  std::vector<std::string> position;
  for (const std::string& word : rest)
    if (word.find("repeat") != std::string::npos) Emit("background-repeat", word);
  for (const std::string& word : rest)
    if (word.find("repeat") == std::string::npos) {
      if (word == "fixed" || word == "scroll")
        Emit("background-attachment", word);
      else
        position.push_back(word);
    }
  if (position.size() >= 2)
    Emit("background-position", position[position.size() - 2] + " " + position.back() + " ");
  else if (position.size() == 1)
    Emit("background-position", position[0] + " ");
}

void ExpandListStyle(const std::string& value) {
  for (const std::string& word : SplitCssWords(value, 7)) {
    if (word.find("url(") != std::string::npos)
      Emit("list-style-image", Resolved(word));
    else
      Emit("list-style-type", word);
  }
}

// One declaration: a shorthand is expanded, anything else stored as it stands. Raw is the
// value before unquoting (the font shorthand keeps its quotes).
void Declaration(const std::string& name, const std::string& raw) {
  std::string value = Unquote(raw);
  switch (IndexIn(kShorthands, name)) {
  case shMargin:
    ExpandBox("margin", "", value);
    break;
  case shPadding:
    ExpandBox("padding", "", value);
    break;
  case shBorderWidth:
    ExpandBox("border", "-width", value);
    break;
  case shBorderColor:
    ExpandBox("border", "-color", value);
    break;
  case shBorderStyle:
    ExpandBox("border", "-style", value);
    break;
  case shBorder:
  case shBorderTop:
  case shBorderRight:
  case shBorderBottom:
  case shBorderLeft:
    ExpandBorder(name, value);
    break;
  case shFont:
    ExpandFont(raw);
    break;
  case shBackground:
    ExpandBackground(value);
    break;
  case shListStyle:
    ExpandListStyle(value);
    break;
  default:
    Emit(name, Resolved(value));
    break;
  }
}

// ---------------------------------------------------------------------------
// Rules

// A selector character: blank, "#", "*", "-", ".", digit, ":", ">", letter or "_".
bool IsSelectorChar(char c) {
  return c == ' ' || c == '#' || c == '*' || c == '-' || c == '.' || IsDigit(c) || c == ':' ||
         c == '>' || IsLetter(c) || c == '_';
}

// The comma-separated selectors of a rule into S.keys; then everything up to the block.
void ReadSelectors() {
  S.keys.clear();
  do {
    if (S.ch == ',') NextCssChar();
    SkipCssBlanks();
    std::string text;
    bool compound = false;
    int marks = 0;
    while (IsSelectorChar(S.ch)) {
      char c = S.ch == '*' ? ' ' : S.ch;
      if (c == ' ')
        marks = 0;
      else if ((c == '#' || c == '.' || c == ':') && ++marks >= 2)
        compound = true;
      text += c;
      NextCssChar();
    }
    std::string key = BuildSelectorKey(S.styles, Trim(LowerCase(text)), compound);
    if (!key.empty()) S.keys.push_back(key);
  } while (S.ch == ',');
  while (S.ch != '{' && S.ch != '<' && S.ch != 0)
    NextCssChar();
}

// Skips characters up to the next declaration, or the end of the block.
void SkipToDeclaration(bool inSheet) {
  SkipCssBlanks();
  if (S.ch == ';') NextCssChar();
  while (S.ch != 0 && !IsNameChar(S.ch) && !(inSheet && (S.ch == '}' || S.ch == '<')))
    NextCssChar();
}

// A declaration's name: the run of "-", digits and letters, lower-cased.
std::string ReadPropertyName() {
  std::string name;
  while (IsNameChar(S.ch)) {
    name += S.ch;
    NextCssChar();
  }
  return Trim(LowerCase(name));
}

void ReadDeclarationBlock() {
  if (S.ch != '{') return;
  NextCssChar();
  for (;;) {
    SkipCssBlanks();
    std::string name = ReadPropertyName();
    SkipCssBlanks();
    if (S.ch == ':' || S.ch == '=') {
      NextCssChar();
      std::string value;
      while (S.ch != ';' && S.ch != '}' && S.ch != '<' && S.ch != 0) {
        value += S.ch;
        NextCssChar();
      }
      Declaration(name, WithoutImportant(Trim(LowerCaseKeepingUrls(value))));
    }
    SkipToDeclaration(true);
    if (S.ch == '}' || S.ch == '<' || S.ch == 0) break;
  }
  if (S.ch == '}') NextCssChar();
}

// An at-rule: ";" ends one without a block; a block is read when its text names "screen",
// else skipped with the blocks nested in it.
void ReadAtRule() {
  NextCssChar();
  std::string text;
  while (S.ch != ';' && S.ch != '{' && S.ch != '<' && S.ch != 0) {
    text += S.ch;
    NextCssChar();
  }
  if (S.ch == ';') {
    NextCssChar();
    return;
  }
  if (S.ch != '{') return;
  NextCssChar();
  if (LowerCase(text).find("screen") != std::string::npos) {
    SkipCssBlanks();
    while (S.ch != '}' && S.ch != '<' && S.ch != 0) {
      ReadSelectors();
      ReadDeclarationBlock();
      SkipCssBlanks();
    }
  } else {
    int depth = 1;
    while (S.ch != 0 && !(S.ch == '<' && !S.linked)) {
      if (S.ch == '{')
        ++depth;
      else if (S.ch == '}' && --depth == 0)
        break;
      NextCssChar();
    }
  }
  if (S.ch == '}') NextCssChar();
}

// Classes, id and pseudo-class of a compound part in a fixed order.
std::string SortCompoundSelector(const std::string& part) {
  std::string tag, id, pseudo;
  std::vector<std::string> classes;
  size_t i = 0;
  while (i < part.size()) {
    size_t start = i++;
    while (i < part.size() &&
           (IsLetter(part[i]) || IsDigit(part[i]) || part[i] == '-' || part[i] == '_'))
      ++i;
    std::string piece = part.substr(start, i - start);
    switch (piece[0]) {
    case '.':
      classes.push_back(piece);
      break;
    case '#':
      id += piece;
      break;
    case ':':
      pseudo += piece;
      break;
    default:
      tag += piece;
      break;
    }
  }
  std::sort(classes.begin(), classes.end());
  std::string result = tag;
  for (const auto& c : classes)
    result += c;
  return result + id + pseudo;
}

} // namespace

std::vector<std::string> SplitCssWords(const std::string& value, size_t limit) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  bool blank = false;
  std::string text = Trim(value);
  for (size_t i = 0; i < text.size() && words.size() < limit; ++i) {
    char c = text[i];
    if (quote) {
      word += c;
      if (c == quote) quote = 0;
    } else if (c == ' ') {
      blank = true;
    } else {
      if (blank && !word.empty() && word.back() != ',') {
        words.push_back(word);
        word.clear();
      }
      blank = false;
      if (c == '"' || c == '\'') quote = c;
      word += c;
    }
  }
  if (!word.empty() && words.size() < limit) words.push_back(word);
  std::vector<std::string> result;
  for (const std::string& w : words) {
    size_t slash = w.find('/', 1);
    result.push_back(w.substr(0, slash));
    if (slash != std::string::npos && result.size() < limit) result.push_back(w.substr(slash));
    if (result.size() >= limit) break;
  }
  return result;
}

std::string BuildSelectorKey(TStyleList* styles, const std::string& selector, bool compound) {
  std::string s = selector;
  if (!s.empty() && s.front() == '>') s.erase(0, 1);
  if (!s.empty() && s.back() == '>') s.pop_back();
  std::string normal;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '>') {
      normal += s[i];
      continue;
    }
    while (!normal.empty() && normal.back() == ' ')
      normal.pop_back();
    normal += "> ";
    while (i + 1 < s.size() && s[i + 1] == ' ')
      ++i;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < normal.size()) {
    size_t blank = normal.find(' ', start);
    if (blank == std::string::npos) blank = normal.size();
    if (blank > start) {
      std::string part = normal.substr(start, blank - start);
      if (compound) {
        bool child = part.back() == '>';
        if (child) part.pop_back();
        part = SortCompoundSelector(part);
        if (child) part += '>';
      }
      parts.push_back(part);
    }
    start = blank + 1;
  }
  if (parts.empty()) return {};
  if (parts.size() == 1 || !styles) return parts.back();
  std::string key = parts.back() + " " + IntToStr(static_cast<int64_t>(parts.size() - 1)) +
                    styles->NextSequence();
  for (size_t i = parts.size() - 1; i-- > 0;)
    key += parts[i] + " ";
  return key;
}

void ParseStyleSheet(TStyleList* styles, char& firstChar, const TCssReader& reader, bool linked,
                     const std::string& base, const TCssPeek& peek) {
  // The sheet's rules are sorted into the list once, when it has been read (also when
  // reading raises).
  struct Batch {
    TStyleList* styles;
    explicit Batch(TStyleList* s) : styles(s) { styles->BeginBatch(); }
    ~Batch() { styles->EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  } batch(styles);
  S = CssScan{};
  S.reader = &reader;
  S.peek = &peek;
  S.base = base;
  S.linked = linked;
  S.styles = styles;
  S.ch = ' ';
  S.pending = firstChar == '\r' ? ' ' : firstChar;
  if (firstChar == 0) S.atEnd = true;
  // Blanks, "!", "-" and ">" before the first rule: the end of the STYLE tag and "<!--". A
  // "<" there is passed only when it opens "<!--", so that an empty embedded sheet leaves
  // the "<" of its end tag to the caller.
  for (;;) {
    if (S.ch == ' ' || S.ch == '!' || S.ch == '-' || S.ch == '>')
      NextCssChar();
    else if (S.ch == '<' && (linked || PeekCssChar() == '!'))
      NextCssChar();
    else
      break;
  }
  while (S.ch != 0 && !(S.ch == '<' && !linked)) {
    if (S.ch == '@') {
      ReadAtRule();
    } else if (S.ch == '<') {
      while (S.ch != ' ' && S.ch != 0)
        NextCssChar();
      SkipCssBlanks();
    } else {
      ReadSelectors();
      ReadDeclarationBlock();
    }
    while (S.ch == ' ' || S.ch == '-' || S.ch == '>')
      NextCssChar();
  }
  firstChar = S.ch >= 'a' && S.ch <= 'z' ? static_cast<char>(S.ch - 'a' + 'A') : S.ch;
  S.reader = nullptr;
  S.peek = nullptr;
  S.styles = nullptr;
}

void ParseStyleAttribute(const std::string& text, TProperties* properties) {
  S = CssScan{};
  std::string lower = LowerCaseKeepingUrls(text);
  size_t at = 0;
  TCssReader reader = [&]() { return at < lower.size() ? lower[at++] : '\0'; };
  S.reader = &reader;
  S.properties = properties;
  S.ch = ' ';
  for (;;) {
    SkipCssBlanks();
    std::string name = ReadPropertyName();
    SkipCssBlanks();
    if (S.ch == ':' || S.ch == '=') {
      NextCssChar();
      std::string value;
      while (S.ch != ';' && S.ch != 0) {
        value += S.ch;
        NextCssChar();
      }
      Declaration(name, WithoutImportant(Trim(value)));
    }
    SkipToDeclaration(false);
    if (S.ch == 0) break;
  }
  S.reader = nullptr;
  S.properties = nullptr;
}

const TCssParseStats& LastCssParseStats() {
  return S.stats;
}
