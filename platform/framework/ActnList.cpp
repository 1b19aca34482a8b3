// Actions, action links and action lists; shortcut texts.
#include "platform/framework/ActnList.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>

namespace {

// Connects actions with the controls that show them, and translates shortcuts to and from text. A
// TActionLink registers with its action, whose setters pass each new value to the registered
// links; running a link runs the action, which offers itself to its list, then to its own handler
// and last to the application window. Destructors undo the registrations from either side, so
// neither keeps a pointer to the other. Every action list enters itself in one shared vector,
// built on first use.
std::vector<TCustomActionList*>& Lists() {
  static std::vector<TCustomActionList*> lists;
  return lists;
}

struct KeyName {
  WORD key;
  const char* name;
};
// Only keys that KeyText cannot work out from their code are listed.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},      {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Virtual key codes of letters and digits equal their ASCII characters, and the function keys are
// consecutive: VK_F5 gives 5 - 1 + 1, "F5". An empty result means the key has no name, which both
// conversions below treat as no shortcut.
std::string KeyText(WORD key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24) return "F" + IntToStr(key - VK_F1 + 1);
  for (auto& k : kKeyNames)
    if (k.key == key) return k.name;
  return "";
}

} // namespace

TShortCut ShortCut(uint16_t key, uint8_t shift) {
  // shift: 1 Shift, 2 Alt, 4 Ctrl (the framework's shift-state bits).
  TShortCut r = key & 0xFF;
  if (shift & 1) r |= scShift;
  if (shift & 4) r |= scCtrl;
  if (shift & 2) r |= scAlt;
  return r;
}

std::string ShortCutToText(TShortCut shortCut) {
  std::string name = KeyText(shortCut & 0xFF);
  // Modifiers without a nameable key give no text at all, rather than a dangling "Ctrl+".
  if (name.empty()) return "";
  std::string r;
  if (shortCut & scShift) r += "Shift+";
  if (shortCut & scCtrl) r += "Ctrl+";
  if (shortCut & scAlt) r += "Alt+";
  return r + name;
}

// Takes the modifiers off the front in whatever order and case they come: "ctrl+shift+pgup" loses
// 5, then 6 characters, and "pgup" is left to match. An unknown or absent key gives 0, and the
// modifiers read so far are dropped.
TShortCut TextToShortCut(const std::string& text) {
  std::string rest = text;
  TShortCut mods = 0;
  for (;;) {
    std::string u = UpperCase(rest);
    if (u.rfind("SHIFT+", 0) == 0) {
      mods |= scShift;
      rest.erase(0, 6);
    } else if (u.rfind("CTRL+", 0) == 0) {
      mods |= scCtrl;
      rest.erase(0, 5);
    } else if (u.rfind("ALT+", 0) == 0) {
      mods |= scAlt;
      rest.erase(0, 4);
    } else {
      break;
    }
  }
  if (rest.empty()) return 0;
  // Searches through KeyText instead of a table of its own, so that a name written by
  // ShortCutToText is also one that is understood here.
  for (WORD key = 1; key < 0xFF; ++key)
    if (!KeyText(key).empty() && UpperCase(KeyText(key)) == UpperCase(rest))
      return static_cast<TShortCut>(mods | key);
  return 0;
}

// ---------------------------------------------------------------------------
// Links

TActionLink::~TActionLink() {
  if (FAction) FAction->UnRegisterChanges(this);
}

// Leaves the old action before joining the new one, so a link is registered with one action at
// most. OnChange is called for a new action only; clearing the link with null is silent.
void TActionLink::SetAction(TBasicAction* value) {
  if (value == FAction) return;
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = value;
  if (FAction) {
    FAction->RegisterChanges(this);
    if (OnChange) OnChange(FAction);
  }
}

bool TActionLink::Execute() {
  if (!FAction) return false;
  // The component is known to the action only while it runs, so that its handler can tell which
  // client started it. It is null when the client is not a TComponent.
  auto* c = dynamic_cast<TComponent*>(FClient);
  FAction->SetActionComponent(c);
  bool r = false;
  try {
    r = FAction->Execute();
  } catch (...) {
    // Cleared on this path too, or the action would go on naming a client that may be gone by its
    // next run.
    FAction->SetActionComponent(nullptr);
    throw;
  }
  FAction->SetActionComponent(nullptr);
  return r;
}

bool TActionLink::Update() {
  return FAction && FAction->Update();
}

TCustomAction* TActionLink::CustomAction() const {
  return dynamic_cast<TCustomAction*>(FAction);
}

// This and the similar queries below ask only whether the action is a TCustomAction, which is what
// has these properties. They do not compare the client's present value with the action's.
bool TActionLink::IsCaptionLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsHintLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsEnabledLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsCheckedLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsVisibleLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsShortCutLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsImageIndexLinked() const {
  return CustomAction() != nullptr;
}

// ---------------------------------------------------------------------------
// Actions

TBasicAction::~TBasicAction() {
  // Takes one link at a time off the end instead of iterating, because OnChange may destroy or
  // relink other links and so change the vector. The link's pointer is cleared before the call, so
  // that nothing it does reaches back into this dying action.
  while (!FClients.empty()) {
    TActionLink* l = FClients.back();
    FClients.pop_back();
    l->FAction = nullptr;
    if (l->OnChange) l->OnChange(nullptr);
  }
}

// False means that no handler is set, which lets TCustomAction::Execute go on looking for one.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TActionLink* link) {
  FClients.push_back(link);
}

