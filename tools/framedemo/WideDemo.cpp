// framedemo --wide: the Unicode widget layer in a real window. A wide form (Unicode
// window, wide caption) with a wide main menu whose captions, accelerators and shortcut
// texts are in several scripts, a panel drawing wide text, a wide button taking its
// caption and hint from a wide action, and the button's wide hint shown in the layer's
// hint window; below them the layer's wide standard controls, bit button, panel, page
// control and status bar.
//   framedemo --wide [--png FILE] [--x N --y N] [--seconds N] [--ready FILE]
// With --png the form and its hint are drawn off-screen into FILE (the hint laid over the
// form where it shows on the screen); otherwise they are shown through the SDL2 backend at
// (x, y), and --ready names a file made once they are on the screen.
#include "tools/framedemo/DemoRun.h"
#include "tools/windemo/DemoOptions.h"
#include "widgets/UcActnList.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcControls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcGraphics.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"

#include "platform/framework/StdCtrls.h"
#include "platform/win/WinDriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Lines of text in several scripts, drawn with the wide canvas routines.
class TScriptPanel : public TCustomControl {
public:
  explicit TScriptPanel(TComponent* owner) : TCustomControl(owner) { SetColor(clWindow); }

protected:
  void Paint() override {
    TCanvas* c = GetCanvas();
    c->GetBrush()->SetColor(clWindow);
    c->FillRect(GetClientRect());
    c->GetBrush()->SetStyle(TBrushStyle::bsClear);
    c->GetFont()->Assign(GetFont());
    const std::u16string lines[] = {
        u"English: Vellumor reads wikis offline",
        u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439: "
        u"\u0412\u0438\u043A\u0438\u043F\u0435\u0434\u0438\u044F",
        u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC: "
        u"\u0392\u03B9\u03BA\u03B9\u03C0\u03B1\u03AF\u03B4\u03B5\u03B9\u03B1",
        u"\u05E2\u05D1\u05E8\u05D9\u05EA: \u05D5\u05D9\u05E7\u05D9\u05E4\u05D3\u05D9\u05D4",
        u"\u0540\u0561\u0575\u0565\u0580\u0565\u0576 \u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8 "
        u"\u00C5ngstr\u00F6m",
    };
    int y = 6;
    for (const auto& line : lines) {
      WideCanvasTextOut(c, 8, y, line);
      y += WideCanvasTextHeight(c, line) + 4;
    }
  }
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"");
  }
};

// A push button in a Unicode window that takes a wide action's texts.
class TWideButton : public TButton {
public:
  explicit TWideButton(TComponent* owner) : TButton(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"BUTTON");
  }
  void ActionChange(TBasicAction* sender, bool checkDefaults) override {
    WideControlActionChange(this, sender, checkDefaults);
    TButton::ActionChange(sender, checkDefaults);
  }
};

template <class T>
T* Place(TWinControl* parent, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->SetBounds(x, y, w, h);
  c->SetParent(parent);
  return c;
}

