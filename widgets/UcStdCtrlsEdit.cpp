// The wide edit and memo: wide text, selection, password character and memo lines.
#include "widgets/UcStdCtrls.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/win/WinCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcSysUtils.h"

namespace {

// The ANSI form of a wide password character: itself below 256, else an asterisk.
char AnsiPasswordChar(char16_t c) {
  // 0 stays 0, which stands for no password character. U+25CF becomes '*', while '#' stays '#'.
  return c < 256 ? static_cast<char>(c) : '*';
}

// The window's selection in UTF-16 units.
void WindowSelection(TWinControl* control, int32_t& start, int32_t& end) {
  DWORD a = 0, b = 0;
  // The positions come back through the pointers, because the message's return value has only 16
  // bits for each and cannot hold positions above 65535.
  SendMessageW(control->GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a),
               reinterpret_cast<LPARAM>(&b));
  start = static_cast<int32_t>(a);
  end = static_cast<int32_t>(b);
}

// The wide selection of an edit control, the same for the edit and the memo: the
// window's units on wide platforms, else the ANSI selection converted.
int32_t WideSelStartOf(TCustomEdit* edit) {
  if (WideApiAvailable) {
    int32_t start, end;
    WindowSelection(edit, start, end);
    return start;
  }
  // The ANSI text before the selection is converted and its wide length counted. Two double-byte
  // characters in front give an ANSI start of 4 and a result of 2.
  std::string text = edit->GetText();
  return static_cast<int32_t>(
      AnsiToWide(text.substr(0, static_cast<size_t>(edit->GetSelStart()))).size());
}

void SetWideSelStartOf(TCustomEdit* edit, int32_t value) {
  if (WideApiAvailable) {
    // Start and end are the same, so this sets the caret and drops any selection. A caller who
    // wants a range sets the start first and the length after it.
    SendMessageW(edit->GetHandle(), EM_SETSEL, static_cast<WPARAM>(value), value);
    return;
  }
  std::u16string text = GetControlWideText(edit);
  // The reverse conversion: the wide text before value is turned into ANSI and its bytes are
  // counted. A negative value counts as 0, and one past the end as the end.
  edit->SetSelStart(static_cast<int32_t>(
      WideToAnsi(text.substr(0, static_cast<size_t>(std::max(0, value)))).size()));
}

int32_t WideSelLengthOf(TCustomEdit* edit) {
  if (WideApiAvailable) {
    int32_t start, end;
    WindowSelection(edit, start, end);
    return end - start;
  }
  return static_cast<int32_t>(AnsiToWide(edit->GetSelText()).size());
}

void SetWideSelLengthOf(TCustomEdit* edit, int32_t value) {
  if (WideApiAvailable) {
    int32_t start, end;
    WindowSelection(edit, start, end);
    // The start stays where it is and only the end moves.
    SendMessageW(edit->GetHandle(), EM_SETSEL, static_cast<WPARAM>(start), start + value);
    return;
  }
  std::u16string text = GetControlWideText(edit);
  // substr throws when its start lies past the end of the text, hence the limit.
  size_t start = std::min(text.size(), static_cast<size_t>(WideSelStartOf(edit)));
  edit->SetSelLength(static_cast<int32_t>(
      WideToAnsi(text.substr(start, static_cast<size_t>(std::max(0, value)))).size()));
}

} // namespace

// ---------------------------------------------------------------------------
// TUcCustomEdit

void TUcCustomEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  if (WideApiAvailable) SendMessageW(FHandle, EM_SETPASSWORDCHAR, GetPasswordChar(), 0);
}

int32_t TUcCustomEdit::GetWideSelStart() {
  return WideSelStartOf(this);
}

void TUcCustomEdit::SetWideSelStart(int32_t value) {
  SetWideSelStartOf(this, value);
}

int32_t TUcCustomEdit::GetWideSelLength() {
  return WideSelLengthOf(this);
}

void TUcCustomEdit::SetWideSelLength(int32_t value) {
  SetWideSelLengthOf(this, value);
}

std::u16string TUcCustomEdit::GetWideSelText() {
  if (!WideApiAvailable) return AnsiToWide(GetSelText());
  std::u16string text = GetWideText();
  // Text and selection are read by separate calls, so the start is limited to the text before
  // substr uses it.
  size_t start = std::min(text.size(), static_cast<size_t>(GetWideSelStart()));
  return text.substr(start, static_cast<size_t>(std::max(0, GetWideSelLength())));
}

char16_t TUcCustomEdit::GetPasswordChar() {
  char ansi = TCustomEdit::GetPasswordChar();
  // The framework's ANSI character decides whether FPasswordChar is still current. U+25CF matches
  // '*' and is kept, but if the framework now holds '#', that is taken over. The cast through
  // unsigned char keeps values from 128 to 255 from being sign-extended.
  if (ansi != AnsiPasswordChar(FPasswordChar)) FPasswordChar = static_cast<unsigned char>(ansi);
  return FPasswordChar;
}

void TUcCustomEdit::SetPasswordChar(char16_t value) {
  if (value == GetPasswordChar()) return;
  FPasswordChar = value;
  // This must be asked before FHandle is cleared below, since the answer depends on it.
  bool wideWindow = WideApiAvailable && HandleAllocated();
  // The framework gets the ANSI form without seeing the window, so that it neither sends
  // its ANSI message nor touches the window; the wide character follows as a wide message.
  HWND handle = FHandle;
  if (wideWindow) FHandle = nullptr;
  TCustomEdit::SetPasswordChar(AnsiPasswordChar(value));
  // The handle must be back before the wide message is sent, and in the other case it is simply
  // unchanged.
  FHandle = handle;
  if (wideWindow) {
    SendMessageW(FHandle, EM_SETPASSWORDCHAR, value, 0);
    Invalidate();
  }
}

