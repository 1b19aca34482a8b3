// framedemo --mdi: multiple-document windows of the Unicode widget layer in a real window.
// A wide MDI frame with a File menu, a Window menu (Cascade, Tile, Arrange Icons and the
// list of the document windows) and three wide document windows titled in Hebrew,
// Chinese and Latin, each with a menu of its own that merges into the frame's while the
// document is active; File > New opens another document.
//   framedemo --mdi [--png FILE] [--x N --y N] [--seconds N] [--ready FILE]
// With --png the frame is drawn off-screen into FILE; otherwise it shows through the SDL2
// backend at (x, y), and --ready names a file made once it is on the screen.
#include "tools/framedemo/DemoRun.h"
#include "tools/windemo/DemoOptions.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"

#include "platform/win/WinDriver.h"

#include <cstdio>
#include <string>

namespace {

// The frame's main menu groups: the documents' menus come between File and Window.
constexpr uint8_t kFileGroup = 0;
constexpr uint8_t kDocumentGroup = 1;
constexpr uint8_t kWindowGroup = 9;

TUcMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const std::u16string& caption,
                     TNotifyEvent onClick = nullptr, uint8_t group = 0) {
  auto* item = new TUcMenuItem(owner);
  item->SetCaption(caption);
  item->GroupIndex = group;
  item->OnClick = std::move(onClick);
  parent->Add(item);
  return item;
}

// A document: a wide title, a wide text, and a menu that merges into the frame's.
class TDocumentForm : public TUcForm {
public:
  TDocumentForm(TComponent* owner, const std::u16string& title, const std::u16string& menuCaption,
                const std::u16string& text)
      : TUcForm(owner) {
    SetFormStyle(TFormStyle::fsMDIChild);
    SetCaption(title);
    SetBounds(0, 0, 340, 200);
    auto* menu = new TUcMainMenu(this);
    TUcMenuItem* edit = AddItem(this, menu->GetItems(), menuCaption, nullptr, kDocumentGroup);
    auto* label = new TUcLabel(this);
    AddItem(this, edit, u"&" + title, [label, title](TObject*) { label->SetCaption(title); });
    AddItem(this, edit, u"-");
    AddItem(this, edit, u"&Clear", [label](TObject*) { label->SetCaption(u""); });
    SetMenu(menu);
    label->SetCaption(text);
    label->SetBounds(12, 12, 300, 24);
    label->SetParent(this);
    // A closed document goes (the framework would minimize it).
    OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  }
};

class TMdiDemoForm : public TUcForm {
public:
  explicit TMdiDemoForm(TComponent* owner) : TUcForm(owner) {
    SetFormStyle(TFormStyle::fsMDIForm);
    SetCaption(u"Vellumor documents");
    auto* menu = new TUcMainMenu(this);
    TUcMenuItem* file = AddItem(this, menu->GetItems(), u"&File", nullptr, kFileGroup);
    AddItem(this, file, u"&New document", [this](TObject*) { NewDocument(); });
    AddItem(this, file, u"-");
    AddItem(this, file, u"E&xit", [this](TObject*) { Close(); });
    TUcMenuItem* window = AddItem(this, menu->GetItems(), u"&Window", nullptr, kWindowGroup);
    AddItem(this, window, u"&Cascade", [this](TObject*) { Cascade(); });
    AddItem(this, window, u"&Tile", [this](TObject*) { Tile(); });
    AddItem(this, window, u"&Arrange Icons", [this](TObject*) { ArrangeIcons(); });
    SetMenu(menu);
    SetWindowMenu(window);
  }

  void OpenDocuments() {
    struct TDocument {
      std::u16string title, menu, text;
    };
    const TDocument documents[] = {
        {u"\u05DE\u05E1\u05DE\u05DA \u05E2\u05D1\u05E8\u05D9", u"&\u05E2\u05E8\u05D9\u05DB\u05D4",
         u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {u"\u4E2D\u6587\u6587\u6863", u"\u7F16\u8F91(&E)", u"\u4F60\u597D\uFF0C\u4E16\u754C"},
        {u"Documentum Latinum", u"&Editio", u"Salve, munde"},
    };
    for (const TDocument& d : documents)
      (new TDocumentForm(Application, d.title, d.menu, d.text))->Show();
  }

private:
  void NewDocument() {
    ++FCount;
    const std::u16string n = AnsiToWide(std::to_string(FCount));
    (new TDocumentForm(Application, u"Document " + n, u"&Document " + n, u"Text " + n))->Show();
  }
  int FCount = 0;
};

} // namespace

int RunMdiDemo(int argc, char** argv) {
  TDemoOptions options;
  options.x = 60;
  options.y = 50;
  if (!ParseDemoOptions(argc, argv, 2,
                        "framedemo --mdi [--png file] [--x n --y n] [--seconds n] [--ready file]",
                        options))
    return 2;
  Application->Initialize();
  UnicodeApplication()->SetTitle(u"framedemo MDI");
  TMdiDemoForm* frame = nullptr;
  Application->CreateForm(frame);
  frame->SetBounds(options.x, options.y, 760, 520);
  frame->Show();
  frame->OpenDocuments();
  frame->Cascade();
  Application->ProcessMessages();
  if (!options.png.empty()) {
    return FinishDemoPicture(WinDriver::SaveWindowPng(frame->GetHandle(), options.png),
                             options.png);
  }
  return RunDemoLoop(options);
}
