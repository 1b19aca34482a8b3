// vellumor-drive PROGRAM STEP...: starts a program's main window in-process and drives it
// the way a user does, one step after the other; the window shows on the display (SDL2,
// also under Xvfb) or off-screen (VELLUMOR_BACKEND=offscreen, or when there is no
// display). Programs: "importer". Steps:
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
// At the end the window is closed and freed, as when the user closes it. Exit status 0
// when every step was done, 1 with the failed step's message, 2 for wrong use.
#include "driver/ProgramDriver.h"
#include "importer/Vellumor_Importer_Main.h"
#include "platform/win/WinDriver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "Usage: vellumor-drive PROGRAM STEP...\n"
               "Programs: importer\n"
               "Steps: type NAME TEXT | click NAME | key VK | menu PATH | answer BUTTON |\n"
               "       fail-when NAME PREFIX | wait NAME TEXT | timeout SECONDS | print NAME |\n"
               "       shot FILE | pause MS\n");
  return 2;
}

// The number of arguments each step takes.
int StepArity(const std::string& step) {
  if (step == "type" || step == "fail-when" || step == "wait") return 2;
  if (step == "click" || step == "key" || step == "menu" || step == "answer" ||
      step == "timeout" || step == "print" || step == "shot" || step == "pause")
    return 1;
  return -1;
}

void RunStep(TProgramDriver& driver, char** a, uint32_t& timeoutMs) {
  const std::string step = a[0];
  if (step == "type") driver.TypeText(a[1], UTF8Decode(a[2]));
  else if (step == "click") driver.Click(a[1]);
  else if (step == "key") driver.PressKey(static_cast<uint16_t>(std::stoul(a[1], nullptr, 0)));
  else if (step == "menu") driver.PickMenuItem(a[1]);
  else if (step == "answer") driver.AnswerDialog(UTF8Decode(a[1]));
  else if (step == "fail-when") driver.FailWhen(a[1], UTF8Decode(a[2]));
  else if (step == "wait") driver.WaitForText(a[1], UTF8Decode(a[2]), timeoutMs);
  else if (step == "timeout") timeoutMs = static_cast<uint32_t>(std::stoul(a[1]) * 1000);
  else if (step == "print") std::printf("%s\n", UTF8Encode(driver.Text(a[1])).c_str());
  else if (step == "shot") driver.SaveScreenshot(a[1]);
  else if (step == "pause") driver.PumpFor(static_cast<uint32_t>(std::stoul(a[1])));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "importer") return Usage();
  for (int i = 2; i < argc;) {
    const int arity = StepArity(argv[i]);
    if (arity < 0 || i + arity >= argc) return Usage();
    i += arity + 1;
  }
  Application->Initialize();
  UnicodeApplication()->SetTitle(u"Vellumor Importer 1.1.0");
  std::fprintf(stderr, "vellumor-drive: the window shows through the %s backend\n",
               WinDriver::BackendName());
  std::unique_ptr<TfrmMain> form(TProgramDriver::StartMainForm<TfrmMain>());
  int status = 0;
  {
    TProgramDriver driver(form.get());
    uint32_t timeoutMs = 600000;
    for (int i = 2; i < argc && status == 0; i += StepArity(argv[i]) + 1) {
      try {
        RunStep(driver, argv + i, timeoutMs);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumor-drive: step %s failed: %s\n", argv[i], e.what());
        status = 1;
      }
    }
    if (status == 0 && driver.PendingAnswers() != 0) {
      std::fprintf(stderr, "vellumor-drive: no dialog came for %zu answer(s)\n", driver.PendingAnswers());
      status = 1;
    }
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
  return status;
}
