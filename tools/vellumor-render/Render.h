// The work of vellumor-render: parsing its command line, opening a database file as a
// wiki and printing, for one title, what a stage of the page road produces, or the
// results fragment of a search. The stages form a table so that each part of the road
// adds its own row.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class TmwArticle;
class TmwWikiDB;

// One stage the tool can print: Run writes what the engine makes of Article into Out and
// any figures about the work into Err. It may raise; the tool reports the exception and
// fails.
struct TRenderStage {
  const char* Name;
  void (*Run)(TmwWikiDB& wiki, const TmwArticle& article, std::ostream& out, std::ostream& err);
};

// The stages by name, and the one used when the command line names none:
//   fetch   the wiki text as stored
//   expand  the wiki text after template expansion
//   tree    the parse tree of the page in its compact text form
//   html    the page body HTML, as the reader writes it
//   page    the whole page road (expansion, conversion, HTML) with the reader's flags and
//           tag extensions: the page body HTML, and the milliseconds of the three stages
//           on Err as "Tpl: N ms", "Wiki: N ms" and "HTML: N ms", one a line
const std::vector<TRenderStage>& RenderStages();
inline constexpr const char* DefaultRenderStage = "page";

// Runs the tool on Args (the arguments after the program name):
//   DB TITLE [--fetch | --stage NAME]   the article TITLE (one redirect followed, the
//                                       redirect facts on Err) through the stage NAME
//                                       (the whole page road when none is named)
//   DB --search TEXT [--fulltext]       the results fragment of a title or full-text search
// Options may stand in any order after DB. Returns the exit status: 0 on success, 1 when
// the file cannot be opened, the title is not stored or a stage fails (a message on Err),
// 2 for wrong use (the usage text on Err).
int RenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
