// The standard controls of the framework over the window system's control classes:
// edits and memos (EDIT), buttons, check boxes, radio buttons and group boxes (BUTTON),
// list boxes (LISTBOX), and the label, which has no window and is painted by its parent.
// Texts are ANSI strings; selection positions count ANSI characters of the text.
#pragma once

#include "platform/framework/Forms.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

// ---------------------------------------------------------------------------
// Edits

class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* owner);
  int32_t GetSelStart();
  void SetSelStart(int32_t value);
  int32_t GetSelLength();
  void SetSelLength(int32_t value);
  std::string GetSelText();
  // Replaces the selection (undoably).
  void SetSelText(const std::string& value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool CanUndo();
  void ClearUndo();
  void Clear() { SetText(""); }
  bool GetModified();
  void SetModified(bool value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  int32_t GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t value);
  char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char value);
  TEditCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  // Selects the whole text when the edit gets the focus.
  bool AutoSelect = true;
  bool HideSelection = true;
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessage& message) override;
  void DoEnter() override;
  virtual void Change();

  bool FReadOnly = false;
  int32_t FMaxLength = 0;
  char FPasswordChar = 0;
  TEditCharCase FCharCase = TEditCharCase::ecNormal;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  bool FCreating = false;
};

class TEdit : public TCustomEdit {
public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

class TMemo;

// The lines of a memo: the memo's text split at line breaks.
class TMemoStrings : public TStrings {
public:
  explicit TMemoStrings(TMemo* memo) : FMemo(memo) {}
  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  void Put(int32_t index, const std::string& s) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, const std::string& s) override;
  std::string GetTextStr() const override;
  void SetTextStr(const std::string& text) override;

private:
  std::vector<std::string> Split() const;
  void Join(const std::vector<std::string>& lines);
  // Replaces the characters from start to end of the memo's window with s.
  void ReplaceInWindow(LRESULT start, LRESULT end, const std::string& s);
  TMemo* FMemo;
};

class TMemo : public TCustomEdit {
public:
  explicit TMemo(TComponent* owner);
  TStrings* GetLines() { return &FLines; }
  void SetLines(TStrings* value) { FLines.Assign(value); }
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  bool WantReturns = true;
  bool WantTabs = false;
  bool WordWrap = true;
  POINT GetCaretPos();

protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& message) override;

private:
  TMemoStrings FLines{this};
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
};

// ---------------------------------------------------------------------------
// Buttons

class TButtonControl : public TWinControl {
public:
  explicit TButtonControl(TComponent* owner);
  bool WordWrap = false;

protected:
  TControlActionLinkClass GetActionLinkClass() override;
};

// The link of a button control (push button, check box, radio button).
class TButtonActionLink : public TWinControlActionLink {
public:
  explicit TButtonActionLink(TControl* client) : TWinControlActionLink(client) {}
};

class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* owner);
  // Enter clicks the default button unless another button has the focus.
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool value);
  // Escape clicks the cancel button.
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  // Clicking sets the form's ModalResult to this.
  TModalResult ModalResult = 0;
  void Click() override;

protected:
  void CreateParams(TCreateParams& params) override;
  void CNCommand(TMessage& message) override;
  void WndProc(TMessage& message) override;
  // Whether Enter would click this button now.
  bool IsActive();

private:
  bool FDefault = false;
  bool FCancel = false;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
public:
  explicit TCheckBox(TComponent* owner);
  bool GetChecked() { return GetState() == TCheckBoxState::cbChecked; }
  void SetChecked(bool value) {
    SetState(value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
  }
  TCheckBoxState GetState();
  // A change of state runs OnClick, as a click does.
  void SetState(TCheckBoxState value);
  bool AllowGrayed = false;
  // The side of the box the text stands on (mirrored for right-to-left alignment).
  TAlignment Alignment = TAlignment::taRightJustify;

protected:
  // The box changes sides with the alignment: the window is made again.
  void BiDiModeChanged() override { RecreateWnd(); }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CNCommand(TMessage& message) override;
  void WndProc(TMessage& message) override;

private:
  // Unchecked -> checked -> grayed (when allowed) -> unchecked.
  void Toggle();
  TCheckBoxState FState = TCheckBoxState::cbUnchecked;
};

