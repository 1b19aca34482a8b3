// The work of vellumor-shot: a picture of a whole laid-out page as the viewer control
// draws it, taken on the off-screen backend. The page is either an HTML file or an article
// of a database file rendered through the page road into the reader's page frame.
#pragma once

#include "reader/ReaderViewer.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A picture of a page: Width x Height pixels, 0x00RRGGBB, row by row; Height is the laid-out
// document's height (at least 1).
struct TPageShot {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DocHeight = 0; // the viewer's DocHeight for the page
  std::vector<uint32_t> Pixels;
};

// Receives a page as it is drawn: Begin once with the picture's size (Height is the
// document's height, at least 1), then Rows for the rows from the top in order, a band at a
// time (Count rows of the picture's width, Stride pixels apart). Failed stops the drawing.
class TPageShotSink {
public:
  virtual ~TPageShotSink() = default;
  virtual void Begin(int32_t width, int32_t height, int32_t docHeight) = 0;
  virtual void Rows(const uint32_t* pixels, int32_t count, int32_t stride) = 0;
  virtual bool Failed() const { return false; }
};

// Loads Html into a viewer control Width pixels wide (no frame, no bars) and draws the
// whole document, band by band down its height, into Sink. ReaderFonts (when given) gives
// the viewer the reader's background and these fonts instead of the control's own
// defaults. Only one band of pixels is held at a time.
void DrawPageShot(const std::string& html, int32_t width, const TReaderFonts* readerFonts,
                  TPageShotSink& sink);
// The same for the HTML file FileName, loaded as a file: relative names of its images and
// links are taken from the file's folder.
void DrawPageShotFile(const std::string& fileName, int32_t width, TPageShotSink& sink);

// DrawPageShot and DrawPageShotFile into one picture in memory.
TPageShot ShotHtml(const std::string& html, int32_t width,
                   const TReaderFonts* readerFonts = nullptr);
TPageShot ShotHtmlFile(const std::string& fileName, int32_t width);
// The page HTML of the article Title (one redirect followed) of the database file Db, as the
// reader writes it: the page frame with the built-in style rules and the style sheet beside
// the database (Db with the extension ".css"), when there is one. Raises for a file that
// cannot be opened; Found is false for a title that is not stored.
std::string ArticlePageHtml(const std::string& db, const std::string& title, bool& found);

// Runs the tool on Args (the arguments after the program name):
//   --html FILE --width W --out FILE.png    a picture of an HTML file
//   DB TITLE --width W --out FILE.png [--settings FILE.ini]
//                                           a picture of an article page, drawn as the
//                                           reader shows it: with the font settings of
//                                           the reader's settings file FILE.ini, or with
//                                           the reader's defaults
// The picture is written to the PNG file row by row as it is drawn, so pages of any height
// are written with the memory of one band.
// Returns 0 on success (the picture's size on Out), 1 when the input or the settings file
// cannot be read, the title is not stored or the picture cannot be written (a message on Err), 2
// for wrong use.
int ShotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
