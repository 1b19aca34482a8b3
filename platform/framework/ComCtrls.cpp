// Status bar, tab and page controls, progress bar and track bar.
#include "platform/framework/ComCtrls.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/Menus.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Status panels

void TStatusPanel::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TStatusPanel*>(source)) {
    // The fields are copied directly and not through the setters, so that the bar is updated once
    // and not once per property.
    FText = p->FText;
    FWidth = p->FWidth;
    FAlignment = p->FAlignment;
    FStyle = p->FStyle;
    FBevel = p->FBevel;
    Changed(true);
    return;
  }
  TPersistent::Assign(source);
}

int32_t TStatusPanel::GetIndex() const {
  for (int32_t i = 0; i < FCollection->GetCount(); ++i)
    if (FCollection->GetItem(i) == this) return i;
  return -1;
}

void TStatusPanel::Changed(bool all) {
  // A null panel asks for the whole bar, part widths included; a single panel has just its text
  // and drawing flags sent again.
  FCollection->Update(all ? nullptr : this);
}

void TStatusPanel::SetText(const std::string& value) {
  if (value == FText) return;
  FText = value;
  Changed(false);
}
void TStatusPanel::SetWidth(int32_t value) {
  if (value == FWidth) return;
  FWidth = value;
  // A width moves the right edges of the panels after it, so updating this panel alone would not
  // do.
  Changed(true);
}
void TStatusPanel::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed(false);
}
void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  if (value == FBevel) return;
  FBevel = value;
  Changed(false);
}

TStatusPanel* TStatusPanels::Add() {
  // The bar's GetPanelClass chooses the type of the panel. The list owns it: the returned pointer
  // is good until Delete or Clear removes the panel.
  FItems.emplace_back(FStatusBar->GetPanelClass()(this));
  Update(nullptr);
  return FItems.back().get();
}

TStatusPanel* TStatusPanels::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(SListIndexError, {index}));
  return FItems[static_cast<size_t>(index)].get();
}

void TStatusPanels::Delete(int32_t index) {
  // Called for its range check alone: a bad index throws EListError before erase is reached.
  GetItem(index);
  FItems.erase(FItems.begin() + index);
  Update(nullptr);
}

void TStatusPanels::Clear() {
  FItems.clear();
  Update(nullptr);
}

void TStatusPanels::EndUpdate() {
  // Updates held back in between are not recorded one by one, so the outermost EndUpdate refreshes
  // everything.
  if (--FUpdateCount == 0) Update(nullptr);
}

void TStatusPanels::Update(TStatusPanel* panel) {
  if (FUpdateCount > 0) return;
  if (panel)
    FStatusBar->UpdatePanel(panel->GetIndex(), false);
  else
    FStatusBar->UpdatePanels(true, true);
}

// ---------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  FAlign = TAlign::alBottom;
  FHeight = 19;
  FWidth = 200;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
  FParentFont = false;
}

TStatusBar::~TStatusBar() = default;

TStatusPanels* TStatusBar::GetPanels() {
  // Made on first use; the code of the bar therefore reaches the panels through GetPanels and not
  // through FPanels.
  if (!FPanels) FPanels.reset(CreatePanels());
  return FPanels.get();
}

TStatusPanels* TStatusBar::CreatePanels() {
  return new TStatusPanels(this);
}

TStatusPanelClass TStatusBar::GetPanelClass() {
  return [](TStatusPanels* collection) { return new TStatusPanel(collection); };
}

void TStatusBar::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "msctls_statusbar32");
  // Stops the control from placing and sizing itself in its parent, which would compete with the
  // framework's own alignment.
  p.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (FSizeGrip) p.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The setters just store their values while there is no window, so the simple mode, the simple
  // text and the panels are handed over here, also after RecreateWnd.
  if (FSimplePanel) SendMessageA(FHandle, SB_SIMPLE, TRUE, 0);
  UpdateSimpleText();
  UpdatePanels(true, true);
}

