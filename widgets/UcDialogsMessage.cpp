// The wide message dialog and its string and character routines.
#include "widgets/UcDialogsMessage.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/WinDialogs.h"
#include "widgets/UcClipBrd.h"
#include "widgets/UcExtCtrlsImage.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include <algorithm>

namespace {

struct TButtonKindInfo {
  const char16_t* Caption;
  const char* Name;
  TModalResult Result;
};

// The row number is the numeric value of TMsgDlgBtn and also the bit number in TMsgDlgButtons, so
// rows and enumerators must keep the same order. For example mbCancel is 3: bit 3 selects row 3,
// whose modal result is 2. Help has result 0, which does not end a modal form, so its button works
// through OnClick instead.
constexpr TButtonKindInfo ButtonKinds[] = {
    {u"&Yes", "Yes", 6},
    {u"&No", "No", 7},
    {u"OK", "OK", 1},
    {u"Cancel", "Cancel", 2},
    {u"&Abort", "Abort", 3},
    {u"&Retry", "Retry", 4},
    {u"&Ignore", "Ignore", 5},
    {u"&All", "All", 8},
    {u"N&o to All", "NoToAll", 9},
    {u"Yes to &All", "YesToAll", 10},
    {u"&Help", "Help", 0},
};
constexpr int ButtonKindCount = sizeof ButtonKinds / sizeof ButtonKinds[0];

// The standard icon of each type; none for the custom type.
LPCWSTR IconOf(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::mtWarning:
    return IDI_EXCLAMATION;
  case TMsgDlgType::mtError:
    return IDI_HAND;
  case TMsgDlgType::mtInformation:
    return IDI_ASTERISK;
  case TMsgDlgType::mtConfirmation:
    return IDI_QUESTION;
  default:
    // A null icon makes the builder leave out the image and give the text the whole row.
    return nullptr;
  }
}

const std::u16string DividingLine = u"---------------------------\r\n";

} // namespace

std::u16string GetMessageCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
  case TMsgDlgType::mtWarning:
    return u"Warning";
  case TMsgDlgType::mtError:
    return u"Error";
  case TMsgDlgType::mtInformation:
    return u"Information";
  case TMsgDlgType::mtConfirmation:
    return u"Confirm";
  case TMsgDlgType::mtCustom:
    return UnicodeApplication()->GetTitle();
  }
  throw EUcInternalError("Unexpected MsgType in GetMessageCaption.");
}

std::u16string GetButtonCaption(TMsgDlgBtn Kind) {
  const auto k = static_cast<int>(Kind);
  // The kind is used directly as a row index, so a value of 11 or more has to be refused before
  // the table is read.
  if (k < 0 || k >= ButtonKindCount)
    throw EUcInternalError("Unexpected MsgDlgBtn in GetButtonCaption.");
  return ButtonKinds[k].Caption;
}

SIZE MeasureAverageCharSize(TCanvas* Canvas) {
  std::u16string letters;
  for (char16_t c = u'A'; c <= u'Z'; ++c)
    letters += c;
  for (char16_t c = u'a'; c <= u'z'; ++c)
    letters += c;
  // The calls below use the raw device context, so the canvas must first have its handle created
  // and its font selected.
  Canvas->RequiredState(csHandleValid | csFontValid);
  SIZE extent{};
  GetTextExtentPointW(Canvas->GetHandle(), letters.c_str(), static_cast<int>(letters.size()),
                      &extent);
  TEXTMETRICW tm{};
  GetTextMetricsW(Canvas->GetHandle(), &tm);
  // The extent covers 52 letters: dividing by 26 gives twice the average, and adding 1 before
  // halving rounds it. An extent of 338 gives 13, then 14 / 2 = 7 for an average of 6.5.
  return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

// ---------------------------------------------------------------------------
// TUcMessageForm

TUcMessageForm::TUcMessageForm(TComponent* Owner) : TUcForm(Owner) {}

int32_t TUcMessageForm::RunModal(int32_t HelpCtx, int32_t X, const std::u16string& HelpFileName,
                                 int32_t Y) {
  // The form deletes itself on every way out, an exception included, so it must come from new and
  // the caller must not touch it after this call.
  std::unique_ptr<TUcMessageForm> self(this);
  HelpContext = HelpCtx;
  HelpFile = HelpFileName;
  // A single negative coordinate leaves that axis where the builder put it: X = 100, Y = -1 moves
  // only the left edge.
  if (X >= 0) SetLeft(X);
  if (Y >= 0) SetTop(Y);
  if (X < 0 && Y < 0) {
    // Centred on the screen, and all of it inside the work area.
    const POINT at = DialogPosition(nullptr, GetWidth(), GetHeight());
    SetBounds(at.x, at.y, GetWidth(), GetHeight());
  }
  return ShowModal();
}

void TUcMessageForm::ShowHelp() {
  Application->HelpContext(HelpContext);
}

void TUcMessageForm::HandleKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // The comparison is with the exact set, so Ctrl+Shift+C does not match. Key is a virtual key
  // code, hence 'C' whatever the letter case.
  if (Shift == ssCtrl && Key == 'C') {
    MessageBeep(0);
    WideClipboard()->SetWideText(ComposeClipboardText());
  }
}

