// Edits, memos, buttons, check boxes, radio buttons, group boxes, labels and list boxes.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

std::u16string WideTextOf(HWND wnd) {
  int n = GetWindowTextLengthW(wnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(wnd, t.data(), n + 1)));
  return t;
}

// A position in UTF-16 units of wide as a position in ANSI characters, and back.
int32_t WideToAnsiPos(const std::u16string& wide, size_t pos) {
  return static_cast<int32_t>(WideToAnsi(wide.substr(0, std::min(pos, wide.size()))).size());
}
size_t AnsiToWidePos(const std::string& ansi, int32_t pos) {
  auto p = static_cast<size_t>(std::clamp<int32_t>(pos, 0, static_cast<int32_t>(ansi.size())));
  return AnsiToWide(ansi.substr(0, p)).size();
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = 21;
  SetTabStop(true);
  FColor = clWindow;
  FBrush.SetColor(FColor);
}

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
  FCreating = true;
  TWinControl::CreateWnd();
  FCreating = false;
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
  DWORD a = 0, b = 0;
  SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return WideToAnsiPos(WideTextOf(FHandle), a);
}

int32_t TCustomEdit::GetSelLength() {
  DWORD a = 0, b = 0;
  SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  std::u16string w = WideTextOf(FHandle);
  return WideToAnsiPos(w, b) - WideToAnsiPos(w, a);
}

void TCustomEdit::SetSelStart(int32_t value) {
  size_t p = AnsiToWidePos(GetText(), value);
  SendMessageW(GetHandle(), EM_SETSEL, p, static_cast<LPARAM>(p));
}

void TCustomEdit::SetSelLength(int32_t value) {
  std::string t = GetText();
  int32_t start = GetSelStart();
  size_t a = AnsiToWidePos(t, start), b = AnsiToWidePos(t, start + std::max(0, value));
  SendMessageW(GetHandle(), EM_SETSEL, a, static_cast<LPARAM>(b));
}

std::string TCustomEdit::GetSelText() {
  int32_t start = GetSelStart(), len = GetSelLength();
  return GetText().substr(static_cast<size_t>(start), static_cast<size_t>(len));
}

void TCustomEdit::SetSelText(const std::string& value) {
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

// ---------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
  FWidth = 185;
  FHeight = 89;
  AutoSelect = false;
}

void TMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  p.Style |= ES_MULTILINE;
  if (!WordWrap)
    p.Style |= ES_AUTOHSCROLL;
  else
    p.Style &= ~ES_AUTOHSCROLL;
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth)
    p.Style |= WS_VSCROLL;
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth)
    p.Style |= WS_HSCROLL;
}

void TMemo::SetScrollBars(TScrollStyle value) {
  if (value == FScrollBars) return;
  FScrollBars = value;
  RecreateWnd();
}

void TMemo::WndProc(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    TCustomEdit::WndProc(m);
    if (WantTabs)
      m.Result |= DLGC_WANTTAB;
    else
      m.Result &= ~DLGC_WANTTAB;
    if (!WantReturns) m.Result &= ~DLGC_WANTALLKEYS;
    return;
  }
  TCustomEdit::WndProc(m);
}

