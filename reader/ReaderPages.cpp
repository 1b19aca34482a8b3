// The reader's own pages: article frame, search results, welcome and help.
#include "reader/ReaderPages.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"
#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWikiDB.h"
#include "wiki/mwWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The built-in style rules, written one after another with nothing between them.
constexpr const char* StyleRules[] = {
    "a{text-decoration:none;color:#002bb8;background:none}",
    "a:visited{color:#5a3696}",
    "a:active{color:#faa700}",
    "a:hover{text-decoration:underline}",
    "body{color:black;line-height:1.5em}",
    "dd{line-height:1.5em;margin-left:2em;margin-bottom:.1em}",
    "dl{margin-top:.2em;margin-bottom:.5em}",
    "dt{font-weight:bold;\tmargin-bottom:.1em}",
    "div.floatleft,div.float-left,table.floatleft,table.float-left{float:left;clear:left;"
    "position:relative;margin:0 .5em .5em 0;border:0}",
    "div.floatright,div.float-right,table.floatright,table.float-right{float:right;clear:right;"
    "position:relative;margin:0 0 .5em .5em;border:0}",
    "li{margin-bottom:.1em}",
    "h1,h2,h3,h4,h5,h6{border-bottom:1px solid #aaa;color:black}",
    "ol{line-height:1.5em;margin:.3em 0 0 3.2em;padding:0}",
    "p{margin:.4em 0 .5em 0;line-height:1.5em}",
    "pre{margin:0.5em 0;padding:0.5em;border:1px dashed #2f6fab;color:black;"
    "background-color:#f9f9f9}",
    "table{color:black;background-color:white}",
    "table.prettytable,table.wikitable{margin:1em 1em 1em 0;background:#f9f9f9;"
    "border:1px #aaa solid;border-collapse:collapse}",
    "table.prettytable th,table.prettytable td,table.wikitable th,table.wikitable td{"
    "border:1px #aaa solid;padding: 0.2em}",
    "table.prettytable caption,table.wikitable caption{margin-left:inherit;"
    "margin-right:inherit;font-weight:bold}",
    "ul{line-height:1.5em;margin:.3em 0 0 1.5em;padding:0}",
    ".catlinks{border:1px solid #aaa;background-color:#f9f9f9;padding:5px;margin-top:1em;"
    "clear:both}",
    ".hiddenStructure{display:none}",
    ".infobox {border:1px solid #aaa;background-color:#f9f9f9;color:black;margin-bottom:0.5em;"
    "margin-left:1em;padding:0.2em;float:right;clear: right}",
    ".toc{border:1px solid #aaa;background-color:#f9f9f9;padding:5px;font-size: 95%}",
    "#contentSub{font-size: 84%;line-height:1.2em;margin:0 0 1.4em 1em;color:#7d7d7d}",
};

// Writes Text with the four characters HTML reserves as entities, nothing decoded first,
// so that the page shows Text exactly as it was typed.
void AddEscaped(TmwWriter& writer, const std::string& text) {
  // An entity already in Text is escaped once more: the "&" of a typed "&amp;" becomes an entity
  // itself, so the page shows all five typed characters.
  for (char c : text)
    writer.AddHtmlChar(c);
}

// The message box's opening tag (also used by the help's installation note).
constexpr const char* MessageBoxTag =
    "<p style=\"background-color:#ffe888;border:1px solid #999999;padding:0.3em\">";

