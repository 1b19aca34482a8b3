#include "reader/ReaderViewer.h"

#include "htmlview/HtmlControl.h"

void ApplyReaderViewerDesign(THtmlControl* viewer) {
  viewer->SetDefBackground(clWindow);
  viewer->DefFontName = "Times New Roman";
  viewer->SetDefPreFontName("Courier New");
  viewer->SetDefFontSize(16);
}