POINT TMemo::GetCaretPos() {
  DWORD a = 0, b = 0;
  SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  auto line = static_cast<LONG>(SendMessageW(FHandle, EM_LINEFROMCHAR, b, 0));
  auto start =
      static_cast<DWORD>(SendMessageW(FHandle, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  return POINT{static_cast<LONG>(b - start), line};
}

std::vector<std::string> TMemoStrings::Split() const {
  std::vector<std::string> r;
  if (FMemo->HandleAllocated()) {
    // The lines as the memo shows them (word wrap included).
    HWND h = FMemo->GetHandle();
    auto n = static_cast<int32_t>(SendMessageW(h, EM_GETLINECOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) {
      auto start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
      auto len = static_cast<size_t>(SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
      std::u16string line(std::max<size_t>(len, 1), u'\0');
      *reinterpret_cast<WORD*>(line.data()) = static_cast<WORD>(std::min<size_t>(len, 0xFFFF));
      line.resize(static_cast<size_t>(SendMessageW(h, EM_GETLINE, static_cast<WPARAM>(i),
                                                   reinterpret_cast<LPARAM>(line.data()))));
      r.push_back(WideToAnsi(line));
    }
    // An empty last line after a final line break is no line of the list.
    if (!r.empty() && r.back().empty()) r.pop_back();
    return r;
  }
  std::string t = FMemo->GetText();
  size_t start = 0;
  while (start < t.size()) {
    size_t e = t.find_first_of("\r\n", start);
    if (e == std::string::npos) {
      r.push_back(t.substr(start));
      break;
    }
    r.push_back(t.substr(start, e - start));
    start = e + ((t[e] == '\r' && e + 1 < t.size() && t[e + 1] == '\n') ? 2 : 1);
  }
  return r;
}

void TMemoStrings::Join(const std::vector<std::string>& lines) {
  std::string t;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) t += "\r\n";
    t += lines[i];
  }
  FMemo->SetText(t);
}

std::string TMemoStrings::Get(int32_t index) const {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  return lines[static_cast<size_t>(index)];
}

int32_t TMemoStrings::GetCount() const {
  return static_cast<int32_t>(Split().size());
}

// With a window, lines are changed where they stand, through the edit messages: the
// rest of the text never passes through the ANSI code page.
void TMemoStrings::ReplaceInWindow(LRESULT start, LRESULT end, const std::string& s) {
  HWND h = FMemo->GetHandle();
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TMemoStrings::Put(int32_t index, const std::string& s) {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    HWND h = FMemo->GetHandle();
    LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    ReplaceInWindow(start, start + SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0),
                    s);
    return;
  }
  lines[static_cast<size_t>(index)] = s;
  Join(lines);
}

void TMemoStrings::Clear() {
  FMemo->SetText("");
}

void TMemoStrings::Delete(int32_t index) {
  auto lines = Split();
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    // The line with the break after it; the last line without one.
    HWND h = FMemo->GetHandle();
    LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    LRESULT end = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index + 1), 0);
    if (end < 0) end = start + SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    ReplaceInWindow(start, end, "");
    return;
  }
  lines.erase(lines.begin() + index);
  Join(lines);
}

void TMemoStrings::Insert(int32_t index, const std::string& s) {
  auto lines = Split();
  auto count = static_cast<int32_t>(lines.size());
  if (index < 0 || index > count) Error(SListIndexError, index);
  if (FMemo->HandleAllocated()) {
    HWND h = FMemo->GetHandle();
    if (index < count) {
      LRESULT start = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
      ReplaceInWindow(start, start, s + "\r\n");
      return;
    }
    // After the last line: a text that does not end with a line break gets one first.
    LRESULT end = GetWindowTextLengthW(h);
    auto last = SendMessageW(h, EM_GETLINECOUNT, 0, 0) - 1;
    bool open = SendMessageW(h, EM_LINELENGTH,
                             static_cast<WPARAM>(
                                 SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(last), 0)),
                             0) > 0;
    ReplaceInWindow(end, end, open ? "\r\n" + s : s);
    return;
  }
  lines.insert(lines.begin() + index, s);
  Join(lines);
}

std::string TMemoStrings::GetTextStr() const {
  std::string t;
  for (auto& l : Split())
    t += l + "\r\n";
  return t;
}

void TMemoStrings::SetTextStr(const std::string& text) {
  TStrings::SetTextStr(text);
}

// ---------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  FParentColor = true;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

TControlActionLinkClass TButtonControl::GetActionLinkClass() {
  return NewActionLink<TButtonActionLink>;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 75;
  FHeight = 25;
}

void TButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  p.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  if (WordWrap) p.Style |= BS_MULTILINE;
}