class TRadioButton : public TButtonControl {
public:
  explicit TRadioButton(TComponent* owner);
  virtual bool GetChecked();
  // Checking unchecks the other radio buttons of the same parent; runs OnClick.
  virtual void SetChecked(bool value);

protected:
  // The text stands right of the button, left of it for right-to-left alignment: a change
  // makes the window again.
  void BiDiModeChanged() override { RecreateWnd(); }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CNCommand(TMessage& message) override;
  void WndProc(TMessage& message) override;

private:
  bool FChecked = false;
};

class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner);
  RECT GetClientRect() override;

protected:
  void CreateParams(TCreateParams& params) override;
};

// ---------------------------------------------------------------------------
// Label

class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* owner);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // With AutoSize the label takes the size of its text.
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  TTextLayout Layout = TTextLayout::tlTop;
  bool Transparent = false;
  bool ShowAccelChar = true;
  // The control that gets the focus when the label's accelerator is pressed.
  TWinControl* FocusControl = nullptr;
  // Sizes the label to its text (with AutoSize); a label that is not word-wrapped keeps its
  // right edge when aligned right (mirrored for right-to-left alignment), its middle when
  // centred.
  void AdjustBounds();
  TAlignment GetControlsAlignment() const override { return FAlignment; }

protected:
  void Paint() override;
  void TextChanged() override { AdjustBounds(); }
  void FontChanged() override;
  void WndProc(TMessage& message) override;

  // The left edge AdjustBounds gives a label of the measured width (see there).
  int32_t AutoSizeLeft(int32_t width) const;

private:
  UINT DrawFlags() const;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
};

// ---------------------------------------------------------------------------
// List box

class TCustomListBox;

// The items of a list box or combo box: the control window's strings (kept here too, so
// that they survive the window), with objects as item data.
class TListBoxStrings : public TStrings {
public:
  // The messages of the control's window class that change its list.
  struct Messages {
    UINT add, insert, remove, reset, setData;
  };
  TListBoxStrings(TWinControl* control, Messages messages, const bool* sorted)
      : FControl(control), FMessages(messages), FSorted(sorted) {}
  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  TObject* GetObject(int32_t index) const override;
  void PutObject(int32_t index, TObject* object) override;
  void Put(int32_t index, const std::string& s) override;
  int32_t Add(const std::string& s) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, const std::string& s) override;
  int32_t IndexOf(const std::string& s) const override;
  // Records an item that the caller has put into the control's window itself (speaking
  // to the window in its own character set) at index, with text s.
  void ItemInserted(int32_t index, const std::string& s);
  // Fills a new window of the control with the items.
  void FillWindow();
  // Sorts the items without case (the window is filled again by the caller).
  void Sort();

private:
  // The list box whose items are virtual (its Count, OnData, OnDataObject, OnDataFind), or
  // nullptr when the items are held here.
  TCustomListBox* VirtualOwner() const;
  struct Item {
    std::string text;
    TObject* object;
  };
  // Where a sorted list puts s.
  int32_t SortedIndex(const std::string& s) const;
  void Check(int32_t index) const;
  TWinControl* FControl;
  Messages FMessages;
  const bool* FSorted;
  std::vector<Item> FItems;
};

// The virtual styles hold no items: the list box has Count items, whose texts come from
// OnData, objects from OnDataObject and whose search is OnDataFind; lbVirtual draws the
// texts, lbVirtualOwnerDraw has OnDrawItem draw them.
enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbVirtual, lbVirtualOwnerDraw };
using TDrawItemEvent =
    std::function<void(TWinControl* control, int32_t index, RECT rect, TOwnerDrawState state)>;
// The text of item index of a virtual list box.
using TLBGetDataEvent = std::function<void(TWinControl* control, int32_t index, std::string& data)>;
// The object of item index of a virtual list box.
using TLBGetDataObjectEvent =
    std::function<void(TWinControl* control, int32_t index, TObject*& dataObject)>;
// The index of the item of a virtual list box that findString names, or -1.
using TLBFindDataEvent =
    std::function<int32_t(TWinControl* control, const std::string& findString)>;