std::u16string TUcMessageForm::ComposeClipboardText() {
  std::u16string buttons;
  // The label and the image are components too and drop out at the cast. The buttons come in the
  // order they were created, so Yes and No give "Yes   No   ".
  for (int32_t i = 0; i < GetComponentCount(); ++i)
    if (auto* button = dynamic_cast<TUcButton*>(GetComponent(i)))
      buttons += WideStringReplaceEx(button->GetCaption(), u"&", u"", false, rfReplaceAll) + u"   ";
  return DividingLine + GetCaption() + u"\r\n" + DividingLine + FMessage->GetCaption() + u"\r\n" +
         DividingLine + buttons + u"\r\n" + DividingLine;
}

// Everything is measured first, because the client size depends on the widest caption and the
// wrapped message; only then are the controls created at their final places. The button table is
// therefore walked twice with the same bit test.
TUcMessageForm* BuildWideMessageForm(const std::u16string& Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton) {
  auto* form = new TUcMessageForm(Application);
  try {
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    form->SetBiDiMode(Application->GetBiDiMode());
    // Lets the form see Ctrl+C although a button has the focus.
    form->SetKeyPreview(true);
    // Keeps the bounds computed below; another position setting could move the form when it is
    // shown.
    form->SetPosition(TPosition::poDesigned);
    form->OnKeyDown = [form](TObject* sender, WORD& key, TShiftState shift) {
      form->HandleKeyDown(sender, key, shift);
    };
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // If the query fails, the form keeps the font it already has and the layout follows that one.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      form->GetFont()->SetHandle(CreateFontIndirectW(&metrics.lfMessageFont));
    TCanvas* canvas = form->GetCanvas();
    // The canvas must carry the form's font before anything is measured, since all sizes below
    // derive from it.
    canvas->SetFont(form->GetFont());
    const SIZE a = MeasureAverageCharSize(canvas);
    // Distances are in dialog units: quarters of the average width across, eighths of the height
    // down. With 6 by 13 pixel characters the margins are 12 and 13, the spacings 15 and 16, and a
    // button is at least 75 by 23.
    const int hMargin = MulDiv(8, a.cx, 4), vMargin = MulDiv(8, a.cy, 8);
    const int hSpacing = MulDiv(10, a.cx, 4), vSpacing = MulDiv(10, a.cy, 8);
    const int buttonHeight = MulDiv(14, a.cy, 8), buttonSpacing = MulDiv(4, a.cx, 4);
    int buttonWidth = MulDiv(50, a.cx, 4);
    int buttonCount = 0;
    HDC dc = canvas->GetHandle();
    for (int k = 0; k < ButtonKindCount; ++k) {
      if (!(Buttons & (1u << k))) continue;
      ++buttonCount;
      const std::u16string caption = ButtonKinds[k].Caption;
      RECT r{0, 0, 0, 0};
      WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                   DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
      // All buttons share one width, so the widest caption plus 8 pixels sets it for the row.
      buttonWidth = std::max(buttonWidth, static_cast<int>(r.right - r.left) + 8);
    }
    // Half the screen is the wrapping limit. The measuring call replaces it with the width and
    // height the text really takes, which then become the label's size.
    RECT text{0, 0, Screen->GetWidth() / 2, 0};
    WideDrawText(dc, Msg.c_str(), static_cast<int>(Msg.size()), &text,
                 DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
    const LPCWSTR icon = IconOf(DlgType);
    int iconTextWidth = text.right, iconTextHeight = text.bottom;
    if (icon) {
      iconTextWidth += hSpacing + 32;
      iconTextHeight = std::max(iconTextHeight, 32);
    }
    // Gaps lie only between buttons: three of 75 with gaps of 6 take 225 + 12 = 237. Without
    // buttons the value is negative and the message row decides the width.
    const int groupWidth = buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(iconTextHeight + buttonHeight + vSpacing + 2 * vMargin);
    // The client size must be set before this, as the outer width and height used for centring
    // follow from it.
    const POINT at = DialogPosition(nullptr, form->GetWidth(), form->GetHeight());
    form->SetBounds(at.x, at.y, form->GetWidth(), form->GetHeight());
    form->SetCaption(GetMessageCaption(DlgType));
    // Icon and message from the left edge; from the right edge when read right to left.
    const bool mirrored = form->UseRightToLeftReading();
    // Takes left as measured from the reading edge. In a client width of 261, an icon at 12 and 32
    // wide lands at 261 - 12 - 32 = 217 when mirrored. The buttons do not pass through here and
    // keep their order.
    auto place = [&](TControl* control, int left, int width, int height) {
      control->SetBounds(mirrored ? clientWidth - left - width : left, vMargin, width, height);
    };
    if (icon) {
      auto* image = new TUcImage(form);
      image->SetName("Image");
      place(image, hMargin, 32, 32);
      TBitmap bitmap;
      bitmap.SetSize(32, 32);
      // The icon's transparent parts leave the bitmap as it is, so it is filled with the form's
      // colour beforehand.
      bitmap.GetCanvas()->GetBrush()->SetColor(form->GetColor());
      bitmap.GetCanvas()->FillRect(RECT{0, 0, 32, 32});
      // A stock icon loaded without an instance is shared and must not be destroyed here.
      DrawIcon(bitmap.GetCanvas()->GetHandle(), 0, 0, LoadIconW(nullptr, icon));
      image->GetPicture()->Assign(&bitmap);
      image->SetParent(form);
    }
    form->FMessage = new TUcLabel(form);
    form->FMessage->SetName("Message");
    // An "&" in the message is shown as text, matching DT_NOPREFIX in the measurement.
    form->FMessage->ShowAccelChar = false;
    form->FMessage->SetWordWrap(true);
    // The label must keep the measured rectangle instead of resizing itself to its caption.
    form->FMessage->SetAutoSize(false);
    form->FMessage->SetCaption(Msg);
    place(form->FMessage, icon ? hMargin + 32 + hSpacing : hMargin, text.right, text.bottom);
    form->FMessage->SetParent(form);
    // With Yes and No the result is No. If none of the three kinds is chosen, mbOK matches no
    // button and none gets the cancel flag.
    const TMsgDlgBtn cancelKind = (Buttons & MsgDlgButton(TMsgDlgBtn::mbCancel))
                                      ? TMsgDlgBtn::mbCancel
                                  : (Buttons & MsgDlgButton(TMsgDlgBtn::mbNo)) ? TMsgDlgBtn::mbNo
                                                                               : TMsgDlgBtn::mbOK;
    int x = (clientWidth - groupWidth) / 2;
    const int y = iconTextHeight + vSpacing + vMargin;
    for (int k = 0; k < ButtonKindCount; ++k) {
      if (!(Buttons & (1u << k))) continue;
      auto* button = new TUcButton(form);
      button->SetName(ButtonKinds[k].Name);
      button->SetCaption(ButtonKinds[k].Caption);
      button->ModalResult = ButtonKinds[k].Result;
      button->SetBounds(x, y, buttonWidth, buttonHeight);
      button->SetParent(form);
      // A DefaultButton outside the chosen set never matches, which leaves the form without a
      // default button or an active control set here. The focus is given after SetParent because
      // the control must already belong to the form.
      if (static_cast<TMsgDlgBtn>(k) == DefaultButton) {
        button->SetDefault(true);
        form->SetActiveControl(button);
      }
      if (static_cast<TMsgDlgBtn>(k) == cancelKind) button->SetCancel(true);
      if (static_cast<TMsgDlgBtn>(k) == TMsgDlgBtn::mbHelp)
        button->OnClick = [form](TObject*) { form->ShowHelp(); };
      x += buttonWidth + buttonSpacing;
    }
  } catch (...) {
    // The application owns the form, so a half-built one would otherwise stay until the
    // application ends. Deleting it also frees the controls it owns.
    delete form;
    throw;
  }
  return form;
}

int32_t WideMessageDialog(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                          TMsgDlgBtn DefaultButton, int32_t HelpCtx) {
  return WideMessageDialogAt(Msg, DlgType, Buttons, DefaultButton, u"", -1, -1, HelpCtx);
}

int32_t WideMessageDialogAt(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            TMsgDlgBtn DefaultButton, const std::u16string& HelpFile, int32_t X,
                            int32_t Y, int32_t HelpCtx) {
  // RunModal frees the form, so the pointer is deliberately not kept.
  return BuildWideMessageForm(Msg, DlgType, Buttons, DefaultButton)
      ->RunModal(HelpCtx, X, HelpFile, Y);
}

// ---------------------------------------------------------------------------
// String and character routines

std::u16string WideStringReplaceEx(const std::u16string& S, const std::u16string& OldPattern,
                                   const std::u16string& NewPattern, bool WholeWord,
                                   uint32_t Flags) {
  // An empty pattern would be found at 0 each time without consuming anything, and replacing all
  // would never end.
  if (OldPattern.empty()) return S;
  const bool ignoreCase = Flags & rfIgnoreCase;
  // Positions found in the upper-case copy are applied to the original text, so this relies on
  // upper-casing keeping the length.
  std::u16string search = ignoreCase ? WideUpperCaseText(S) : S;
  const std::u16string pattern = ignoreCase ? WideUpperCaseText(OldPattern) : OldPattern;
  // rest and search stay aligned: both drop the same number of leading characters.
  std::u16string rest = S, result;
  while (!search.empty()) {
    const size_t at = search.find(pattern);
    if (at == std::u16string::npos) break;
    const size_t end = at + pattern.size();
    if (WholeWord) {
      // At position 0 the preceding character has already moved to result. For "cat" in "concat
      // cat", the first hit follows "n" and is refused; the second stands between a blank and the
      // end (0) and is replaced.
      const char16_t before = at == 0 ? LastWideChar(result) : rest[at - 1];
      const char16_t after = end < rest.size() ? rest[end] : 0;
      if (!IsWordBoundaryChar(before) || !IsWordBoundaryChar(after)) {
        // A refused occurrence is copied unchanged, and the search goes on behind it.
        result.append(rest, 0, end);
        rest.erase(0, end);
        search.erase(0, end);
        continue;
      }
    }
    result.append(rest, 0, at);
    result += NewPattern;
    rest.erase(0, end);
    search.erase(0, end);
    // Only a replacement gets here, so refused occurrences do not use up the single one allowed.
    if (!(Flags & rfReplaceAll)) break;
  }
  return result + rest;
}

char16_t LastWideChar(const std::u16string& S) {
  return S.empty() ? 0 : S.back();
}

bool IsWordBoundaryChar(char16_t C) {
  // 0 stands for the start or end of the text and is settled before the system is asked for a
  // character class.
  return C == 0 || IsWideSpaceChar(C) || IsWidePunctuationChar(C);
}

uint32_t WideCharTypeFlags(char16_t C, uint32_t InfoType) {
  WORD type = 0;
  if (!WideGetStringTypeEx(LOCALE_USER_DEFAULT, InfoType, &C, 1, &type)) RaiseLastOSError();
  return type;
}

BOOL WideGetStringTypeEx(LCID Locale, DWORD InfoType, const char16_t* Text, int Count,
                         WORD* Types) {
  if (WideApiAvailable) return GetStringTypeExW(Locale, InfoType, Text, Count, Types);
  for (int i = 0; i < Count; ++i) {
    std::string ansi = WideToAnsi(std::u16string_view(Text + i, 1));
    // A length of 1 makes each call fill just the one entry of its unit. The first failure ends
    // the loop, with the later entries not written.
    if (!GetStringTypeExA(Locale, InfoType, ansi.data(), 1, &Types[i])) return FALSE;
  }
  return TRUE;
}

bool IsWideSpaceChar(char16_t C) {
  return WideCharTypeFlags(C, CT_CTYPE1) & C1_SPACE;
}

bool IsWidePunctuationChar(char16_t C) {
  return WideCharTypeFlags(C, CT_CTYPE1) & C1_PUNCT;
}