void TButton::SetDefault(bool value) {
  FDefault = value;
  if (FHandle) SendMessageA(FHandle, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (TCustomForm* f = GetParentForm(this); f && ModalResult != mrNone)
    f->SetModalResult(ModalResult);
  TButtonControl::Click();
}

void TButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

bool TButton::IsActive() {
  TCustomForm* f = GetParentForm(this);
  TWinControl* focused = f ? f->GetActiveControl() : nullptr;
  if (focused == this) return true;
  if (dynamic_cast<TButton*>(focused)) return false;
  return FDefault;
}

void TButton::WndProc(TMessage& m) {
  if (m.Msg == CM_DIALOGKEY) {
    bool enter = m.WParam == VK_RETURN && IsActive();
    bool escape = m.WParam == VK_ESCAPE && FCancel;
    if ((enter || escape) && CanFocus()) {
      Click();
      m.Result = 1;
    }
    return;
  }
  if (m.Msg == CM_FOCUSCHANGED && FHandle) {
    // The default frame follows the focused push button; with the focus elsewhere it is
    // the default button's. (A button that draws itself shows its own.)
    const LONG_PTR type = GetWindowLongPtrA(FHandle, GWL_STYLE) & BS_TYPEMASK;
    const auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
    const bool active = dynamic_cast<const TButton*>(focused) ? focused == this : FDefault;
    if ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && active != (type == BS_DEFPUSHBUTTON))
      SendMessageA(FHandle, BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
  FWidth = 97;
  FHeight = 17;
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  p.Style |= BS_3STATE;
  // The text on the left of the box; right-to-left alignment mirrors the two.
  TAlignment alignment = Alignment;
  if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  if (alignment == TAlignment::taLeftJustify) p.Style |= BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCheckBox::DestroyWnd() {
  if (FHandle) FState = static_cast<TCheckBoxState>(SendMessageA(FHandle, BM_GETCHECK, 0, 0));
  TButtonControl::DestroyWnd();
}

TCheckBoxState TCheckBox::GetState() {
  if (FHandle) FState = static_cast<TCheckBoxState>(SendMessageA(FHandle, BM_GETCHECK, 0, 0));
  return FState;
}

void TCheckBox::SetState(TCheckBoxState value) {
  if (value == GetState()) return;
  FState = value;
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  Click();
}

void TCheckBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
}

void TCheckBox::WndProc(TMessage& m) {
  // The accelerator focuses the box and toggles it.
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    SetFocus();
    if (Focused()) Toggle();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

void TCheckBox::Toggle() {
  switch (GetState()) {
  case TCheckBoxState::cbUnchecked:
    SetState(TCheckBoxState::cbChecked);
    break;
  case TCheckBoxState::cbChecked:
    SetState(AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked);
    break;
  default:
    SetState(TCheckBoxState::cbUnchecked);
    break;
  }
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  p.Style |= BS_RADIOBUTTON;
  if (UseRightToLeftAlignment()) p.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, FChecked, 0);
}

void TRadioButton::DestroyWnd() {
  if (FHandle) FChecked = SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  TButtonControl::DestroyWnd();
}

bool TRadioButton::GetChecked() {
  if (FHandle) FChecked = SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return FChecked;
}

void TRadioButton::SetChecked(bool value) {
  if (value == GetChecked()) return;
  FChecked = value;
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, value, 0);
  if (!value) return;
  if (FParent)
    for (int32_t i = 0; i < FParent->GetControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(FParent->GetControl(i)); r && r != this)
        r->SetChecked(false);
  Click();
}

void TRadioButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
}

