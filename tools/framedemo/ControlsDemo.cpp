// framedemo --controls: the framework's tool bar, speed buttons, list view and extended
// combo box, for a person to try. The tool bar has push buttons, a check button and a
// drop-down button whose arrow opens a menu; a row of speed buttons holds a group of
// three of which one is down and a flat one of its own; the extended combo box, whose
// items carry images and indents, chooses the list view's view (icons, small icons, list,
// report). The status bar says what each control did.
//   framedemo --controls [--png FILE] [--x N --y N] [--seconds N] [--ready FILE]
// With --png the form is drawn off-screen into FILE; otherwise it shows through the SDL2
// backend at (x, y), and --ready names a file made once it is on the screen.
#include "platform/framework/Buttons.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ComCtrlsComboBoxEx.h"
#include "platform/framework/ComCtrlsListView.h"
#include "platform/framework/Menus.h"
#include "platform/framework/ToolBar.h"

#include "platform/win/WinDriver.h"

#include "tools/framedemo/DemoRun.h"
#include "tools/windemo/DemoOptions.h"

#include <initializer_list>
#include <string>

namespace {

// One size x size image per colour: a rounded square of the colour on a transparent
// (fuchsia) ground, with a white mark in its middle.
void AddImages(TCustomImageList* list, int size, std::initializer_list<TColor> colours) {
  list->SetSize(size, size);
  for (TColor colour : colours) {
    TBitmap b;
    b.SetSize(size, size);
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(RECT{0, 0, size, size});
    c->GetBrush()->SetColor(colour);
    c->GetPen()->SetColor(clBlack);
    const int inset = size / 8;
    c->RoundRect(inset, inset, size - inset, size - inset, size / 4, size / 4);
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(
        RECT{size / 2 - size / 8, size / 2 - size / 8, size / 2 + size / 8, size / 2 + size / 8});
    list->AddMasked(&b, clFuchsia);
  }
}

class TControlsDemoForm : public TForm {
public:
  explicit TControlsDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Vellumor tool controls");
    auto* status = new TStatusBar(this);
    status->SetParent(this);
    status->GetPanels()->Add()->SetText("Ready");
    FStatus = status;
    auto* small = new TImageList(this);
    AddImages(small, 16, {clNavy, clGreen, clMaroon, clOlive, clPurple, clTeal});
    auto* large = new TImageList(this);
    AddImages(large, 32, {clNavy, clGreen, clMaroon, clOlive, clPurple, clTeal});
    BuildToolBar(small);
    BuildSpeedButtons();
    BuildListView(small, large);
    BuildViewChooser(small);
  }

private:
  void Say(const std::string& text) { FStatus->GetPanels()->GetItem(0)->SetText(text); }

  void BuildToolBar(TCustomImageList* images) {
    auto* bar = new TToolBar(this);
    bar->SetParent(this);
    bar->SetAlign(TAlign::alTop);
    bar->SetImages(images);
    bar->SetShowCaptions(true);
    bar->SetFlat(true);
    bar->SetAutoSize(true);
    auto* menu = new TPopupMenu(this);
    for (const char* caption : {"&Recent page", "&Bookmarked page", "&Random page"}) {
      auto* item = new TMenuItem(this);
      item->SetCaption(caption);
      item->OnClick = [this, item](TObject*) { Say("Opened: " + StripHotkey(item->GetCaption())); };
      menu->GetItems()->Add(item);
    }
    auto add = [&](const char* caption, TToolButtonStyle style, int image) {
      auto* b = new TToolButton(this);
      b->SetParent(bar);
      b->SetStyle(style);
      b->SetCaption(caption);
      b->SetImageIndex(image);
      return b;
    };
    TToolButton* back = add("&Back", TToolButtonStyle::tbsButton, 0);
    back->OnClick = [this](TObject*) { Say("Back"); };
    TToolButton* forward = add("&Forward", TToolButtonStyle::tbsButton, 1);
    forward->OnClick = [this](TObject*) { Say("Forward"); };
    add("", TToolButtonStyle::tbsSeparator, -1);
    TToolButton* open = add("&Open", TToolButtonStyle::tbsDropDown, 2);
    open->SetDropdownMenu(menu);
    open->OnClick = [this](TObject*) { Say("Open (the button's own part)"); };
    TToolButton* wrap = add("&Wrap", TToolButtonStyle::tbsCheck, 3);
    wrap->OnClick = [this, wrap](TObject*) { Say(wrap->GetDown() ? "Wrap on" : "Wrap off"); };
    bar->ArrangeButtons();
  }

