// Selection lists and text areas of forms: a SELECT element becomes a list box (MULTIPLE or
// a SIZE above 1) or a drop-down list, fed its OPTION elements one by one; a TEXTAREA
// becomes a memo holding the element's text. Each is a form control (HtmlLayoutForms.h)
// with a window control of the Unicode widget layer made off-screen on the paint panel.
#pragma once

#include "htmlview/HtmlLayoutForms.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// One option of a selection list.
class TOptionObj : public TObject {
public:
  std::string OptionValue;                       // the VALUE attribute, else the option's text
  bool IsSelected = false;                       // the SELECTED attribute
  std::unique_ptr<TStringList> OptionAttributes; // name=value lines
};

// The option texts with their TOptionObj as objects; frees the objects.
class ThtOptionStringList : public TStringList {
public:
  ~ThtOptionStringList() override;
  // The option's value; empty outside the range.
  std::string GetValue(int32_t index) const;
  // The option's SELECTED flag; false outside the range.
  bool GetSelected(int32_t index) const;
};

// A list box of options.
class TListBoxFormControlObj : public TFormControlObj {
public:
  TListBoxFormControlObj(TSectionList* document, TProperties* properties,
                         TAttributeList* attributes, int32_t charPos);
  TUcListBox* ListBox() const { return static_cast<TUcListBox*>(Control); }
  // Appends one option: Text is shown (a blank when empty) and measured in the control's
  // font; the value is the "Value" entry of Attributes when not empty, else the text.
  void AddOption(const std::u16string& text, bool selected, int32_t codePage,
                 std::unique_ptr<TStringList> attributes);
  void NotifyIfChanged() override;
  void RememberContents() override;
  void ApplyStyle(TProperties* properties) override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
  void SizeControl(TCanvas* canvas) override;

  int32_t VisibleRows = -1;
  int32_t MaxOptionWidth = 3;
  TFont* ControlFont = nullptr;
  int32_t SavedCount = 0;
  std::array<bool, 51> SavedSelection{};
  ThtOptionStringList Options;

protected:
  // The list part for a drop-down list, whose window control the caller makes.
  TListBoxFormControlObj(TSectionList* document, TProperties* properties,
                         TAttributeList* attributes, int32_t charPos, bool dropDown);
  // The entries anew from the options, in the window's wide text.
  void FillItems(TUcStrings* items);
  // A list box keeps its selection in its window. A document without a paint panel gives
  // it none: its selection then stays that of the options.
  bool HasWindow() const { return Control->GetParent() != nullptr; }
};

// A drop-down list of options (no free text).
class TComboFormControlObj : public TListBoxFormControlObj {
public:
  TComboFormControlObj(TSectionList* document, TProperties* properties, TAttributeList* attributes,
                       int32_t charPos);
  TUcComboBox* ComboBox() const { return static_cast<TUcComboBox*>(Control); }
  void NotifyIfChanged() override;
  void RememberContents() override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
  void SizeControl(TCanvas* canvas) override;

  int32_t SavedIndex = -1;
};

// A text area.
class TTextAreaFormControlObj : public TFormControlObj {
public:
  enum : uint8_t { wrapOff = 0, wrapSoft = 1, wrapHard = 2 };
  TTextAreaFormControlObj(TSectionList* document, TProperties* properties,
                          TAttributeList* attributes, int32_t charPos);
  TUcMemo* Memo() const { return static_cast<TUcMemo*>(Control); }
  // Appends Text (bytes of the page) to InitialText.
  void AddText(const std::string& text) { InitialText += text; }
  void NotifyIfChanged() override;
  void RememberContents() override;
  void ApplyStyle(TProperties* properties) override;
  void DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) override;
  void ResetContents() override;
  bool SubmissionText(int32_t index, std::string& text) override;
  void RestoreValue(int32_t index, const std::string& text) override;
  void SizeControl(TCanvas* canvas) override;

  std::string Saved;
  uint8_t WrapMode = wrapSoft;
  int32_t Rows = 5;
  int32_t Cols = 30;
  std::string InitialText;
};
