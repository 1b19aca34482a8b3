// Actions: commands that several controls and menu items share. An action keeps the
// caption, hint, checked, enabled and visible state and the shortcut; every client
// linked to it through an action link takes over each change, and clicking a client
// executes the action. An action list updates its actions when the application is idle.
#pragma once

#include "platform/framework/Component.h"

#include <functional>
#include <string>
#include <vector>

class TBasicAction;
class TCustomAction;
using TShortCut = uint16_t; // virtual key | scShift | scCtrl | scAlt
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
// "Ctrl+O" style text of a shortcut, and back (0 for text that is none).
std::string ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(const std::string& text);
TShortCut ShortCut(uint16_t key, uint8_t shift);

// The link between an action and one client. Setting the action hands the client all
// of the action's properties (OnChange); afterwards the action tells each link every new
// value before it stores it, and the link passes it on to the client where that property
// of the client still follows the action (IsCaptionLinked, ...). A client whose caption
// was changed by hand thus keeps it. Each kind of client has its own link class.
class TActionLink : public TObject {
public:
  explicit TActionLink(TObject* client) : FClient(client) {}
  ~TActionLink() override;
  TBasicAction* GetAction() const { return FAction; }
  void SetAction(TBasicAction* value);
  TObject* GetClient() const { return FClient; }
  // Runs the action with the client as the component that started it; false without one.
  bool Execute();
  bool Update();
  // Whether the client's property follows the action: here, whether the action has it
  // (a custom action); the link classes of the clients also ask that the client still
  // shows the action's value.
  virtual bool IsCaptionLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsImageIndexLinked() const;
  bool IsOnExecuteLinked() const { return FAction != nullptr; }
  // A new value of the action, told before the action stores it; a client whose property
  // is linked takes it. The base link has no client properties.
  virtual void SetCaption(const std::string&) {}
  virtual void SetHint(const std::string&) {}
  virtual void SetEnabled(bool) {}
  virtual void SetChecked(bool) {}
  virtual void SetVisible(bool) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetImageIndex(int32_t) {}
  // Called when the action is set (to take over all its properties) and, with nullptr,
  // when it goes away.
  std::function<void(TBasicAction* action)> OnChange;

protected:
  // The action as a custom action, or nullptr.
  TCustomAction* CustomAction() const;

private:
  friend class TBasicAction;
  TObject* FClient;
  TBasicAction* FAction = nullptr;
};

class TBasicAction : public TComponent {
public:
  explicit TBasicAction(TComponent* owner) : TComponent(owner) {}
  ~TBasicAction() override;
  // OnExecute (or the action list's OnExecute first, which may handle it); false when
  // nothing ran.
  virtual bool Execute();
  // OnUpdate; false when there is none.
  virtual bool Update();
  TComponent* GetActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* value) { FActionComponent = value; }
  void RegisterChanges(TActionLink* link);
  void UnRegisterChanges(TActionLink* link);
  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

protected:
  // The links of the action's clients.
  const std::vector<TActionLink*>& GetClients() const { return FClients; }

private:
  std::vector<TActionLink*> FClients;
  TComponent* FActionComponent = nullptr;
};

class TCustomActionList;

class TCustomAction : public TBasicAction {
public:
  explicit TCustomAction(TComponent* owner) : TBasicAction(owner) {}
  ~TCustomAction() override;
  // Assigning to another action copies all of this one: Caption, Hint, Category, AutoCheck,
  // GroupIndex, Checked, Enabled, Visible, ShortCut, ImageIndex, OnExecute and OnUpdate,
  // each through the destination's setter, so that its clients follow. (The action list,
  // name and owner stay the destination's.) Other destinations as TPersistent.
  void AssignTo(TPersistent* dest) override;
  bool Execute() override;
  bool Update() override;
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  // Checking an action of a group (GroupIndex > 0) unchecks the others of its list.
  int32_t GroupIndex = 0;
  bool AutoCheck = false;
  std::string Category;
  TCustomActionList* GetActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* value);

private:
  std::string FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true;
  TShortCut FShortCut = 0;
  int32_t FImageIndex = -1;
  TCustomActionList* FActionList = nullptr;
};

class TAction : public TCustomAction {
public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

// The action the application executes with its hint when it has no OnHint handler;
// status bars with AutoHint show its hint.
class THintAction : public TCustomAction {
public:
  explicit THintAction(TComponent* owner) : TCustomAction(owner) {}
};

using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;

class TCustomImageList;

class TCustomActionList : public TComponent {
public:
  explicit TCustomActionList(TComponent* owner);
  // The images the actions' ImageIndex refers to (not owned; forgotten when freed).
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* value);
  ~TCustomActionList() override;
  int32_t GetActionCount() const { return static_cast<int32_t>(FActions.size()); }
  TCustomAction* GetAction(int32_t index) const { return FActions.at(static_cast<size_t>(index)); }
  // The list's OnExecute; true when it handled the action.
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);
  // Runs every action's update (the application calls it when idle).
  void UpdateActions();
  // The enabled action with that shortcut, or nullptr.
  TCustomAction* FindShortCut(TShortCut shortCut) const;
  TActionEvent OnExecute;
  TActionEvent OnUpdate;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TCustomAction;
  std::vector<TCustomAction*> FActions;
  TCustomImageList* FImages = nullptr;
};

class TActionList : public TCustomActionList {
public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};

// Every action list in existence (the application updates them when idle and looks up
// shortcuts in those of the active form).
const std::vector<TCustomActionList*>& AllActionLists();
