// framedemo: a form with the framework's standard controls, a main menu, a status bar and
// pages, shown through the SDL2 backend until it is closed (or for --seconds seconds).
// With --png FILE the form is drawn off-screen and written as a PNG file instead.
// framedemo --wide shows the Unicode widget layer's demo instead (WideDemo.cpp), framedemo
// --dock its docking demo (DockDemo.cpp), framedemo --mdi its multiple-document windows
// (MdiDemo.cpp), framedemo --controls its tool bar, speed buttons, list view and
// extended combo box (ControlsDemo.cpp) and framedemo --anchors its anchored controls
// (AnchorsDemo.cpp).
// With --script DIR the demo drives itself through SDL events (Script.cpp) and stops at
// checkpoints where the X server's screen is compared with what the windows drew.
// Shown on a display it needs one: without, it ends at once with exit status 1 (see
// platform/win/WindowProgramStart.h).
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"

#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WindowProgramStart.h"

#include "platform/rtl/SysUtils.h"

#include "tools/framedemo/Script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class TDemoForm : public TForm {
public:
  explicit TDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Vellumor controls");
    SetBounds(100, 100, 520, 420);
    SetPosition(TPosition::poScreenCenter);
    BuildMenu();
    auto* status = new TStatusBar(this);
    status->SetParent(this);
    status->GetPanels()->Add()->SetWidth(200);
    status->GetPanels()->Add()->SetText("Ready");
    Status = status;
    auto* pages = new TPageControl(this);
    Pages = pages;
    pages->SetAlign(TAlign::alClient);
    pages->SetParent(this);
    auto* controls = new TTabSheet(this);
    controls->SetCaption("Controls");
    controls->SetPageControl(pages);
    auto* more = new TTabSheet(this);
    more->SetCaption("More");
    more->SetPageControl(pages);

    auto* label = new TLabel(this);
    label->SetCaption("&Name:");
    label->SetBounds(12, 14, 60, 17);
    label->SetParent(controls);
    auto* edit = new TEdit(this);
    edit->SetBounds(80, 10, 200, 21);
    edit->SetText("Type here");
    edit->SetParent(controls);
    edit->OnChange = [this, edit](TObject*) { SetStatus("Text: " + edit->GetText()); };
    auto* memo = new TMemo(this);
    memo->SetBounds(80, 40, 200, 80);
    memo->GetLines()->Add("A memo");
    memo->GetLines()->Add("with two lines");
    memo->SetParent(controls);
    auto* check = new TCheckBox(this);
    check->SetCaption("Check box");
    check->SetBounds(300, 10, 120, 17);
    check->SetParent(controls);
    auto* radio1 = new TRadioButton(this);
    radio1->SetCaption("First");
    radio1->SetBounds(300, 34, 100, 17);
    radio1->SetChecked(true);
    radio1->SetParent(controls);
    auto* radio2 = new TRadioButton(this);
    radio2->SetCaption("Second");
    radio2->SetBounds(300, 56, 100, 17);
    radio2->SetParent(controls);
    auto* list = new TListBox(this);
    list->SetBounds(12, 130, 130, 90);
    for (const char* s : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"})
      list->GetItems()->Add(s);
    list->SetParent(controls);
    list->OnClick = [this, list](TObject*) {
      SetStatus("Item: " + list->GetItems()->Get(list->GetItemIndex()));
    };
    auto* combo = new TComboBox(this);
    combo->SetBounds(160, 130, 150, 21);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char* s : {"Red", "Green", "Blue"})
      combo->GetItems()->Add(s);
    combo->SetItemIndex(0);
    combo->SetParent(controls);
    Combo = combo;
    auto* ok = new TButton(this);
    ok->SetCaption("&Message");
    ok->SetBounds(160, 165, 90, 25);
    ok->SetDefault(true);
    ok->SetParent(controls);
    MessageButton = ok;
    ok->OnClick = [](TObject*) {
      Application->MessageBox("Hello from the framework.", "Message", MB_OK | MB_ICONINFORMATION);
    };
    auto* group = new TGroupBox(this);
    group->SetCaption("Group");
    group->SetBounds(330, 90, 150, 110);
    group->SetParent(controls);
    auto* inGroup = new TCheckBox(this);
    inGroup->SetCaption("Inside");
    inGroup->SetBounds(10, 24, 100, 17);
    inGroup->SetParent(group);

    auto* progress = new TProgressBar(this);
    progress->SetBounds(12, 12, 300, 18);
    progress->SetPosition(30);
    progress->SetParent(more);
    auto* track = new TTrackBar(this);
    track->SetBounds(12, 40, 300, 30);
    track->SetMax(100);
    track->SetPosition(30);
    track->SetParent(more);
    track->OnChange = [progress, track](TObject*) { progress->SetPosition(track->GetPosition()); };
    auto* scroll = new TScrollBar(this);
    scroll->SetBounds(12, 80, 300, 17);
    scroll->SetParent(more);
    auto* panel = new TPanel(this);
    panel->SetBounds(12, 110, 300, 60);
    panel->SetCaption("A panel");
    panel->SetParent(more);
  }

  TPageControl* Pages;
  TComboBox* Combo;
  TButton* MessageButton;

