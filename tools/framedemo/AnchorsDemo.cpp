// framedemo --anchors: a form read from a text form whose controls are anchored to the
// edges of the window, for a person to resize by its frame: the name field and the memo
// stretch, the Go button follows the right edge, the list grows downwards, the OK and
// Cancel buttons keep to the bottom-right corner, the label below the memo keeps its
// centre at the same proportion of the width, and the status panel is aligned to the
// bottom.
//   framedemo --anchors [--places FILE] [--png FILE] [--x N --y N] [--seconds N] [--ready FILE]
// With --places the form writes the client size and its controls' places into FILE
// each time its size changes (see WritePlaces), for the check that drags its frame.
// With --png the form is drawn off-screen into FILE; otherwise it shows through the SDL2
// backend at (x, y), and --ready names a file made once it is on the screen.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/FormFiles.h"
#include "platform/framework/StdCtrls.h"

#include "platform/win/WinDriver.h"

#include "tools/framedemo/DemoRun.h"
#include "tools/windemo/DemoOptions.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* const AnchorsForm = R"(
object AnchorsDemo: TAnchorsDemoForm
  Caption = 'Vellumor anchors'
  ClientWidth = 480
  ClientHeight = 320
  object Status: TPanel
    Align = alBottom
    Height = 24
    Caption = 'Drag an edge of the window'
  end
  object NameLabel: TLabel
    Left = 12
    Top = 14
    Width = 40
    Height = 17
    Caption = 'Name:'
  end
  object NameEdit: TEdit
    Left = 60
    Top = 10
    Width = 310
    Height = 21
    Anchors = [akLeft, akTop, akRight]
    Text = 'stretches with the width'
  end
  object GoButton: TButton
    Left = 380
    Top = 8
    Width = 88
    Height = 25
    Anchors = [akTop, akRight]
    Caption = 'Go'
  end
  object Items: TListBox
    Left = 12
    Top = 44
    Width = 120
    Height = 200
    Anchors = [akLeft, akTop, akBottom]
    Items.Strings = (
      'left, top, bottom'
      'grows downwards')
  end
  object Notes: TMemo
    Left = 144
    Top = 44
    Width = 324
    Height = 200
    Anchors = [akLeft, akTop, akRight, akBottom]
    Lines.Strings = (
      'Anchored to all four edges:'
      'the memo stretches both ways.')
  end
  object Centre: TLabel
    Left = 40
    Top = 262
    Width = 120
    Height = 17
    AutoSize = False
    Alignment = taCenter
    Anchors = [akBottom]
    Caption = 'keeps its centre'
  end
  object CancelButton: TButton
    Left = 284
    Top = 256
    Width = 88
    Height = 28
    Anchors = [akRight, akBottom]
    Caption = 'Cancel'
  end
  object OkButton: TButton
    Left = 380
    Top = 256
    Width = 88
    Height = 28
    Anchors = [akRight, akBottom]
    Caption = 'OK'
  end
end
)";

// The form, read from the text form.
class TAnchorsDemoForm : public TForm {
public:
  explicit TAnchorsDemoForm(TComponent* owner) : TForm(owner) {
    RegisterFrameworkClasses();
    TClassBuilder<TAnchorsDemoForm>("TAnchorsDemoForm", ClassInfoOfType<TForm>()).Register(false);
    TMemoryStream text;
    ObjectTextToBinary(AnchorsForm, &text);
    text.Seek(0, TSeekOrigin::soBeginning);
    ReadComponentStream(&text, this);
  }
};

// The form's client size as "client WIDTH HEIGHT", then one line "NAME LEFT TOP RIGHT
// BOTTOM" for each control on it, written to a new file that then replaces places (so
// that a reader never sees half of it).
void WritePlaces(TForm* form, const std::string& places) {
  const std::string fresh = places + ".new";
  {
    std::ofstream out(fresh);
    out << "client " << form->GetClientWidth() << ' ' << form->GetClientHeight() << '\n';
    for (int32_t i = 0; i < form->GetControlCount(); ++i) {
      TControl* c = form->GetControl(i);
      const RECT r = c->GetBoundsRect();
      out << c->GetName() << ' ' << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom
          << '\n';
    }
  }
  std::rename(fresh.c_str(), places.c_str());
}

} // namespace

int RunAnchorsDemo(int argc, char** argv) {
  int first = 2;
  std::string places;
  if (argc > 3 && std::strcmp(argv[2], "--places") == 0) {
    places = argv[3];
    first = 4;
  }
  TDemoOptions options;
  options.x = 120;
  options.y = 100;
  if (!ParseDemoOptions(argc, argv, first,
                        "framedemo --anchors [--places file] [--png file] [--x n --y n] "
                        "[--seconds n] [--ready file]",
                        options))
    return 2;
  Application->Initialize();
  Application->SetTitle("framedemo anchors");
  TAnchorsDemoForm* form = nullptr;
  Application->CreateForm(form);
  form->SetLeft(options.x);
  form->SetTop(options.y);
  if (!places.empty()) {
    form->OnResize = [form, places](TObject*) { WritePlaces(form, places); };
    WritePlaces(form, places);
  }
  form->Show();
  Application->ProcessMessages();
  if (!options.png.empty())
    return FinishDemoPicture(WinDriver::SaveWindowPng(form->GetHandle(), options.png), options.png);
  return RunDemoLoop(options);
}