// The help of the welcome page, after the database list.
constexpr const char* HelpSections[] = {
    "<h2><a name=\"installation\"></a>Installation</h2>",
    MessageBoxTag,
    "The latest version of Vellumor is found at <a href=\"https://www.vellumor.org/\">"
    "www.vellumor.org</a>.</p>",
    "<p>Vellumor is a single portable program. It needs no installation and changes "
    "nothing on your system but a small ini file beside itself, in which it keeps its "
    "settings. Start the program &quot;Vellumor&quot; from a file manager (double-click "
    "it) or from the command line.</p>",

    "<h2><a name=\"import\"></a>Importing a database dump</h2>",
    "<p>Before Vellumor can show a Wiki, its database dump must be downloaded and imported "
    "into a Vellumor database.</p>",
    "<h3>Download the Wiki backup</h3>",
    "<p>The Wikimedia Foundation offers backups of all its Wikis for download. These are "
    "the download pages of some language editions of Wikipedia:</p><ul>"
    "<li><a href=\"https://dumps.wikimedia.org/enwiki/latest/\">English Wikipedia</a> "
    "(about 20 GB)</li>"
    "<li><a href=\"https://dumps.wikimedia.org/dewiki/latest/\">German Wikipedia</a> "
    "(about 6 GB)</li>"
    "<li><a href=\"https://dumps.wikimedia.org/eswiki/latest/\">Spanish Wikipedia</a> "
    "(about 4 GB)</li>"
    "<li><a href=\"https://dumps.wikimedia.org/backup-index.html\">All Wikis</a></li></ul>",
    "<p>On the download page, look for the file whose name ends with</p>"
    "<pre>pages-articles.xml.bz2</pre>"
    "<p>It holds the articles, templates, image descriptions and primary meta pages. No "
    "other file of a dump is used.</p>",
    "<h3>Import the XML dump into a Vellumor database</h3>",
    "<p>Start the program &quot;Vellumor_Importer&quot; from a file manager or from the "
    "command line, enter or browse for the dump file and the "
    "database file, and click the &quot;Import Now!&quot; button. More memory for the "
    "database (the &quot;RAM for database&quot; slider) speeds up the import of large "
    "dumps. Once the import has finished, the dump file is no longer needed.</p>",

    "<h2><a name=\"usage\"></a>Vellumor usage</h2>",
    "<p>Start Vellumor and <a href=\"openFile://\"><b>open a database</b></a>. Vellumor "
    "shows a random page of it. The search box at the top of the window is reached with "
    "CTRL+L from anywhere.</p>",
    "<h3>&quot;Go&quot; to a page</h3>",
    "<p>&quot;Go&quot; looks up the page whose title is typed in the search box. It is "
    "fast, but needs the exact title (letter case does not matter). When you do not know "
    "the exact title, use &quot;Search&quot;.</p>",
    "<h3>&quot;Search&quot; for words in page names</h3>",
    "<p>&quot;Search&quot; runs a full-text search in the page titles. Queries are written "
    "like this:</p><dl>"
    "<dt>Capitalization</dt><dd>Searches ignore letter case: paris finds Paris.</dd>"
    "<dt>Automatic &quot;and&quot; queries</dt><dd>All terms must occur: new york finds "
    "titles with both words.</dd>"
    "<dt>Phrase searches</dt><dd>Words in quotation marks must occur together, in this "
    "order: &quot;new york&quot;.</dd>"
    "<dt>Negative terms</dt><dd>A minus sign before a word excludes titles with it: "
    "york -new.</dd>"
    "<dt>&quot;OR&quot; search</dt><dd>An upper-case OR between terms finds titles with "
    "either: paris OR london. Parentheses group terms: (paris OR london) hotel.</dd>"
    "<dt>Prefix search</dt><dd>An asterisk after a word finds every word that begins "
    "with it: class* finds class, classmate and classes.</dd></dl>",
    "<h3>Find in page text</h3>",
    "<p>CTRL+F shows the find panel below the page. F3 finds the next match, SHIFT+F3 the "
    "previous one.</p>",
    "<h3>Font selection</h3>",
    "<p>To show all characters of a Wiki, a Unicode font is needed. The fonts of the pages "
    "are chosen from the popup menu of the &quot;Options&quot; button.</p>",
    "<h3>Load a Wiki database at start-up</h3>",
    "<p>A database file given as the first command-line parameter is opened when Vellumor "
    "starts from the command line, for example</p>"
    "<pre>Vellumor /home/me/wikis/enwiki.dorv</pre>"
    "<p>The same works from a desktop launcher that names the file after the program.</p>",

    "<h2>License and Legal</h2>",
    "<p>Vellumor is free software. It is provided as is, without warranty of any kind, "
    "express or implied; in no event shall its authors be liable for any claim, damages "
    "or other liability arising from its use. The content of a Wiki is subject to that "
    "Wiki's own license.</p>",
    "<h2>3rd Party Licenses and Trademarks</h2>",
    "<p><small>Vellumor contains the SQLite database engine, which is in the public "
    "domain; the zlib compression library by Jean-loup Gailly and Mark Adler under the "
    "zlib license; the bzip2 library by Julian Seward under its BSD-style license; and "
    "the libxml2 library under the MIT license. Wikipedia is a trademark of the Wikimedia "
    "Foundation. All other trademarks are the property of their respective owners."
    "</small></p>",
};

// Whether Name ends with ".dorv" in any letter case.
bool IsDatabaseFileName(const std::u16string& name) {
  // The length of ".dorv" in UTF-16 units; it must change together with the literal compared
  // below.
  constexpr size_t ExtLength = 5;
  // The size test has to come first: for a name of 3 units the subtraction would wrap around and
  // substr would throw. Because it asks for more than 5, a file named just ".dorv" is not listed.
  return name.size() > ExtLength &&
         WideUpperCaseText(std::u16string_view(name).substr(name.size() - ExtLength)) == u".DORV";
}