std::vector<TWidePropInfo> TUcCustomEdit::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}},
          {"Text", TWidePropKind::tkWString, {}},
          {"PasswordChar", TWidePropKind::tkWChar, [this](char16_t c) { SetPasswordChar(c); }}};
}

// ---------------------------------------------------------------------------
// TUcMemoStrings

TUcMemoStrings::TUcMemoStrings(TUcCustomMemo* memo) : FMemo(memo), FLines(memo->GetAnsiLines()) {}

bool TUcMemoStrings::UnicodeWindow() const {
  // GetHandle creates a missing window, which needs a parent. Until there is one, the lines live
  // in the framework's ANSI list.
  if (!FMemo->HandleAllocated() && !FMemo->GetParent()) return false;
  return IsWindowUnicode(FMemo->GetHandle());
}

LRESULT TUcMemoStrings::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(FMemo->GetHandle(), msg, wParam, lParam);
}

std::u16string TUcMemoStrings::Get(int32_t index) const {
  if (!UnicodeWindow()) return AnsiToWide(FLines->Get(index));
  // EM_LINELENGTH expects a character position and not a line number, so the line's start is
  // looked up first. A line past the end gives -1 and is read as empty.
  LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
  LRESULT length = start < 0 ? 0 : Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // The length has to fit into the single 16-bit unit that carries it to EM_GETLINE below.
  if (length > 65535) throw EOutOfResources("Line too long");
  // An empty line is read as such: EM_GETLINE needs a buffer of at least one unit.
  if (length <= 0) return u"";
  std::u16string line(static_cast<size_t>(length), u'\0');
  // EM_GETLINE reads the buffer size from the first unit. It writes no terminating null, so the
  // returned count sets the final length.
  line[0] = static_cast<char16_t>(length);
  LRESULT got = Send(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
  line.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return line;
}

int32_t TUcMemoStrings::GetCount() const {
  return FLines->GetCount();
}

void TUcMemoStrings::Put(int32_t index, const std::u16string& s) {
  if (!UnicodeWindow()) {
    FLines->Put(index, WideToAnsi(s));
    return;
  }
  LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
  if (start < 0) return;
  LRESULT length = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // The selection leaves out the line break, so the lines around stay separate. With lines "ab"
  // and "cde", index 1 starts at 4 and has length 3, so 4 to 7 is replaced.
  Send(EM_SETSEL, static_cast<WPARAM>(start), start + length);
  Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TUcMemoStrings::Insert(int32_t index, const std::u16string& s) {
  if (index < 0) return;
  if (!UnicodeWindow()) {
    FLines->Insert(index, WideToAnsi(s));
    return;
  }
  LRESULT at = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
  std::u16string text;
  if (at >= 0) {
    // The line exists, so the new text goes in front of it and brings its own line break.
    text = s + u"\r\n";
  } else {
    // The index is past the last line, so the text is appended to the line before it. With "ab"
    // and "cde", index 2 gives start 4 and length 3, and the break and the new text go in at 7.
    LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index - 1), 0);
    if (start < 0) return;
    LRESULT length = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    if (length == 0) return;
    at = start + length;
    text = u"\r\n" + s;
  }
  // An empty selection makes the replacement a pure insertion.
  Send(EM_SETSEL, static_cast<WPARAM>(at), at);
  Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TUcMemoStrings::Delete(int32_t index) {
  // Deleting needs only the index and no text, so the framework's list can do it for a wide window
  // too.
  FLines->Delete(index);
}

void TUcMemoStrings::Clear() {
  FLines->Clear();
}

void TUcMemoStrings::SetUpdateState(bool updating) {
  if (updating)
    FLines->BeginUpdate();
  else
    FLines->EndUpdate();
}

std::u16string TUcMemoStrings::GetTextStr() const {
  return GetControlWideText(FMemo);
}

void TUcMemoStrings::SetTextStr(const std::u16string& text) {
  std::u16string adjusted = WideAdjustLineBreaks(text, FLineBreakStyle);
  // The comparison uses the adjusted text, so text that differs only in its line break style does
  // not reset the memo.
  if (adjusted == GetControlWideText(FMemo)) return;
  // With a parent, the window is created first and receives the text directly.
  if (!FMemo->HandleAllocated() && FMemo->GetParent()) FMemo->HandleNeeded();
  SetControlWideText(FMemo, adjusted);
}

// ---------------------------------------------------------------------------
// TUcCustomMemo

TUcCustomMemo::TUcCustomMemo(TComponent* owner)
    : TUcWideWindowed(owner), FLines(std::make_unique<TUcMemoStrings>(this)) {}

TUcCustomMemo::~TUcCustomMemo() = default;

void TUcCustomMemo::AssignWideLines(TUcStrings* value) {
  // Only the contents are copied. FLines stays the memo's own object, and value stays with the
  // caller.
  FLines->Assign(value);
}

int32_t TUcCustomMemo::GetWideSelStart() {
  return WideSelStartOf(this);
}

void TUcCustomMemo::SetWideSelStart(int32_t value) {
  SetWideSelStartOf(this, value);
}

int32_t TUcCustomMemo::GetWideSelLength() {
  return WideSelLengthOf(this);
}

void TUcCustomMemo::SetWideSelLength(int32_t value) {
  SetWideSelLengthOf(this, value);
}

std::vector<TWidePropInfo> TUcCustomMemo::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