void TRadioButton::WndProc(TMessage& m) {
  // The accelerator focuses the button.
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    SetFocus();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  FWidth = 185;
  FHeight = 105;
  FParentColor = true;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

void TGroupBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  p.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

RECT TGroupBox::GetClientRect() {
  // Inside the frame, below the caption.
  RECT r = TWinControl::GetClientRect();
  InflateRect(&r, -2, -2);
  r.top += std::max(0, -FFont.GetHeight()) + 2;
  return r;
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 65;
  FHeight = 17;
  FParentColor = true;
  FColor = clBtnFace;
}

UINT TLabel::DrawFlags() const {
  UINT f = DT_EXPANDTABS;
  if (FWordWrap) f |= DT_WORDBREAK;
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  if (FAlignment == TAlignment::taCenter) f |= DT_CENTER;
  if (FAlignment == TAlignment::taRightJustify) f |= DT_RIGHT;
  return f;
}

void TLabel::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  if (!Transparent) {
    c->GetBrush()->SetColor(FColor);
    c->FillRect(r);
  }
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  c->SetFont(&FFont);
  if (!FEnabled) c->GetFont()->SetColor(clGrayText);
  HDC dc = c->GetHandle();
  std::string text = GetText();
  UINT flags = DrawFlags();
  if (Layout != TTextLayout::tlTop) {
    RECT calc = r;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &calc,
              DrawTextBiDiModeFlags(flags | DT_CALCRECT));
    int h = calc.bottom - calc.top;
    int dy = Layout == TTextLayout::tlCenter ? (r.bottom - r.top - h) / 2 : r.bottom - r.top - h;
    OffsetRect(&r, 0, dy);
  }
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawTextBiDiModeFlags(flags));
}

void TLabel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TLabel::WndProc(TMessage& m) {
  // The accelerator moves the focus to FocusControl.
  if (m.Msg == CM_DIALOGCHAR) {
    if (FocusControl && GetEnabled() && ShowAccelChar && IsAccel(m.WParam, GetCaption()) &&
        FocusControl->CanFocus()) {
      FocusControl->SetFocus();
      m.Result = 1;
    }
    return;
  }
  TGraphicControl::WndProc(m);
}

void TLabel::AdjustBounds() {
  if (!FAutoSize) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FFont.GetHandle());
  std::string text = GetText();
  RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
  if (text.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SetBounds(AutoSizeLeft(r.right), FTop, FWordWrap ? FWidth : r.right, r.bottom);
}

int32_t TLabel::AutoSizeLeft(int32_t width) const {
  TAlignment alignment = FAlignment;
  if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  if (FWordWrap || alignment == TAlignment::taLeftJustify) return FLeft;
  return alignment == TAlignment::taRightJustify ? FLeft + FWidth - width
                                                 : FLeft + (FWidth - width) / 2;
}

// ---------------------------------------------------------------------------
// List box

namespace {
constexpr const char* SVirtualListBoxItems = "Items of a virtual list box cannot be changed";
} // namespace

TCustomListBox* TListBoxStrings::VirtualOwner() const {
  auto* list = dynamic_cast<TCustomListBox*>(FControl);
  return list && list->IsVirtual() ? list : nullptr;
}

void TListBoxStrings::Check(int32_t index) const {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

int32_t TListBoxStrings::GetCount() const {
  if (TCustomListBox* list = VirtualOwner()) return list->FCount;
  return static_cast<int32_t>(FItems.size());
}

std::string TListBoxStrings::Get(int32_t index) const {
  Check(index);
  if (TCustomListBox* list = VirtualOwner()) return list->DoGetData(index);
  return FItems[static_cast<size_t>(index)].text;
}

TObject* TListBoxStrings::GetObject(int32_t index) const {
  Check(index);
  if (TCustomListBox* list = VirtualOwner()) return list->DoGetDataObject(index);
  return FItems[static_cast<size_t>(index)].object;
}

void TListBoxStrings::PutObject(int32_t index, TObject* object) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  FItems[static_cast<size_t>(index)].object = object;
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.setData, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(object));
}

void TListBoxStrings::Put(int32_t index, const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  TObject* o = GetObject(index);
  Delete(index);
  InsertObject(*FSorted ? SortedIndex(s) : index, s, o);
}

int32_t TListBoxStrings::SortedIndex(const std::string& s) const {
  int32_t i = 0;
  std::u16string w = AnsiToWide(s);
  while (i < GetCount() &&
         LocaleCompareStrings(AnsiToWide(FItems[static_cast<size_t>(i)].text), w, false) <= 0)
    ++i;
  return i;
}

