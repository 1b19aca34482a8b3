// framedemo --dock: docking to try by hand. The main window holds, on the left, a panel
// whose dock manager splits it among two docked panels (grabbers with their captions and
// close buttons, a splitter between them that moves their border), and on the right a page
// control that takes docked controls as tabs. Two wide forms float beside it; drag one by
// its title bar or its client area onto the page control to make it a tab, drag a tab out
// to float it again, drag a grabber to undock a panel. Esc during a drag by a client area
// or a grabber leaves everything where it was.
#include "tools/framedemo/DemoRun.h"
#include "tools/windemo/DemoOptions.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"

#include "platform/win/WinDriver.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kPanelWidth = 220;

// A wide form that docks when dragged by its client area.
TUcForm* NewDockableForm(const std::u16string& caption, int x, int y, TColor color) {
  auto* form = new TUcForm(Application);
  form->SetCaption(caption);
  form->SetBounds(x, y, 300, 200);
  form->SetColor(color);
  form->SetDragKind(TDragKind::dkDock);
  form->SetDragMode(TDragMode::dmAutomatic);
  return form;
}

// A wide panel that docks when dragged.
TUcPanel* NewDockablePanel(TComponent* owner, const std::u16string& caption, TColor color) {
  auto* panel = new TUcPanel(owner);
  panel->SetCaption(caption);
  panel->SetColor(color);
  panel->SetBounds(0, 0, 200, 120);
  panel->SetDragKind(TDragKind::dkDock);
  panel->SetDragMode(TDragMode::dmAutomatic);
  return panel;
}

class TDockDemoForm : public TUcForm {
public:
  explicit TDockDemoForm(TComponent* owner) : TUcForm(owner) {
    SetCaption(u"Docking \u2014 \u0414\u043E\u043A");
    auto* site = new TUcPanel(this);
    site->SetCaption(u"");
    site->SetBounds(0, 0, kPanelWidth, 0);
    site->SetAlign(TAlign::alLeft);
    site->SetParent(this);
    site->SetDockSite(true);
    site->SetUseDockManager(true);
    Pages = new TUcPageControl(this);
    Pages->SetAlign(TAlign::alClient);
    Pages->SetParent(this);
    Pages->SetDockSite(true);
    auto* start = new TUcTabSheet(Pages);
    start->SetCaption(u"\u0391\u03C1\u03C7\u03AE");
    start->SetPageControl(Pages);
    NewDockablePanel(this, u"\u041F\u0430\u043D\u0435\u043B\u044C \u0410",
                     static_cast<TColor>(RGB(230, 210, 170)))
        ->ManualDock(site);
    NewDockablePanel(this, u"\u30D1\u30CD\u30EB B", static_cast<TColor>(RGB(190, 210, 240)))
        ->ManualDock(site, site->GetDockClients(0), TAlign::alBottom);
  }
  TUcPageControl* Pages;
};

} // namespace

int RunDockDemo(int argc, char** argv) {
  TDemoOptions options;
  options.x = 60;
  options.y = 50;
  if (!ParseDemoOptions(argc, argv, 2,
                        "framedemo --dock [--png file] [--x n --y n] [--seconds n] [--ready file]",
                        options))
    return 2;
  Application->Initialize();
  TDockDemoForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(options.x, options.y, 640, 420);
  form->Show();
  TUcForm* greek =
      NewDockableForm(u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", options.x + 680,
                      options.y, static_cast<TColor>(RGB(200, 230, 200)));
  TUcForm* japanese = NewDockableForm(u"\u65E5\u672C\u8A9E\r\n\u4E8C\u884C\u76EE", options.x + 680,
                                      options.y + 260, static_cast<TColor>(RGB(240, 220, 230)));
  greek->Show();
  japanese->Show();
  Application->ProcessMessages();
  if (!options.png.empty()) {
    // The page control with one form docked, as a picture of the main window.
    japanese->ManualDock(form->Pages);
    Application->ProcessMessages();
    return FinishDemoPicture(WinDriver::SaveWindowPng(form->GetHandle(), options.png), options.png);
  }
  return RunDemoLoop(options);
}
