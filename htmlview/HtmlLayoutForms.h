// Forms and their controls: a FORM element of a page becomes a ThtmlForm that collects
// the controls made inside it; each INPUT, SELECT and TEXTAREA becomes a form control
// object that sits at one character position of a paragraph (a #2 placeholder) and owns
// one window control of the Unicode widget layer, parented to the viewer's paint panel.
//
// The form gathers the controls' name=value pairs and hands them to the document's
// OnSubmitForm (the viewer's submission event), resets its controls, keeps radio groups
// consistent and moves the focus within a radio group on the arrow keys. The control base
// reads the common attributes and the style (margins, borders, size, alignment) and
// reports focus, blur, click and change to the document's event copies.
//
// Texts: control objects keep byte strings; window controls show wide text. The two are
// converted with the control's code page while UseWideText() holds, else with the system
// ANSI code page.
//
// Sources: HtmlLayoutForms.cpp (forms, control base, per-paragraph list),
// HtmlLayoutInputs.cpp (input controls), HtmlLayoutRadioCheck.cpp (the radio button and
// check box windows); the selection lists and text areas are in htmlview/HtmlSelects.h.
#pragma once

#include "htmlview/CssStyle.h"
#include "htmlview/HtmlBase.h"

#include "platform/framework/Controls.h"
#include "platform/rtl/Classes.h"
#include "widgets/UcStdCtrls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TCanvas;
class TCellBasic;
class TSectionList;
class ThtmlForm;
class TImageObj;
class TRadioButtonFormControlObj;

// The viewer's events that forms and controls raise, Sender always the viewer. The list of
// a submission belongs to the handler.
using TFormSubmitEvent = std::function<void(
    TObject* sender, const std::string& action, const std::string& target,
    const std::string& encType, const std::string& method, std::unique_ptr<TStringList> results)>;
using TObjectClickEvent =
    std::function<void(TObject* sender, TObject* obj, const std::string& onClick)>;
using ThtObjectEvent =
    std::function<void(TObject* sender, TObject* obj, const std::string& attribute)>;
using TFileBrowseEvent = std::function<void(TObject* sender, TObject* obj, std::string& s)>;

// Writes Text at (X, Y) clipped to Clip, transparent: through the wide text output while
// UseWideText() holds, else in the system ANSI code page through the canvas.
void PrintControlText(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y,
                      const std::u16string& text);

// ===========================================================================
// The control base

// The base of every form control: the element's attributes, the space around the window
// control from the style, and the handlers wired to the window control's events.
class TFormControlObj : public TIDObject {
public:
  // A control at paragraph position CharPos of Document, from the element's Attributes
  // (may be none). Belongs to the parser's current form, or to a new form without
  // attributes when there is none (which becomes the current one); it joins that form and
  // the document's lists through Enlist, once it is whole (NewFormControl).
  TFormControlObj(TSectionList* document, TAttributeList* attributes, int32_t charPos);
  // Detaches the window control from its parent and frees it.
  ~TFormControlObj() override;

  int32_t YOfObject() override { return YPos; }
  virtual TWinControl* GetControl() { return Control; }
  // Fires the document's OnObjectChange when the contents differ from those remembered.
  virtual void NotifyIfChanged() {}
  virtual void RememberContents() {}
  // Margins, borders, size, vertical alignment and background colour from Properties.
  virtual void ApplyStyle(TProperties* properties);
  // Paints the control's look on a printer canvas at (X, Y).
  virtual void DrawForPrint(TCanvas* /*canvas*/, int32_t /*x*/, int32_t /*y*/) {}
  // Back to the initial contents.
  virtual void ResetContents() {}
  // The Index-th name=value text of the control; false when there is no such text.
  virtual bool SubmissionText(int32_t /*index*/, std::string& /*text*/) { return false; }
  // Restores one saved value (after ClearData).
  virtual void RestoreValue(int32_t /*index*/, const std::string& /*text*/) {}
  virtual void ClearData() {}
  // Sizes the window control; Canvas measures text.
  virtual void SizeControl(TCanvas* /*canvas*/) {}

  // The window control's OnEnter, OnExit, OnClick and OnMouseMove handlers.
  void HandleEnter();
  void HandleExit();
  void HandleClick();
  void ForwardMouseMove(TShiftState shift, int32_t x, int32_t y);

  // Places the control in a line of Drawing (the document or its print copy) being drawn:
  // X is the current drawing position, PaintY and TextBottom the document Y of the line's
  // text top and text bottom. The control is aligned vertically; a print copy paints its
  // look there, otherwise the control is marked shown and its window is shown and moved
  // there (a radio button taking the background colour of its table cell or of the page).
  // Answers the width taken, spaces included.
  int32_t DrawInLine(TSectionList* drawing, TCanvas* canvas, int32_t x, int32_t paintY,
                     int32_t textBottom, int32_t textHeight, int32_t maxDescent);
  // The room the control takes in its line: its window's width and the spaces beside it;
  // 0 without a window.
  int32_t InlineWidth();
  // The window control's width and height; 0 without one.
  int32_t ControlWidth();
  int32_t ControlHeight();
  // Byte text of the control to wide text and back ("converted"): with CodePage while
  // UseWideText() holds, else with the system ANSI code page.
  std::u16string ToWide(const std::string& text) const;
  std::string FromWide(const std::u16string& text) const;

