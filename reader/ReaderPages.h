// The pages the reader writes itself, as UTF-8 HTML texts, without any window: the
// article page (the page frame around the wiki engine's HTML of an article, with the
// built-in style rules, title, redirect line and footer), the road from an article to
// that page through the engine's three timed stages, the search results page and the
// welcome and help page with the database files of a folder.
#pragma once

#include "wiki/mwTree.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TmwArticle;
class TmwTagExtension;
class TmwWikiDB;
class TmwWriter;

// The reader's page HTML head up to the title text.
inline constexpr const char* ReaderHtmlHead =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><title>";

// Writes the built-in style block, from "</title><style type=\"text/css\"><!--" to
// "--></style>": the rules every page of the reader carries.
void AddBuiltInStyleBlock(TmwWriter& writer);

// The footer's time of a Julian day (UTC): "yyyy-mm-dd, at hh:nn", the time rounded to
// the nearest millisecond first, so 16:59:59.9996 is 17:00.
std::string FooterTimeText(double julianDay);

// The address under which the viewer marks a followed link to Title as visited: the form
// the page's links carry, "/wiki/" and the title with blanks as "_" and other bytes
// outside "-", ".", "/", digits, ":", letters and "_" as "%" and two hex digits.
std::string VisitedLinkUrl(const std::string& title);

// Writes the whole article page of Article: head with the title, the built-in style
// block, StyleSheet (when not empty) in its own style element, the body with the top
// anchor, the heading, the redirect line (RedirectedFrom not empty), the tree as HTML
// with the reader's flags and Extensions, and the footer with the time stamp.
void WriteArticlePage(TmwWriter& writer, TmwWikiDB& wiki, const TmwArticle& article,
                      const std::string& redirectedFrom, const mwTreeNodeRec* root,
                      std::span<TmwTagExtension* const> extensions, const std::string& styleSheet);

// The three stages of rendering an article, in the order they run.
enum class TPageStage { psTemplates, psWiki, psHtml };
// Told the milliseconds of a stage as soon as it has ended.
using TPageStageEvent = std::function<void(TPageStage stage, uint32_t milliseconds)>;

// Renders Article into its whole page HTML: template expansion into a buffer as large as
// the wiki text, conversion into a parse tree, and the article page written into a buffer
// as large as the expanded text; each stage timed by the tick count and reported to
// OnStage (when given) as it ends. The buffers and the tree live only during the call;
// exceptions pass through after they are freed.
std::string RenderArticlePage(TmwWikiDB& wiki, const TmwArticle& article,
                              const std::string& redirectedFrom,
                              std::span<TmwTagExtension* const> extensions,
                              const std::string& styleSheet, const TPageStageEvent& onStage);

// The search results page: the head with "Search results for: " and Text (HTML-escaped)
// as title, the built-in style block, and Fragment (the engine's results) as body.
std::string SearchResultsPage(const std::string& text, const std::string& fragment);

// The page shown in place of an article that cannot be shown: Title as its title, the
// built-in style block, the title as heading and Message (HTML-escaped) in the message
// box after "Error:".
std::string ErrorPage(const std::string& title, const std::string& message);

// The database files of Folder (which ends with a path delimiter): the entries matching
// "*.dorv" with the extension in any letter case, in the order the file system lists
// them. None when the folder does not exist.
std::vector<std::u16string> ListDatabaseFiles(const std::u16string& folder);

// The welcome and help page: Message in a box (with "Error:" before it when IsError;
// inserted as markup, unescaped), the introduction, links that open each of Files in
// Folder (names HTML-escaped in the page, so that the links hand the raw names back) or
// the paragraph for a folder without databases, and the help.
std::string WelcomePage(const std::string& message, bool isError, const std::u16string& folder,
                        const std::vector<std::u16string>& files);

// The product's web address, shown in the options menu and the help.
inline constexpr const char* ProductWebAddress = "https://www.vellumor.org/";
