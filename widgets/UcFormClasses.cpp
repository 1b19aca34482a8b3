// The widget layer's classes in form files.
#include "widgets/UcFormClasses.h"

#include "platform/framework/FormFiles.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcComCtrlsProgressBar.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include <mutex>

namespace {

// A wide control of class T under parent: its wide Hint, with caption its wide text as
// captionName, and the wide stream properties.
template <class T>
TClassBuilder<T> WideControl(const std::string& name, const TClassInfo* parent,
                             const char* captionName) {
  TClassBuilder<T> builder(name, parent);
  builder.DefineProperties([](T* c, TFiler* f) { DefineWideProperties(f, c); })
      .WideString(
          "Hint", [](T* c) { return GetControlWideHint(c); },
          [](T* c, const std::u16string& v) { SetControlWideHint(c, v); });
  if (captionName)
    builder.WideString(
        captionName, [](T* c) { return GetControlWideText(c); },
        [](T* c, const std::u16string& v) { SetControlWideText(c, v); });
  return builder;
}

void RegisterClasses() {
  RegisterFrameworkClasses();
  WideControl<TUcForm>("TUcForm", ClassInfoOfType<TCustomForm>(), "Caption").Register(false);
  WideControl<TUcPanel>("TUcPanel", ClassInfoOfType<TCustomPanel>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcEdit>("TUcEdit", ClassInfoOfType<TCustomEdit>(), "Text")
      .Creatable()
      .Register(true);
  WideControl<TUcMemo>("TUcMemo", ClassInfoOfType<TMemo>(), nullptr).Creatable().Register(true);
  WideControl<TUcLabel>("TUcLabel", ClassInfoOfType<TLabel>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcButton>("TUcButton", ClassInfoOfType<TButton>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcBitBtn>("TUcBitBtn", ClassInfoOfType<TButton>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcCheckBox>("TUcCheckBox", ClassInfoOfType<TCheckBox>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcGroupBox>("TUcGroupBox", ClassInfoOfType<TWinControl>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcProgressBar>("TUcProgressBar", ClassInfoOfType<TProgressBar>(), nullptr)
      .Creatable()
      .Register(true);
  TClassBuilder<TUcStatusPanel>("TUcStatusPanel", ClassInfoOfType<TStatusPanel>())
      .WideString(
          "Text", [](TUcStatusPanel* p) { return p->GetText(); },
          [](TUcStatusPanel* p, const std::u16string& v) { p->SetText(v); })
      .Register(false);
  WideControl<TUcStatusBar>("TUcStatusBar", ClassInfoOfType<TStatusBar>(), nullptr)
      .Creatable()
      .Register(true);
  WideControl<TUcPageControl>("TUcPageControl", ClassInfoOfType<TPageControl>(), nullptr)
      .Creatable()
      .Register(true);
  WideControl<TUcTabSheet>("TUcTabSheet", ClassInfoOfType<TTabSheet>(), "Caption")
      .Creatable()
      .Register(true);
  TClassBuilder<TUcPopupMenu>("TUcPopupMenu", ClassInfoOfType<TPopupMenu>())
      .Creatable()
      .Register(true);
  TClassBuilder<TUcMainMenu>("TUcMainMenu", ClassInfoOfType<TMainMenu>())
      .Creatable()
      .Register(true);
  TClassBuilder<TUcMenuItem>("TUcMenuItem", ClassInfoOfType<TMenuItem>())
      .Creatable()
      .DefineProperties([](TUcMenuItem* m, TFiler* f) { DefineWideProperties(f, m); })
      .WideString(
          "Caption", [](TUcMenuItem* m) { return m->GetCaption(); },
          [](TUcMenuItem* m, const std::u16string& v) { m->SetCaption(v); })
      .WideString(
          "Hint", [](TUcMenuItem* m) { return m->GetHint(); },
          [](TUcMenuItem* m, const std::u16string& v) { m->SetHint(v); })
      .Register(true);
}

} // namespace

void RegisterUcClasses() {
  static std::once_flag once;
  std::call_once(once, RegisterClasses);
}
