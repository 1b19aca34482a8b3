// The combo box (TCustomCombo, TCustomComboBox) over the window system's COMBOBOX class:
// styles, the selection of its edit field, owner-drawn items and the keys typed in the
// edit field, which pass through the control's key events.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrlsInternal.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

using namespace stdctrls_detail;

// Keeps a drop-down control's state in fields and mirrors it into a COMBOBOX window whenever one
// exists. CreateParams turns style and sorting into window styles, and CreateWnd then hooks the
// edit field, fills the list and restores the index or text. Setters with a matching message
// update the live window, while the others go through RecreateWnd. Notifications arrive in
// CNCommand and end in the events; keys typed in the edit field come through the thunk made here
// to ComboWndProc. FSavedIndex carries the selection while there is no window.
TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TCustomCombo(owner),
      FItems(this,
             {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETITEMDATA},
             &FSorted) {
  FWidth = 145;
  FHeight = 21;
  SetTabStop(true);
  FColor = clWindow;
  FBrush.SetColor(FColor);
  // The thunk gives the edit field a plain window procedure bound to this object. FDefEditProc is
  // copied before the call, because a key handler may recreate the window and so replace it. The
  // comparison with FEditHandle keeps a late WM_NCDESTROY of an old field from clearing the handle
  // of a new one.
  FEditInstance = CreateWndProcThunk([this](HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    TMessage m{msg, wp, lp, 0};
    WNDPROC own = FDefEditProc;
    ComboWndProc(m, w, own);
    if (msg == WM_NCDESTROY && w == FEditHandle) FEditHandle = nullptr;
    return m.Result;
  });
  if (!FEditInstance) throw EOutOfMemory("Out of system resources");
}

TCustomComboBox::~TCustomComboBox() {
  // The edit field, going with the window later, gets its own procedure back.
  if (FEditHandle)
    SetWindowLongPtrA(FEditHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FDefEditProc));
  // The thunk may be freed only after the edit field has stopped using it, so this stays below the
  // restoring of the procedure.
  FreeWndProcThunk(FEditInstance);
}

void TCustomComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "COMBOBOX");
  switch (FStyle) {
  case TComboBoxStyle::csSimple:
    p.Style |= CBS_SIMPLE;
    break;
  case TComboBoxStyle::csDropDownList:
    p.Style |= CBS_DROPDOWNLIST;
    break;
  case TComboBoxStyle::csOwnerDrawFixed:
    // CBS_HASSTRINGS makes an owner-drawn combo box keep the texts itself, so string messages work
    // as in the other styles.
    p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    break;
  case TComboBoxStyle::csOwnerDrawVariable:
    p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
    break;
  default:
    p.Style |= CBS_DROPDOWN;
    break;
  }
  p.Style |= CBS_AUTOHSCROLL;
  if (FSorted) p.Style |= CBS_SORT;
}

void TCustomComboBox::CreateWnd() {
  // A copy taken before the window is made, so that nothing done during creation can change the
  // text put back at the end.
  std::string text = FText;
  TWinControl::CreateWnd();
  FEditHandle = nullptr;
  if (FStyle == TComboBoxStyle::csDropDown || FStyle == TComboBoxStyle::csSimple) {
    FEditHandle = GetWindow(FHandle, GW_CHILD);
    if (FEditHandle)
      FDefEditProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(FEditHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FEditInstance)));
  }
  // The items must be in the window before the index is restored, since CB_SETCURSEL fails for an
  // index the list doesn't have.
  FItems.FillWindow();
  if (FMaxLength) SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  // A saved index wins over the text, because selecting an item also puts its text into the edit
  // field. With -1 the free text is written back, which only the styles with an edit field can
  // hold.
  if (FSavedIndex >= 0)
    SetItemIndex(FSavedIndex);
  else if (!text.empty() &&
           (FStyle == TComboBoxStyle::csDropDown || FStyle == TComboBoxStyle::csSimple))
    SetWindowTextA(FHandle, text.c_str());
}

void TCustomCombo::DestroyWnd() {
  // Read before the base class destroys the window, as GetItemIndex asks the window while FHandle
  // is set. Without a selection CB_GETCURSEL gives CB_ERR, so -1 is saved.
  if (FHandle) FSavedIndex = GetItemIndex();
  TWinControl::DestroyWnd();
}

int32_t TCustomCombo::GetItemIndex() {
  if (!FHandle) return FSavedIndex;
  return static_cast<int32_t>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
}