class TCustomListBox : public TWinControl {
public:
  explicit TCustomListBox(TComponent* owner);
  TStrings* GetItems() { return &FItems; }
  void SetItems(TStrings* value) { FItems.Assign(value); }
  int32_t GetItemIndex();
  void SetItemIndex(int32_t value);
  bool GetSelected(int32_t index);
  void SetSelected(int32_t index, bool value);
  int32_t GetSelCount();
  int32_t GetTopIndex();
  void SetTopIndex(int32_t value);
  int32_t GetItemHeight();
  void SetItemHeight(int32_t value);
  bool GetSorted() const { return FSorted; }
  // Sorting a list box sorts its items at once.
  void SetSorted(bool value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  bool ExtendedSelect = true;
  TListBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TListBoxStyle value);
  bool IsVirtual() const {
    return FStyle == TListBoxStyle::lbVirtual || FStyle == TListBoxStyle::lbVirtualOwnerDraw;
  }
  // The number of items; in the virtual styles it is set, and the window shows that many.
  // (Setting it in the other styles changes nothing: their items make the count.)
  int32_t GetCount() { return FItems.GetCount(); }
  void SetCount(int32_t value);
  // The virtual styles' items: an item without OnData has an empty text, one without
  // OnDataObject no object, and without OnDataFind no item is found.
  TLBGetDataEvent OnData;
  TLBGetDataObjectEvent OnDataObject;
  TLBFindDataEvent OnDataFind;
  // The item at client point p, or -1 (existing: only items that exist count).
  int32_t ItemAtPos(POINT p, bool existing);
  RECT ItemRect(int32_t index);
  void Clear() { FItems.Clear(); }
  TControlCanvas* GetCanvas() { return &FCanvas; }
  TDrawItemEvent OnDrawItem;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CNCommand(TMessage& message) override;
  // In the virtual styles the window's searches (LB_FINDSTRING, LB_FINDSTRINGEXACT) answer
  // OnDataFind, and LB_GETTEXT and LB_GETTEXTLEN OnData.
  void WndProc(TMessage& message) override;
  // The virtual items: OnData, OnDataObject and OnDataFind as described above.
  virtual std::string DoGetData(int32_t index);
  virtual TObject* DoGetDataObject(int32_t index);
  virtual int32_t DoFindData(const std::string& data);

private:
  friend class TListBoxStrings;
  // The window of a virtual style gets Count empty entries, drawn from OnData.
  void FillVirtualWindow();
  int32_t FCount = 0;
  bool FSorted = false;
  TListBoxStrings FItems;
  TControlCanvas FCanvas{this};
  bool FMultiSelect = false;
  TListBoxStyle FStyle = TListBoxStyle::lbStandard;
  int32_t FItemHeight = 0;
  int32_t FSavedIndex = -1;
};

class TListBox : public TCustomListBox {
public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

// ---------------------------------------------------------------------------
// Combo box

// The owner-drawn styles are drop-down lists whose items (and selection field) are drawn
// by DrawItem: items of one height (ItemHeight), or each of its own (MeasureItem).
enum class TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};
// The height of item index of an owner-drawn control with items of their own heights.
using TMeasureItemEvent = std::function<void(TWinControl* control, int32_t index, int32_t& height)>;

// Hands on a combo box's notification code (the high word of its WM_COMMAND), for the
// combo box and the extended one: CBN_SELCHANGE to selected, CBN_EDITCHANGE to edited,
// CBN_DROPDOWN and CBN_CLOSEUP to the sender's events when assigned; other codes do nothing.
void HandleComboNotification(WORD code, TObject* sender, const std::function<void()>& selected,
                             const std::function<void()>& edited, const TNotifyEvent& onDropDown,
                             const TNotifyEvent& onCloseUp);