private:
  void SetStatus(const std::string& text) { Status->GetPanels()->GetItem(0)->SetText(text); }

  void BuildMenu() {
    auto* menu = new TMainMenu(this);
    auto add = [this](TMenuItem* parent, const char* caption, TNotifyEvent click) {
      auto* item = new TMenuItem(this);
      item->SetCaption(caption);
      item->OnClick = std::move(click);
      parent->Add(item);
      return item;
    };
    TMenuItem* file = add(menu->GetItems(), "&File", nullptr);
    add(file, "&Open...", [this](TObject*) {
      TOpenDialog d(nullptr);
      d.Filter = "All files|*";
      if (d.Execute()) SetStatus("Chose " + d.FileName);
    })->SetShortCut(ShortCut('O', ssCtrl));
    add(file, "&Font...", [this](TObject*) {
      TFontDialog d(nullptr);
      if (d.Execute()) SetStatus("Font " + d.GetFont()->GetName());
    });
    add(file, "-", nullptr);
    add(file, "E&xit", [this](TObject*) { Close(); });
    TMenuItem* view = add(menu->GetItems(), "&View", nullptr);
    TMenuItem* wrap = add(view, "&Word wrap", nullptr);
    wrap->AutoCheck = true;
    SetMenu(menu);
  }

  TStatusBar* Status;
};

} // namespace

// The Unicode widget layer's demo (WideDemo.cpp).
int RunWideDemo(int argc, char** argv);
// The docking demo (DockDemo.cpp).
int RunDockDemo(int argc, char** argv);
// The multiple-document windows' demo (MdiDemo.cpp).
int RunMdiDemo(int argc, char** argv);
// The tool controls' demo (ControlsDemo.cpp).
int RunControlsDemo(int argc, char** argv);
// The anchored controls' demo (AnchorsDemo.cpp).
int RunAnchorsDemo(int argc, char** argv);

int main(int argc, char** argv) {
  StartWindowProgram();
  if (argc > 1 && std::strcmp(argv[1], "--wide") == 0) return RunWideDemo(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--dock") == 0) return RunDockDemo(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--mdi") == 0) return RunMdiDemo(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--controls") == 0) return RunControlsDemo(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--anchors") == 0) return RunAnchorsDemo(argc, argv);
  const char* png = nullptr;
  const char* script = nullptr;
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--script") == 0) script = argv[i + 1];
  }
  if (png) setenv("VELLUMOR_BACKEND", "offscreen", 1);
  Application->Initialize();
  Application->SetTitle("framedemo");
  TDemoForm* form = nullptr;
  Application->CreateForm(form);
  if (png) {
    form->Show();
    Application->ProcessMessages();
    bool ok = WinDriver::SaveWindowPng(form->GetHandle(), png);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", png);
    return ok ? 0 : 1;
  }
  std::printf("backend: %s\n", WinDriver::BackendName());
  if (script) {
    form->Show();
    const int status = RunScript(script, form->GetHandle(), form->Pages->GetHandle(),
                                 form->Combo->GetHandle(), form->MessageButton->GetHandle());
    // The window and its controls go before the program ends, as at the end of a run.
    delete form;
    return status;
  }
  if (seconds > 0)
    SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000),
             [](HWND, UINT, UINT_PTR, DWORD) { Application->Terminate(); });
  Application->Run();
  return 0;
}
