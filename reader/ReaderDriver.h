// Driving the reader's window in-process: the program driver's steps on the reader's main
// window, plus what only the reader has: starting it with a command line and a program
// folder of its own, clicking a link of the page by its text, and reading back the page
// shown (URL, history, the viewer's HTML and the text it shows). Used by the reader's
// tests and by vellumor-drive.
#pragma once

#include "driver/ProgramDriver.h"
#include "reader/Vellumor_Form_Main.h"

#include <memory>
#include <string>
#include <vector>

class TReaderDriver {
public:
  // Starts the program through its own start routine (StartVellumor: the default font,
  // the application's title, the main window) with Params as the command line (the
  // program's file first: its folder is the program folder and the settings file is
  // beside it), and starts driving the window.
  explicit TReaderDriver(std::vector<std::u16string> Params);
  // Closes and frees the window, which writes its settings.
  ~TReaderDriver();
  TReaderDriver(const TReaderDriver&) = delete;
  TReaderDriver& operator=(const TReaderDriver&) = delete;

  Vellumor_Form_Main::TfrmMain& Form() { return *FForm; }
  TProgramDriver& Driver() { return *FDriver; }

  // Clicks the first link whose text contains Text (letter case ignored) from the top of
  // the page: the page is scrolled to it and the mouse pressed on it. EDriverError when
  // the page shows no such link.
  void ClickLink(const std::u16string& Text);
  // Moves the mouse onto the same point of the first such link (scrolling it into view
  // only when it is not in view), as the user hovers it.
  void HoverLink(const std::u16string& Text);
  // The page's vertical scroll position in pixels, and the text selected on it.
  int32_t ScrollPosition() const;
  std::u16string SelectedText() const;
  // The HTML the viewer shows and the text of the page as the user reads it.
  std::string ViewerHtml() const;
  std::u16string ViewerText() const;
  // The internal URL of the page shown, and the history's URLs and current index.
  const std::string& CurrentUrl() const { return FForm->CurrentUrl; }
  std::vector<std::string> HistoryUrls() const;
  size_t HistoryIndex() const { return FForm->History->Index(); }

private:
  // A point of the paint panel's client area on the first link whose text holds Text.
  POINT LinkPoint(const std::u16string& Text);

  std::unique_ptr<Vellumor_Form_Main::TfrmMain> FForm;
  std::unique_ptr<TProgramDriver> FDriver;
};