int32_t TListBoxStrings::Add(const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  if (!*FSorted || !FControl->HandleAllocated()) {
    int32_t index = *FSorted ? SortedIndex(s) : GetCount();
    Insert(index, s);
    return index;
  }
  // The window keeps its items sorted: it decides the place.
  LRESULT index =
      SendMessageA(FControl->GetHandle(), FMessages.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
  if (index < 0) throw EOutOfResources("Unable to insert a line");
  ItemInserted(static_cast<int32_t>(index), s);
  return static_cast<int32_t>(index);
}

void TListBoxStrings::ItemInserted(int32_t index, const std::string& s) {
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
}

void TListBoxStrings::Insert(int32_t index, const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  if (*FSorted) index = SortedIndex(s);
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.insert, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(s.c_str()));
}

void TListBoxStrings::Delete(int32_t index) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  FItems.erase(FItems.begin() + index);
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.remove, static_cast<WPARAM>(index), 0);
}

void TListBoxStrings::Clear() {
  // A virtual list box is emptied by its count.
  if (TCustomListBox* list = VirtualOwner()) {
    list->SetCount(0);
    return;
  }
  FItems.clear();
  if (FControl->HandleAllocated()) SendMessageA(FControl->GetHandle(), FMessages.reset, 0, 0);
}

int32_t TListBoxStrings::IndexOf(const std::string& s) const {
  if (TCustomListBox* list = VirtualOwner()) return list->DoFindData(s);
  // The exact match without case, as the control's window finds it.
  std::u16string w = AnsiToWide(s);
  for (int32_t i = 0; i < GetCount(); ++i)
    if (LocaleCompareStrings(AnsiToWide(FItems[static_cast<size_t>(i)].text), w, false) == 0)
      return i;
  return -1;
}

void TListBoxStrings::FillWindow() {
  HWND h = FControl->GetHandle();
  for (size_t i = 0; i < FItems.size(); ++i) {
    SendMessageA(h, FMessages.insert, i, reinterpret_cast<LPARAM>(FItems[i].text.c_str()));
    SendMessageA(h, FMessages.setData, i, reinterpret_cast<LPARAM>(FItems[i].object));
  }
}

void TListBoxStrings::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const Item& a, const Item& b) {
    return LocaleCompareStrings(AnsiToWide(a.text), AnsiToWide(b.text), false) < 0;
  });
}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner),
      FItems(this,
             {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETITEMDATA},
             &FSorted) {
  FWidth = 121;
  FHeight = 97;
  SetTabStop(true);
  FColor = clWindow;
  FBrush.SetColor(FColor);
}

void TCustomListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "LISTBOX");
  p.Style |= LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  if (FMultiSelect) p.Style |= ExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  // The virtual styles draw their items from OnData (or OnDrawItem) and are never sorted.
  if (FStyle != TListBoxStyle::lbStandard) p.Style |= LBS_OWNERDRAWFIXED;
  if (FSorted && !IsVirtual()) p.Style |= LBS_SORT;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (FItemHeight > 0) SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  if (IsVirtual())
    FillVirtualWindow();
  else
    FItems.FillWindow();
  if (FSavedIndex >= 0) SetItemIndex(FSavedIndex);
}