// A directory listing, closed on every way out.
class TFileListing {
public:
  // A search that finds nothing or fails leaves FFound false; Rec may be read only when Found is
  // true.
  TFileListing(const std::u16string& pattern, uint32_t attr)
      : FFound(WideFindFirst(pattern, attr, FRec) == 0) {}
  // Closes only a search that was opened, and also runs when a push_back in the listing loop
  // throws.
  ~TFileListing() {
    if (FFound) WideFindClose(FRec);
  }
  // A copy would hold the same open search and close it a second time.
  TFileListing(const TFileListing&) = delete;
  TFileListing& operator=(const TFileListing&) = delete;
  bool Found() const { return FFound; }
  const TSearchRecW& Rec() const { return FRec; }
  // Overwrites the one record that Rec refers to, so whatever is needed of an entry must be copied
  // before the call.
  bool Next() { return WideFindNext(FRec) == 0; }

private:
  // Must stay declared before FFound: members are initialized in this order, and the initializer
  // of FFound already has WideFindFirst fill this record.
  TSearchRecW FRec;
  bool FFound;
};

} // namespace

// Begins by closing the title element, so it has to follow ReaderHtmlHead and the title's text
// directly. It leaves the head open, which lets WriteArticlePage add a second style block; each
// caller closes the head itself.
void AddBuiltInStyleBlock(TmwWriter& writer) {
  writer.AddStr("</title><style type=\"text/css\"><!--\n");
  // Array order is cascade order: "a:visited" and "a:active" weigh the same, so a visited link
  // takes the active colour while pressed only because that rule comes later.
  for (const char* rule : StyleRules)
    writer.AddStr(rule);
  writer.AddStr("--></style>");
}

// Turns the day number into whole milliseconds first and splits those into day and minute, so that
// date and time come from one rounded value. With a fraction a hair below 0.5, rounding gives
// 43200000 ms and the text 12:00, where cutting off would give 11:59. Values that are not finite,
// or lie 3 million days or more from zero, become 0 before any conversion to an integer.
std::string FooterTimeText(double julianDay) {
  const double dateTime = JulianDayToDateTime(julianDay);
  constexpr double MsPerDay = 86400000.0;
  // A time stamp beyond any calendar is shown as the start of the day count.
  const double msTotal = std::isfinite(dateTime) && std::fabs(dateTime) < 3.0e6
                             ? std::nearbyint(dateTime * MsPerDay)
                             : 0.0;
  // Rounding down, not toward zero, keeps the time of day from going negative: -0.25 days is
  // -21600000 ms, which gives day -1 and 64800000 ms, that is 18:00.
  const double days = std::floor(msTotal / MsPerDay);
  const auto msOfDay = static_cast<int64_t>(msTotal - days * MsPerDay);
  int year = 0, month = 0, day = 0;
  DecodeDate(days, year, month, day);
  // Seconds are dropped, not rounded, so the last millisecond of a day, 86399999, gives minute
  // 1439 and 23:59 and never 24:00.
  const int64_t minutes = msOfDay / 60000;
  return Format(
      "%.4d-%.2d-%.2d, at %.2d:%.2d",
      {year, month, day, static_cast<int32_t>(minutes / 60), static_cast<int32_t>(minutes % 60)});
}

std::string VisitedLinkUrl(const std::string& title) {
  // Sized for a title in which every byte becomes a three-character escape, with 16 more for the
  // prefix: a title of 10 bytes asks for 46.
  TmwWriter writer(-static_cast<int32_t>(title.size() * 3 + 16));
  writer.AddStr("/wiki/");
  writer.AddEncodedStr(title, '_', '%');
  return writer.GetAsString();
}

