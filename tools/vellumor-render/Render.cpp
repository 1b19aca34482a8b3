// vellumor-render's command line, stages and search (see Render.h).
#include "tools/vellumor-render/Render.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWikiDB.h"
#include "wiki/mwWriter.h"

#include <exception>

namespace {

const char* const Usage = "usage: vellumor-render DB TITLE [--fetch | --stage NAME]\n"
                          "       vellumor-render DB --search TEXT [--fulltext]\n"
                          "stages: fetch, expand, tree, html, page (the default)\n";

// The time a search may take in its second phase, as the reader allows it.
constexpr uint32_t SearchTimeoutMs = 5000;

// The article's wiki text as stored.
void StageFetch(TmwWikiDB&, const TmwArticle& article, std::ostream& out, std::ostream&) {
  out << article.Text << '\n';
}

// The page as it stands after template expansion, templates fetched from the same file,
// as the reader expands it; the parse tree points into it, so it must outlive the tree.
std::string ExpandedText(TmwWikiDB& wiki, const TmwArticle& article) {
  TmwTemplate expander;
  expander.Wiki = &wiki;
  TmwWriter writer;
  expander.Expand(article.Title, article.Text, &writer);
  return writer.GetAsString();
}

void StageExpand(TmwWikiDB& wiki, const TmwArticle& article, std::ostream& out, std::ostream&) {
  out << ExpandedText(wiki, article) << '\n';
}

// The parse tree of Text, freed with its owner.
struct TPageTree {
  TPageTree(TmwWikiDB& wiki, const std::string& text) {
    TMediaWikiConverter converter;
    converter.Wiki = &wiki;
    Root = converter.Parse(text.data(), static_cast<int32_t>(text.size()));
  }
  ~TPageTree() { mwFreeTree(Root); }
  TPageTree(const TPageTree&) = delete;
  TPageTree& operator=(const TPageTree&) = delete;
  mwTreeNodeRec* Root;
};

// The page body HTML of Tree, written as the reader writes it.
std::string PageHtml(TmwWikiDB& wiki, const TmwArticle& article, const TPageTree& tree) {
  TmwPageExtensions extensions;
  TmwWriter writer;
  RenderTree(tree.Root, wiki, writer, extensions.All, rfPage, article.Title);
  return writer.GetAsString();
}

void StageTree(TmwWikiDB& wiki, const TmwArticle& article, std::ostream& out, std::ostream&) {
  const std::string text = ExpandedText(wiki, article);
  out << mwTreeToString(TPageTree(wiki, text).Root) << '\n';
}

void StageHtml(TmwWikiDB& wiki, const TmwArticle& article, std::ostream& out, std::ostream&) {
  const std::string text = ExpandedText(wiki, article);
  out << PageHtml(wiki, article, TPageTree(wiki, text)) << '\n';
}

// The whole road, each stage timed by the tick count as the reader times it.
void StagePage(TmwWikiDB& wiki, const TmwArticle& article, std::ostream& out, std::ostream& err) {
  const uint32_t start = GetTickCount();
  const std::string text = ExpandedText(wiki, article);
  const uint32_t expanded = GetTickCount();
  const TPageTree tree(wiki, text);
  const uint32_t converted = GetTickCount();
  const std::string html = PageHtml(wiki, article, tree);
  const uint32_t written = GetTickCount();
  out << html << '\n';
  err << "Tpl: " << TickDiff(start, expanded) << " ms\nWiki: " << TickDiff(expanded, converted)
      << " ms\nHTML: " << TickDiff(converted, written) << " ms\n";
}

const TRenderStage* FindStage(const std::string& name) {
  for (const TRenderStage& stage : RenderStages())
    if (name == stage.Name) return &stage;
  return nullptr;
}

struct TCommandLine {
  std::string Db, Title, Stage, SearchText;
  bool HasTitle = false, Search = false, FullText = false;
};

// Fills Line from Args; false (with the reason on Err) for wrong use.
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& line, std::ostream& err) {
  if (args.empty()) return false;
  line.Db = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        err << "vellumor-render: " << arg << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--fetch") {
      if (!line.Stage.empty() && line.Stage != "fetch") return false;
      line.Stage = "fetch";
    } else if (arg == "--stage") {
      std::string stage;
      if (!value(stage)) return false;
      if (!line.Stage.empty() && line.Stage != stage) return false;
      line.Stage = stage;
    } else if (arg == "--search") {
      if (line.Search || !value(line.SearchText)) return false;
      line.Search = true;
    } else if (arg == "--fulltext") {
      line.FullText = true;
    } else if (arg.starts_with("--") || line.HasTitle) {
      err << "vellumor-render: unexpected argument " << arg << '\n';
      return false;
    } else {
      line.Title = arg;
      line.HasTitle = true;
    }
  }
  // Exactly one of a title and a search; stages go with titles, --fulltext with searches.
  if (line.Search == line.HasTitle) return false;
  if (line.Search && !line.Stage.empty()) return false;
  if (!line.Search && line.FullText) return false;
  if (line.Stage.empty()) line.Stage = DefaultRenderStage;
  return true;
}