void TCustomListBox::FillVirtualWindow() {
  SendMessageA(FHandle, LB_RESETCONTENT, 0, 0);
  for (int32_t i = 0; i < FCount; ++i)
    SendMessageA(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

void TCustomListBox::SetCount(int32_t value) {
  if (!IsVirtual() || value == FCount) return;
  FCount = std::max(value, 0);
  if (FHandle) FillVirtualWindow();
}

std::string TCustomListBox::DoGetData(int32_t index) {
  std::string data;
  if (OnData) OnData(this, index, data);
  return data;
}

TObject* TCustomListBox::DoGetDataObject(int32_t index) {
  TObject* object = nullptr;
  if (OnDataObject) OnDataObject(this, index, object);
  return object;
}

int32_t TCustomListBox::DoFindData(const std::string& data) {
  return OnDataFind ? OnDataFind(this, data) : -1;
}

void TCustomListBox::DestroyWnd() {
  if (FHandle) FSavedIndex = GetItemIndex();
  TWinControl::DestroyWnd();
}

int32_t TCustomListBox::GetItemIndex() {
  if (!FHandle) return FSavedIndex;
  if (FMultiSelect) return static_cast<int32_t>(SendMessageA(FHandle, LB_GETCARETINDEX, 0, 0));
  return static_cast<int32_t>(SendMessageA(FHandle, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int32_t value) {
  if (!FHandle) {
    FSavedIndex = value;
    return;
  }
  if (FMultiSelect) {
    SendMessageA(FHandle, LB_SETSEL, FALSE, -1);
    if (value >= 0) SendMessageA(FHandle, LB_SETSEL, TRUE, value);
    SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(value), 0);
  } else {
    SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
  }
}

bool TCustomListBox::GetSelected(int32_t index) {
  if (index < 0 || index >= FItems.GetCount()) throw EListError(Format(SListIndexError, {index}));
  return SendMessageA(GetHandle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int32_t index, bool value) {
  if (index < 0 || index >= FItems.GetCount()) throw EListError(Format(SListIndexError, {index}));
  if (FMultiSelect)
    SendMessageA(GetHandle(), LB_SETSEL, value, index);
  else if (value)
    SetItemIndex(index);
  else if (GetItemIndex() == index)
    SetItemIndex(-1);
}

int32_t TCustomListBox::GetSelCount() {
  if (!FMultiSelect) return GetItemIndex() >= 0 ? 1 : 0;
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETSELCOUNT, 0, 0));
}

int32_t TCustomListBox::GetTopIndex() {
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int32_t value) {
  SendMessageA(GetHandle(), LB_SETTOPINDEX, static_cast<WPARAM>(value), 0);
}

int32_t TCustomListBox::GetItemHeight() {
  if (!FHandle && FItemHeight > 0) return FItemHeight;
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETITEMHEIGHT, 0, 0));
}

void TCustomListBox::SetItemHeight(int32_t value) {
  FItemHeight = value;
  if (FHandle) SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, value);
}

void TCustomListBox::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  // The window keeps the items in order with the style of a sorted list.
  if (value) FItems.Sort();
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (value == FMultiSelect) return;
  FMultiSelect = value;
  RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  RecreateWnd();
}