  int32_t YPos = 0;
  bool Active = false;
  std::unique_ptr<TBitmap> PrintImage;
  std::unique_ptr<TStringList> AttributeText;
  std::string Title;
  int32_t CodePage = 0;
  int32_t TextPos;
  TSectionList* Document;
  ThtmlForm* Form = nullptr;
  std::string Value;
  std::string Name;
  std::string Id;
  AlignKind ObjAlign = akBottom;
  int32_t HSpaceL = 0;
  int32_t HSpaceR = 0;
  int32_t VSpaceT = 0;
  int32_t VSpaceB = 0;
  int32_t BorderTop = 0;
  int32_t BorderBottom = 0;
  int32_t SpecHeight = 0;
  int32_t SpecWidth = 0;
  bool PercentWidth = false;
  bool Disabled = false;
  bool ReadOnly = false;
  int32_t BackgroundColor = NoColor;
  TWinControl* Control = nullptr; // owned
  bool ShownByDraw = false;
  std::string OnClickScript;
  std::string OnFocusScript;
  std::string OnBlurScript;
  std::string OnChangeScript;

  // A hidden input (the form does not count it among its visible controls).
  const bool HiddenInput = false;

  // Joins the form (which owns the control from then on), the document's FormControls,
  // its tab-order queue (a TABINDEX of 1 or more) and its IDNames (an id).
  void Enlist();

protected:
  // The base of a hidden input.
  TFormControlObj(TSectionList* document, TAttributeList* attributes, int32_t charPos,
                  bool hiddenInput);
  // Takes Control as the window control: parented to the document's paint panel at left
  // -4000, enabled unless Disabled, with OnEnter, OnExit and OnMouseMove wired to the
  // handlers above (OnClick when Click is set).
  void AdoptControl(TWinControl* control, bool click);
  // Fires OnObjectChange with the change script when the event is set.
  void FireChange();
  // The style gave a border style: edits, lists and text areas then have no border.
  bool StyleBorder = false;

private:
  int32_t FTabIndex = 0; // TABINDEX
  std::string FIdName;   // the id entered in IDNames, lower case
};

// Makes a form control of class T and enters it in its form and the document's lists
// only when it is whole: a control whose construction fails (its window cannot be made)
// is in no list, and what it had made is freed.
template <class T, class... Args>
T* NewFormControl(Args&&... args) {
  auto control = std::make_unique<T>(std::forward<Args>(args)...);
  control->Enlist();
  return control.release();
}

// An INPUT of type hidden: a name and value and no window control.
class THiddenFormControlObj : public TFormControlObj {
public:
  THiddenFormControlObj(TSectionList* document, TAttributeList* attributes, int32_t charPos)
      : TFormControlObj(document, attributes, charPos, true) {}
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
};

// The form controls of one paragraph in order of TextPos (not owned).
class TFormControlList : public TList {
public:
  TFormControlObj* Items(int32_t index) const { return static_cast<TFormControlObj*>(Get(index)); }
  // The control at exactly CharPos, or none.
  TFormControlObj* ControlAt(int32_t charPos) const;
  // The window control's height and the control's alignment; -1 when none.
  int32_t HeightAt(int32_t charPos, AlignKind& align) const;
  // The window control's width and the spaces beside it; -1 when none.
  int32_t WidthAt(int32_t charPos, int32_t& hSpaceL, int32_t& hSpaceR) const;
  // TextPos of the first control at or after CharPos minus CharPos; 9999 when none.
  int32_t DistanceToNext(int32_t charPos) const;
  // Every control after CharPos moves one position back.
  void RemoveChar(int32_t charPos);
  // The index of the first control whose TextPos is at or after CharPos; the count when
  // none.
  int32_t IndexAtOrAfter(int32_t charPos) const;
};

// ===========================================================================
// The form

class ThtmlForm : public TObject {
public:
  // A form of Document from the FORM element's Attributes (may be none); joins the
  // document's FormList.
  ThtmlForm(TSectionList* document, TAttributeList* attributes);

  // Appends Control; counts it in VisibleCount unless it is a hidden input.
  void AddControl(TFormControlObj* control);
  // Hands the name=value texts of the enabled controls, and Extra when it is not empty, to
  // the document's OnSubmitForm; nothing without that event.
  void Submit(const std::string& extra);
  void ResetAll();
  // Every submission text of every control, disabled ones included (the caller's list);
  // the object of each text is the number of its control in the form.
  std::unique_ptr<TStringList> CollectValues();
  // Puts back values that CollectValues gave for this page: every control's ClearData,
  // then each text to its control's RestoreValue (its Index counting the control's texts),
  // the value after the first "=". A text whose name is not its control's is left out.
  void RestoreValues(const TStringList& values);
  void SizeControls(TCanvas* canvas);
  // Unchecks the other radio buttons of the form with Radio's name (without case).
  void UncheckOthers(TRadioButtonFormControlObj* radio);
  // Key handler of check boxes and radio buttons: arrow keys move within a radio group;
  // any other key goes to the viewer's key handling.
  void ControlKeyDown(TObject* sender, WORD& key, TShiftState shift);
  // Key handler of edits and text areas: Enter in a one-line edit submits the form.
  void ControlKeyPress(TObject* sender, char& key);

