// Unicode windows for the framework's controls. The framework creates ANSI windows and
// keeps ANSI captions, texts and hints; every wide control of the layer instead creates a
// Unicode window of a class of its own (CreateUnicodeWindowHandle) and puts a trap
// between that window and the framework: the framework goes on working with ANSI data
// (text messages it performs itself are answered by the window in ANSI, characters above
// the ANSI range reach its key handling packed into character 255) while the window keeps
// Unicode data (the window's default procedure gets every character whole). Wide texts
// and hints of controls without a window are kept in a helper beside the ANSI ones.
//
// Also the wide hint window, which shows a control's wide hint in place of the
// framework's ANSI one.
//
// On a platform without the wide entry points (WideApiAvailable clear) everything falls
// back to the framework's ANSI behaviour.
#pragma once

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "widgets/UcClasses.h"

#include <string>
#include <type_traits>

// ---------------------------------------------------------------------------
// Window creation

// Creates control's window as a Unicode window of the class RegisterUnicodeClass gives,
// subclassed by the control's trap, with the params' caption (or the control's stored
// wide text). systemClassName names the standard class the control wraps ("EDIT",
// "BUTTON"...) whose procedure becomes the control's default one, or is empty for a
// window of the framework's own class. Called from CreateWindowHandle of every wide
// control. A window that cannot be made raises EOSError (the last system error).
void CreateUnicodeWindowHandle(TWinControl* control, const TCreateParams& params,
                               const std::u16string& systemClassName);
// A common control's window: CreateUnicodeWindowHandle, then (on wide platforms)
// CCM_SETUNICODEFORMAT, so that the control sends its notifications in Unicode.
void CreateUnicodeCommonControlHandle(TWinControl* control, const TCreateParams& params,
                                      const std::u16string& systemClassName);
// Registers (once) the Unicode window class for params, named after the params' class
// name followed by ".UnicodeClass", and returns that name.
std::u16string RegisterUnicodeClass(const TCreateParams& params);
// Attaches control's trap to its new Unicode window and gives the window its wide caption
// (the helper's stored one, else caption widened). A window that is not a Unicode window
// raises EUcInternalError "Internal Error: SubClassUnicodeControl.Control is not Unicode.".
void SubClassUnicodeControl(TWinControl* control, const std::string& caption);
// The window procedure of every Unicode window class: binds the new window to the control
// being created and hands the message on.
LRESULT UnicodeCreationHookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The message that unsubclasses a control's window when its hooked WindowProc gets it
// (registered as "UcWidgets.DestroyWindow").
UINT DestroyWindowMessage();

// ---------------------------------------------------------------------------
// Wide text and hint of any control

// The control's helper: the wide caption of a windowless control (or of a windowed one
// while it has no window) and its wide hint.
class TWideControlHelper : public TWideComponentHelper {
public:
  TWideControlHelper(TControl* control, TComponentList* helperList);
  TControl* Control;
  std::u16string WideCaption;
  std::u16string WideHint;
};

// The helper of control; created when there is none and create is set, else nullptr.
TWideControlHelper* LookupWideControlHelper(TControl* control, bool create);

// The control's Caption or Text, and its Hint, as wide strings.
std::u16string GetControlWideText(TControl* control);
void SetControlWideText(TControl* control, const std::u16string& text);
std::u16string GetControlWideHint(TControl* control);
void SetControlWideHint(TControl* control, const std::u16string& hint);
// Whether the wide Caption (Hint) property is stored: not when the control's action link
// supplies it.
bool ControlStoresCaption(TControl* control);
bool ControlStoresHint(TControl* control);
// The control's wide hint, or that of its nearest parent with one; empty when none has.
std::u16string GetEffectiveWideHint(TControl* control);
// The part before the first "|" (short) or after it (long); the whole hint without one.
std::u16string WideShortHint(const std::u16string& hint);
std::u16string WideLongHint(const std::u16string& hint);
// CM_HINTSHOW for a wide control: the framework's hint window becomes the wide one, the
// hint data marks the hint information as the layer's, and the ANSI hint string becomes
// the wide short hint in ANSI.
void HandleWideHintShow(TMessage& message);

// ---------------------------------------------------------------------------
// Character messages

bool IsWindowTextMessage(UINT msg);
// A WM_CHAR whose character is 256 or more travels through the framework packed: the
// low word 255 and the character in the high word.
void PrepareCharMessageForAnsi(TMessage& message);
void RestoreCharMessage(TMessage& message);
char16_t GetCharMessageWideChar(const TMessage& message);
void SetCharMessageWideChar(TMessage& message, char16_t ch);

// ---------------------------------------------------------------------------
// List controls

// A list control that adds items with wide text (the wide combo box and list box).
class IWideCustomListControl {
public:
  virtual ~IWideCustomListControl() = default;
  virtual void AddItem(const std::u16string& item, TObject* object) = 0;
};

// Adds an item to a list control: whole through its wide interface when it has one, else
// in ANSI to the framework's list box or combo box items.
void WideListControlAddItem(TWinControl* control, const std::u16string& item, TObject* object);

// ---------------------------------------------------------------------------
// Hint window

// Shows a control's wide hint: recognises the layer's hint data, derives the wide text
// from it and measures and draws it with the wide text functions.
class TUcCustomHintWindow : public THintWindow {
public:
  explicit TUcCustomHintWindow(TComponent* owner) : THintWindow(owner) {}
  void ActivateHint(const RECT& rect, const std::string& text) override;
  void ActivateHintData(const RECT& rect, const std::string& text, void* data) override;
  RECT CalcHintRect(int maxWidth, const std::string& text, void* data) override;
  std::u16string GetCaption() { return GetControlWideText(this); }
  void SetCaption(const std::u16string& value) { SetControlWideText(this, value); }

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void Paint() override;
  void WndProc(TMessage& message) override;

private:
  bool FActivating = false;
  bool FBlockPaint = false;
};

// The hint window class of a class derived from TUcCustomHintWindow, as the hint
// information names it.
struct TUcHintWindowClass {
  THintWindow* (*Make)(TComponent* owner);
  THintWindow* operator()(TComponent* owner) const { return Make(owner); }
};
template <class T>
TUcHintWindowClass UcHintWindowClassOf() {
  static_assert(std::is_base_of_v<TUcCustomHintWindow, T>);
  return TUcHintWindowClass{[](TComponent* owner) -> THintWindow* { return new T(owner); }};
}

// Whether data is the layer's hint data: a hint information whose hint data points at
// itself and whose window class is a wide hint window.
bool IsLayerHintData(const void* data);
// The wide text to show for a hint information (see the hint window's contract).
std::u16string GetHintInfoWideText(const THintInfo& info);
