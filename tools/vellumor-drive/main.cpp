// vellumor-drive PROGRAM STEP...: starts a program in-process through the program's own
// start routine (the one its main calls: default font, application title, main window),
// so that the window driven is the program's real window, and drives it the way a user
// does, one step after the other; the window shows on the display (SDL2,
// also under Xvfb) or off-screen (VELLUMOR_BACKEND=offscreen, or when there is no
// display). Programs: "importer", and "reader [--program PATH] [--db FILE [--title TITLE]]"
// (the reader started as with the command line FILE TITLE, its settings file beside PATH,
// by default "Vellumor" beside this tool). Steps:
//   type NAME TEXT          types TEXT over the whole text of the control NAME
//   click NAME              clicks the control NAME
//   key VK                  presses and releases the key of virtual-key code VK
//   menu PATH               picks the main-menu item "Top|Item" (or a menu item by name)
//   answer BUTTON           the next dialog that opens is answered with BUTTON
//   fail-when NAME PREFIX   a wait ends as a failure when NAME shows a text starting so
//   wait NAME TEXT          waits until NAME shows TEXT (see timeout)
//   timeout SECONDS         time limit of the following waits (default 600)
//   print NAME              prints the text NAME shows
//   shot FILE               saves the window as a PNG file
//   pause MS                lets the program run for MS milliseconds
//   key-with MODS VK        presses VK with the modifiers MODS ("ctrl", "alt", "shift",
//                           joined by "+") held down
//   print-panel NAME INDEX  prints the text of a status bar's panel
//   print-font NAME         prints the face and height of the font NAME draws its text
//                           with ("Tahoma -16")
//   move NAME X Y           moves the mouse to (X, Y) of the control NAME
//   right-click NAME X Y    clicks the right mouse button at (X, Y) of the control NAME
//   wheel NAME DELTA        turns the wheel by DELTA (120 a notch away from the user,
//                           -120 towards) with the mouse over the middle of NAME
//   drag NAME X1 Y1 X2 Y2   presses the left button at (X1, Y1) of NAME, moves the mouse
//                           to (X2, Y2) and releases it there
//   record-panel NAME INDEX records each text the status bar's panel shows when the bar
//                           is painted, from now on (texts shown while a page loads)
//   print-recorded NAME INDEX  prints the recorded texts, one a line
//   print-cursor            prints the name of the cursor shown ("arrow", "ibeam",
//                           "hand", "wait", ...; see TProgramDriver::ShownCursor)
// Steps of the reader only:
//   link TEXT               clicks the first link of the page whose text holds TEXT
//   go URL                  hands the internal URL to the reader's dispatcher
//   print-url               prints the internal URL of the page shown
//   print-history           prints the history's URLs, the current one marked with "*"
//   print-html              prints the HTML the viewer shows
//   print-text              prints the text of the page as the user reads it
//   hover-link TEXT         moves the mouse onto the first link whose text holds TEXT
//   print-scroll            prints the page's vertical scroll position in pixels
//   print-selection         prints the text selected on the page
// At the end the window is closed and freed, as when the user closes it. The importer's
// window takes the stop signals (Ctrl+C, SIGTERM, SIGHUP) as its program does: the steps
// end, a running import is cancelled cleanly and the window closes. Exit status 0 when
// every step was done (or a stop signal ended them with no import to cancel), 1 with the
// failed step's message, or after a stop signal cancelled an import, 2 for wrong use.
#include "driver/ProgramDriver.h"
#include "importer/StopSignals.h"
#include "importer/VellumorImporterStart.h"
#include "platform/win/WinDriver.h"
#include "reader/ReaderDriver.h"
#include "widgets/UcSysUtils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "Usage: vellumor-drive PROGRAM STEP...\n"
               "Programs: importer | reader [--program PATH] [--db FILE [--title TITLE]]\n"
               "Steps: type NAME TEXT | click NAME | key VK | key-with MODS VK | menu PATH |\n"
               "       answer BUTTON | fail-when NAME PREFIX | wait NAME TEXT |\n"
               "       timeout SECONDS | print NAME | print-panel NAME INDEX | shot FILE |\n"
               "       pause MS | move NAME X Y | right-click NAME X Y | wheel NAME DELTA |\n"
               "       drag NAME X1 Y1 X2 Y2 | record-panel NAME INDEX |\n"
               "       print-recorded NAME INDEX | print-cursor | print-font NAME\n"
               "Reader steps: link TEXT | go URL | print-url | print-history | print-html |\n"
               "       print-text | hover-link TEXT | print-scroll | print-selection\n");
  return 2;
}