int32_t TCustomListBox::ItemAtPos(POINT p, bool existing) {
  LRESULT r = SendMessageA(GetHandle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  if (HIWORD(static_cast<uintptr_t>(r)) != 0) return existing ? -1 : FItems.GetCount();
  return LOWORD(static_cast<uintptr_t>(r));
}

RECT TCustomListBox::ItemRect(int32_t index) {
  RECT r{0, 0, 0, 0};
  SendMessageA(GetHandle(), LB_GETITEMRECT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomListBox::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
  case LBN_SELCHANGE:
    Click();
    break;
  case LBN_DBLCLK:
    DblClick();
    break;
  default:
    break;
  }
}

namespace {
// The framework's state of an owner-drawn item from the window's ODS_ flags.
TOwnerDrawState OwnerDrawStateOf(UINT itemState) {
  TOwnerDrawState state = 0;
  if (itemState & ODS_SELECTED) state |= odSelected;
  if (itemState & ODS_FOCUS) state |= odFocused;
  if (itemState & ODS_DISABLED) state |= odDisabled;
  if (itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
  return state;
}

// Draws one owner-drawn item of a list box or combo box: Canvas is lent the item's device
// context with the control's font and its field colour (the highlight colours when
// Highlighted), Draw paints the item, a focused item gets its focus frame, and the context
// is taken back from the canvas even when Draw throws.
template <class DrawFn>
void DrawOwnerDrawnItem(TCanvas& canvas, TFont* font, TColor color, const DRAWITEMSTRUCT& di,
                        TOwnerDrawState state, bool highlighted, DrawFn draw) {
  canvas.SetHandle(di.hDC);
  canvas.SetFont(font);
  canvas.GetBrush()->SetColor(highlighted ? clHighlight : color);
  if (highlighted) canvas.GetFont()->SetColor(clHighlightText);
  try {
    draw();
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  if (state & odFocused) DrawFocusRect(di.hDC, &di.rcItem);
  canvas.SetHandle(nullptr);
}
} // namespace

void TCustomListBox::WndProc(TMessage& m) {
  if (IsVirtual() && FHandle) {
    const bool unicode = IsWindowUnicode(FHandle);
    switch (m.Msg) {
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      // The string in the window's character set, found by OnDataFind.
      const std::string text = !m.LParam ? std::string()
                               : unicode ? WideToAnsi(reinterpret_cast<const char16_t*>(m.LParam))
                                         : std::string(reinterpret_cast<const char*>(m.LParam));
      const int32_t found = DoFindData(text);
      m.Result = found >= 0 && found < FCount ? found : LB_ERR;
      return;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      const auto index = static_cast<int32_t>(m.WParam);
      if (index < 0 || index >= FCount) {
        m.Result = LB_ERR;
        return;
      }
      const std::string text = DoGetData(index);
      if (unicode) {
        const std::u16string wide = AnsiToWide(text);
        if (m.Msg == LB_GETTEXT)
          std::copy(wide.c_str(), wide.c_str() + wide.size() + 1,
                    reinterpret_cast<char16_t*>(m.LParam));
        m.Result = static_cast<LRESULT>(wide.size());
      } else {
        if (m.Msg == LB_GETTEXT)
          std::copy(text.c_str(), text.c_str() + text.size() + 1,
                    reinterpret_cast<char*>(m.LParam));
        m.Result = static_cast<LRESULT>(text.size());
      }
      return;
    }
    default:
      break;
    }
  }
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = OwnerDrawStateOf(di->itemState);
    auto index = static_cast<int32_t>(di->itemID);
    DrawOwnerDrawnItem(FCanvas, &FFont, FColor, *di, state, (state & odSelected) != 0, [&] {
      if (OnDrawItem) {
        OnDrawItem(this, index, di->rcItem, state);
      } else {
        FCanvas.FillRect(di->rcItem);
        if (index >= 0 && index < FItems.GetCount())
          FCanvas.TextOut(di->rcItem.left + 2, di->rcItem.top, FItems.Get(index));
      }
    });
    m.Result = 1;
    return;
  }
  if (m.Msg == CN_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    if (FItemHeight > 0) mi->itemHeight = static_cast<UINT>(FItemHeight);
    m.Result = 1;
    return;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// Combo box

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
  std::string text = FText;
  TWinControl::CreateWnd();
  FEditHandle = nullptr;
  if (FStyle == TComboBoxStyle::csDropDown || FStyle == TComboBoxStyle::csSimple) {
    FEditHandle = GetWindow(FHandle, GW_CHILD);
    if (FEditHandle)
      FDefEditProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(FEditHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FEditInstance)));
  }
  FItems.FillWindow();
  if (FMaxLength) SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  if (FSavedIndex >= 0)
    SetItemIndex(FSavedIndex);
  else if (!text.empty() &&
           (FStyle == TComboBoxStyle::csDropDown || FStyle == TComboBoxStyle::csSimple))
    SetWindowTextA(FHandle, text.c_str());
}

void TCustomCombo::DestroyWnd() {
  if (FHandle) FSavedIndex = GetItemIndex();
  TWinControl::DestroyWnd();
}

int32_t TCustomCombo::GetItemIndex() {
  if (!FHandle) return FSavedIndex;
  return static_cast<int32_t>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
}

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
  FSorted = value;
  // The window keeps the items in order with the style of a sorted list.
  if (value) FItems.Sort();
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int32_t value) {
  FMaxLength = std::max(0, value);
  if (FHandle) SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int32_t TCustomComboBox::GetSelStart() {
  DWORD a = 0, b = 0;
  SendMessageW(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a),
               reinterpret_cast<LPARAM>(&b));
  return WideToAnsiPos(WideTextOf(FHandle), a);
}

