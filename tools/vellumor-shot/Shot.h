// The work of vellumor-shot: a picture of a whole laid-out page as the viewer control
// draws it, taken on the off-screen backend. The page is either an HTML file or an article
// of a database file rendered through the page road into the reader's page frame.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A picture of a page: Width x Height pixels, 0x00RRGGBB, row by row; Height is the laid-out
// document's height (at least 1).
struct TPageShot {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DocHeight = 0;  // the viewer's DocHeight for the page
  std::vector<uint32_t> Pixels;
};

// Loads Html into a viewer control Width pixels wide (no frame, no bars) and draws the
// whole document, band by band down its height. ReaderLook gives the viewer the reader's
// background and fonts instead of the control's own defaults.
TPageShot ShotHtml(const std::string& html, int32_t width, bool readerLook = false);
// The same for the HTML file FileName, loaded as a file.
TPageShot ShotHtmlFile(const std::string& fileName, int32_t width);
// The page HTML of the article Title (one redirect followed) of the database file Db, as the
// reader writes it: the page frame with the built-in style rules and the style sheet beside
// the database (Db with the extension ".css"), when there is one. Raises for a file that
// cannot be opened; Found is false for a title that is not stored.
std::string ArticlePageHtml(const std::string& db, const std::string& title, bool& found);

// Writes Shot as a PNG file; false when it cannot.
bool SavePageShot(const TPageShot& shot, const std::string& fileName);

// Runs the tool on Args (the arguments after the program name):
//   --html FILE --width W --out FILE.png    a picture of an HTML file
//   DB TITLE --width W --out FILE.png       a picture of an article page
// Returns 0 on success (the picture's size on Out), 1 when the input cannot be read, the
// title is not stored or the picture cannot be written (a message on Err), 2 for wrong use.
int ShotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