void TStatusBar::UpdateSimpleText() {
  // SB_SIMPLEID addresses the text of simple mode, which the control keeps apart from the texts of
  // the panels.
  SendMessageA(FHandle, SB_SETTEXTA, SB_SIMPLEID | (UseRightToLeftReading() ? SBT_RTLREADING : 0),
               reinterpret_cast<LPARAM>(FSimpleText.c_str()));
}

void TStatusBar::BiDiModeChanged() {
  TWinControl::BiDiModeChanged();
  if (!FHandle) return;
  UpdateSimpleText();
  // The reading direction changes how texts are sent but not the stored widths, so the part edges
  // stay.
  UpdatePanels(false, true);
}

void TStatusBar::Resize() {
  TWinControl::Resize();
  UpdatePanels(true, false);
}

void TStatusBar::UpdatePanel(int32_t index, bool repaint) {
  // Without a window nothing is lost, as CreateWnd sends all panels later. The index check also
  // catches the -1 that GetIndex gives for a panel not in the list.
  if (!FHandle || index < 0 || index >= GetPanels()->GetCount()) return;
  TStatusPanel* p = GetPanels()->GetItem(index);
  // The low byte carries the part number and the bits above it the drawing flags: panel 2 without
  // a bevel is sent as 2 | SBT_NOBORDERS.
  WPARAM flags = static_cast<WPARAM>(index);
  if (UseRightToLeftReading()) flags |= SBT_RTLREADING;
  if (p->GetBevel() == TStatusPanelBevel::pbNone) flags |= SBT_NOBORDERS;
  if (p->GetBevel() == TStatusPanelBevel::pbRaised) flags |= SBT_POPOUT;
  if (p->GetStyle() == TStatusPanelStyle::psOwnerDraw) {
    // For an owner-drawn part the control keeps this value instead of a text and returns it as
    // itemData in CN_DRAWITEM, where WndProc turns it back into the panel.
    SendMessageA(FHandle, SB_SETTEXTA, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(p));
  } else {
    // One leading tab centres the text, two align it right (mirrored for right-to-left
    // alignment).
    TAlignment alignment = p->GetAlignment();
    if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
    std::string t = alignment == TAlignment::taCenter         ? "\t" + p->GetText()
                    : alignment == TAlignment::taRightJustify ? "\t\t" + p->GetText()
                                                              : p->GetText();
    SendMessageA(FHandle, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(t.c_str()));
  }
  if (repaint) InvalidateRect(FHandle, nullptr, TRUE);
}

