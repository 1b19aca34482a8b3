// The wide combo box and list box: wide items kept across window re-creation, the combo
// box's type-ahead and auto-completion, and the list box's virtual data.
#include "widgets/UcStdCtrls.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/win/WinCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcGraphics.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

namespace {

// A pause of this many milliseconds between two keys starts the type-ahead text anew.
constexpr uint32_t kTypeAheadPause = 1250;

// Whether control's window is (or, created now, would be) a Unicode window; a control
// without a window and without a parent keeps its items in the framework's list only.
bool UnicodeWindow(TWinControl* control) {
  // This test has to come before GetHandle, which would otherwise try to create a window without a
  // parent.
  if (!control->HandleAllocated() && !control->GetParent()) return false;
  return IsWindowUnicode(control->GetHandle());
}

LRESULT SendW(TWinControl* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(control->GetHandle(), msg, wParam, lParam);
}

// The text of an item of a combo box or list box window, read with the given messages.
LRESULT ItemText(TWinControl* control, UINT lengthMsg, UINT textMsg, int32_t index,
                 std::u16string& text) {
  LRESULT length = SendW(control, lengthMsg, static_cast<WPARAM>(index), 0);
  // A negative length is the window's error code. It is handed on and text stays untouched.
  if (length < 0) return length;
  // One more unit than the length, for the terminating null that the window writes.
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  LRESULT got =
      SendW(control, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (got < 0) return got;
  // The reported length may exceed the real one, so the text is cut at its first null.
  text = buffer.substr(0, std::char_traits<char16_t>::length(buffer.c_str()));
  return static_cast<LRESULT>(text.size());
}

// Puts the wide text s into the window with msg (the add message: at its sorted place or
// at the end; the insert message: at index) and records the item, in its ANSI form, in
// the framework's list at the place the window chose. A window that refuses the item
// raises EOutOfResources "Unable to insert a line".
int32_t WindowAddItem(TWinControl* control, TStrings* ansiItems, UINT msg, int32_t index,
                      const std::u16string& s) {
  // The add messages ignore index, and callers pass 0 for them.
  LRESULT at = SendW(control, msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str()));
  if (at < 0) throw EOutOfResources("Unable to insert a line");
  // Counts and objects are read from the framework's list, so it must gain the item at the same
  // place as the window. The cast requires that ansiItems really is a TListBoxStrings.
  static_cast<TListBoxStrings*>(ansiItems)->ItemInserted(static_cast<int32_t>(at), WideToAnsi(s));
  return static_cast<int32_t>(at);
}

} // namespace

// ---------------------------------------------------------------------------
// TUcComboBoxStrings

std::u16string TUcComboBoxStrings::Get(int32_t index) const {
  if (!UnicodeWindow(FComboBox)) return AnsiToWide(FComboBox->GetAnsiItems()->Get(index));
  std::u16string text;
  // An index the window does not know gives an empty string here, while the list box strings
  // report an error.
  if (ItemText(FComboBox, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text) < 0) return u"";
  return text;
}

int32_t TUcComboBoxStrings::GetCount() const {
  // The framework's list is kept in step with the window by WindowAddItem, so its count holds for
  // wide items too.
  return FComboBox->GetAnsiItems()->GetCount();
}

TObject* TUcComboBoxStrings::GetObject(int32_t index) const {
  return FComboBox->GetAnsiItems()->GetObject(index);
}

void TUcComboBoxStrings::PutObject(int32_t index, TObject* object) {
  FComboBox->GetAnsiItems()->PutObject(index, object);
}

void TUcComboBoxStrings::SetUpdateState(bool updating) {
  if (updating)
    FComboBox->GetAnsiItems()->BeginUpdate();
  else
    FComboBox->GetAnsiItems()->EndUpdate();
}

int32_t TUcComboBoxStrings::Add(const std::u16string& s) {
  if (!UnicodeWindow(FComboBox)) return FComboBox->GetAnsiItems()->Add(WideToAnsi(s));
  return WindowAddItem(FComboBox, FComboBox->GetAnsiItems(), CB_ADDSTRING, 0, s);
}

void TUcComboBoxStrings::Insert(int32_t index, const std::u16string& s) {
  if (!UnicodeWindow(FComboBox)) {
    FComboBox->GetAnsiItems()->Insert(index, WideToAnsi(s));
    return;
  }
  WindowAddItem(FComboBox, FComboBox->GetAnsiItems(), CB_INSERTSTRING, index, s);
}

