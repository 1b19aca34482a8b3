// System colours and metrics: the colour table, the sizes of the parts this window system
// draws, and the system parameters (work area, wheel lines, non-client metrics and fonts).
#include "platform/win/WinInternal.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace vwin;

// Answers queries about colours, sizes and system parameters from fixed values, except for the
// screen size and work area, which come from the current backend on each call.
// SystemParametersInfoW builds the non-client metrics partly from GetSystemMetrics, so a bar or
// caption size changed there carries over. SystemParametersInfoA gets its answer from the wide
// version and narrows the font names. Nothing here stores a setting.
DWORD GetSysColor(int index) {
  static const COLORREF table[31] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
      RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
      RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
      RGB(192, 192, 192), RGB(10, 36, 106),   RGB(212, 208, 200)};
  // The bounds match the 31 entries. The 0 returned outside them is also the colour black, so a
  // caller cannot tell the two apart.
  if (index < 0 || index > 30) return 0;
  return table[index];
}

// The full-screen, virtual and maximized sizes all equal the plain screen size. An index not
// listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
  case SM_CXSCREEN:
  case SM_CXFULLSCREEN:
  case SM_CXVIRTUALSCREEN:
  case SM_CXMAXIMIZED:
    return CurrentBackend().ScreenSize().cx;
  case SM_CYSCREEN:
  case SM_CYFULLSCREEN:
  case SM_CYVIRTUALSCREEN:
  case SM_CYMAXIMIZED:
    return CurrentBackend().ScreenSize().cy;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
  case SM_CYVSCROLL:
  case SM_CXHSCROLL:
  case SM_CYVTHUMB:
  case SM_CXHTHUMB:
    return 17;
  case SM_CYCAPTION:
    return 22;
  case SM_CXBORDER:
  case SM_CYBORDER:
    return 1;
  case SM_CXDLGFRAME:
  case SM_CYDLGFRAME:
    return 3;
  case SM_CXFRAME:
  case SM_CYFRAME:
    return 4;
  case SM_CXEDGE:
  case SM_CYEDGE:
    return 2;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return 32;
  case SM_CXSMICON:
  case SM_CYSMICON:
  case SM_CXMENUCHECK:
  case SM_CYMENUCHECK:
    return 16;
  case SM_CYMENU:
    return 20;
  case SM_CXMIN:
    return 112;
  case SM_CYMIN:
    return 27;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
  case SM_CXDRAG:
  case SM_CYDRAG:
    return 4;
  case SM_CMOUSEBUTTONS:
    return 3;
  case SM_MOUSEWHEELPRESENT:
  case SM_CMONITORS:
    return 1;
  default:
    return 0;
  }
}

// Handles three read requests; the unnamed parameters are ignored. A null value or another action
// returns FALSE without setting an error code.
BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) {
  if (!value) return FALSE;
  if (action == SPI_GETWORKAREA) {
    *static_cast<RECT*>(value) = CurrentBackend().WorkArea();
    return TRUE;
  }
  if (action == SPI_GETWHEELSCROLLLINES) {
    *static_cast<UINT*>(value) = 3;
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS) {
    auto* m = static_cast<NONCLIENTMETRICSW*>(value);
    // Read before the structure is cleared, because it tells how much memory the caller owns.
    UINT size = m->cbSize;
    // Two layouts are accepted: the full structure and the older one that ends before
    // iPaddedBorderWidth.
    if (size != sizeof(NONCLIENTMETRICSW) &&
        size != offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Clears just the caller's size, so a short structure is not overrun. In the full one this
    // leaves iPaddedBorderWidth at 0.
    std::memset(m, 0, size);
    m->cbSize = size;
    // The frames and bars this window system draws, and its Tahoma 8-point fonts.
    auto font = [](LOGFONTW& lf, LONG weight) {
      // A negative height asks for character height: 8 points at 96 dots per inch are 10.67
      // pixels, rounded to 11.
      lf.lfHeight = -11;
      lf.lfWeight = weight;
      lf.lfCharSet = DEFAULT_CHARSET;
      const char16_t face[] = u"Tahoma";
      // Copies the terminator too: seven units, 14 bytes.
      std::memcpy(lf.lfFaceName, face, sizeof face);
    };
    m->iBorderWidth = 1;
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    // The caption and menu metrics are one pixel larger than these fields: 22 gives 21 here, and
    // 20 gives 19 for the menu.
    m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
    m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
    m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
    font(m->lfCaptionFont, FW_BOLD);
    font(m->lfSmCaptionFont, FW_BOLD);
    font(m->lfMenuFont, FW_NORMAL);
    font(m->lfStatusFont, FW_NORMAL);
    font(m->lfMessageFont, FW_NORMAL);
    return TRUE;
  }
  return FALSE;
}

// Only the non-client metrics hold text, so other actions go straight to the wide version, as does
// a null pointer, which it refuses.
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni) {
  if (action != SPI_GETNONCLIENTMETRICS || !value)
    return SystemParametersInfoW(action, param, value, winIni);
  auto* a = static_cast<NONCLIENTMETRICSA*>(value);
  // Remembers which of the two layouts the caller passed, for the last field below.
  bool padded = a->cbSize == sizeof(NONCLIENTMETRICSA);
  if (!padded && a->cbSize != offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NONCLIENTMETRICSW w{};
  // Always asks for the full wide layout, whatever the caller's size, so the call below passes the
  // size check.
  w.cbSize = sizeof w;
  SystemParametersInfoW(action, param, &w, winIni);
  auto narrow = [](LOGFONTA& out, const LOGFONTW& in) {
    // The two font structures have the same layout up to the face name, so that part is copied as
    // it is.
    std::memcpy(&out, &in, offsetof(LOGFONTA, lfFaceName));
    std::string face = WideToAnsi(in.lfFaceName);
    std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
    // Copies at most one byte less than the array holds; the zeroed rest ends the name.
    std::memcpy(out.lfFaceName, face.data(), std::min(face.size(), sizeof out.lfFaceName - 1));
  };
  UINT size = a->cbSize;
  a->iBorderWidth = w.iBorderWidth;
  a->iScrollWidth = w.iScrollWidth;
  a->iScrollHeight = w.iScrollHeight;
  a->iCaptionWidth = w.iCaptionWidth;
  a->iCaptionHeight = w.iCaptionHeight;
  narrow(a->lfCaptionFont, w.lfCaptionFont);
  a->iSmCaptionWidth = w.iSmCaptionWidth;
  a->iSmCaptionHeight = w.iSmCaptionHeight;
  narrow(a->lfSmCaptionFont, w.lfSmCaptionFont);
  a->iMenuWidth = w.iMenuWidth;
  a->iMenuHeight = w.iMenuHeight;
  narrow(a->lfMenuFont, w.lfMenuFont);
  narrow(a->lfStatusFont, w.lfStatusFont);
  narrow(a->lfMessageFont, w.lfMessageFont);
  // The short layout has no such field, and writing it would run past the caller's memory.
  if (padded) a->iPaddedBorderWidth = 0;
  a->cbSize = size;
  return TRUE;
}
