// The viewer control as the reader shows its pages: the window colour as the default
// background, Times New Roman at 16 points for text and Courier New for preformatted text.
// The reader's window starts its viewer with these values (its form file gives them), then
// its font settings (read from its settings file, with the reader's defaults for what the
// file lacks) replace the fonts; vellumor-shot draws articles the same way, so that its
// pictures look like the reader's page.
#pragma once

#include <cstdint>
#include <string>

class THtmlControl;
class TIniFile;

void ApplyReaderViewerDesign(THtmlControl* viewer);

// The settings file's option section.
inline constexpr const char* ReaderOptionsSection = "Options";

// The reader's font settings: the size in points of the text, and the proportional and
// monospace faces.
struct TReaderFonts {
  int32_t FontSize = 12;
  std::string PropFontName;
  std::string MonoFontName;
};

// The font settings in Ini's option section; a key that is missing gives the reader's
// default: the size of the default font (height -16 at the screen's resolution), "Arial"
// and "Courier New".
TReaderFonts ReadReaderFonts(TIniFile& ini);
// Writes Fonts into Ini's option section.
void WriteReaderFonts(TIniFile& ini, const TReaderFonts& fonts);
// Gives the viewer the fonts: the text size and face, and the face of preformatted text.
void ApplyReaderFonts(THtmlControl* viewer, const TReaderFonts& fonts);
