// The widget layer's standard controls: the framework's edit, memo, label, push button,
// check box and radio button with wide texts. Each windowed one creates a Unicode window
// of the standard class it wraps (CreateUnicodeWindowHandle) and reads and writes its
// Caption, Text and Hint through the layer's wide text storage.
//
// Positions and lengths of wide selections count UTF-16 units, as the window does.
// Sources by topic: UcStdCtrlsEdit.cpp (edit, memo), UcStdCtrlsButtons.cpp (label,
// buttons).
#pragma once

#include "platform/framework/StdCtrls.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcSysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Edit and memo

class TUcCustomEdit : public TCustomEdit, public IWidePublished {
public:
  explicit TUcCustomEdit(TComponent* owner) : TCustomEdit(owner) {}

  virtual int32_t GetWideSelStart();
  virtual void SetWideSelStart(int32_t value);
  virtual int32_t GetWideSelLength();
  virtual void SetWideSelLength(int32_t value);
  virtual std::u16string GetWideSelText();

  // The wide Text (the framework's GetText keeps answering its ANSI form).
  std::u16string GetWideText() { return GetControlWideText(this); }
  void SetWideText(const std::u16string& value) { SetControlWideText(this, value); }
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }
  // The wide password character (0: none). The framework keeps its ANSI form: the
  // character itself below 256, else "*"; a change made there directly wins.
  char16_t GetPasswordChar();
  void SetPasswordChar(char16_t value);

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;

private:
  char16_t FPasswordChar = 0;
};

class TUcEdit : public TUcCustomEdit {
public:
  explicit TUcEdit(TComponent* owner) : TUcCustomEdit(owner) {}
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

class TUcCustomMemo : public TMemo, public IWidePublished {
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
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }
  TUcStrings* GetLines() { return FLines.get(); }
  void SetLines(TUcStrings* value) { AssignWideLines(value); }
  // The framework's ANSI line list.
  TStrings* GetAnsiLines() { return TMemo::GetLines(); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;

private:
  std::unique_ptr<TUcMemoStrings> FLines;
};

class TUcMemo : public TUcCustomMemo {
public:
  explicit TUcMemo(TComponent* owner) : TUcCustomMemo(owner) {}
};
