/*
 * Carries the viewer's default fonts between fixed starting values, the option section of a
 * settings file and the viewer control. The starting values set the background too; the later font
 * functions touch only size and faces, so fonts applied afterwards leave the background as it was.
 */
#include "reader/ReaderViewer.h"

#include "htmlview/HtmlControl.h"
#include "platform/rtl/IniFiles.h"

void ApplyReaderViewerDesign(THtmlControl* viewer) {
  viewer->SetDefBackground(clWindow);
  viewer->DefFontName = "Times New Roman";
  viewer->SetDefPreFontName("Courier New");
  viewer->SetDefFontSize(16);
}

TReaderFonts ReadReaderFonts(TIniFile& ini) {
  // A new font object's size: the default font of height -16 at the screen's resolution.
  TFont defaultFont;
  // The negative height becomes points by the resolution: at 96 dots per inch, 16 * 72 / 96 = 12.
  defaultFont.SetHeight(-16);
  TReaderFonts fonts;
  fonts.FontSize = ini.ReadInteger(ReaderOptionsSection, "FontSize", defaultFont.GetSize());
  fonts.PropFontName = ini.ReadString(ReaderOptionsSection, "PropFontName", "Arial");
  fonts.MonoFontName = ini.ReadString(ReaderOptionsSection, "MonoFontName", "Courier New");
  return fonts;
}

void WriteReaderFonts(TIniFile& ini, const TReaderFonts& fonts) {
  ini.WriteInteger(ReaderOptionsSection, "FontSize", fonts.FontSize);
  ini.WriteString(ReaderOptionsSection, "PropFontName", fonts.PropFontName);
  ini.WriteString(ReaderOptionsSection, "MonoFontName", fonts.MonoFontName);
}

void ApplyReaderFonts(THtmlControl* viewer, const TReaderFonts& fonts) {
  viewer->SetDefFontSize(fonts.FontSize);
  viewer->DefFontName = fonts.PropFontName;
  viewer->SetDefPreFontName(fonts.MonoFontName);
}