// Without a window the value waits in FSavedIndex for CreateWnd. With one, -1 clears the
// selection. CB_SETCURSEL sends no CBN_SELCHANGE, so setting the index from code runs neither
// Click nor Select.
void TCustomCombo::SetItemIndex(int32_t value) {
  if (!FHandle) {
    FSavedIndex = value;
    return;
  }
  SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

bool TCustomCombo::GetDroppedDown() {
  return FHandle && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomCombo::SetDroppedDown(bool value) {
  SendMessageA(GetHandle(), CB_SHOWDROPDOWN, value, 0);
}

void TCustomCombo::Change() {
  if (OnChange) OnChange(this);
}

// Change is the fallback here: with OnSelect assigned, OnChange is not called for a selection.
void TCustomCombo::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  RecreateWnd();
}

void TCustomComboBox::SetSorted(bool value) {
  if (value == FSorted) return;
  // The flag and the order of the items must both be set before RecreateWnd, since CreateParams
  // reads the flag and FillWindow inserts the items in the order it finds them.
  FSorted = value;
  // The window keeps the items in order with the style of a sorted list.
  if (value) FItems.Sort();
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int32_t value) {
  FMaxLength = std::max(0, value);
  // Zero is sent too, as it lifts a limit set earlier on a live window; CreateWnd can leave it out
  // because a new window has no such limit.
  if (FHandle) SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int32_t TCustomComboBox::GetSelStart() {
  return AnsiSelectionOf(GetHandle(), CB_GETEDITSEL).Start;
}

int32_t TCustomComboBox::GetSelLength() {
  TAnsiSelection s = AnsiSelectionOf(GetHandle(), CB_GETEDITSEL);
  return s.End - s.Start;
}

void TCustomComboBox::SelectAll() {
  SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::Clear() {
  FItems.Clear();
  SetText("");
}

// Calls Change in every case, after OnSelect. The window sends CBN_EDITCHANGE only for typing, so
// a choice from the list would otherwise not reach OnChange.
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
  Change();
}

int32_t TCustomComboBox::GetItemHeight() {
  if (!FHandle && FItemHeight > 0) return FItemHeight;
  return static_cast<int32_t>(SendMessageA(GetHandle(), CB_GETITEMHEIGHT, 0, 0));
}

void TCustomComboBox::SetItemHeight(int32_t value) {
  if (value <= 0) return;
  FItemHeight = value;
  // With variable heights each item is measured by MeasureItem, so the value is only stored as the
  // starting height for that.
  if (!FHandle || FStyle == TComboBoxStyle::csOwnerDrawVariable) return;
  SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, value);
  // Index -1 stands for the selection field, whose height is separate from that of the list items
  // set above.
  SendMessageA(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), value);
}

void TCustomComboBox::DrawItem(int32_t index, RECT rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  FCanvas.FillRect(rect);
  // The index is -1 when the field of a combo box without a selection is drawn; then only the
  // background is filled.
  if (index >= 0 && index < FItems.GetCount())
    FCanvas.TextOut(rect.left + 2, rect.top, FItems.Get(index));
}

void TCustomComboBox::MeasureItem(int32_t index, int32_t& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// Both functions are called without a test and must not be empty, while the two events may be
// unassigned. Other notification codes are ignored.
void HandleComboNotification(WORD code, TObject* sender, const std::function<void()>& selected,
                             const std::function<void()>& edited, const TNotifyEvent& onDropDown,
                             const TNotifyEvent& onCloseUp) {
  switch (code) {
  case CBN_EDITCHANGE:
    edited();
    break;
  case CBN_SELCHANGE:
    selected();
    break;
  case CBN_DROPDOWN:
    if (onDropDown) onDropDown(sender);
    break;
  case CBN_CLOSEUP:
    if (onCloseUp) onCloseUp(sender);
    break;
  default:
    break;
  }
}

void TCustomCombo::CNCommand(TMessage& m) {
  HandleComboNotification(
      HIWORD(m.WParam), this,
      [this] {
        // Click comes first, so its handlers run before OnSelect and OnChange.
        Click();
        Select();
      },
      [this] { Change(); }, OnDropDown, OnCloseUp);
}

// The call variant follows the child's character set, because character and text parameters are
// encoded differently in the two.
LRESULT TCustomComboBox::CallChildProc(TMessage& m, HWND child, WNDPROC childProc) {
  return IsWindowUnicode(child) ? CallWindowProcW(childProc, child, m.Msg, m.WParam, m.LParam)
                                : CallWindowProcA(childProc, child, m.Msg, m.WParam, m.LParam);
}

void TCustomComboBox::ComboWndProc(TMessage& m, HWND child, WNDPROC childProc) {
  try {
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key method returning true has used up the key: the edit field never sees it and the
      // result stays 0, as the thunk set it.
      if (DoKeyDown(m)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(m)) return;
      break;
    case WM_CHAR:
      if (DoKeyPress(m)) return;
      break;
    default:
      break;
    }
    m.Result = CallChildProc(m, child, childProc);
  } catch (...) {
    // An exception must not leave a window procedure, since the window system's frames lie between
    // it and the code that sent the message.
    Application->HandleException(this);
  }
}

void TCustomComboBox::WndProc(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = OwnerDrawStateOf(di->itemState);
    auto index = static_cast<int32_t>(di->itemID);
    // An item of -1 is the empty selection field, which is drawn in the normal colours even when
    // its state says selected.
    DrawOwnerDrawnItem(FCanvas, &FFont, FColor, *di, state, index >= 0 && (state & odSelected) != 0,
                       [&] { DrawItem(index, di->rcItem, state); });
    m.Result = 1;
    return;
  }
  if (m.Msg == CN_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    int32_t height = FItemHeight > 0 ? FItemHeight : static_cast<int32_t>(mi->itemHeight);
    if (FStyle == TComboBoxStyle::csOwnerDrawVariable && static_cast<int32_t>(mi->itemID) >= 0)
      MeasureItem(static_cast<int32_t>(mi->itemID), height);
    // At least 1, since a handler may leave zero or a negative height: -5 cast to UINT would be a
    // huge value, here it becomes 1.
    mi->itemHeight = static_cast<UINT>(std::max(1, height));
    m.Result = 1;
    return;
  }
  // While the list is dropped, Enter, Escape and the arrows belong to it.
  if (m.Msg == WM_GETDLGCODE && GetDroppedDown()) {
    m.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::WndProc(m);
}