// The number of arguments each step takes.
int StepArity(const std::string& step, bool reader) {
  if (step == "drag") return 5;
  if (step == "move" || step == "right-click") return 3;
  if (step == "type" || step == "fail-when" || step == "wait" || step == "key-with" ||
      step == "print-panel" || step == "wheel" || step == "record-panel" ||
      step == "print-recorded")
    return 2;
  if (step == "print-cursor") return 0;
  if (step == "click" || step == "key" || step == "menu" || step == "answer" || step == "timeout" ||
      step == "print" || step == "shot" || step == "pause" || step == "print-font")
    return 1;
  if (reader && (step == "link" || step == "go" || step == "hover-link")) return 1;
  if (reader && (step == "print-url" || step == "print-history" || step == "print-html" ||
                 step == "print-text" || step == "print-scroll" || step == "print-selection"))
    return 0;
  return -1;
}

TShiftState Modifiers(const std::string& names) {
  TShiftState shift = 0;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t plus = std::min(names.find('+', start), names.size());
    const std::string name = names.substr(start, plus - start);
    if (name == "ctrl")
      shift |= ssCtrl;
    else if (name == "alt")
      shift |= ssAlt;
    else if (name == "shift")
      shift |= ssShift;
    else
      throw EDriverError("Unknown modifier " + name);
    start = plus + 1;
  }
  return shift;
}

// The reader's own steps; false for a step that is not one of them.
bool RunReaderStep(TReaderDriver& reader, char** a) {
  const std::string step = a[0];
  if (step == "link")
    reader.ClickLink(UTF8Decode(a[1]));
  else if (step == "go")
    reader.Form().Navigate(a[1], -1, false);
  else if (step == "print-url")
    std::printf("%s\n", reader.CurrentUrl().c_str());
  else if (step == "print-history") {
    const std::vector<std::string> urls = reader.HistoryUrls();
    for (size_t i = 0; i < urls.size(); ++i)
      std::printf("%s%s\n", i == reader.HistoryIndex() ? "* " : "  ", urls[i].c_str());
  } else if (step == "print-html")
    std::printf("%s\n", reader.ViewerHtml().c_str());
  else if (step == "print-text")
    std::printf("%s\n", UTF8Encode(reader.ViewerText()).c_str());
  else if (step == "hover-link")
    reader.HoverLink(UTF8Decode(a[1]));
  else if (step == "print-scroll")
    std::printf("%d\n", reader.ScrollPosition());
  else if (step == "print-selection")
    std::printf("%s\n", UTF8Encode(reader.SelectedText()).c_str());
  else
    return false;
  std::fflush(stdout);
  return true;
}

void RunStep(TProgramDriver& driver, char** a, uint32_t& timeoutMs) {
  const std::string step = a[0];
  if (step == "type")
    driver.TypeText(a[1], UTF8Decode(a[2]));
  else if (step == "key-with")
    driver.PressKey(static_cast<uint16_t>(std::stoul(a[2], nullptr, 0)), Modifiers(a[1]));
  else if (step == "print-panel")
    std::printf("%s\n", UTF8Encode(driver.PanelText(a[1], std::stoi(a[2]))).c_str());
  else if (step == "click")
    driver.Click(a[1]);
  else if (step == "key")
    driver.PressKey(static_cast<uint16_t>(std::stoul(a[1], nullptr, 0)));
  else if (step == "menu")
    driver.PickMenuItem(a[1]);
  else if (step == "answer")
    driver.AnswerDialog(UTF8Decode(a[1]));
  else if (step == "fail-when")
    driver.FailWhen(a[1], UTF8Decode(a[2]));
  else if (step == "wait")
    driver.WaitForText(a[1], UTF8Decode(a[2]), timeoutMs);
  else if (step == "timeout")
    timeoutMs = static_cast<uint32_t>(std::stoul(a[1]) * 1000);
  else if (step == "print")
    std::printf("%s\n", UTF8Encode(driver.Text(a[1])).c_str());
  else if (step == "shot")
    driver.SaveScreenshot(a[1]);
  else if (step == "pause")
    driver.PumpFor(static_cast<uint32_t>(std::stoul(a[1])));
  else if (step == "move")
    driver.MoveMouse(a[1], std::stoi(a[2]), std::stoi(a[3]));
  else if (step == "right-click")
    driver.RightClickAt(a[1], std::stoi(a[2]), std::stoi(a[3]));
  else if (step == "wheel")
    driver.Wheel(a[1], std::stoi(a[2]));
  else if (step == "drag")
    driver.Drag(a[1], std::stoi(a[2]), std::stoi(a[3]), std::stoi(a[4]), std::stoi(a[5]));
  else if (step == "record-panel")
    driver.RecordPanel(a[1], std::stoi(a[2]));
  else if (step == "print-cursor")
    std::printf("%s\n", driver.ShownCursor().c_str());
  else if (step == "print-font")
    std::printf("%s\n", driver.FontOf(a[1]).c_str());
  else if (step == "print-recorded")
    for (const std::u16string& text : driver.RecordedPanel(a[1], std::stoi(a[2])))
      std::printf("%s\n", UTF8Encode(text).c_str());
  std::fflush(stdout);
}

