// Wide forms and the wide application. TUcForm is a form whose window is a Unicode window
// and whose Caption and Hint are wide; TUcApplication keeps the application's wide Title
// and Hint and, through a message hook, dispatches typed characters beyond the ANSI range
// to Unicode windows whole. Also the accelerator test of the layer's controls.
#pragma once

#include "platform/framework/Forms.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <mutex>
#include <string>

// A form with a Unicode window and a wide Caption and Hint.
//
// A form class whose layout comes from form resources is made in two steps: its
// constructor hands TFromResources to this class's constructor, which takes the global
// name-space lock and makes the empty form (CreateNew), and calls ReadFormResources as its
// last step. A form built in code uses the plain constructor.
class TUcForm : public TUcWideCaptioned<TUcWideControl<TForm>> {
public:
  // An empty form (CreateNew).
  explicit TUcForm(TComponent* owner);
  // Set while the form's resources are read.
  bool IsCreating() const { return FCreating; }

protected:
  struct TFromResources {};
  // An empty form made under the global name-space lock, which ReadFormResources (or the
  // form's destruction, when its constructor fails first) releases.
  TUcForm(TComponent* owner, TFromResources);
  // For a class derived from TUcForm: reads the form resources of every class from the
  // form's own up to, not including, TUcForm (InitInheritedComponent); none raises
  // EResNotFound "Resource %s not found" with the class name. IsCreating is set meanwhile
  // and cleared on every way out; with OldCreateOrder, OnCreate (DoCreate) runs after.
  // The global name-space lock is released on every way out.
  void ReadFormResources();
  // A Unicode window (without the layered style; AlphaBlend or else TransparentColor is
  // then switched off and on, which gives the window its layered attributes). An MDI child's is
  // made through the main form's MDI client (CreateMDIWindowW with the form's Unicode class) with
  // DefMDIChildProcW as its default procedure; without an MDI main form EInvalidOperation
  // "Cannot create form. No MDI forms are currently active" is raised.
  void CreateWindowHandle(const TCreateParams& params) override;
  // Flat scroll bars end with the window (UninitializeFlatSB), then the window goes.
  void DestroyWindowHandle() override;
  // An MDI frame's default handling: WM_SIZE to DefWindowProcW, everything else to
  // DefFrameProcW with its client; after WM_DESTROY the trap lets go of the window (the
  // frame's default procedure never reaches it).
  void DefaultHandler(TMessage& message) override;
  // WM_MENUSELECT of the form's main menu sets the wide application hint to the long part
  // of the selected item's wide hint, and clears it when the menu closes.
  void WndProc(TMessage& message) override;
  // A dock site that uses a dock manager and has none yet gets its window first.
  TDockManager* CreateDockManager() override;

private:
  std::unique_lock<std::recursive_mutex> FNameSpaceLock;
  bool FCreating = false;
};

// The companion of the framework's application: wide Title and Hint.
class TUcApplication : public TComponent {
public:
  TUcApplication();
  ~TUcApplication() override;
  // The title of the application window (the wide copy while it has none).
  std::u16string GetTitle();
  void SetTitle(const std::u16string& value);
  // The wide application hint: the long hint of the control under the mouse while the
  // framework's ANSI hint is that hint's ANSI form.
  std::u16string GetHint();
  void SetHint(const std::u16string& value);
  // Sets the wide hint from the control under the mouse when the framework's hint is its
  // ANSI form.
  void UpdateWideHint();
  // A WM_CHAR or WM_SYSCHAR (Alt+character) of a character of 256 or more for a Unicode
  // window: OnMessage, the hint cancelled and the message dispatched whole
  // (DispatchMessageW); true when done so.
  bool ProcessWideCharMessage(MSG& msg);

private:
  // The application window's messages: the framework's hint action carrying the wide
  // hint's ANSI form is executed as a wide hint action instead. (The title goes to the
  // window at once: the window is made when the title is first set or read.)
  bool ApplicationWindowHook(TMessage& message);

  bool FMainFormChecked = false;
  std::u16string FWideHint;
  std::u16string FWideTitle;
  int FHookId = 0;
};

// The single wide application (made on first use, with the thread's message hook). When
// the thread that made it ends (the main thread: at exit) the hook is removed and the
// application freed; from then on the result is nullptr.
TUcApplication* UnicodeApplication();

// The start both programs make before they create their main window: the framework's
// default font becomes "Tahoma" with height -16, so that every window, dialog and message
// box of the program without a font of its own shows it; the application is initialized
// and its wide title becomes Title.
void StartUnicodeApplication(const std::u16string& Title);

// Updates the wide hint at every idle time of a main form that is not a TUcForm.
class TUcAppIdleEventControl : public TControl {
public:
  explicit TUcAppIdleEventControl(TComponent* owner);
};

// Whether the typed key character is the accelerator of caption (ignoring case); a caption
// without one never matches. Characters below 256 are read in the keyboard's code page.
bool WideAccelCharMatches(char16_t key, const std::u16string& caption);