void TUcComboBoxStrings::Delete(int32_t index) {
  // No text is involved, so the framework's list serves both kinds of window.
  FComboBox->GetAnsiItems()->Delete(index);
}

void TUcComboBoxStrings::Clear() {
  // The text is read before and set again after the clearing, so what stands in the edit field
  // outlives the items.
  std::u16string text = FComboBox->GetWideText();
  FComboBox->GetAnsiItems()->Clear();
  FComboBox->SetWideText(text);
  FComboBox->Invalidate();
}

int32_t TUcComboBoxStrings::IndexOf(const std::u16string& s) const {
  if (!UnicodeWindow(FComboBox)) return FComboBox->GetAnsiItems()->IndexOf(WideToAnsi(s));
  // Starting at -1 searches the whole list. The window's error value is also -1, so it serves
  // directly as "not found".
  return static_cast<int32_t>(SendW(FComboBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(s.c_str())));
}

// ---------------------------------------------------------------------------
// TUcCustomComboBox

TUcCustomComboBox::TUcCustomComboBox(TComponent* owner)
    : TUcWideWindowed(owner), FItems(std::make_unique<TUcComboBoxStrings>(this)) {}

TUcCustomComboBox::~TUcCustomComboBox() = default;

bool TUcCustomComboBox::HasEditField() const {
  // These two styles let the user type into a field and are completed by HandleEditChar. For the
  // others, WndProc collects the typed keys in FFilter.
  return GetStyle() == TComboBoxStyle::csDropDown || GetStyle() == TComboBoxStyle::csSimple;
}

void TUcCustomComboBox::DestroyWnd() {
  // A call that arrives while the handle is already being destroyed must not save the items again.
  if (GetDestroyingHandle()) return;
  std::u16string text;
  if (WideApiAvailable) {
    text = GetControlWideText(this);
    if (FItems->GetCount() > 0) {
      // The wide items go into a list that needs no window. Items and index must both be read
      // before the clearing, and the clearing comes before the base call, which then meets no
      // items it could carry over in ANSI form.
      FSavedItems = std::make_unique<TUcStringList>();
      FSavedItems->Assign(FItems.get());
      FSavedItemIndex = GetItemIndex();
      GetAnsiItems()->Clear();
    }
  }
  TCustomComboBox::DestroyWnd();
  SetControlWideText(this, text); // stored for the next window
}

void TUcCustomComboBox::CreateWnd() {
  // Read before the window is created, as the fallback for the text set at the end.
  std::string ansiText = TCustomComboBox::GetText();
  TCustomComboBox::CreateWnd();
  if (!WideApiAvailable) {
    TCustomComboBox::SetText(ansiText);
    return;
  }
  // The framework put its procedure on the edit field through the ANSI entry point; the
  // same procedure set again through the wide one keeps the field a Unicode window.
  if (HWND edit = GetEditHandle())
    SetWindowLongPtrW(edit, GWL_WNDPROC, GetWindowLongPtrA(edit, GWL_WNDPROC));
  if (FSavedItems) {
    // Moving the list out leaves FSavedItems empty, so one saved set is restored only once.
    std::unique_ptr<TUcStringList> saved = std::move(FSavedItems);
    FItems->Assign(saved.get());
    // -1 means that nothing was selected. Otherwise the index is limited to the last item: a saved
    // 4 with 3 items selects 2.
    if (FSavedItemIndex != -1)
      SendMessageA(FHandle, CB_SETCURSEL,
                   static_cast<WPARAM>(std::min(FSavedItemIndex, FItems->GetCount() - 1)), 0);
  }
  TWideControlHelper* helper = LookupWideControlHelper(this, false);
  // This has to come last, because selecting an item puts that item's text into the edit field.
  SetControlWideText(this, helper ? helper->WideCaption : AnsiToWide(ansiText));
}