// Hands the article back to the wiki on every way out.
class TArticleHold {
public:
  TArticleHold(TmwWikiDB& wiki, TmwArticle* article) : FWiki(wiki), FArticle(article) {}
  ~TArticleHold() {
    if (FArticle) FWiki.ReleaseArticle(FArticle);
  }
  TArticleHold(const TArticleHold&) = delete;
  TArticleHold& operator=(const TArticleHold&) = delete;

private:
  TmwWikiDB& FWiki;
  TmwArticle* FArticle;
};

// The command of line on the open store.
int RunOnStore(const TCommandLine& line, TmwWikiDB& wiki, std::ostream& out, std::ostream& err) {
  if (line.Search) {
    int64_t firstId = 0;
    std::string html;
    const int32_t count =
        wiki.Search(line.SearchText, firstId, html, line.FullText, SearchTimeoutMs);
    out << html << '\n';
    err << count << (count == 1 ? " result" : " results");
    if (count > 0) err << ", first id " << firstId;
    err << '\n';
    return 0;
  }
  const TRenderStage* stage = FindStage(line.Stage);
  std::string redirectedFrom, redirectTarget;
  TmwArticle* article = wiki.FetchArticleByTitle(line.Title, redirectedFrom, redirectTarget);
  TArticleHold hold(wiki, article);
  if (!article) {
    err << "vellumor-render: no article titled " << line.Title << '\n';
    return 1;
  }
  if (!redirectedFrom.empty())
    err << "redirected from: " << redirectedFrom << "\nredirect target: " << redirectTarget << '\n';
  stage->Run(wiki, *article, out, err);
  return 0;
}

int Run(const TCommandLine& line, std::ostream& out, std::ostream& err) {
  TmwWikiDB wiki;
  try {
    wiki.Open(UTF8Decode(line.Db));
  } catch (const Exception& e) {
    err << "vellumor-render: cannot open " << line.Db << ": " << e.GetMessage() << '\n';
    return 1;
  }
  // A damaged file may fail only when a page is read: the message names it.
  try {
    return RunOnStore(line, wiki, out, err);
  } catch (const ESQLite3& e) {
    RaiseDatabaseFileError(UTF8Decode(line.Db), e);
  }
}

} // namespace

const std::vector<TRenderStage>& RenderStages() {
  static const std::vector<TRenderStage> stages = {
      {"fetch", StageFetch}, {"expand", StageExpand}, {"tree", StageTree},
      {"html", StageHtml},   {"page", StagePage},
  };
  return stages;
}

int RenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCommandLine line;
  if (!ParseCommandLine(args, line, err)) {
    err << Usage;
    return 2;
  }
  if (!line.Search && !FindStage(line.Stage)) {
    err << "vellumor-render: unknown stage " << line.Stage << '\n' << Usage;
    return 2;
  }
  try {
    return Run(line, out, err);
  } catch (const std::exception& e) {
    err << "vellumor-render: " << e.what() << '\n';
    return 1;
  }
}
