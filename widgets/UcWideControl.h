// The members that every wide control of the layer shares, written once:
//   TUcWideControl<Base>          the wide hint, the wide properties in form streams (Caption
//                                 and Hint unless the control publishes others), actions
//                                 that push their wide texts, and the wide action link;
//   TUcWideWindowed<Base, Class, MakeWindow>
//                                 that, in a Unicode window of the named window class (an
//                                 empty name: a class of the layer's own for the control),
//                                 made by CreateUnicodeWindowHandle or, for a common
//                                 control, CreateUnicodeCommonControlHandle;
//   TUcWideCaptioned<Base>        the wide Caption, the control's wide text.
// A control derives from the one that fits and adds only its own behaviour.
#pragma once

#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"

#include <string>
#include <vector>

// The window classes the wide controls create.
inline constexpr char16_t kUcOwnClass[] = u"";
inline constexpr char16_t kUcEditClass[] = u"EDIT";
inline constexpr char16_t kUcButtonClass[] = u"BUTTON";
inline constexpr char16_t kUcComboBoxClass[] = u"COMBOBOX";
inline constexpr char16_t kUcListBoxClass[] = u"LISTBOX";
inline constexpr char16_t kUcStatusBarClass[] = u"msctls_statusbar32";
inline constexpr char16_t kUcTabControlClass[] = u"SysTabControl32";
inline constexpr char16_t kUcProgressBarClass[] = u"msctls_progress32";

// How a wide control makes its Unicode window of a standard window class.
using TUnicodeWindowMaker = void (*)(TWinControl* control, const TCreateParams& params,
                                     const std::u16string& systemClassName);

template <class Base>
class TUcWideControl : public Base, public IWidePublished {
public:
  explicit TUcWideControl(TComponent* owner) : Base(owner) {}
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override {
    return {{"Caption", TWidePropKind::tkWString, {}}, {"Hint", TWidePropKind::tkWString, {}}};
  }

protected:
  void ActionChange(TBasicAction* sender, bool checkDefaults) override {
    WideControlActionChange(this, sender, checkDefaults);
    Base::ActionChange(sender, checkDefaults);
  }
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};

template <class Base, const char16_t* WindowClass,
          TUnicodeWindowMaker MakeWindow = CreateUnicodeWindowHandle>
class TUcWideWindowed : public TUcWideControl<Base> {
public:
  explicit TUcWideWindowed(TComponent* owner) : TUcWideControl<Base>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    MakeWindow(this, params, WindowClass);
  }
};

template <class Base>
class TUcWideCaptioned : public Base {
public:
  explicit TUcWideCaptioned(TComponent* owner) : Base(owner) {}
  std::u16string GetCaption() { return GetControlWideText(this); }
  void SetCaption(const std::u16string& value) { SetControlWideText(this, value); }
};