  void BuildSpeedButtons() {
    auto* row = new TPanel(this);
    row->SetParent(this);
    row->SetAlign(TAlign::alTop);
    row->SetHeight(34);
    row->SetCaption("");
    int x = 6;
    auto add = [&](const char* caption, int group) {
      auto* b = new TSpeedButton(this);
      b->SetParent(row);
      b->SetBounds(x, 4, 60, 25);
      b->SetCaption(caption);
      b->SetGroupIndex(group);
      x += 62;
      b->OnClick = [this, b](TObject*) { Say(std::string("Speed button: ") + b->GetCaption()); };
      return b;
    };
    add("Left", 1)->SetDown(true);
    add("Centre", 1);
    add("Right", 1);
    x += 12;
    auto* flat = add("Flat", 0);
    flat->SetFlat(true);
  }

  void BuildListView(TCustomImageList* small, TCustomImageList* large) {
    auto* lv = new TListView(this);
    lv->SetParent(this);
    lv->SetAlign(TAlign::alClient);
    lv->SetSmallImages(small);
    lv->SetLargeImages(large);
    lv->SetMultiSelect(true);
    for (const auto& [caption, width] :
         {std::pair<const char*, int>{"Page", 160}, {"Size", 70}, {"Kind", 90}}) {
      TListColumn* c = lv->GetColumns()->Add();
      c->SetCaption(caption);
      c->SetWidth(width);
    }
    struct TRow {
      const char *page, *size, *kind;
    };
    const TRow rows[] = {{"Main Page", "12 kB", "Portal"},  {"Alexandria", "84 kB", "Article"},
                         {"Papyrus", "31 kB", "Article"},   {"Library", "56 kB", "Article"},
                         {"Help:Contents", "4 kB", "Help"}, {"Scroll", "22 kB", "Article"}};
    int image = 0;
    for (const TRow& row : rows) {
      TListItem* item = lv->GetItems()->Add();
      item->SetCaption(row.page);
      item->GetSubItems()->Add(row.size);
      item->GetSubItems()->Add(row.kind);
      item->SetImageIndex(image++ % 6);
    }
    lv->OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
      if (selected) Say("Selected: " + item->GetCaption());
    };
    FList = lv;
  }

  // The extended combo box above the list view chooses its view.
  void BuildViewChooser(TCustomImageList* images) {
    auto* row = new TPanel(this);
    row->SetParent(this);
    row->SetAlign(TAlign::alTop);
    row->SetHeight(34);
    row->SetCaption("");
    auto* box = new TComboBoxEx(this);
    box->SetParent(row);
    box->SetBounds(6, 5, 200, 24);
    box->SetStyle(TComboBoxExStyle::csExDropDownList);
    box->SetImages(images);
    const struct {
      const char* caption;
      int image, indent;
    } views[] = {{"Icons", 0, 0}, {"Small icons", 1, 1}, {"List", 2, 1}, {"Report", 3, 2}};
    for (const auto& v : views)
      box->GetItemsEx()->AddItem(v.caption, v.image, v.image, -1, v.indent, nullptr);
    box->SetItemIndex(3);
    FList->SetViewStyle(TViewStyle::vsReport);
    box->OnSelect = [this, box](TObject*) {
      static constexpr TViewStyle kViews[] = {TViewStyle::vsIcon, TViewStyle::vsSmallIcon,
                                              TViewStyle::vsList, TViewStyle::vsReport};
      const int index = box->GetItemIndex();
      if (index < 0 || index > 3) return;
      FList->SetViewStyle(kViews[index]);
      Say("View: " + box->GetItemsEx()->GetItem(index)->GetCaption());
    };
  }

  TStatusBar* FStatus = nullptr;
  TListView* FList = nullptr;
};

} // namespace

int RunControlsDemo(int argc, char** argv) {
  TDemoOptions options;
  options.x = 80;
  options.y = 60;
  if (!ParseDemoOptions(
          argc, argv, 2,
          "framedemo --controls [--png file] [--x n --y n] [--seconds n] [--ready file]", options))
    return 2;
  Application->Initialize();
  Application->SetTitle("framedemo controls");
  TControlsDemoForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(options.x, options.y, 560, 440);
  form->Show();
  Application->ProcessMessages();
  if (!options.png.empty())
    return FinishDemoPicture(WinDriver::SaveWindowPng(form->GetHandle(), options.png), options.png);
  return RunDemoLoop(options);
}
