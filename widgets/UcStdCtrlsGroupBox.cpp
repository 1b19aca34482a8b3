// The wide group box.
#include "widgets/UcStdCtrlsGroupBox.h"

#include "widgets/UcActnList.h"
#include "widgets/UcForms.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

// Accelerators and, on wide platforms, painting are handled here in full, and the base class sees
// neither. Other messages go straight to it.
void TUcCustomGroupBox::WndProc(TMessage& message) {
  if (message.Msg == CM_DIALOGCHAR) {
    TWinControl* first = nullptr;
    // The search stops at the first windowed child. Graphic controls such as labels fail the cast
    // and are passed over.
    for (int32_t i = 0; i < GetControlCount() && !first; ++i)
      first = dynamic_cast<TWinControl*>(GetControl(i));
    const char16_t key = GetCharMessageWideChar(message);
    if (WideAccelCharMatches(key, GetControlWideText(this)) && CanFocus()) {
      // Without a windowed child the key still counts as used.
      if (first) first->SetFocus();
      message.Result = 1;
    } else {
      Broadcast(message);
    }
    return;
  }
  if (message.Msg == WM_PAINT && WideApiAvailable && HandleAllocated()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(GetHandle(), &ps);
    // The frame fills the whole client area, so it has to come before the controls.
    PaintFrame(dc);
    PaintControls(dc, nullptr);
    EndPaint(GetHandle(), &ps);
    message.Result = 0;
    return;
  }
  TGroupBox::WndProc(message);
}

void TUcCustomGroupBox::PaintFrame(HDC dc) {
  RECT client;
  ::GetClientRect(GetHandle(), &client);
  HBRUSH face = CreateSolidBrush(ColorToRGB(FColor));
  FillRect(dc, &client, face);
  HGDIOBJ oldFont = SelectObject(dc, GetFont()->GetHandle());
  SIZE zero{};
  GetTextExtentPoint32W(dc, u"0", 1, &zero);
  RECT frame = client;
  // With a "0" 16 pixels high the frame starts at 8, so its top line runs through the middle of
  // the caption.
  frame.top += zero.cy / 2;
  if (GetCtl3D()) {
    // The highlight frame one pixel down and right, the shadow frame over it.
    RECT highlight{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
    RECT shadow{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
    FrameRect(dc, &highlight, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FrameRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  const std::u16string caption = GetControlWideText(this);
  if (!caption.empty()) {
    const UINT flags = DT_SINGLELINE | DrawTextBiDiModeFlagsReadingOnly();
    RECT text{0, 0, 0, 0};
    // Measuring from 0 makes text.right the caption's width. With a client width of 200 and a
    // caption of 50, right-to-left reading puts it at 142 to 192.
    WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | flags);
    // 8 pixels in from the left edge, from the right edge when read right to left.
    OffsetRect(&text, UseRightToLeftReading() ? client.right - 8 - text.right : 8, 0);
    // The opaque background wipes out the frame line behind the caption.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, ColorToRGB(FColor));
    SetTextColor(dc, ColorToRGB(GetEnabled() ? GetFont()->GetColor() : clGrayText));
    WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &text, flags);
  }
  // The old font goes back before the device context is released. Only the brush created here is
  // deleted, as system colour brushes belong to the system.
  SelectObject(dc, oldFont);
  DeleteObject(face);
}