// Runs the steps from argv[first] on; the exit status. Once stopped holds (when given),
// no further step runs and the step under way ends, without counting as a failure.
int RunSteps(TProgramDriver& driver, TReaderDriver* reader, int argc, char** argv, int first,
             const std::atomic<bool>* stopped = nullptr) {
  int status = 0;
  uint32_t timeoutMs = 600000;
  const auto isStopped = [stopped] { return stopped != nullptr && *stopped; };
  for (int i = first; i < argc && status == 0 && !isStopped();
       i += StepArity(argv[i], reader) + 1) {
    try {
      if (!reader || !RunReaderStep(*reader, argv + i)) RunStep(driver, argv + i, timeoutMs);
    } catch (const std::exception& e) {
      if (isStopped()) break;
      std::fprintf(stderr, "vellumor-drive: step %s failed: %s\n", argv[i], e.what());
      status = 1;
    }
  }
  if (status == 0 && !isStopped() && driver.PendingAnswers() != 0) {
    std::fprintf(stderr, "vellumor-drive: no dialog came for %zu answer(s)\n",
                 driver.PendingAnswers());
    status = 1;
  }
  return status;
}

int RunImporter(int argc, char** argv) {
  std::fprintf(stderr, "vellumor-drive: the window shows through the %s backend\n",
               WinDriver::BackendName());
  std::unique_ptr<TfrmMain> form(StartVellumorImporter());
  int status = 0;
  {
    TProgramDriver driver(form.get());
    // As in the program, a stop signal (Ctrl+C, SIGTERM, SIGHUP) is the window's stop
    // request: a running import is cancelled cleanly and the window closes, the exit status
    // telling whether an import was cancelled. The steps end there.
    std::atomic<bool> stopped{false};
    const HWND window = form->GetHandle();
    const TStopSignals stopSignals([&stopped, window](int) {
      stopped = true;
      PostMessageW(window, WM_IMPORTER_STOP, 0, 0);
    });
    driver.EndWaitsWhen([&stopped] { return stopped.load(); });
    status = RunSteps(driver, nullptr, argc, argv, 2, &stopped);
    driver.EndWaitsWhen(nullptr);
    // The window handles a stop request still waiting.
    driver.Pump();
    // A running import is cancelled before the window goes, as the user would have to.
    if (form->ImportThread) {
      form->btnExecuteClick(form.get());
      try {
        driver.WaitForText("btnExecute", u"Import Now!", 60000);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumor-drive: %s\n", e.what());
      }
    }
    form->Close();
    driver.Pump();
  }
  return status != 0 ? status : form->GetExitCode();
}

int RunReader(int argc, char** argv, int first, const std::vector<std::u16string>& params) {
  std::fprintf(stderr, "vellumor-drive: the window shows through the %s backend\n",
               WinDriver::BackendName());
  TReaderDriver reader(params);
  return RunSteps(reader.Driver(), &reader, argc, argv, first);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string program = argv[1];
  if (program != "importer" && program != "reader") return Usage();
  const bool reader = program == "reader";
  int first = 2;
  std::u16string programPath = WideExtractFilePath(WideModuleFileName()) + u"Vellumor";
  std::u16string db, title;
  while (reader && first + 1 < argc && std::string(argv[first]).starts_with("--")) {
    const std::string option = argv[first];
    const std::u16string value = SystemNameToWide(argv[first + 1]);
    if (option == "--program")
      programPath = value;
    else if (option == "--db")
      db = value;
    else if (option == "--title")
      title = UTF8Decode(argv[first + 1]);
    else
      return Usage();
    first += 2;
  }
  if (!title.empty() && db.empty()) return Usage();
  for (int i = first; i < argc;) {
    const int arity = StepArity(argv[i], reader);
    if (arity < 0 || i + arity >= argc) return Usage();
    i += arity + 1;
  }
  if (!reader) return RunImporter(argc, argv);
  std::vector<std::u16string> params{programPath};
  if (!db.empty()) params.push_back(db);
  if (!title.empty()) params.push_back(title);
  return RunReader(argc, argv, first, params);
}