// Writes the page strictly front to back into the caller's writer: head, styles, heading, redirect
// note, the rendered tree, footer. Nothing is returned or inserted later, so each element must be
// closed before the next part is written.
void WriteArticlePage(TmwWriter& writer, TmwWikiDB& wiki, const TmwArticle& article,
                      const std::string& redirectedFrom, const mwTreeNodeRec* root,
                      std::span<TmwTagExtension* const> extensions, const std::string& styleSheet) {
  writer.AddStr(ReaderHtmlHead);
  writer.AddStr(article.Title);
  AddBuiltInStyleBlock(writer);
  // Placed after the built-in rules so that a rule of the same weight in this sheet wins over the
  // built-in one. An empty sheet writes no element at all.
  if (!styleSheet.empty()) {
    writer.AddStr("<style type=\"text/css\">");
    writer.AddStr(styleSheet);
    writer.AddStr("</style>");
  }
  // The class carries the title, so a style sheet can address a single page. The anchor after it
  // is the target of "#top" links.
  writer.AddStr("</head><body class=\"page-");
  writer.AddCssClassName(article.Title);
  writer.AddStr("\"><a name=\"top\" id=\"top\"></a><h1>");
  writer.AddHtmlStr(article.Title);
  writer.AddStr("</h1>");
  // An empty RedirectedFrom means the page was reached directly. The id picks up the small grey
  // text of the built-in "#contentSub" rule.
  if (!redirectedFrom.empty()) {
    writer.AddStr("<p id=\"contentSub\">Redirected from ");
    writer.AddHtmlStr(redirectedFrom);
    writer.AddStr("</p>");
  }
  RenderTree(root, wiki, writer, extensions, rfPage, article.Title);
  // The time is labelled UTC without any zone conversion here, so the article's Timestamp has to
  // be a Julian day in UTC already.
  writer.AddStr("<p align=right><small>This page was last changed on ");
  writer.AddStr(FooterTimeText(article.Timestamp));
  writer.AddStr(" UTC</small></p></body></html>");
}

// Runs three stages, each feeding the next: the expander writes wiki text into a buffer, the
// converter parses that buffer into a tree, and WriteArticlePage turns the tree into HTML. Each
// helper lives in a block of its own, so its destruction falls within the time measured for its
// stage and its memory is released before the next stage starts.
std::string RenderArticlePage(TmwWikiDB& wiki, const TmwArticle& article,
                              const std::string& redirectedFrom,
                              std::span<TmwTagExtension* const> extensions,
                              const std::string& styleSheet, const TPageStageEvent& onStage) {
  // Sizes a writer from the text it is fed: 10000 bytes give -10000, an empty text -4096. The cap
  // is applied while the value is still a size_t, before the narrowing to int32_t.
  auto capacity = [](size_t size) {
    return -static_cast<int32_t>(size == 0 ? 4096 : std::min<size_t>(size, mwWriterLimit));
  };
  // The tick count wraps to 0 after about 49.7 days, so a single reading means nothing; only the
  // difference of two is reported.
  uint32_t start = GetTickCount();
  // Declared before the tree and therefore destroyed after it: the buffer handed to the parser
  // outlives the tree, also when a later stage throws.
  TmwWriter expanded(capacity(article.Text.size()));
  {
    TmwTemplate expander;
    expander.Wiki = &wiki;
    expander.Expand(article.Title, article.Text, &expanded);
  }
  if (onStage) onStage(TPageStage::psTemplates, TickDiff(start, GetTickCount()));

  // Read again after the callback, so that time spent in onStage is not charged to the next stage.
  start = GetTickCount();
  // Starts empty and takes over the parser's result below; mwFreeTree then runs on every way out,
  // including an exception during rendering.
  std::unique_ptr<mwTreeNodeRec, void (*)(mwTreeNodeRec*)> tree(nullptr, mwFreeTree);
  {
    TMediaWikiConverter converter;
    converter.Wiki = &wiki;
    // The parser gets the buffer with its length, so the expanded text must not be written to
    // while it runs.
    tree.reset(converter.Parse(expanded.GetBuffer(), static_cast<int32_t>(expanded.Length())));
  }
  if (onStage) onStage(TPageStage::psWiki, TickDiff(start, GetTickCount()));

  start = GetTickCount();
  std::string html;
  {
    // The expanded text's length is only a starting estimate, since the HTML also carries styles,
    // heading and footer.
    TmwWriter page(capacity(expanded.Length()));
    WriteArticlePage(page, wiki, article, redirectedFrom, tree.get(), extensions, styleSheet);
    html = page.GetAsString();
  }
  // Taken before the tree is freed, so that psHtml covers rendering alone. The tree is then
  // released before the callback, which may run for long, instead of being held through it.
  const uint32_t end = GetTickCount();
  tree.reset();
  if (onStage) onStage(TPageStage::psHtml, TickDiff(start, end));
  return html;
}

// Text is what the user typed and is escaped; Fragment is inserted as it stands and must be
// finished HTML, with any titles in it already escaped by whoever built it.
std::string SearchResultsPage(const std::string& text, const std::string& fragment) {
  TmwWriter writer(-static_cast<int32_t>(fragment.size() + 4096));
  writer.AddStr(ReaderHtmlHead);
  writer.AddStr("Search results for: ");
  AddEscaped(writer, text);
  AddBuiltInStyleBlock(writer);
  writer.AddStr("</head><body>");
  writer.AddStr(fragment);
  writer.AddStr("</body></html>");
  return writer.GetAsString();
}