  TSectionList* Document;
  std::string Method = "Get";
  std::string Action;
  std::string Target;
  std::string EncType;
  TFreeList Controls; // of TFormControlObj, owned
  int32_t VisibleCount = 0;
  // The radio buttons of each name (letter case aside: the key is upper-cased), in form
  // order, so that a button finds its group without reading the whole form.
  std::unordered_map<std::string, std::vector<TRadioButtonFormControlObj*>> RadioGroups;
};

// ===========================================================================
// Input controls

// An INPUT of type image: the picture is the element's image object in the paragraph; a
// 1 x 1 button off the page takes the focus for it.
class TImageFormControlObj : public TFormControlObj {
public:
  TImageFormControlObj(TSectionList* document, TAttributeList* attributes, int32_t charPos);
  // The style goes to the picture.
  void ApplyStyle(TProperties* properties) override;
  // The click on the picture: the point stored by the hit test is submitted.
  void PictureClicked();
  bool SubmissionText(int32_t index, std::string& text) override;

  TImageObj* Image = nullptr; // the picture's image object; its paragraph owns it
  int32_t SubmitX = -1;
  int32_t SubmitY = 0;
  int32_t ClickX = 0;
  int32_t ClickY = 0;
};

// A text, password or file-name field.
class TEditFormControlObj : public TFormControlObj {
public:
  // TypeName is the lower-case TYPE ("text", "password", "file" ...).
  TEditFormControlObj(TSectionList* document, TProperties* properties, const std::string& typeName,
                      TAttributeList* attributes, int32_t charPos);
  TUcEdit* Edit() const { return static_cast<TUcEdit*>(Control); }
  void NotifyIfChanged() override;
  void RememberContents() override;
  void ApplyStyle(TProperties* properties) override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
  void SizeControl(TCanvas* canvas) override;

  std::string Saved;
  int32_t CharWidth = 0;
  int32_t SizeChars = 15;
};

// A submit, reset or plain button, or the browse button of a file field.
class TButtonFormControlObj : public TFormControlObj {
public:
  enum : uint8_t { bkSubmit = 0, bkReset = 1, bkButton = 2, bkBrowse = 3 };
  TButtonFormControlObj(TSectionList* document, TProperties* properties,
                        const std::string& typeName, TAttributeList* attributes, int32_t charPos);
  TUcButton* Button() const { return static_cast<TUcButton*>(Control); }
  // The button's OnClick: reset, submit, browse or only the click report.
  void ButtonPressed();
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void SizeControl(TCanvas* canvas) override;

  uint8_t Kind = bkButton;
  TFormControlObj* BrowseTarget = nullptr;
};

// The window of a form check box: it wants the arrow keys.
class TFormCheckBox : public TUcCheckBox {
public:
  explicit TFormCheckBox(TComponent* owner) : TUcCheckBox(owner) {}

protected:
  void WndProc(TMessage& message) override;
};

// The window of a form radio button: it keeps its own checked flag, is a tab stop exactly
// while checked, never checks itself when the focus arrives by Tab and never unchecks the
// other radio buttons of its parent (the form does that for its group).
class TFormRadioButton : public TUcRadioButton {
public:
  explicit TFormRadioButton(TComponent* owner) : TUcRadioButton(owner) {}
  bool GetChecked() override { return FChecked; }
  void SetChecked(bool value) override;

protected:
  void CreateWnd() override;
  void WndProc(TMessage& message) override;

private:
  bool FChecked = false;
};

class TCheckBoxFormControlObj : public TFormControlObj {
public:
  TCheckBoxFormControlObj(TSectionList* document, TProperties* properties,
                          TAttributeList* attributes, int32_t charPos);
  TFormCheckBox* CheckBox() const { return static_cast<TFormCheckBox*>(Control); }
  void NotifyIfChanged() override;
  void RememberContents() override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
  void ClearData() override;

  bool SavedChecked = false;
  bool InitChecked = false;
};

class TRadioButtonFormControlObj : public TFormControlObj {
public:
  TRadioButtonFormControlObj(TSectionList* document, TCellBasic* homeCell,
                             TAttributeList* attributes, int32_t charPos);
  TFormRadioButton* Radio() const { return static_cast<TFormRadioButton*>(Control); }
  // The radio's OnClick: the rest of its group is unchecked, then the click is reported.
  void RadioPressed();
  void NotifyIfChanged() override;
  void RememberContents() override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;

  bool SavedChecked = false;
  bool InitChecked = false;
  TCellBasic* HomeCell;
};
