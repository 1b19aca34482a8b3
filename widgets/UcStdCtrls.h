// The widget layer's standard controls: the framework's edit, memo, label, push button,
// check box and radio button with wide texts. Each windowed one creates a Unicode window
// of the standard class it wraps (CreateUnicodeWindowHandle) and reads and writes its
// Caption, Text and Hint through the layer's wide text storage.
//
// Positions and lengths of wide selections count UTF-16 units, as the window does.
// Accelerators (CM_DIALOGCHAR) match the typed character against the accelerator of the
// wide caption (WideAccelCharMatches).
//
// Sources by topic: UcStdCtrlsEdit.cpp (edit, memo), UcStdCtrlsLists.cpp (combo box,
// list box), UcStdCtrlsButtons.cpp (label, buttons).
#pragma once

#include "platform/framework/StdCtrls.h"
#include "platform/win/WinCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcClassesStrings.h"
#include "widgets/UcControls.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWideControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Edit and memo

class TUcCustomEdit : public TUcWideWindowed<TCustomEdit, kUcEditClass> {
public:
  explicit TUcCustomEdit(TComponent* owner) : TUcWideWindowed(owner) {}

  virtual int32_t GetWideSelStart();
  virtual void SetWideSelStart(int32_t value);
  virtual int32_t GetWideSelLength();
  virtual void SetWideSelLength(int32_t value);
  virtual std::u16string GetWideSelText();

  // The wide Text (the framework's GetText keeps answering its ANSI form).
  std::u16string GetWideText() { return GetControlWideText(this); }
  void SetWideText(const std::u16string& value) { SetControlWideText(this, value); }
  // The wide password character (0: none). The framework keeps its ANSI form: the
  // character itself below 256, else "*"; a change made there directly wins.
  char16_t GetPasswordChar();
  void SetPasswordChar(char16_t value);

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWnd() override;

private:
  char16_t FPasswordChar = 0;
};

class TUcEdit : public TUcWideCaptioned<TUcCustomEdit> {
public:
  explicit TUcEdit(TComponent* owner) : TUcWideCaptioned(owner) {}
};

class TUcCustomMemo;

// The wide lines of a memo. While the memo's window is a Unicode window, lines are read
// and written through the window's edit messages; otherwise through the framework's line
// list with the texts converted. Count, Delete and Clear always go to the framework's list.
class TUcMemoStrings : public TUcStrings {
public:
  explicit TUcMemoStrings(TUcCustomMemo* memo);
  // The line's text; a line longer than 65535 characters raises EOutOfResources
  // "Line too long". A line that does not exist reads as empty.
  std::u16string Get(int32_t index) const override;
  int32_t GetCount() const override;
  // Replaces an existing line; a line that does not exist is left alone.
  void Put(int32_t index, const std::u16string& s) override;
  // Puts s and a line break in front of line index, or a line break and s after the last
  // line when index is past it (nothing when that line is empty).
  void Insert(int32_t index, const std::u16string& s) override;
  void Delete(int32_t index) override;
  void Clear() override;
  void SetUpdateState(bool updating) override;
  // The memo's whole text.
  std::u16string GetTextStr() const override;
  // Sets the memo's text with CR LF line breaks (nothing when it is the text already).
  void SetTextStr(const std::u16string& text) override;

private:
  // Whether the memo's window is (or, created now, would be) a Unicode window.
  bool UnicodeWindow() const;
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const;
  TUcCustomMemo* FMemo;
  TStrings* FLines; // the framework's line list of the memo
  TTextLineBreakStyle FLineBreakStyle = tlbsCRLF;
};

class TUcCustomMemo : public TUcWideWindowed<TMemo, kUcEditClass> {
public:
  explicit TUcCustomMemo(TComponent* owner);
  ~TUcCustomMemo() override;

  // Copies value into the lines.
  virtual void AssignWideLines(TUcStrings* value);
  virtual int32_t GetWideSelStart();
  virtual void SetWideSelStart(int32_t value);
  virtual int32_t GetWideSelLength();
  virtual void SetWideSelLength(int32_t value);

  // The wide Text (the framework's GetText keeps answering its ANSI form).
  std::u16string GetWideText() { return GetControlWideText(this); }
  void SetWideText(const std::u16string& value) { SetControlWideText(this, value); }
  TUcStrings* GetLines() { return FLines.get(); }
  void SetLines(TUcStrings* value) { AssignWideLines(value); }
  // The framework's ANSI line list.
  TStrings* GetAnsiLines() { return TMemo::GetLines(); }

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
private:
  std::unique_ptr<TUcMemoStrings> FLines;
};

class TUcMemo : public TUcCustomMemo {
public:
  explicit TUcMemo(TComponent* owner) : TUcCustomMemo(owner) {}
};

// ---------------------------------------------------------------------------
// Label