int32_t TCustomComboBox::GetSelLength() {
  DWORD a = 0, b = 0;
  SendMessageW(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a),
               reinterpret_cast<LPARAM>(&b));
  std::u16string w = WideTextOf(FHandle);
  return WideToAnsiPos(w, b) - WideToAnsiPos(w, a);
}

void TCustomComboBox::SelectAll() {
  SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::Clear() {
  FItems.Clear();
  SetText("");
}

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
  if (!FHandle || FStyle == TComboBoxStyle::csOwnerDrawVariable) return;
  SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, value);
  SendMessageA(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), value);
}

void TCustomComboBox::DrawItem(int32_t index, RECT rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  FCanvas.FillRect(rect);
  if (index >= 0 && index < FItems.GetCount())
    FCanvas.TextOut(rect.left + 2, rect.top, FItems.Get(index));
}

void TCustomComboBox::MeasureItem(int32_t index, int32_t& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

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
        Click();
        Select();
      },
      [this] { Change(); }, OnDropDown, OnCloseUp);
}

LRESULT TCustomComboBox::CallChildProc(TMessage& m, HWND child, WNDPROC childProc) {
  return IsWindowUnicode(child) ? CallWindowProcW(childProc, child, m.Msg, m.WParam, m.LParam)
                                : CallWindowProcA(childProc, child, m.Msg, m.WParam, m.LParam);
}

void TCustomComboBox::ComboWndProc(TMessage& m, HWND child, WNDPROC childProc) {
  try {
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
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
    Application->HandleException(this);
  }
}

void TCustomComboBox::WndProc(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = OwnerDrawStateOf(di->itemState);
    auto index = static_cast<int32_t>(di->itemID);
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

// ---------------------------------------------------------------------------
// Scroll bar

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = GetSystemMetrics(SM_CYHSCROLL);
  SetTabStop(true);
}

void TScrollBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "SCROLLBAR");
  p.Style |= FKind == TScrollBarKind::sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindow();
}

void TScrollBar::UpdateWindow() {
  if (!FHandle) return;
  SCROLLINFO si{sizeof(SCROLLINFO),           SIF_ALL,   FMin, FMax,
                static_cast<UINT>(FPageSize), FPosition, 0};
  SendMessageA(FHandle, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (value == FKind) return;
  FKind = value;
  SetBounds(FLeft, FTop, FHeight, FWidth);
  RecreateWnd();
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != FPosition;
  FMin = min;
  FMax = max;
  FPosition = position;
  UpdateWindow();
  if (changed && OnChange) OnChange(this);
}

void TScrollBar::SetPosition(int32_t value) {
  SetParams(value, FMin, FMax);
}

void TScrollBar::SetPageSize(int32_t value) {
  if (value < 0 || value > FMax - FMin + 1)
    throw EInvalidOperation("Scroll bar property out of range");
  FPageSize = value;
  UpdateWindow();
}

void TScrollBar::WndProc(TMessage& m) {
  if (m.Msg != CN_HSCROLL && m.Msg != CN_VSCROLL) {
    TWinControl::WndProc(m);
    return;
  }
  auto code = static_cast<TScrollCode>(std::min<WORD>(LOWORD(m.WParam), 8));
  int32_t pos = FPosition;
  int32_t top = std::max(FMin, FMax - std::max(0, FPageSize - 1));
  switch (code) {
  case TScrollCode::scLineUp:
    pos -= SmallChange;
    break;
  case TScrollCode::scLineDown:
    pos += SmallChange;
    break;
  case TScrollCode::scPageUp:
    pos -= LargeChange;
    break;
  case TScrollCode::scPageDown:
    pos += LargeChange;
    break;
  case TScrollCode::scPosition:
  case TScrollCode::scTrack: {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    SendMessageA(FHandle, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    pos = si.nTrackPos;
    break;
  }
  case TScrollCode::scTop:
    pos = FMin;
    break;
  case TScrollCode::scBottom:
    pos = top;
    break;
  default:
    break;
  }
  pos = std::clamp(pos, FMin, top);
  if (OnScroll) OnScroll(this, code, pos);
  SetPosition(pos);
}