// Title and message are both plain text and are escaped here, so markup in them shows literally.
// This differs from WelcomePage, whose message is taken as HTML.
std::string ErrorPage(const std::string& title, const std::string& message) {
  TmwWriter writer(-4096);
  writer.AddStr(ReaderHtmlHead);
  AddEscaped(writer, title);
  AddBuiltInStyleBlock(writer);
  writer.AddStr("</head><body><h1>");
  AddEscaped(writer, title);
  writer.AddStr("</h1>");
  writer.AddStr(MessageBoxTag);
  writer.AddStr("<b>Error:</b> ");
  AddEscaped(writer, message);
  writer.AddStr("</p></body></html>");
  return writer.GetAsString();
}

// Returns bare file names without the folder, in the order the search delivers them; nothing is
// sorted.
std::vector<std::u16string> ListDatabaseFiles(const std::u16string& folder) {
  std::vector<std::u16string> files;
  // The star is appended directly, so Folder must end with its delimiter: "/data" without one
  // would search "/" for names beginning with "data".
  TFileListing listing(folder + u"*", 0x3F);
  if (!listing.Found()) return files;
  // The first entry is already in the record once the search is opened, so it is examined before
  // Next is called; testing Next first would lose it.
  do {
    const TSearchRecW& rec = listing.Rec();
    // A folder may carry the extension too, so "old.dorv" is listed only if it is not a directory.
    if (!(rec.Attr & FILE_ATTRIBUTE_DIRECTORY) && IsDatabaseFileName(rec.Name))
      files.push_back(rec.Name);
  } while (listing.Next());
  return files;
}

// Builds the page from an optional message box, the greeting, either the list of databases or a
// hint for opening one, and the help. Message is inserted as HTML, so a caller passing plain text
// has to escape it; IsError has no effect while Message is empty.
std::string WelcomePage(const std::string& message, bool isError, const std::u16string& folder,
                        const std::vector<std::u16string>& files) {
  TmwWriter writer(-32768);
  writer.AddStr(ReaderHtmlHead);
  AddBuiltInStyleBlock(writer);
  writer.AddStr("</head><body>");
  if (!message.empty()) {
    writer.AddStr(MessageBoxTag);
    if (isError) writer.AddStr("<b>Error:</b> ");
    writer.AddStr(message);
    writer.AddStr("</p>");
  }
  writer.AddStr("<h1>Welcome to Vellumor</h1>");
  writer.AddStr("<p>Did you ever want to take Wikipedia with you while you are offline? ");
  writer.AddStr("Call on Vellumor: It is a portable application ");
  writer.AddStr("that delivers the Wikipedia of your choice to wherever you go.</p>");
  // An empty list takes the other branch, which offers the same two open links in a sentence
  // instead of an empty list element.
  if (!files.empty()) {
    const std::string folderUtf8 = WideToUtf8(folder);
    writer.AddStr("<p>Vellumor found the following databases ready to use:</p>");
    writer.AddStr("<ul>");
    for (const std::u16string& file : files) {
      const std::string name = WideToUtf8(file);
      writer.AddStr("<li><a href=\"openFile://");
      AddEscaped(writer, folderUtf8);
      AddEscaped(writer, name);
      writer.AddStr("\">");
      AddEscaped(writer, name);
      writer.AddStr("</a></li>");
    }
    // With nothing after the prefix, the dispatcher's open command asks for the file instead of
    // opening a named one.
    writer.AddStr("<li><b>Open another database <a href=\"openFile://\">file</a> "
                  "or <a href=\"openFolder://\">folder</a></b></li>");
    writer.AddStr("</ul>");
  } else {
    writer.AddStr("<p>If you are already familiar with Vellumor, <b>click here to open "
                  "an existing database <a href=\"openFile://\">file</a> "
                  "or <a href=\"openFolder://\">folder</a></b>. "
                  "If not, continue reading to learn how to use Vellumor with the "
                  "most recent Wikipedia dump of your choice.</p>");
  }
  // The sections are ready HTML and depend on their order: MessageBoxTag is an entry of its own
  // whose paragraph is closed by the entry after it.
  for (const char* section : HelpSections)
    writer.AddStr(section);
  writer.AddStr("</body></html>");
  return writer.GetAsString();
}