void TStatusBar::UpdatePanels(bool updateRects, bool updateText) {
  if (!FHandle) return;
  int32_t n = GetPanels()->GetCount();
  if (updateRects) {
    // Each panel's right edge; the last one reaches the end of the bar.
    std::vector<int> rights(static_cast<size_t>(std::max(1, n)), -1);
    // The widths add up to edges: panels of 50, 80 and 100 give 50, 130 and -1, so the last width
    // has no effect. Without panels the single -1 makes one part of the whole bar.
    int x = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
      x += GetPanels()->GetItem(i)->GetWidth();
      rights[static_cast<size_t>(i)] = x;
    }
    // The parts are set before the texts, since a text can be given only to a part that exists.
    SendMessageA(FHandle, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
  }
  if (updateText)
    for (int32_t i = 0; i < n; ++i)
      UpdatePanel(i, false);
  // One repaint covers the panels, which is why UpdatePanel is called above with repaint off.
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TStatusBar::SetSimplePanel(bool value) {
  if (value == FSimplePanel) return;
  FSimplePanel = value;
  if (FHandle) SendMessageA(FHandle, SB_SIMPLE, value, 0);
}

void TStatusBar::SetSimpleText(const std::string& value) {
  if (value == FSimpleText) return;
  FSimpleText = value;
  if (FHandle) UpdateSimpleText();
}

void TStatusBar::SetSizeGrip(bool value) {
  if (value == FSizeGrip) return;
  FSizeGrip = value;
  // The grip is a style given at creation, so the window is made anew; CreateWnd then restores its
  // contents.
  RecreateWnd();
}

bool TStatusBar::DoHint() {
  if (OnHint) {
    OnHint(this);
    return true;
  }
  return false;
}

void TStatusBar::WndProc(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    auto* panel = reinterpret_cast<TStatusPanel*>(di->itemData);
    // The canvas borrows the device context of this message. It is detached again below, because
    // the context must not be used once the message is done.
    FCanvas.SetHandle(di->hDC);
    FCanvas.SetFont(&FFont);
    FCanvas.GetBrush()->SetColor(FColor);
    if (OnDrawPanel && panel)
      OnDrawPanel(this, panel, di->rcItem);
    else
      FCanvas.FillRect(di->rcItem);
    FCanvas.SetHandle(nullptr);
    m.Result = 1;
    return;
  }
  if (m.Msg == CM_ACTIONEXECUTE && AutoHint) {
    // Other actions fall through to the inherited handling; just the hint action is taken here.
    if (auto* hint = dynamic_cast<THintAction*>(reinterpret_cast<TBasicAction*>(m.LParam))) {
      if (!DoHint()) {
        // An OnHint handler takes precedence. Without one the hint goes where it can be seen: into
        // the simple text in simple mode or without panels, otherwise into the first panel.
        if (FSimplePanel || GetPanels()->GetCount() == 0)
          SetSimpleText(hint->GetHint());
        else
          GetPanels()->GetItem(0)->SetText(hint->GetHint());
      }
      m.Result = 1;
      return;
    }
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// Tab controls

TCustomTabControl::TCustomTabControl(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  FWidth = 289;
  FHeight = 193;
  SetTabStop(true);
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

void TCustomTabControl::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "SysTabControl32");
  p.Style |= WS_CLIPCHILDREN;
  // Lets keyboard navigation reach the controls inside the tab control.
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

RECT TCustomTabControl::GetDisplayRect() {
  // The inherited method is named explicitly, because this class's GetClientRect calls
  // GetDisplayRect and the two would otherwise call each other without end.
  RECT r = TWinControl::GetClientRect();
  // With FALSE the message turns the window's rectangle into the area left beside the tabs. Before
  // the window exists the full client area is returned.
  if (FHandle) SendMessageA(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

RECT TCustomTabControl::GetClientRect() {
  // Reports the area without the tabs as the client area, so that code asking for it keeps clear
  // of them.
  return GetDisplayRect();
}

int32_t TCustomTabControl::GetTabIndex() {
  // Until there is a window, the selection is the one SetTabIndex saved.
  if (!FHandle) return FSavedTab;
  return static_cast<int32_t>(SendMessageA(FHandle, TCM_GETCURSEL, 0, 0));
}

void TCustomTabControl::SetTabIndex(int32_t value) {
  if (!FHandle) {
    FSavedTab = value;
    return;
  }
  // The control sends no TCN_SELCHANGING or TCN_SELCHANGE for a selection set by message, so a
  // caller that wants CanChange asked or Change run must do so itself, as SelectNextPage does.
  SendMessageA(FHandle, TCM_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void TCustomTabControl::InsertTab(int32_t index, const std::string& caption, void* data) {
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM | (UseRightToLeftReading() ? TCIF_RTLREADING : 0);
  item.pszText = const_cast<char*>(caption.c_str());
  item.lParam = reinterpret_cast<LPARAM>(data);
  SendMessageA(GetHandle(), TCM_INSERTITEMA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
}

void TCustomTabControl::SetTabText(int32_t index, const std::string& caption) {
  TCITEMA item{};
  // TCIF_PARAM is left out of the mask, so the data stored with the tab by InsertTab stays.
  item.mask = TCIF_TEXT | (UseRightToLeftReading() ? TCIF_RTLREADING : 0);
  item.pszText = const_cast<char*>(caption.c_str());
  SendMessageA(GetHandle(), TCM_SETITEMA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
}

void TCustomTabControl::DeleteTab(int32_t index) {
  SendMessageA(GetHandle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

bool TCustomTabControl::CanChange() {
  // Without a handler the change is allowed; a handler refuses it by clearing the flag.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::CNNotify(TMessage& m) {
  auto* nm = reinterpret_cast<NMHDR*>(m.LParam);
  // Sent before the selection moves; a nonzero result keeps the old tab. TCN_SELCHANGE follows
  // once the new tab is selected.
  if (nm->code == TCN_SELCHANGING)
    m.Result = CanChange() ? 0 : 1;
  else if (nm->code == TCN_SELCHANGE)
    Change();
}

// The tabs of a tab control as strings.
class TTabControl::TTabStrings : public TStrings {
public:
  explicit TTabStrings(TTabControl* control) : FControl(control) {}
  std::string Get(int32_t index) const override {
    Check(index);
    return FItems[static_cast<size_t>(index)];
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  void Put(int32_t index, const std::string& s) override {
    Check(index);
    FItems[static_cast<size_t>(index)] = s;
    // Without a window the string alone is changed, and Fill passes it on when the window is
    // created.
    if (FControl->HandleAllocated()) FControl->SetTabText(index, s);
  }
  void Insert(int32_t index, const std::string& s) override {
    // An index equal to the count is valid here, unlike in Check, and appends.
    if (index < 0 || index > GetCount()) Error(SListIndexError, index);
    FItems.insert(FItems.begin() + index, s);
    if (FControl->HandleAllocated()) FControl->InsertTab(index, s, nullptr);
  }
  void Delete(int32_t index) override {
    Check(index);
    FItems.erase(FItems.begin() + index);
    if (FControl->HandleAllocated()) FControl->DeleteTab(index);
  }
  void Clear() override {
    // Goes from the end so that the remaining indexes stay right, and through Delete so that the
    // tabs of the window disappear too.
    while (GetCount() > 0)
      Delete(GetCount() - 1);
  }
  // Copies the strings into a newly created window, which must still have no tabs. Insert would
  // not do here, as it would add each string to FItems a second time.
  void Fill() {
    for (size_t i = 0; i < FItems.size(); ++i)
      FControl->InsertTab(static_cast<int32_t>(i), FItems[i], nullptr);
  }

private:
  void Check(int32_t index) const {
    if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  }
  TTabControl* FControl;
  // The strings are held here and not read back from the window, so they are there before it is
  // created and are used to fill it.
  std::vector<std::string> FItems;
};

TTabControl::TTabControl(TComponent* owner)
    : TCustomTabControl(owner), FTabs(std::make_unique<TTabStrings>(this)) {}

TTabControl::~TTabControl() = default;

TStrings* TTabControl::GetTabs() {
  return FTabs.get();
}

void TTabControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  FTabs->Fill();
  // The saved selection comes after Fill, since a tab must exist before it can be selected.
  if (FSavedTab >= 0) SetTabIndex(FSavedTab);
}

// ---------------------------------------------------------------------------
// Tab sheets and the page control

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  // A page starts hidden; SetActivePage shows it when its turn comes.
  FVisible = false;
  FAlign = TAlign::alClient;
  FParentColor = true;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

TTabSheet::~TTabSheet() {
  Destroying();
  // Takes the page out of the list, which would otherwise keep a pointer to a destroyed object,
  // and lets another page become active.
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* value) {
  if (value == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  // The parent is set before InsertPage, which may activate the page at once and then sizes and
  // shows it. A null value leaves the page with neither page control nor parent.
  SetParent(value);
  if (value) value->InsertPage(this);
}

int32_t TTabSheet::GetPageIndex() const {
  if (!FPageControl) return -1;
  auto& v = FPageControl->FPages;
  return static_cast<int32_t>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TTabSheet::SetPageIndex(int32_t value) {
  if (!FPageControl) return;
  auto& v = FPageControl->FPages;
  v.erase(std::find(v.begin(), v.end(), this));
  // The limit is taken after the erase: of 4 pages 3 remain, so positions 0 to 3 are possible, and
  // 9 becomes 3, the end.
  v.insert(v.begin() + std::clamp<int32_t>(value, 0, static_cast<int32_t>(v.size())), this);
  FPageControl->UpdateTabs();
}

// Counts the visible tabs in front of this page, so it differs from GetPageIndex once a tab is
// hidden. With pages A, B (hidden) and C, C has page index 2 but tab index 1, and B has -1.
int32_t TTabSheet::GetTabIndex() const {
  if (!FTabVisible || !FPageControl) return -1;
  int32_t i = 0;
  for (TTabSheet* p : FPageControl->FPages) {
    if (p == this) return i;
    if (p->FTabVisible) ++i;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool value) {
  if (value == FTabVisible) return;
  FTabVisible = value;
  if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::TextChanged() {
  // A page without a tab or a window needs no update now; UpdateTabs reads the current text when
  // it inserts the tab.
  if (FPageControl && FPageControl->HandleAllocated() && GetTabIndex() >= 0)
    FPageControl->SetTabText(GetTabIndex(), GetText());
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
  // The pages may outlive the page control; without this their destructors would call RemovePage
  // on a destroyed object.
  for (TTabSheet* p : FPages)
    p->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::InsertPage(TTabSheet* page) {
  FPages.push_back(page);
  // Set before the calls below: SetActivePage refuses a page whose FPageControl is not this one.
  page->FPageControl = this;
  UpdateTabs();
  if (!FActivePage) SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  // The successor is sought while the page is still in the list, since its place there is where
  // the search starts.
  TTabSheet* next = FActivePage == page ? FindNextPage(page, true, true) : FActivePage;
  // The search wraps round and ends at the page itself when no other page has a visible tab; then
  // no page becomes active.
  if (next == page) next = nullptr;
  FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
  page->FPageControl = nullptr;
  // Cleared first, so that SetActivePage does not treat the leaving page as the old one and
  // neither hides it nor calls its OnHide.
  if (FActivePage == page) FActivePage = nullptr;
  if (!IsDestroying()) {
    UpdateTabs();
    SetActivePage(next);
  }
}

void TPageControl::UpdateTabs() {
  if (!FHandle) return;
  // The tabs are built anew, because hiding, moving or removing a page shifts the tab indexes
  // behind it. This drops the selection, which is set again at the end.
  SendMessageA(FHandle, TCM_DELETEALLITEMS, 0, 0);
  int32_t i = 0;
  for (TTabSheet* p : FPages)
    if (p->FTabVisible) InsertTab(i++, p->GetText(), p);
  if (FActivePage) SetTabIndex(FActivePage->GetTabIndex());
}

void TPageControl::BiDiModeChanged() {
  TCustomTabControl::BiDiModeChanged();
  // The reading direction is a flag given when a tab is inserted, so the tabs are inserted again.
  UpdateTabs();
}

void TPageControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  UpdateTabs();
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->FPageControl != this) return;
  if (page == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = page;
  if (page) {
    SetTabIndex(page->GetTabIndex());
    // An inactive page is not resized along with the control, as AlignControls handles just the
    // active one; it gets its present size here, before it is shown.
    page->SetBounds(GetDisplayRect().left, GetDisplayRect().top,
                    GetDisplayRect().right - GetDisplayRect().left,
                    GetDisplayRect().bottom - GetDisplayRect().top);
    page->SetVisible(true);
    page->BringToFront();
    if (page->OnShow) page->OnShow(page);
  }
  if (old) {
    // The focus leaves a hidden page for the page control itself.
    TCustomForm* f = GetParentForm(this);
    if (f && old->ContainsControl(f->GetActiveControl()) && CanFocus()) SetFocus();
    old->SetVisible(false);
    if (old->OnHide) old->OnHide(old);
  }
}

int32_t TPageControl::GetActivePageIndex() const {
  return FActivePage ? FActivePage->GetPageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int32_t value) {
  // An index out of range, such as -1, leaves no page active.
  SetActivePage(value >= 0 && value < GetPageCount() ? FPages[static_cast<size_t>(value)]
                                                     : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward,
                                      bool checkTabVisible) const {
  auto n = static_cast<int32_t>(FPages.size());
  if (n == 0) return nullptr;
  int32_t start = -1;
  for (int32_t i = 0; i < n; ++i)
    if (FPages[static_cast<size_t>(i)] == current) start = i;
  // For a page not in the list, or null, the start is chosen so that the first step lands on the
  // first page going forward and on the last going back.
  if (start < 0) start = goForward ? n - 1 : 0;
  // Running up to n includes the starting page as the last candidate, so the result may be current
  // itself.
  for (int32_t k = 1; k <= n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n: going back from 0
    // among 3 pages gives -1, then 2.
    int32_t i = goForward ? (start + k) % n : ((start - k) % n + n) % n;
    TTabSheet* p = FPages[static_cast<size_t>(i)];
    if (!checkTabVisible || p->FTabVisible) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward) {
  TTabSheet* p = FindNextPage(FActivePage, goForward, true);
  // Asked here because selecting the tab by message triggers no notification that would ask.
  if (p && p != FActivePage && CanChange()) {
    SetActivePage(p);
    Change();
  }
}

void TPageControl::Change() {
  // The tab chosen in the window names the new page.
  int32_t tab = GetTabIndex();
  for (TTabSheet* p : FPages)
    if (p->GetTabIndex() == tab && tab >= 0) SetActivePage(p);
  TCustomTabControl::Change();
}

void TPageControl::AlignControls() {
  if (!FActivePage) return;
  RECT r = GetDisplayRect();
  // Just the active page is fitted; the others get their bounds in SetActivePage.
  FActivePage->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TPageControl::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN && GetDockSite() &&
      DragDockClientTab(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}))
    return;
  // Ctrl+Tab and Ctrl+Shift+Tab go to the next and previous page.
  if (m.Msg == CM_DIALOGKEY && m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && FActivePage) {
    // GetKeyState is negative while a key is held, so without Shift the direction is forward.
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    m.Result = 1;
    return;
  }
  // A page's accelerator shows that page, when the change is allowed.
  if (m.Msg == CM_DIALOGCHAR && CanFocus()) {
    for (TTabSheet* page : FPages) {
      if (!page->GetTabVisible() || !IsAccel(m.WParam, page->GetCaption())) continue;
      // Marked as handled even when the change is refused, so that the key is not offered to
      // another control.
      m.Result = 1;
      if (CanChange()) {
        // The tab is selected first, because Change reads the selection from the window to find
        // the page to show.
        SetTabIndex(page->GetTabIndex());
        Change();
      }
      return;
    }
  }
  TCustomTabControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// Progress bar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  FWidth = 150;
  FHeight = 16;
}

void TProgressBar::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "msctls_progress32");
  // Smooth and Orientation are read just here, so a later change shows when the window is next
  // created.
  if (Smooth) p.Style |= PBS_SMOOTH;
  if (Orientation == TProgressBarOrientation::pbVertical) p.Style |= PBS_VERTICAL;
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The range goes before the position, which the control would otherwise limit to its default
  // range.
  SendMessageA(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), FMax);
  SendMessageA(FHandle, PBM_SETSTEP, static_cast<WPARAM>(FStep), 0);
  SendMessageA(FHandle, PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
}

void TProgressBar::SetMin(int32_t value) {
  FMin = value;
  if (FHandle) SendMessageA(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), FMax);
}

void TProgressBar::SetMax(int32_t value) {
  FMax = value;
  if (FHandle) SendMessageA(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), FMax);
}

int32_t TProgressBar::GetPosition() {
  // The window moves its own position in StepIt and StepBy, so its value replaces the stored one.
  if (FHandle) FPosition = static_cast<int32_t>(SendMessageA(FHandle, PBM_GETPOS, 0, 0));
  return FPosition;
}

void TProgressBar::SetPosition(int32_t value) {
  // The inner max keeps the bounds in order, as std::clamp requires: with Min 50 and Max 10, the
  // position becomes 50.
  FPosition = std::clamp(value, FMin, std::max(FMin, FMax));
  if (FHandle) SendMessageA(FHandle, PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
}

void TProgressBar::SetStep(int32_t value) {
  FStep = value;
  if (FHandle) SendMessageA(FHandle, PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

void TProgressBar::StepIt() {
  SendMessageA(GetHandle(), PBM_STEPIT, 0, 0);
  // Called for its side effect of bringing FPosition up to date, so that the new position is kept
  // if the window is created again.
  GetPosition();
}

void TProgressBar::StepBy(int32_t delta) {
  SendMessageA(GetHandle(), PBM_DELTAPOS, static_cast<WPARAM>(delta), 0);
  GetPosition();
}

// ---------------------------------------------------------------------------
// Track bar

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  FWidth = 150;
  FHeight = 45;
  SetTabStop(true);
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

void TTrackBar::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "msctls_trackbar32");
  p.Style |= TBS_AUTOTICKS; // a tick at every Frequency step
  if (Orientation == TTrackBarOrientation::trVertical) p.Style |= TBS_VERT;
}

void TTrackBar::UpdateWindow() {
  if (!FHandle) return;
  // The limits are set without redrawing and before the position, which must lie within them; the
  // TRUE of the last message redraws the bar once.
  SendMessageA(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
  SendMessageA(FHandle, TBM_SETRANGEMAX, FALSE, FMax);
  SendMessageA(FHandle, TBM_SETPAGESIZE, 0, FPageSize);
  SendMessageA(FHandle, TBM_SETLINESIZE, 0, FLineSize);
  SendMessageA(FHandle, TBM_SETTICFREQ, static_cast<WPARAM>(Frequency), 0);
  SendMessageA(FHandle, TBM_SETPOS, TRUE, FPosition);
}

void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindow();
}

void TTrackBar::SetMin(int32_t value) {
  FMin = value;
  // Moves the position into the new range without calling OnChange: raising Min from 0 to 20 takes
  // a position of 5 to 20.
  FPosition = std::clamp(FPosition, FMin, std::max(FMin, FMax));
  UpdateWindow();
}

void TTrackBar::SetMax(int32_t value) {
  FMax = value;
  FPosition = std::clamp(FPosition, FMin, std::max(FMin, FMax));
  UpdateWindow();
}

int32_t TTrackBar::GetPosition() {
  if (FHandle) FPosition = static_cast<int32_t>(SendMessageA(FHandle, TBM_GETPOS, 0, 0));
  return FPosition;
}

void TTrackBar::SetPosition(int32_t value) {
  value = std::clamp(value, FMin, std::max(FMin, FMax));
  // GetPosition fetches where the user last left the thumb, so the comparison is with the real
  // position, and OnChange is called just for a real move.
  if (value == GetPosition()) return;
  FPosition = value;
  UpdateWindow();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetPageSize(int32_t value) {
  FPageSize = value;
  UpdateWindow();
}

void TTrackBar::SetLineSize(int32_t value) {
  FLineSize = value;
  UpdateWindow();
}

void TTrackBar::WndProc(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    // The old value must be saved first, since GetPosition overwrites FPosition. Scroll messages
    // that leave the thumb in place, such as the one ending a drag, then call no OnChange.
    int32_t old = FPosition;
    if (GetPosition() != old && OnChange) OnChange(this);
    return;
  }
  TWinControl::WndProc(m);
}
