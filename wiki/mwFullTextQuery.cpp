// Excluded terms of a full-text query written in the engine's NOT form (see
// mwFullTextQuery.h). The query is read as the engine reads it, in three steps that each
// touch every byte a fixed number of times: the text is cut into tokens; each
// parenthesised group collects its pieces (its excluded terms held apart until the run
// they stand in ends), a group standing as one piece of its parent; and the groups are
// written out by an explicit walk, so deep nesting costs no stack.
#include "wiki/mwFullTextQuery.h"

#include "wiki/mwTypes.h"

#include <string_view>
#include <vector>

namespace {

enum class TTokenKind { tkTerm, tkOpen, tkClose, tkOr, tkConnector, tkNot };

struct TToken {
  TTokenKind Kind;
  std::string_view Text; // a term or operator as written, without a leading minus
  bool Excluded = false; // written with a leading minus
};

// The blanks the engine skips between tokens, and the bytes that end a bare word.
constexpr mwCharSet Blanks = mwCharSet::Of(" \t\n\r\v\f");
constexpr mwCharSet WordEnds = Blanks + mwCharSet::Of("()\"");

// Whether a bare word is NEAR or NEAR/ followed by digits.
bool IsNear(std::string_view word) {
  if (!word.starts_with("NEAR")) return false;
  if (word.size() == 4) return true;
  if (word.size() == 5 || word[4] != '/') return false;
  for (char c : word.substr(5))
    if (c < '0' || c > '9') return false;
  return true;
}

TTokenKind BareWordKind(std::string_view word) {
  if (word == "OR") return TTokenKind::tkOr;
  if (word == "AND" || IsNear(word)) return TTokenKind::tkConnector;
  if (word == "NOT") return TTokenKind::tkNot;
  return TTokenKind::tkTerm;
}

// The tokens of Query as the engine cuts it: phrases in quotation marks (an unclosed one
// runs to the end), parentheses, and bare words ending at a blank, a parenthesis or a
// quotation mark. A minus alone right before a phrase or an opening parenthesis, or at the
// start of a bare word that is no operator, marks the next term as excluded.
std::vector<TToken> Tokenize(std::string_view query) {
  std::vector<TToken> tokens;
  size_t i = 0;
  const size_t n = query.size();
  while (i < n) {
    if (Blanks.Contains(query[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    if (query[i] == '(' || query[i] == ')') {
      tokens.push_back(
          {query[i] == '(' ? TTokenKind::tkOpen : TTokenKind::tkClose, query.substr(i, 1), false});
      ++i;
      continue;
    }
    if (query[i] == '"') {
      const size_t close = query.find('"', i + 1);
      i = close == std::string_view::npos ? n : close + 1;
      tokens.push_back({TTokenKind::tkTerm, query.substr(start, i - start), false});
      continue;
    }
    while (i < n && !WordEnds.Contains(query[i]))
      ++i;
    const std::string_view word = query.substr(start, i - start);
    if (word == "-" && i < n && (query[i] == '"' || query[i] == '(')) {
      // The phrase or group that follows at once is excluded.
      if (query[i] == '(') {
        tokens.push_back({TTokenKind::tkOpen, query.substr(i, 1), true});
        ++i;
      } else {
        const size_t close = query.find('"', i + 1);
        const size_t end = close == std::string_view::npos ? n : close + 1;
        tokens.push_back({TTokenKind::tkTerm, query.substr(i, end - i), true});
        i = end;
      }
      continue;
    }
    if (word.size() > 1 && word[0] == '-' && BareWordKind(word.substr(1)) == TTokenKind::tkTerm) {
      tokens.push_back({TTokenKind::tkTerm, word.substr(1), true});
      continue;
    }
    tokens.push_back({BareWordKind(word), word, false});
  }
  return tokens;
}

// A piece of a group's output: a text, or (Group >= 0) a whole group.
struct TPiece {
  std::string_view Text;
  int32_t Group = -1;
};

// A parenthesised group (or the whole query): its pieces in order, and the excluded terms
// of the run of terms it is in, written behind that run when it ends.
struct TGroup {
  std::vector<TPiece> Pieces;
  std::vector<TPiece> Excluded;
  bool AfterConnector = false; // the last piece is an AND or a NEAR
  bool AfterNot = false;       // the last piece is a NOT
  void EndRun() {
    Pieces.insert(Pieces.end(), Excluded.begin(), Excluded.end());
    Excluded.clear();
  }
  void Add(TPiece piece) {
    Pieces.push_back(piece);
    AfterConnector = AfterNot = false;
  }
  // Adds an excluded term or group: behind the run, as "NOT" and the piece; an AND or NEAR
  // just written before it goes, as the NOT joins it to the run.
  void AddExcluded(TPiece piece) {
    if (AfterConnector) Pieces.pop_back();
    Excluded.push_back({"NOT"});
    Excluded.push_back(piece);
    AfterConnector = AfterNot = false;
  }
};

// Appends a piece's text, a blank between two pieces but none inside parentheses.
void Append(std::string& out, std::string_view text) {
  if (!out.empty() && out.back() != '(' && text != ")") out += ' ';
  out += text;
}

} // namespace

std::string mwFullTextQuery(const std::string& text) {
  const std::vector<TToken> tokens = Tokenize(text);
  bool anyExcluded = false;
  for (const TToken& token : tokens)
    anyExcluded = anyExcluded || token.Excluded;
  if (!anyExcluded) return text;

  std::vector<TGroup> groups(1);
  std::vector<int32_t> open{0};
  for (const TToken& token : tokens) {
    const int32_t current = open.back();
    switch (token.Kind) {
    case TTokenKind::tkTerm:
      // "NOT -word" excludes the word once.
      if (!token.Excluded || groups[current].AfterNot)
        groups[current].Add({token.Text});
      else
        groups[current].AddExcluded({token.Text});
      break;
    case TTokenKind::tkOpen: {
      const auto group = static_cast<int32_t>(groups.size());
      groups.emplace_back();
      groups[group].Pieces.push_back({"("});
      if (token.Excluded && !groups[current].AfterNot)
        groups[current].AddExcluded({{}, group});
      else
        groups[current].Add({{}, group});
      open.push_back(group);
      break;
    }
    case TTokenKind::tkClose:
      groups[current].EndRun();
      groups[current].Add({")"});
      if (open.size() > 1) {
        open.pop_back();
        TGroup& parent = groups[open.back()];
        parent.AfterConnector = parent.AfterNot = false;
      }
      break;
    case TTokenKind::tkOr:
      groups[current].EndRun();
      groups[current].Add({token.Text});
      break;
    case TTokenKind::tkConnector:
      groups[current].Add({token.Text});
      groups[current].AfterConnector = true;
      break;
    case TTokenKind::tkNot:
      groups[current].Add({token.Text});
      groups[current].AfterNot = true;
      break;
    }
  }
  for (TGroup& group : groups)
    group.EndRun();

  // Each group is written where its piece stands in its parent.
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::vector<std::pair<int32_t, size_t>> walk{{0, 0}};
  while (!walk.empty()) {
    auto& [group, next] = walk.back();
    if (next == groups[group].Pieces.size()) {
      walk.pop_back();
      continue;
    }
    const TPiece piece = groups[group].Pieces[next++];
    if (piece.Group >= 0)
      walk.push_back({piece.Group, 0});
    else
      Append(out, piece.Text);
  }
  return out;
}
