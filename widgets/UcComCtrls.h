// The widget layer's status bar and page control: the framework's common controls in
// Unicode windows switched to Unicode notifications, the status bar keeping a wide text
// for each panel and for its simple text, the page control giving its tabs the wide
// captions of its sheets and matching accelerators against them.
#pragma once

#include "platform/framework/ComCtrls.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Status bar

// A panel of a wide status bar: the framework's panel with a wide text beside its ANSI one.
class TUcStatusPanel : public TStatusPanel {
public:
  using TStatusPanel::TStatusPanel;
  // The wide text; a change made to the ANSI text directly wins.
  std::u16string GetText();
  void SetText(const std::u16string& value);
  // The framework's assignment, and the wide text of a TUcStatusPanel.
  void Assign(TPersistent* source) override;

private:
  std::u16string FWideText;
};

// The panels of a wide status bar: the framework's panel list, whose panels are
// TUcStatusPanel objects however they were added.
class TUcStatusPanels : public TStatusPanels {
public:
  using TStatusPanels::TStatusPanels;
  TUcStatusPanel* Add() { return GetItem(TStatusPanels::Add()->GetIndex()); }
  // EListError "List index out of bounds (%d)" outside 0..Count-1; EInvalidCast "Invalid
  // class typecast" for a panel of another class.
  TUcStatusPanel* GetItem(int32_t index) const;
};

class TUcCustomStatusBar
    : public TUcWideWindowed<TStatusBar, kUcStatusBarClass, CreateUnicodeCommonControlHandle> {
public:
  explicit TUcCustomStatusBar(TComponent* owner) : TUcWideWindowed(owner) {}
  TUcStatusPanels* GetPanels() { return static_cast<TUcStatusPanels*>(TStatusBar::GetPanels()); }
  // The wide simple text; it keeps the leading tabs (centre: one, right: two) of the
  // framework's ANSI simple text.
  std::u16string GetSimpleText();
  void SetSimpleText(const std::u16string& value);

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  TStatusPanels* CreatePanels() override { return new TUcStatusPanels(this); }
  TStatusPanelClass GetPanelClass() override;
  // The framework's SB_SETTEXTA of a text part becomes SB_SETTEXTW with the part's wide
  // text, given as many leading tabs as the ANSI text has. With AutoHint, a wide hint
  // action shows its wide hint (unless an OnHint handler takes it).
  void WndProc(TMessage& message) override;

private:
  std::u16string FWideSimpleText;
};

class TUcStatusBar : public TUcCustomStatusBar {
public:
  explicit TUcStatusBar(TComponent* owner) : TUcCustomStatusBar(owner) {}
};

// ---------------------------------------------------------------------------
// Page control

class TUcTabSheet : public TUcWideCaptioned<TUcWideWindowed<TTabSheet, kUcOwnClass>> {
public:
  explicit TUcTabSheet(TComponent* owner) : TUcWideCaptioned(owner) {}

protected:
  // A caption set through the framework's ANSI path while the sheet has no window is
  // stored as the wide caption, unless it is the wide caption's ANSI form already; a
  // changed caption is shown on the sheet's tab.
  void WndProc(TMessage& message) override;

private:
  bool FForceSetText = false;
};

class TUcPageControl
    : public TUcWideWindowed<TPageControl, kUcTabControlClass, CreateUnicodeCommonControlHandle> {
public:
  explicit TUcPageControl(TComponent* owner) : TUcWideWindowed(owner) {}

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  // Tabs get their sheets' wide captions; an accelerator of a caption selects its tab.
  void WndProc(TMessage& message) override;
  // CM_DOCKCLIENT: the client docks on a new wide sheet captioned with its wide caption,
  // which is freed when docking fails; CM_DOCKNOTIFICATION of WM_SETTEXT: the client's
  // new text, up to its first line break, becomes its sheet's wide caption.
  void DockMessage(TMessage& message) override;
  // While a sheet is made for a docking client, the client is put on it.
  void DoAddDockClient(TControl* client, const RECT& rect) override;

private:
  TUcTabSheet* FNewDockSheet = nullptr;
  // The sheet's wide caption (an ordinary sheet's ANSI caption widened).
  static std::u16string SheetCaption(TTabSheet* sheet);
  TTabSheet* SheetOfTab(int32_t tab) const;
  void DialogChar(TMessage& message);
};