// What the combo box and the extended combo box share over their windows: the current
// item (kept while the window is away), the dropped list, and the events of a choice, an
// edit, and the list dropping and closing.
class TCustomCombo : public TWinControl {
public:
  explicit TCustomCombo(TComponent* owner) : TWinControl(owner) {}
  int32_t GetItemIndex();
  void SetItemIndex(int32_t value);
  bool GetDroppedDown();
  void SetDroppedDown(bool value);
  // OnChange: the text was edited or another item chosen; OnSelect: an item was chosen.
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

protected:
  void DestroyWnd() override;
  // The window's notifications: a choice calls Click and Select, an edit Change, the list
  // dropping and closing OnDropDown and OnCloseUp.
  void CNCommand(TMessage& message) override;
  virtual void Change();
  // An item was chosen: OnSelect when assigned, else Change.
  virtual void Select();
  int32_t FSavedIndex = -1;
};

class TCustomComboBox : public TCustomCombo {
public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  // The edit field of the edit styles (drop-down, simple), or nullptr.
  HWND GetEditHandle() const { return FEditHandle; }
  TStrings* GetItems() { return &FItems; }
  void SetItems(TStrings* value) { FItems.Assign(value); }
  TComboBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TComboBoxStyle value);
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool value);
  int32_t DropDownCount = 8;
  // The height of the items (and the selection field) of the owner-drawn styles; 0 takes
  // the window's own, from the font.
  int32_t GetItemHeight();
  void SetItemHeight(int32_t value);
  // The canvas owner-drawn items are drawn on (valid during DrawItem).
  TControlCanvas* GetCanvas() { return &FCanvas; }
  // Draws item index (-1: none, in the selection field) of an owner-drawn style.
  TDrawItemEvent OnDrawItem;
  // Gives the height of item index of csOwnerDrawVariable.
  TMeasureItemEvent OnMeasureItem;
  int32_t GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t value);
  int32_t GetSelStart();
  int32_t GetSelLength();
  void SelectAll();
  void Clear();

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;
  // A chosen item fires OnSelect when assigned, then Change.
  void Select() override;
  // OnDrawItem when assigned; else the rectangle filled and the item's text drawn 2
  // pixels in from its left edge.
  virtual void DrawItem(int32_t index, RECT rect, TOwnerDrawState state);
  // OnMeasureItem when assigned (height holds the item height the window offers).
  virtual void MeasureItem(int32_t index, int32_t& height);
  // A message of the edit field, whose procedure the control replaces by one that calls
  // this: key messages go through the control's key handling first (the form's
  // KeyPreview, OnKeyDown, OnKeyPress, OnKeyUp), a key it consumes ends there; then the
  // field's own procedure (childProc) handles the message. Exceptions go to the
  // application's handler.
  virtual void ComboWndProc(TMessage& message, HWND child, WNDPROC childProc);
  // Calls the field's own procedure, through the entry point of the field's character set.
  static LRESULT CallChildProc(TMessage& message, HWND child, WNDPROC childProc);
  // The procedure bound to ComboWndProc, and the field's own procedure it replaced.
  WNDPROC FEditInstance = nullptr;
  WNDPROC FDefEditProc = nullptr;

private:
  HWND FEditHandle = nullptr;
  bool FSorted = false;
  TListBoxStrings FItems;
  TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
  int32_t FMaxLength = 0;
  int32_t FItemHeight = 0;
  TControlCanvas FCanvas{this};
};

class TComboBox : public TCustomComboBox {
public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

// ---------------------------------------------------------------------------
// Scroll bar

enum class TScrollBarKind { sbHorizontal, sbVertical };
enum class TScrollCode {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int32_t& pos)>;

class TScrollBar : public TWinControl {
public:
  explicit TScrollBar(TComponent* owner);
  TScrollBarKind GetKind() const { return FKind; }
  void SetKind(TScrollBarKind value);
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t value);
  int32_t GetMin() const { return FMin; }
  int32_t GetMax() const { return FMax; }
  void SetMin(int32_t value) { SetParams(FPosition, value, FMax); }
  void SetMax(int32_t value) { SetParams(FPosition, FMin, value); }
  // Sets position, minimum and maximum at once (the position kept within them).
  void SetParams(int32_t position, int32_t min, int32_t max);
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t value);
  int32_t SmallChange = 1;
  int32_t LargeChange = 1;
  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;

private:
  void UpdateWindow();
  TScrollBarKind FKind = TScrollBarKind::sbHorizontal;
  int32_t FPosition = 0, FMin = 0, FMax = 100, FPageSize = 0;
};
