// The framework's common controls: the status bar with its panels, the page control with
// its tab sheets (and the plain tab control), the progress bar and the track bar.
#pragma once

#include "platform/framework/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

enum class TStatusPanelStyle { psText, psOwnerDraw };
enum class TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanels;
class TStatusBar;

class TStatusPanel : public TPersistent {
public:
  explicit TStatusPanel(TStatusPanels* collection) : FCollection(collection) {}
  void Assign(TPersistent* source) override;
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& value);
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TStatusPanelStyle GetStyle() const { return FStyle; }
  void SetStyle(TStatusPanelStyle value);
  TStatusPanelBevel GetBevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel value);
  int32_t GetIndex() const;

private:
  void Changed(bool all);
  TStatusPanels* FCollection;
  std::string FText;
  int32_t FWidth = 50;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TStatusPanelStyle FStyle = TStatusPanelStyle::psText;
  TStatusPanelBevel FBevel = TStatusPanelBevel::pbLowered;
};

class TStatusPanels : public TPersistent {
public:
  explicit TStatusPanels(TStatusBar* bar) : FStatusBar(bar) {}
  // A new panel of the bar's panel class at the end.
  TStatusPanel* Add();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TStatusPanel* GetItem(int32_t index) const;
  TStatusPanel* operator[](int32_t index) const { return GetItem(index); }
  void Delete(int32_t index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TStatusBar* GetStatusBar() const { return FStatusBar; }

private:
  friend class TStatusPanel;
  void Update(TStatusPanel* panel);
  TStatusBar* FStatusBar;
  std::vector<std::unique_ptr<TStatusPanel>> FItems;
  int FUpdateCount = 0;
};

using TDrawPanelEvent = std::function<void(TStatusBar* bar, TStatusPanel* panel, const RECT& rect)>;
// A kind of status panel: makes a panel of the collection.
using TStatusPanelClass = TStatusPanel* (*)(TStatusPanels* collection);

class TStatusBar : public TWinControl {
public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  // The panels (made by CreatePanels on first use).
  TStatusPanels* GetPanels();
  // With SimplePanel the bar shows SimpleText alone.
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool value);
  const std::string& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& value);
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool value);
  // The application's hints show in the bar (simple text, or the first panel).
  bool AutoHint = false;
  TCanvas* GetCanvas() { return &FCanvas; }
  TDrawPanelEvent OnDrawPanel;
  TNotifyEvent OnHint;
  // Shows the application's hint (AutoHint); false when OnHint handled it.
  bool DoHint();
  // Sends the panels' widths and texts to the window.
  void UpdatePanels(bool updateRects, bool updateText);
  void UpdatePanel(int32_t index, bool repaint);

protected:
  // The bar's panel collection, and the class of the panels it adds.
  virtual TStatusPanels* CreatePanels();
  virtual TStatusPanelClass GetPanelClass();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;
  void Resize() override;
  // The texts are set again, reading in the new order (SBT_RTLREADING) and aligned to its
  // side.
  void BiDiModeChanged() override;

private:
  friend class TStatusPanels;
  // Gives the window the simple text (SB_SIMPLEID), read in the bar's order.
  void UpdateSimpleText();
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
  TControlCanvas FCanvas{this};
};

// ---------------------------------------------------------------------------
// Tabs

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TCustomTabControl : public TWinControl {
public:
  explicit TCustomTabControl(TComponent* owner);
  int32_t GetTabIndex();
  void SetTabIndex(int32_t value);
  // The display area inside the tabs and frame, in client coordinates.
  RECT GetDisplayRect();
  RECT GetClientRect() override;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

protected:
  void CreateParams(TCreateParams& params) override;
  void CNNotify(TMessage& message) override;
  virtual bool CanChange();
  virtual void Change();
  void InsertTab(int32_t index, const std::string& caption, void* data);
  void SetTabText(int32_t index, const std::string& caption);
  void DeleteTab(int32_t index);
  int32_t FSavedTab = -1;
};