void TBasicAction::UnRegisterChanges(TActionLink* link) {
  // Removes every entry of the link, and does nothing if there is none.
  FClients.erase(std::remove(FClients.begin(), FClients.end(), link), FClients.end());
}

TCustomAction::~TCustomAction() {
  // Otherwise the list would keep a pointer to a destroyed action.
  SetActionList(nullptr);
}

// Goes through the target's setters, so the target's own links are told of each change. Its list
// membership and name are left alone.
void TCustomAction::AssignTo(TPersistent* dest) {
  auto* action = dynamic_cast<TCustomAction*>(dest);
  if (!action) {
    TBasicAction::AssignTo(dest);
    return;
  }
  action->SetCaption(FCaption);
  action->SetHint(FHint);
  action->Category = Category;
  action->AutoCheck = AutoCheck;
  // Set before the checked state: SetChecked uses the group to uncheck the target's neighbours in
  // its own list.
  action->GroupIndex = GroupIndex;
  action->SetChecked(FChecked);
  action->SetEnabled(FEnabled);
  action->SetVisible(FVisible);
  action->SetShortCut(FShortCut);
  action->SetImageIndex(FImageIndex);
  action->OnExecute = OnExecute;
  action->OnUpdate = OnUpdate;
}

// Keeps both sides in step: the action leaves the old list's vector and is appended to the new
// one's. Position matters, as FindShortCut takes the first match.
void TCustomAction::SetActionList(TCustomActionList* value) {
  if (value == FActionList) return;
  if (FActionList) {
    auto& v = FActionList->FActions;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  FActionList = value;
  if (FActionList) FActionList->FActions.push_back(this);
}

// The first taker wins. When the list's handler reports the action as handled, neither the
// automatic check nor OnExecute takes place.
bool TCustomAction::Execute() {
  if (!FEnabled) return false;
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  // Toggled before OnExecute, so the handler already sees the new state.
  if (AutoCheck) SetChecked(!FChecked);
  if (TBasicAction::Execute()) return true;
  // Nobody executed it: the application window may (a hook answers 1).
  return SendMessageA(Application->GetHandle(), CM_ACTIONEXECUTE, 0,
                      reinterpret_cast<LPARAM>(this)) == 1;
}

// Unlike Execute, this does not stop at a disabled action: the update handler is where it may be
// enabled again.
bool TCustomAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  if (TBasicAction::Update()) return true;
  return SendMessageA(Application->GetHandle(), CM_ACTIONUPDATE, 0,
                      reinterpret_cast<LPARAM>(this)) == 1;
}

void TCustomAction::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  // Walks a copy, since a link's setter may register or unregister links. The field changes only
  // after the loop, so a link must use the value passed to it; reading the action back would give
  // the old one. The setters below work alike.
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetCaption(value);
  FCaption = value;
}
void TCustomAction::SetHint(const std::string& value) {
  if (value == FHint) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetHint(value);
  FHint = value;
}
void TCustomAction::SetChecked(bool value) {
  if (value == FChecked) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetChecked(value);
  FChecked = value;
  // Checking one action unchecks the others of its group in the same list; group 0 means no group.
  // The nested calls pass false, so they do not get in here again: with B checked, checking C
  // clears B and stops.
  if (value && GroupIndex > 0 && FActionList)
    for (TCustomAction* a : FActionList->FActions)
      if (a != this && a->GroupIndex == GroupIndex) a->SetChecked(false);
}
void TCustomAction::SetEnabled(bool value) {
  if (value == FEnabled) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetEnabled(value);
  FEnabled = value;
}
void TCustomAction::SetVisible(bool value) {
  if (value == FVisible) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetVisible(value);
  FVisible = value;
}
void TCustomAction::SetShortCut(TShortCut value) {
  if (value == FShortCut) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetShortCut(value);
  FShortCut = value;
}
void TCustomAction::SetImageIndex(int32_t value) {
  if (value == FImageIndex) return;
  for (TActionLink* l : std::vector<TActionLink*>(GetClients()))
    l->SetImageIndex(value);
  FImageIndex = value;
}

// ---------------------------------------------------------------------------
// Lists

const std::vector<TCustomActionList*>& AllActionLists() {
  // A live reference: it changes as lists are created and destroyed, so a caller that might cause
  // either while iterating should copy it first.
  return Lists();
}

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {
  Lists().push_back(this);
}

TCustomActionList::~TCustomActionList() {
  // SetActionList erases from FActions, hence the copy. The actions are only detached here, not
  // deleted.
  for (TCustomAction* a : std::vector<TCustomAction*>(FActions))
    a->SetActionList(nullptr);
  auto& all = Lists();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TCustomActionList::SetImages(TCustomImageList* value) {
  FImages = value;
  // Asks the image list to announce its destruction, on which Notification clears the pointer.
  if (value) value->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FImages) FImages = nullptr;
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  // Stays false without a handler, or when the handler leaves it alone, and the action then
  // carries on with its own steps.
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

void TCustomActionList::UpdateActions() {
  // A copy, because update handlers may add actions to the list or take them out.
  for (TCustomAction* a : std::vector<TCustomAction*>(FActions))
    a->Update();
}

TCustomAction* TCustomActionList::FindShortCut(TShortCut shortCut) const {
  // 0 stands for no shortcut; without this test it would match the first action that has none.
  // Disabled actions are found as well, and it is Execute that turns them down.
  if (!shortCut) return nullptr;
  for (TCustomAction* a : FActions)
    if (a->GetShortCut() == shortCut) return a;
  return nullptr;
}
