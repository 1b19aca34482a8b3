// The edit control (TCustomEdit) over the window system's EDIT class: styles, the
// selection in ANSI characters, the clipboard and undo.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/StdCtrlsInternal.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

using namespace stdctrls_detail;

namespace {

// A position in ANSI characters of ansi as a position in UTF-16 units.
size_t AnsiToWidePos(const std::string& ansi, int32_t pos) {
  // Positions outside the text move to its nearest end: in a text of 3 characters -2 becomes 0 and
  // 10 becomes 3.
  auto p = static_cast<size_t>(std::clamp<int32_t>(pos, 0, static_cast<int32_t>(ansi.size())));
  // Converting just the part before the position and counting its units gives the wide position.
  // In a double-byte code page, position 2 after one two-byte character becomes 1.
  return AnsiToWide(ansi.substr(0, p)).size();
}

} // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = 21;
  SetTabStop(true);
  FColor = clWindow;
  FBrush.SetColor(FColor);
}

// Case and border are read here only, so their setters recreate the window, while read-only,
// length limit and password character also have messages for a live window.
void TCustomEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "EDIT");
  p.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FReadOnly) p.Style |= ES_READONLY;
  if (!HideSelection) p.Style |= ES_NOHIDESEL;
  if (FCharCase == TEditCharCase::ecUpperCase) p.Style |= ES_UPPERCASE;
  if (FCharCase == TEditCharCase::ecLowerCase) p.Style |= ES_LOWERCASE;
  if (FBorderStyle == TBorderStyle::bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd() {
  // Setting the initial text can raise EN_CHANGE; the flag lets CNCommand ignore it, so OnChange
  // reports no change during creation.
  FCreating = true;
  TWinControl::CreateWnd();
  FCreating = false;
  // Sent even when FMaxLength is 0, because a new edit has a default limit of its own and zero
  // raises it to the largest possible.
  SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  if (FPasswordChar) SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<BYTE>(FPasswordChar), 0);
}

void TCustomEdit::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == EN_CHANGE && !FCreating) Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // Entered with the keyboard (not a click), the whole text is selected.
  if (AutoSelect && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TWinControl::DoEnter();
}

int32_t TCustomEdit::GetSelStart() {
  return AnsiSelectionOf(GetHandle(), EM_GETSEL).Start;
}

int32_t TCustomEdit::GetSelLength() {
  TAnsiSelection s = AnsiSelectionOf(GetHandle(), EM_GETSEL);
  return s.End - s.Start;
}

// Start and end are the same, so this also drops the selection. To set both, call SetSelStart
// first and SetSelLength after it.
void TCustomEdit::SetSelStart(int32_t value) {
  size_t p = AnsiToWidePos(GetText(), value);
  SendMessageW(GetHandle(), EM_SETSEL, p, static_cast<LPARAM>(p));
}

void TCustomEdit::SetSelLength(int32_t value) {
  std::string t = GetText();
  int32_t start = GetSelStart();
  // A negative length counts as 0 and one past the end is cut: in "hello" with start 2, length 10
  // gives end 12, clamped to 5, so "llo" is selected.
  size_t a = AnsiToWidePos(t, start), b = AnsiToWidePos(t, start + std::max(0, value));
  SendMessageW(GetHandle(), EM_SETSEL, a, static_cast<LPARAM>(b));
}

// Start and length are in ANSI characters, as is the string from GetText, so they can index it
// directly.
std::string TCustomEdit::GetSelText() {
  int32_t start = GetSelStart(), len = GetSelLength();
  return GetText().substr(static_cast<size_t>(start), static_cast<size_t>(len));
}

void TCustomEdit::SetSelText(const std::string& value) {
  // TRUE lets the user undo the replacement. Without a selection the text is inserted at the
  // caret.
  SendMessageA(GetHandle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::SelectAll() {
  SendMessageA(GetHandle(), EM_SETSEL, 0, -1);
}
void TCustomEdit::ClearSelection() {
  SendMessageA(GetHandle(), WM_CLEAR, 0, 0);
}
void TCustomEdit::CopyToClipboard() {
  SendMessageA(GetHandle(), WM_COPY, 0, 0);
}
void TCustomEdit::CutToClipboard() {
  SendMessageA(GetHandle(), WM_CUT, 0, 0);
}
void TCustomEdit::PasteFromClipboard() {
  SendMessageA(GetHandle(), WM_PASTE, 0, 0);
}
void TCustomEdit::Undo() {
  SendMessageA(GetHandle(), WM_UNDO, 0, 0);
}
bool TCustomEdit::CanUndo() {
  return SendMessageA(GetHandle(), EM_CANUNDO, 0, 0) != 0;
}
void TCustomEdit::ClearUndo() {
  SendMessageA(GetHandle(), EM_EMPTYUNDOBUFFER, 0, 0);
}
// The flag lives in the window alone; no field holds a copy.
bool TCustomEdit::GetModified() {
  return SendMessageA(GetHandle(), EM_GETMODIFY, 0, 0) != 0;
}
void TCustomEdit::SetModified(bool value) {
  SendMessageA(GetHandle(), EM_SETMODIFY, value, 0);
}

void TCustomEdit::SetReadOnly(bool value) {
  FReadOnly = value;
  if (FHandle) SendMessageA(FHandle, EM_SETREADONLY, value, 0);
}

void TCustomEdit::SetMaxLength(int32_t value) {
  FMaxLength = std::max(0, value);
  if (FHandle) SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TCustomEdit::SetPasswordChar(char value) {
  FPasswordChar = value;
  if (FHandle) {
    // The cast to BYTE prevents sign extension where char is signed: a character of value 0x95
    // would otherwise be sent as a negative number. Zero makes the window show the typed text
    // again.
    SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<BYTE>(value), 0);
    Invalidate();
  }
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  if (value == FCharCase) return;
  FCharCase = value;
  RecreateWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  RecreateWnd();
}