// Where a label that does not fit shortens its text with "...".
enum class TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// A label drawn with the wide text functions. Without a window, its wide caption lives
// in the layer's helper.
class TUcCustomLabel : public TUcWideControl<TLabel> {
public:
  explicit TUcCustomLabel(TComponent* owner) : TUcWideControl(owner) {}
  TEllipsisPosition GetEllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition value);
  // Sizes the label to its wide text (one line's height when it is empty).
  void AdjustBounds();

protected:
  // The wide text to draw: the wide caption.
  virtual std::u16string WideDisplayText();
  // Draws (or, with DT_CALCRECT, measures into rect) the wide text with the DrawText
  // flags: no prefix without ShowAccelChar, the ellipsis of EllipsisPosition when the
  // size is fixed (a word-wrapped text losing whole words from its end until it fits),
  // embossed when disabled.
  virtual void DoDrawText(RECT& rect, UINT flags);
  void Paint() override;
  void WndProc(TMessage& message) override;
  void TextChanged() override { AdjustBounds(); }
  void FontChanged() override;
  // The DrawText flags of the label's alignment and word wrap.
  UINT DrawFlags() const;

private:
  TEllipsisPosition FEllipsisPosition = TEllipsisPosition::epNone;
};

class TUcLabel : public TUcWideCaptioned<TUcCustomLabel> {
public:
  explicit TUcLabel(TComponent* owner) : TUcWideCaptioned(owner) {}
};

// ---------------------------------------------------------------------------
// Buttons

class TUcButton : public TUcWideCaptioned<TUcWideWindowed<TButton, kUcButtonClass>> {
public:
  explicit TUcButton(TComponent* owner) : TUcWideCaptioned(owner) {}

protected:
  // A matching accelerator clicks the button.
  void WndProc(TMessage& message) override;
};

class TUcCustomCheckBox : public TUcWideWindowed<TCheckBox, kUcButtonClass> {
public:
  explicit TUcCustomCheckBox(TComponent* owner) : TUcWideWindowed(owner) {}

protected:
  // A matching accelerator focuses the box and toggles it.
  void WndProc(TMessage& message) override;
};

class TUcCheckBox : public TUcWideCaptioned<TUcCustomCheckBox> {
public:
  explicit TUcCheckBox(TComponent* owner) : TUcWideCaptioned(owner) {}
};

class TUcRadioButton : public TUcWideCaptioned<TUcWideWindowed<TRadioButton, kUcButtonClass>> {
public:
  explicit TUcRadioButton(TComponent* owner) : TUcWideCaptioned(owner) {}

protected:
  // A matching accelerator focuses the button.
  void WndProc(TMessage& message) override;
};

// ---------------------------------------------------------------------------
// Combo box and list box

class TUcCustomComboBox;
class TUcCustomListBox;