class TTabControl : public TCustomTabControl {
public:
  explicit TTabControl(TComponent* owner);
  ~TTabControl() override;
  TStrings* GetTabs();

protected:
  void CreateWnd() override;

private:
  class TTabStrings;
  std::unique_ptr<TTabStrings> FTabs;
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* GetPageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* value);
  int32_t GetPageIndex() const;
  void SetPageIndex(int32_t value);
  // The index of its tab among the visible tabs, -1 when its tab is hidden.
  int32_t GetTabIndex() const;
  bool GetTabVisible() const { return FTabVisible; }
  void SetTabVisible(bool value);
  int32_t ImageIndex = -1;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

protected:
  void TextChanged() override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TCustomTabControl {
public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int32_t GetPageCount() const { return static_cast<int32_t>(FPages.size()); }
  TTabSheet* GetPage(int32_t index) const { return FPages.at(static_cast<size_t>(index)); }
  TTabSheet* GetActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* page);
  int32_t GetActivePageIndex() const;
  void SetActivePageIndex(int32_t value);
  // The next (or previous) page with a visible tab after current, going round.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  void SelectNextPage(bool goForward);

protected:
  void CreateWnd() override;
  // The tabs are inserted again, reading in the new order (TCIF_RTLREADING).
  void BiDiModeChanged() override;
  void Change() override;
  void WndProc(TMessage& message) override;
  void AlignControls() override;
  // As a dock site (DockSite) every client docks on a new sheet of its own, captioned with
  // its caption, shown and made active, the client filling it (CM_DOCKCLIENT); a changed
  // caption of a client shows on its tab (CM_DOCKNOTIFICATION); a client that leaves
  // takes its sheet with it. A press on a client's tab begins a dock drag of the client.
  void DockMessage(TMessage& message) override;
  void DoAddDockClient(TControl* client, const RECT& rect) override;
  void DoRemoveDockClient(TControl* client) override;
  // The sheet a docked client lies on, or nullptr.
  TTabSheet* DockClientSheet(TControl* client) const;
  // Docks the client of source at its DockRect on sheet, a new sheet of this control, and
  // shows it (its tab visible and the sheet active when the client is visible, the client
  // filling it); true when docked. The sheet is freed when the client's site refuses to
  // let it go (false), and when docking fails (the failure is passed on).
  bool DockClientOnNewSheet(TDragDockObject* source, TTabSheet* sheet);
  // A press at client point p on the tab of a sheet with a docked client drags that client
  // out; true when it began.
  bool DragDockClientTab(POINT p);

private:
  friend class TTabSheet;
  TTabSheet* FNewDockSheet = nullptr;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void UpdateTabs();
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

// ---------------------------------------------------------------------------
// Progress and track bars

enum class TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TComponent* owner);
  int32_t GetMin() const { return FMin; }
  int32_t GetMax() const { return FMax; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  int32_t GetPosition();
  void SetPosition(int32_t value);
  int32_t GetStep() const { return FStep; }
  void SetStep(int32_t value);
  void StepIt();
  void StepBy(int32_t delta);
  bool Smooth = false;
  TProgressBarOrientation Orientation = TProgressBarOrientation::pbHorizontal;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

private:
  int32_t FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
};

enum class TTrackBarOrientation { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* owner);
  int32_t GetMin() const { return FMin; }
  int32_t GetMax() const { return FMax; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  int32_t GetPosition();
  void SetPosition(int32_t value);
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t value);
  int32_t GetLineSize() const { return FLineSize; }
  void SetLineSize(int32_t value);
  int32_t Frequency = 1;
  TTrackBarOrientation Orientation = TTrackBarOrientation::trHorizontal;
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;

private:
  void UpdateWindow();
  int32_t FMin = 0, FMax = 10, FPosition = 0, FPageSize = 2, FLineSize = 1;
};