// The wide standard controls, bit button, panel, page control and status bar, from y on.
void AddWideControls(TWinControl* form, int y) {
  auto* edit = Place<TUcEdit>(form, 90, y, 150, 21);
  edit->SetWideText(u"\u0412\u0438\u043A\u0438 \u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
  auto* label = Place<TUcLabel>(form, 10, y + 3, 70, 17);
  label->SetCaption(u"&\u0418\u043C\u044F:");
  label->FocusControl = edit;
  auto* memo = Place<TUcMemo>(form, 250, y, 160, 60);
  memo->GetLines()->Add(u"\u0417\u0430\u043C\u0435\u0442\u043A\u0430");
  memo->GetLines()->Add(u"\u05E2\u05D1\u05E8\u05D9\u05EA \u00C5ngstr\u00F6m");
  auto* check = Place<TUcCheckBox>(form, 10, y + 30, 110, 17);
  check->SetCaption(u"&\u0414\u0430 \u2713");
  check->SetChecked(true);
  auto* radio = Place<TUcRadioButton>(form, 125, y + 30, 115, 17);
  radio->SetCaption(u"\u03A1&\u03B1\u03B4\u03B9\u03CC");
  radio->SetChecked(true);
  auto* combo = Place<TUcComboBox>(form, 10, y + 55, 150, 21);
  for (auto t : {u"\u0410\u043B\u044C\u0444\u0430", u"\u0411\u0435\u0442\u0430",
                 u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"})
    combo->GetItems()->Add(t);
  combo->SetItemIndex(2);
  auto* list = Place<TUcListBox>(form, 170, y + 65, 120, 60);
  for (auto t : {u"\u05D0\u05D1\u05D2", u"\u0416\u0443\u043A", u"\u03A9\u03BC\u03AD\u03B3\u03B1"})
    list->GetItems()->Add(t);
  list->SetItemIndex(1);
  auto* bitBtn = Place<TUcBitBtn>(form, 300, y + 70, 110, 26);
  bitBtn->SetCaption(u"\u0413\u043B\u0438\u0444 \u2192");
  std::vector<uint32_t> glyph(16 * 16, 0x808000);
  for (int py = 3; py < 13; ++py)
    for (int px = 3; px < 13; ++px)
      glyph[static_cast<size_t>(py * 16 + px)] = 0x2060C0;
  bitBtn->GetGlyph()->SetPixels(16, 16, glyph.data());
  auto* panel = Place<TUcPanel>(form, 10, y + 85, 150, 40);
  panel->SetBevelOuter(TBevelCut::bvLowered);
  panel->SetCaption(u"\u041F\u0430\u043D\u0435\u043B\u044C \u03A9");
  auto* pages = Place<TUcPageControl>(form, 10, y + 135, 400, 60);
  for (auto c :
       {u"&\u041F\u0435\u0440\u0432\u0430\u044F", u"&\u0394\u03B5\u03CD\u03C4\u03B5\u03C1\u03B7"}) {
    auto* sheet = new TUcTabSheet(form);
    sheet->SetCaption(c);
    sheet->SetPageControl(pages);
  }
  auto* status = new TUcStatusBar(form);
  status->SetParent(form);
  TUcStatusPanel* first = status->GetPanels()->Add();
  first->SetWidth(160);
  first->SetText(u"\u0421\u0442\u0430\u0442\u0443\u0441");
  TUcStatusPanel* second = status->GetPanels()->Add();
  second->SetAlignment(TAlignment::taCenter);
  second->SetText(u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u05E2\u05D1\u05E8\u05D9\u05EA");
}

class TWideDemoForm : public TUcForm {
public:
  explicit TWideDemoForm(TComponent* owner) : TUcForm(owner) {
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetCaption(u"Vellumor \u2014 \u0412\u0438\u043A\u0438 "
               u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");
    auto* action = new TUcAction(this);
    action->SetCaption(u"&\u041E\u0442\u043A\u0440\u044B\u0442\u044C");
    action->SetHint(u"\u041E\u0442\u043A\u0440\u044B\u0442\u044C "
                    u"\u03B1\u03C1\u03C7\u03B5\u03AF\u03BF|Opens a wiki file");
    action->SetShortCut(ShortCut('O', ssCtrl));
    BuildMenu(action);
    auto* panel = new TScriptPanel(this);
    panel->SetBounds(10, 30, 400, 118);
    panel->SetParent(this);
    Button = new TWideButton(this);
    Button->SetBounds(10, 158, 120, 26);
    Button->SetParent(this);
    Button->SetAction(action);
    Button->SetShowHint(true);
    AddWideControls(this, 196);
  }
  TWideButton* Button;

private:
  void BuildMenu(TUcAction* action) {
    auto* menu = new TUcMainMenu(this);
    auto add = [this](TMenuItem* parent, const std::u16string& caption) {
      auto* item = new TUcMenuItem(this);
      item->SetCaption(caption);
      parent->Add(item);
      return item;
    };
    TUcMenuItem* file = add(menu->GetItems(), u"&\u0424\u0430\u0439\u043B");
    add(file, u"")->SetAction(action);
    add(file, u"-");
    add(file, u"\u0388&\u03BE\u03BF\u03B4\u03BF\u03C2")->SetShortCut(ShortCut('Q', ssCtrl));
    add(menu->GetItems(), u"&\u0395\u03C0\u03B5\u03BE\u03B5\u03C1\u03B3\u03B1\u03C3\u03AF\u03B1");
    add(menu->GetItems(), u"\u05E2\u05D6&\u05E8\u05D4");
    SetMenu(menu);
  }
};

// Shows control's hint in the hint window class its CM_HINTSHOW names, below the control.
THintWindow* ShowHintOf(TControl* control) {
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = THintWindowClassOf<THintWindow>{};
  info.HintMaxWidth = 300;
  info.HintStr = WideToAnsi(WideShortHint(GetControlWideHint(control)));
  control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  if (auto* a = dynamic_cast<TCustomAction*>(control->GetAction()); a && a->GetShortCut())
    info.HintStr = Format("%s (%s)", {info.HintStr, ShortCutToText(a->GetShortCut())});
  THintWindow* hint = info.HintWindowClass(Application);
  hint->SetColor(Application->HintColor);
  RECT r = hint->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  POINT p = control->ClientToScreen(POINT{control->GetWidth() + 8, 4});
  OffsetRect(&r, p.x, p.y);
  hint->ActivateHintData(r, info.HintStr, info.HintData);
  return hint;
}

// The form's pixels with the hint's laid over them, written as a PNG file.
bool SaveComposite(TCustomForm* form, THintWindow* hint, const std::string& fileName) {
  int fw = 0, fh = 0, hw = 0, hh = 0;
  std::vector<uint32_t> formPixels = WinDriver::Capture(form->GetHandle(), fw, fh);
  std::vector<uint32_t> hintPixels = WinDriver::Capture(hint->GetHandle(), hw, hh);
  RECT fr, hr;
  GetWindowRect(form->GetHandle(), &fr);
  GetWindowRect(hint->GetHandle(), &hr);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x) {
      int fx = hr.left - fr.left + x, fy = hr.top - fr.top + y;
      if (fx >= 0 && fy >= 0 && fx < fw && fy < fh)
        formPixels[static_cast<size_t>(fy * fw + fx)] = hintPixels[static_cast<size_t>(y * hw + x)];
    }
  TPngImage png;
  png.GetBitmap()->SetSize(fw, fh);
  for (int y = 0; y < fh; ++y) {
    auto* row = static_cast<uint32_t*>(png.GetBitmap()->GetScanLine(y));
    for (int x = 0; x < fw; ++x)
      row[x] = formPixels[static_cast<size_t>(y * fw + x)];
  }
  png.SaveToFile(fileName);
  return true;
}

} // namespace

int RunWideDemo(int argc, char** argv) {
  TDemoOptions options;
  options.x = 60;
  options.y = 50;
  if (!ParseDemoOptions(argc, argv, 2,
                        "framedemo --wide [--png file] [--x n --y n] [--seconds n] "
                        "[--ready file]",
                        options))
    return 2;
  const std::string& png = options.png;
  const int x = options.x, y = options.y;
  Application->Initialize();
  UnicodeApplication()->SetTitle(u"framedemo \u2014 \u0412\u0438\u043A\u0438");
  TWideDemoForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(x, y, 420, 420);
  form->Show();
  Application->ProcessMessages();
  THintWindow* hint = ShowHintOf(form->Button);
  Application->ProcessMessages();
  // The picture's end frees the form and the hint window, with their windows.
  if (!png.empty()) return FinishDemoPicture(SaveComposite(form, hint, png), png);
  return RunDemoLoop(options);
}
