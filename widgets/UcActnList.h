// Wide actions: an action's wide Caption and Hint kept beside the framework's ANSI ones
// (in a helper component the action owns), carried unchanged to the wide controls and
// menu items linked to it, even while the framework tells its clients about an ANSI
// caption it has not stored yet.
#pragma once

#include "platform/framework/ActnList.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ComCtrlsComboBoxEx.h"
#include "platform/framework/ComCtrlsListView.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/ToolBar.h"
#include "widgets/UcClasses.h"

#include <string>

// Marks an action that keeps wide texts.
class IWideAction {
public:
  virtual ~IWideAction() = default;
};

// The wide texts of one action and the state of a change being pushed through the
// framework.
class TCustomActionHelper : public TComponent {
public:
  explicit TCustomActionHelper(TCustomAction* action);
  TCustomAction* Action;
  std::u16string WideCaption;
  bool CaptionChanging = false;
  std::u16string PreviousWideCaption;
  std::string NewAnsiCaption;
  std::u16string WideHint;
  bool HintChanging = false;
  std::u16string PreviousWideHint;
  std::string NewAnsiHint;
};

// The helper of a wide action (made on first use, owned by the action); nullptr for any
// other action.
TCustomActionHelper* GetActionHelper(TBasicAction* action);
// The action's wide caption and hint (the ANSI ones widened for an action without wide texts).
std::u16string GetActionWideCaption(TBasicAction* action);
std::u16string GetActionWideHint(TBasicAction* action);
void SetActionWideCaption(TBasicAction* action, const std::u16string& text);
void SetActionWideHint(TBasicAction* action, const std::u16string& text);
// The text a client is to show for the ANSI caption (hint) the framework tells it: the
// action's new wide text while a wide change is being pushed, else the text given.
std::u16string WideCaptionForClient(TBasicAction* action, const std::u16string& ansiCaption);
std::u16string WideHintForClient(TBasicAction* action, const std::u16string& ansiHint);
// Sets dest's caption and hint from the wide ones of source (an action or a control):
// whole for a wide action, in ANSI for any other.
void CopyWideActionTexts(TBasicAction* dest, TObject* source);

// A wide control taking over an action: its wide text becomes the action's wide caption
// (with checkDefaults only when the text is empty or the control's Name) and its wide hint
// the action's wide hint (with checkDefaults only when empty). Nothing for an action
// without wide texts. Wide controls call it from ActionChange before the framework's.
void WideControlActionChange(TControl* control, TBasicAction* action, bool checkDefaults);

// ---------------------------------------------------------------------------
// Wide action links: the framework's link of each kind of client, whose caption and hint
// stay linked only while the client shows the action's wide caption and hint exactly,
// and which hand the client the action's wide texts.

// The wide caption and hint part of every control link kind.
template <class Base>
class TUcControlLinkOf : public Base {
public:
  explicit TUcControlLinkOf(TControl* client) : Base(client) {}
  bool IsCaptionLinked() const override;
  bool IsHintLinked() const override;
  void SetCaption(const std::string& value) override;
  void SetHint(const std::string& value) override;
};

class TUcControlActionLink : public TUcControlLinkOf<TControlActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
class TUcWinControlActionLink : public TUcControlLinkOf<TWinControlActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
class TUcButtonActionLink : public TUcControlLinkOf<TButtonActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
// A wide bit button never takes an image index from its action (its glyph stays).
class TUcBitBtnActionLink : public TUcControlLinkOf<TBitBtnActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
  bool IsImageIndexLinked() const override;
  void SetImageIndex(int32_t) override {}
};
// A wide speed button never takes an image index from its action either.
class TUcSpeedButtonActionLink : public TUcControlLinkOf<TSpeedButtonActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
  bool IsImageIndexLinked() const override;
  void SetImageIndex(int32_t) override {}
};
class TUcToolButtonActionLink : public TUcControlLinkOf<TToolButtonActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
class TUcListViewActionLink : public TUcControlLinkOf<TListViewActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
class TUcComboBoxExActionLink : public TUcControlLinkOf<TComboBoxExActionLink> {
public:
  using TUcControlLinkOf::TUcControlLinkOf;
};
// A wide menu item's caption stays linked while it equals the action's wide caption
// ignoring case and "&" marks.
class TUcMenuActionLink : public TMenuActionLink {
public:
  explicit TUcMenuActionLink(TMenuItem* client) : TMenuActionLink(client) {}
  bool IsCaptionLinked() const override;
  bool IsHintLinked() const override;
  void SetCaption(const std::string& value) override;
  void SetHint(const std::string& value) override;
};

// The wide link kind of control: list view, extended combo box, speed button, bit button,
// tool button, button control, windowed control or any control, the first that control
// is (whatever link the control's own class would choose).
TControlActionLinkClass WideActionLinkClassFor(TControl* control);

// The framework's action with a wide Caption and Hint.
class TUcAction : public TAction, public IWideAction, public IWidePublished {
public:
  explicit TUcAction(TComponent* owner) : TAction(owner) {}
  std::u16string GetCaption() { return GetActionWideCaption(this); }
  void SetCaption(const std::u16string& value) { SetActionWideCaption(this, value); }
  std::u16string GetHint() { return GetActionWideHint(this); }
  void SetHint(const std::u16string& value) { SetActionWideHint(this, value); }
  // Takes the wide caption and hint of an action or a control.
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;
};