// The wide items of a combo box. While its window is a Unicode window, texts are read
// from and written to the window with wide messages (the framework's item list keeping
// count, order and objects); otherwise the framework's list with the texts converted.
class TUcComboBoxStrings : public TUcStrings {
public:
  explicit TUcComboBoxStrings(TUcCustomComboBox* comboBox) : FComboBox(comboBox) {}
  // The item's text; empty for an item that does not exist.
  std::u16string Get(int32_t index) const override;
  int32_t GetCount() const override;
  TObject* GetObject(int32_t index) const override;
  void PutObject(int32_t index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  // EOutOfResources "Unable to insert a line" when the window refuses the item.
  int32_t Add(const std::u16string& s) override;
  void Insert(int32_t index, const std::u16string& s) override;
  void Delete(int32_t index) override;
  // Removes the items and keeps the wide text.
  void Clear() override;
  // The first item equal to s without case, or -1.
  int32_t IndexOf(const std::u16string& s) const override;

private:
  TUcCustomComboBox* FComboBox;
};

class TUcCustomComboBox : public TUcWideWindowed<TCustomComboBox, kUcComboBoxClass>,
                          public IWideCustomListControl {
public:
  explicit TUcCustomComboBox(TComponent* owner);
  ~TUcCustomComboBox() override;

  TUcStrings* GetItems() { return FItems.get(); }
  void SetItems(TUcStrings* value) { AssignWideItems(value); }
  // The framework's ANSI item list.
  TStrings* GetAnsiItems() { return TCustomComboBox::GetItems(); }
  virtual void AssignWideItems(TUcStrings* value);
  virtual void AddWideItem(const std::u16string& text, TObject* object);
  void AddItem(const std::u16string& item, TObject* object) override { AddWideItem(item, object); }
  // Adds the selected item (text and object) to destination, a list control.
  void CopySelection(TWinControl* destination);
  std::u16string GetWideText() { return GetControlWideText(this); }
  void SetWideText(const std::u16string& value) { SetControlWideText(this, value); }

  // Typing completes the text to the first item that begins with it (edit styles) or
  // selects that item (list styles, with a pause of 1250 ms starting the search anew).
  bool AutoComplete = true;
  // Typing opens the list.
  bool AutoDropDown = false;
  // Typing an item's whole text closes the list.
  bool AutoCloseUp = false;

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  // Keeps items, selection and wide text for the next window; nothing while the window
  // is already being destroyed.
  void DestroyWnd() override;
  void CreateWnd() override;
  void CNCommand(TMessage& message) override;
  void WndProc(TMessage& message) override;
  // The edit field of a Unicode window: a typed character goes through the framework's
  // key handling (as character 255 when beyond the ANSI range), then the auto-completion;
  // Enter and Escape close an open list. The text messages pass straight to the field;
  // WM_IME_CHAR becomes WM_CHAR.
  void ComboWndProc(TMessage& message, HWND child, WNDPROC childProc) override;
  // An owner-drawn item: OnDrawItem when assigned; else the rectangle filled and the
  // item's wide text (for an index not below 0) drawn 2 pixels in from its left edge.
  void DrawItem(int32_t index, RECT rect, TOwnerDrawState state) override;
  // The auto-completion step for a character typed into the edit field; sets the
  // message's character to 0 when it consumed it.
  virtual void HandleEditChar(TMessage& message);
  virtual bool CompleteWithItemText() { return true; }
  virtual bool MatchUniquePrefix() { return false; }

private:
  friend class TUcComboBoxStrings;
  // Selects the first item beginning with text (without case); true when there is one.
  bool SelectTypedItem(const std::u16string& text, bool complete);
  // Click and Select (or Change without an OnSelect handler).
  void ClickAndSelect();
  bool HasEditField() const;

  std::unique_ptr<TUcComboBoxStrings> FItems;
  std::unique_ptr<TUcStringList> FSavedItems;
  int32_t FSavedItemIndex = -1;
  std::u16string FFilter;
  uint32_t FLastTime = 0;
};

class TUcComboBox : public TUcCustomComboBox {
public:
  explicit TUcComboBox(TComponent* owner) : TUcCustomComboBox(owner) {}
};

// The wide items of a list box (as for the combo box).
class TUcListBoxStrings : public TUcStrings {
public:
  explicit TUcListBoxStrings(TUcCustomListBox* listBox) : FListBox(listBox) {}
  // EListError "List index out of bounds (%d)" for an item that does not exist.
  std::u16string Get(int32_t index) const override;
  int32_t GetCount() const override;
  TObject* GetObject(int32_t index) const override;
  void Put(int32_t index, const std::u16string& s) override;
  void PutObject(int32_t index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  int32_t Add(const std::u16string& s) override;
  void Insert(int32_t index, const std::u16string& s) override;
  void Delete(int32_t index) override;
  void Clear() override;
  // Swaps two items with their objects; the selection moves with its item.
  void Exchange(int32_t index1, int32_t index2) override;
  int32_t IndexOf(const std::u16string& s) const override;
  void Move(int32_t curIndex, int32_t newIndex) override;

private:
  TUcCustomListBox* FListBox;
};

// The wide text of item index of a virtual list box.
using TLBGetWideDataEvent =
    std::function<void(TWinControl* control, int32_t index, std::u16string& data)>;

class TUcCustomListBox : public TUcWideWindowed<TCustomListBox, kUcListBoxClass>,
                         public IWideCustomListControl {
public:
  explicit TUcCustomListBox(TComponent* owner);
  ~TUcCustomListBox() override;

  TUcStrings* GetItems() { return FItems.get(); }
  void SetItems(TUcStrings* value) { FItems->Assign(value); }
  TStrings* GetAnsiItems() { return TCustomListBox::GetItems(); }
  // Adds text (up to its first zero character) with object.
  virtual void AddWideItem(const std::u16string& text, TObject* object);
  void AddItem(const std::u16string& item, TObject* object) override { AddWideItem(item, object); }
  // Adds the selected items (every one with MultiSelect) to destination, a list control.
  void CopySelection(TWinControl* destination);

  // A list box of a virtual style holds no items: LB_GETTEXT and LB_GETTEXTLEN ask OnData
  // (else the framework's ANSI OnData) for the text of each of its Count items; the
  // framework's OnDataObject and OnDataFind give their objects and find them.
  TLBGetWideDataEvent OnData;
  // Set while Items.Move moves an item (a delete and an insert that are one move).
  bool GetMoving() const { return FMoving; }

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  // Also the default drawing of owner-drawn items (without OnDrawItem): the item's wide
  // text, 2 pixels in from the left edge.
  void WndProc(TMessage& message) override;

private:
  friend class TUcListBoxStrings;
  std::unique_ptr<TUcListBoxStrings> FItems;
  std::unique_ptr<TUcStringList> FSavedItems;
  int32_t FSavedTopIndex = 0;
  int32_t FSavedItemIndex = -1;
  bool FMoving = false;
};

class TUcListBox : public TUcCustomListBox {
public:
  explicit TUcListBox(TComponent* owner) : TUcCustomListBox(owner) {}
};