void TUcCustomComboBox::ComboWndProc(TMessage& message, HWND child, WNDPROC childProc) {
  // A child window that is not Unicode is left entirely to the framework.
  if (!IsWindowUnicode(child)) {
    TCustomComboBox::ComboWndProc(message, child, childProc);
    return;
  }
  try {
    switch (message.Msg) {
    case WM_CHAR: {
      // The key press event works with the ANSI form, so the message is converted for it. If the
      // handler uses up the key, nothing else happens.
      PrepareCharMessageForAnsi(message);
      if (DoKeyPress(message)) return;
      // HandleEditChar gets a copy with the wide character restored and sets its WParam to 0 when
      // it has placed the text itself. Passing the key on as well would insert it twice.
      TMessage copy = message;
      RestoreCharMessage(copy);
      HandleEditChar(copy);
      if (copy.WParam == 0) return;
      RestoreCharMessage(message);
      // With the list open, Enter and Escape only close it and do not reach the edit field.
      if ((message.WParam == u'\r' || message.WParam == 27) && GetDroppedDown()) {
        SetDroppedDown(false);
        return;
      }
      message.Result = CallChildProc(message, child, childProc);
      return;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_REPLACESEL:
    case WM_IME_COMPOSITION:
      // These messages concern the field's wide text, so they go straight to the child's own
      // procedure and past the framework's handling.
      message.Result = CallChildProc(message, child, childProc);
      return;
    case WM_IME_CHAR:
      // The composed character is sent again as WM_CHAR, so it takes the same way through key
      // press and completion as a typed one.
      message.Result = SendMessageW(child, WM_CHAR, message.WParam, message.LParam);
      return;
    default:
      break;
    }
  } catch (...) {
    // The exception is reported here, so that it does not travel up through the window procedure.
    Application->HandleException(this);
    return;
  }
  TCustomComboBox::ComboWndProc(message, child, childProc);
}

void TUcCustomComboBox::ClickAndSelect() {
  Click();
  // Change runs only when there is no OnSelect handler.
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

bool TUcCustomComboBox::SelectTypedItem(const std::u16string& text, bool complete) {
  // CB_FINDSTRING finds the first item that begins with text, regardless of case.
  LRESULT found =
      SendW(this, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (found < 0) return false;
  auto f = static_cast<int32_t>(found);
  std::u16string item = FItems->Get(f);
  // This must be worked out before the selection changes below. A csDropDown box compares the
  // shown text with the item, because its text may have been typed without selecting anything; the
  // other styles compare the index.
  bool changed = GetStyle() == TComboBoxStyle::csDropDown
                     ? LocaleCompareStrings(GetWideText(), item, true) != 0
                     : GetItemIndex() != f;
  // The list closes only when the typed text is a whole item and not just the beginning of one.
  if (AutoCloseUp && FItems->IndexOf(text) != -1) SetDroppedDown(false);
  SetItemIndex(f);
  if (HasEditField()) {
    // Completing keeps the letters as typed: "ber" with the item "Berlin" gives "berlin".
    // Otherwise the item's own spelling, "Berlin", replaces them.
    SetWideText(complete ? text + item.substr(std::min(text.size(), item.size())) : item);
    // The part after the typed text is selected, so the next key replaces it. An end of -1 means
    // the end of the text.
    SendW(this, CB_SETEDITSEL, 0, MAKELPARAM(text.size(), -1));
  }
  // The handlers run last, when index, text and selection are final.
  if (changed) ClickAndSelect();
  return true;
}

void TUcCustomComboBox::HandleEditChar(TMessage& message) {
  if (!AutoComplete) return;
  auto key = static_cast<char16_t>(message.WParam);
  // Backspace and Escape are not completed, or a deleted ending would come straight back.
  if (key == 8 || key == 27) return;
  if (key == 9) {
    if (AutoDropDown && GetDroppedDown()) SetDroppedDown(false);
    return;
  }
  DWORD start = 0, end = 0;
  // Read before the list opens, since opening it can change text and selection.
  SendW(this, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (AutoDropDown && !GetDroppedDown()) {
    // Opening the list keeps the text and the selection as they are.
    std::u16string text = GetWideText();
    SetDroppedDown(true);
    SetWideText(text);
    SendW(this, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
  }
  std::u16string text = GetWideText();
  // Completion needs a selection or caret that reaches the end of the text. Typing in the middle
  // is plain insertion.
  if (end != text.size()) return;
  // The key replaces the selected ending: "Berlin" with "lin" selected and "n" typed looks for
  // "Bern". If an item matches, the zero tells ComboWndProc that the key is used up; if not, the
  // field inserts it as usual.
  if (SelectTypedItem(text.substr(0, start) + key, CompleteWithItemText())) message.WParam = 0;
}

void TUcCustomComboBox::WndProc(TMessage& message) {
  // Only boxes without an edit field collect keys here.
  if (message.Msg == WM_CHAR && AutoComplete && !HasEditField()) {
    char16_t key = GetCharMessageWideChar(message);
    switch (key) {
    case 8:
      // The search text gets shorter, and the key then goes on to the base class.
      if (!FFilter.empty()) FFilter.pop_back();
      break;
    case 27:
      break;
    case 9:
      if (AutoDropDown && GetDroppedDown()) SetDroppedDown(false);
      break;
    default: {
      if (AutoDropDown && !GetDroppedDown()) SetDroppedDown(true);
      // With the last key at 1000, one at 2249 extends the search text and one at 2250 starts a
      // new one.
      uint32_t now = GetTickCount();
      // Unsigned arithmetic: a wrap of the tick counter between two keys still counts.
      if (now - FLastTime >= kTypeAheadPause) FFilter.clear();
      // The time is noted for a key without a match too, so the pause always runs from the latest
      // key.
      FLastTime = now;
      if (SelectTypedItem(FFilter + key, false)) {
        // Only a key that leads to an item is kept. After "be", an "x" that matches nothing leaves
        // "be" in place and goes on to the base class.
        FFilter += key;
        message.Result = 0;
        return;
      }
      break;
    }
    }
  }
  TCustomComboBox::WndProc(message);
}

void TUcCustomComboBox::CNCommand(TMessage& message) {
  if (HIWORD(message.WParam) != CBN_SELCHANGE) {
    TCustomComboBox::CNCommand(message);
    return;
  }
  int32_t index = GetItemIndex();
  // The wide text is set before the events, so handlers already read the new item. Without a
  // selection the text becomes empty.
  SetWideText(index == -1 ? std::u16string() : FItems->Get(index));
  ClickAndSelect();
}

void TUcCustomComboBox::DrawItem(int32_t index, RECT rect, TOwnerDrawState state) {
  // A handler takes over the whole drawing, background included.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TControlCanvas* canvas = GetCanvas();
  canvas->UpdateTextFlags();
  canvas->FillRect(rect);
  // A negative index means there is no item to show, so only the background is filled.
  if (index >= 0) WideCanvasTextOut(canvas, rect.left + 2, rect.top, FItems->Get(index));
}

void TUcCustomComboBox::AssignWideItems(TUcStrings* value) {
  FItems->Assign(value);
}

void TUcCustomComboBox::AddWideItem(const std::u16string& text, TObject* object) {
  FItems->AddObject(text, object);
}

void TUcCustomComboBox::CopySelection(TWinControl* destination) {
  int32_t index = GetItemIndex();
  // Without a selection nothing is added. The destination receives the same object pointer as this
  // item has.
  if (index != -1)
    WideListControlAddItem(destination, FItems->Get(index), FItems->GetObject(index));
}

std::vector<TWidePropInfo> TUcCustomComboBox::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}, {"Text", TWidePropKind::tkWString, {}}};
}

// ---------------------------------------------------------------------------
// TUcListBoxStrings

std::u16string TUcListBoxStrings::Get(int32_t index) const {
  if (!UnicodeWindow(FListBox)) return AnsiToWide(FListBox->GetAnsiItems()->Get(index));
  std::u16string text;
  // Unlike in the combo box, an index the window refuses is reported as an error.
  if (ItemText(FListBox, LB_GETTEXTLEN, LB_GETTEXT, index, text) < 0) Error(SListIndexError, index);
  return text;
}

int32_t TUcListBoxStrings::GetCount() const {
  return FListBox->GetAnsiItems()->GetCount();
}

TObject* TUcListBoxStrings::GetObject(int32_t index) const {
  return FListBox->GetAnsiItems()->GetObject(index);
}

void TUcListBoxStrings::PutObject(int32_t index, TObject* object) {
  FListBox->GetAnsiItems()->PutObject(index, object);
}

void TUcListBoxStrings::SetUpdateState(bool updating) {
  if (updating)
    FListBox->GetAnsiItems()->BeginUpdate();
  else
    FListBox->GetAnsiItems()->EndUpdate();
}

int32_t TUcListBoxStrings::Add(const std::u16string& s) {
  if (!UnicodeWindow(FListBox)) return FListBox->GetAnsiItems()->Add(WideToAnsi(s));
  return WindowAddItem(FListBox, FListBox->GetAnsiItems(), LB_ADDSTRING, 0, s);
}

void TUcListBoxStrings::Insert(int32_t index, const std::u16string& s) {
  if (!UnicodeWindow(FListBox)) {
    FListBox->GetAnsiItems()->Insert(index, WideToAnsi(s));
    return;
  }
  WindowAddItem(FListBox, FListBox->GetAnsiItems(), LB_INSERTSTRING, index, s);
}

void TUcListBoxStrings::Delete(int32_t index) {
  FListBox->GetAnsiItems()->Delete(index);
}

void TUcListBoxStrings::Clear() {
  FListBox->GetAnsiItems()->Clear();
}

void TUcListBoxStrings::Put(int32_t index, const std::u16string& s) {
  // Replacing an item means deleting and inserting it, which loses the selection, so the index is
  // noted here and set again at the end.
  int32_t itemIndex = FListBox->GetItemIndex();
  TObject* data = GetObject(index);
  // The object is detached before the deletion and given to the new item afterwards, so it is
  // never tied to an item being deleted.
  PutObject(index, nullptr);
  Delete(index);
  InsertObject(index, s, nullptr);
  PutObject(index, data);
  FListBox->SetItemIndex(itemIndex);
}

void TUcListBoxStrings::Exchange(int32_t index1, int32_t index2) {
  // Updating is ended on the normal way and on the error way, so the calls stay paired.
  BeginUpdate();
  try {
    int32_t itemIndex = FListBox->GetItemIndex();
    // Both texts and both objects are read before the first Put, which overwrites one of the
    // items.
    std::u16string s1 = Get(index1), s2 = Get(index2);
    TObject* o1 = GetObject(index1);
    TObject* o2 = GetObject(index2);
    Put(index1, s2);
    Put(index2, s1);
    // Put leaves each place its old object, so the objects are exchanged separately.
    PutObject(index1, o2);
    PutObject(index2, o1);
    // The selection follows the item: if index1 was selected, its text is now at index2.
    if (itemIndex == index1)
      FListBox->SetItemIndex(index2);
    else if (itemIndex == index2)
      FListBox->SetItemIndex(index1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TUcListBoxStrings::Move(int32_t curIndex, int32_t newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  // The flag is set only while the item is out of the list, and is lowered on the error way too.
  FListBox->FMoving = true;
  try {
    std::u16string s = Get(curIndex);
    TObject* data = GetObject(curIndex);
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    // newIndex counts in the list without the moved item. Moving 0 to 2 in A, B, C, D first leaves
    // B, C, D and then gives B, C, A, D.
    Insert(newIndex, s);
    PutObject(newIndex, data);
  } catch (...) {
    FListBox->FMoving = false;
    EndUpdate();
    throw;
  }
  FListBox->FMoving = false;
  EndUpdate();
}

int32_t TUcListBoxStrings::IndexOf(const std::u16string& s) const {
  if (!UnicodeWindow(FListBox)) return FListBox->GetAnsiItems()->IndexOf(WideToAnsi(s));
  return static_cast<int32_t>(SendW(FListBox, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(s.c_str())));
}

// ---------------------------------------------------------------------------
// TUcCustomListBox

TUcCustomListBox::TUcCustomListBox(TComponent* owner)
    : TUcWideWindowed(owner), FItems(std::make_unique<TUcListBoxStrings>(this)) {}

TUcCustomListBox::~TUcCustomListBox() = default;

void TUcCustomListBox::DestroyWnd() {
  // A virtual list box takes its texts from the data handlers and has no items to save. Otherwise
  // everything is read before the clearing, and the clearing comes before the base call.
  if (FItems->GetCount() > 0 && !IsVirtual()) {
    FSavedItems = std::make_unique<TUcStringList>();
    FSavedItems->Assign(FItems.get());
    FSavedTopIndex = GetTopIndex();
    FSavedItemIndex = GetItemIndex();
    GetAnsiItems()->Clear();
  }
  TCustomListBox::DestroyWnd();
}

void TUcCustomListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  // Nothing was saved on the first creation, for an empty list or for a virtual one.
  if (!FSavedItems) return;
  std::unique_ptr<TUcStringList> saved = std::move(FSavedItems);
  FItems->Assign(saved.get());
  // Scroll position and selection refer to items, so the items must be back first.
  SetTopIndex(FSavedTopIndex);
  SetItemIndex(FSavedItemIndex);
}

void TUcCustomListBox::WndProc(TMessage& message) {
  if (message.Msg == CN_DRAWITEM && !OnDrawItem) {
    // The default drawing of an owner-drawn item: its wide text, 2 pixels in from the
    // left edge (the right edge when aligned right to left), centred vertically.
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
    const bool selected = draw.itemState & ODS_SELECTED;
    TCanvas* canvas = GetCanvas();
    // The canvas borrows the message's device context and gives it up again at the end, since it
    // does not own it.
    canvas->SetHandle(draw.hDC);
    canvas->SetFont(&FFont);
    if (selected) canvas->GetFont()->SetColor(clHighlightText);
    canvas->GetBrush()->SetColor(selected ? clHighlight : FColor);
    RECT r = draw.rcItem;
    canvas->FillRect(r);
    auto index = static_cast<int32_t>(draw.itemID);
    // An empty list is drawn with an item number of -1. It gets its background and focus rectangle
    // but no text.
    if (index >= 0 && index < FItems->GetCount()) {
      std::u16string text = FItems->Get(index);
      canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
      canvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
      if (UseRightToLeftAlignment())
        r.right -= 2;
      else
        r.left += 2;
      WideDrawText(draw.hDC, text.c_str(), static_cast<int>(text.size()), &r,
                   DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
    }
    // The focus rectangle is drawn by inverting, so it has to come after the background and the
    // text.
    if (draw.itemState & ODS_FOCUS) DrawFocusRect(draw.hDC, &draw.rcItem);
    canvas->SetHandle(nullptr);
    message.Result = 1;
    return;
  }
  // A virtual window stores no strings, so both text messages are answered from the data handlers.
  // ItemText reaches this code when it reads an item of such a box.
  if (IsVirtual() && (message.Msg == LB_GETTEXT || message.Msg == LB_GETTEXTLEN)) {
    auto index = static_cast<int32_t>(message.WParam);
    if (index < 0 || index >= GetCount() || (!OnData && !TCustomListBox::OnData)) {
      message.Result = LB_ERR;
      return;
    }
    std::u16string text;
    // The wide handler takes precedence. The framework's ANSI handler is asked only when there is
    // none, and its text is converted.
    if (OnData) {
      OnData(this, index, text);
    } else {
      std::string ansi;
      TCustomListBox::OnData(this, index, ansi);
      text = AnsiToWide(ansi);
    }
    if (message.Msg == LB_GETTEXTLEN) {
      // The length leaves out the terminating null. For "abc" it is 3, ItemText provides 4 units,
      // and the null is written at position 3.
      message.Result =
          static_cast<LRESULT>(WideApiAvailable ? text.size() : WideToAnsi(text).size());
    } else if (WideApiAvailable) {
      auto* buffer = reinterpret_cast<char16_t*>(message.LParam);
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = 0;
      message.Result = static_cast<LRESULT>(text.size());
    } else {
      std::string ansi = WideToAnsi(text);
      auto* buffer = reinterpret_cast<char*>(message.LParam);
      std::copy(ansi.begin(), ansi.end(), buffer);
      buffer[ansi.size()] = 0;
      message.Result = static_cast<LRESULT>(ansi.size());
    }
    return;
  }
  TCustomListBox::WndProc(message);
}

void TUcCustomListBox::AddWideItem(const std::u16string& text, TObject* object) {
  // The text is cut at its first null, where the window's null-terminated copy would end as well.
  FItems->AddObject(text.substr(0, std::char_traits<char16_t>::length(text.c_str())), object);
}

void TUcCustomListBox::CopySelection(TWinControl* destination) {
  auto copy = [&](int32_t i) {
    std::u16string text = FItems->Get(i);
    WideListControlAddItem(destination,
                           text.substr(0, std::char_traits<char16_t>::length(text.c_str())),
                           FItems->GetObject(i));
  };
  // With multiple selection the selected items are copied from top to bottom. Otherwise the one
  // current item is copied, or nothing when the index is -1.
  if (GetMultiSelect()) {
    for (int32_t i = 0; i < FItems->GetCount(); ++i)
      if (GetSelected(i)) copy(i);
  } else if (int32_t index = GetItemIndex(); index != -1) {
    copy(index);
  }
}

std::vector<TWidePropInfo> TUcCustomListBox::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
