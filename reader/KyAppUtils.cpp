// The program's parameters, its settings file and the window placement routines.
#include "reader/KyAppUtils.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"
#include "reader/KyUtils.h"
#include "widgets/UcSystem.h"

#include <utility>

namespace {

// The parameters SetAppParams gave; empty: the process's own.
std::vector<std::u16string>& GivenParams() {
  // Built on the first call and kept until the program ends; AppParamStr and SetAppParams share it
  // through this reference, with no lock around its contents.
  static std::vector<std::u16string> params;
  return params;
}

// The next number of a "%d,%d,%d,%d" value from Pos on; Def when it is missing or is not
// a number.
int32_t NextNumber(const std::string& text, int32_t& pos, int32_t def) {
  // The call moves pos past the token it takes, so repeated calls with the same pos walk through
  // the value from left to right.
  const std::string token = ExtractTokenAnsi(text, " ,", pos);
  return StrToIntDef(token, def);
}

// The order of the arguments is the order RestoreWindowPlacement reads them back in: a rectangle
// with left 10, top 20, right 810 and bottom 620 becomes "10,20,810,620".
std::string FourNumbers(int32_t a, int32_t b, int32_t c, int32_t d) {
  return Format("%d,%d,%d,%d", {a, b, c, d});
}

// With no main form set yet, any form counts as the main one, so a form restored that early gets
// the main form's treatment.
bool IsMainFormOrNone(TCustomForm* form) {
  const TCustomForm* main = Application->GetMainForm();
  return main == nullptr || main == form;
}

} // namespace

// Index 0 must be the program's own file name in a given list too, since IniFileName derives the
// settings file from it. An index outside a given list yields an empty string and does not fall
// back to the process's parameters.
std::u16string AppParamStr(int32_t index) {
  const std::vector<std::u16string>& params = GivenParams();
  if (params.empty()) return WideParamStr(index);
  if (index < 0 || static_cast<size_t>(index) >= params.size()) return std::u16string();
  return params[static_cast<size_t>(index)];
}

// Replaces the whole list; an empty one brings back the process's own parameters. IniFileName asks
// anew at each call, so a change here affects only the settings files opened afterwards.
void SetAppParams(std::vector<std::u16string> params) {
  GivenParams() = std::move(params);
}

std::string IniFileName() {
  return ChangeFileExtAnsi(WideNameToSystem(AppParamStr(0)), ".ini");
}

std::unique_ptr<TIniFile> CreateAppIniFile() {
  return std::make_unique<TIniFile>(IniFileName());
}

std::string ScreenSizeSuffix() {
  // Measured at each call, for example "(1920x1080)", so a value saved at one screen size is found
  // under its own key when that size returns.
  return Format("(%dx%d)", {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

std::string ReadScreenString(TIniFile& ini, const std::string& section, const std::string& key) {
  std::string value = ini.ReadString(section, key + ScreenSizeSuffix(), "");
  // An empty value counts as missing. The plain key holds what was written last at whatever screen
  // size, so a size not seen before starts from that.
  if (value.empty()) value = ini.ReadString(section, key, "");
  return value;
}

void WriteScreenString(TIniFile& ini, const std::string& section, const std::string& key,
                       const std::string& value) {
  // On a 1920x1080 screen the key "NormPos" is written as "NormPos(1920x1080)" and as "NormPos";
  // ReadScreenString relies on both.
  ini.WriteString(section, key + ScreenSizeSuffix(), value);
  ini.WriteString(section, key, value);
}

void SaveWindowPlacement(TCustomForm* form, TIniFile& ini, const std::string& section,
                         uint32_t options) {
  WINDOWPLACEMENT placement{};
  // The Windows API requires the length to be set before the structure is passed in.
  placement.length = sizeof placement;
  GetWindowPlacement(form->GetHandle(), &placement);
  if (options & wpoShowState) {
    // Minimizing the application goes through its own window, so the main form's placement alone
    // need not say that it is minimized.
    if (form == Application->GetMainForm() && IsIconic(Application->GetHandle()))
      placement.showCmd = SW_SHOWMINIMIZED;
    ini.WriteInteger(section, "ShowCmd", static_cast<int32_t>(placement.showCmd));
  }
  if (options & (wpoSize | wpoPosition)) {
    // Without this flag SetWindowPlacement ignores ptMinPosition, and the minimized child would
    // not return to its place.
    if (form->GetFormStyle() == TFormStyle::fsMDIChild &&
        form->GetWindowState() == TWindowState::wsMinimized)
      placement.flags |= WPF_SETMINPOSITION;
    ini.WriteInteger(section, "Flags", static_cast<int32_t>(placement.flags));
    ini.WriteInteger(section, "PixelsPerInch", Screen->GetPixelsPerInch());
    WriteScreenString(ini, section, "MinMaxPos",
                      FourNumbers(placement.ptMinPosition.x, placement.ptMinPosition.y,
                                  placement.ptMaxPosition.x, placement.ptMaxPosition.y));
    // This is the rectangle of the restored state, so a maximized window still saves the size it
    // goes back to. All four edges are written even when only size or position is asked for; the
    // choice is made when reading.
    const RECT& r = placement.rcNormalPosition;
    WriteScreenString(ini, section, "NormPos", FourNumbers(r.left, r.top, r.right, r.bottom));
  }
}

void RestoreWindowPlacement(TCustomForm* form, TIniFile& ini, const std::string& section,
                            uint32_t options) {
  const HWND handle = form->GetHandle();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(handle, &placement);
  // SetWindowPlacement applies showCmd too, so without this a window still hidden would be shown
  // by the call below.
  if (!IsWindowVisible(handle)) placement.showCmd = SW_HIDE;

  if (options & (wpoSize | wpoPosition)) {
    bool found = false;
    placement.flags =
        static_cast<UINT>(ini.ReadInteger(section, "Flags", static_cast<int32_t>(placement.flags)));
    std::string value = ReadScreenString(ini, section, "MinMaxPos");
    if (!value.empty()) {
      found = true;
      int32_t pos = 1;
      // Both numbers are read even when the position is not wanted, because reading them moves pos
      // on to the third and fourth.
      const int32_t x1 = NextNumber(value, pos, 0);
      const int32_t y1 = NextNumber(value, pos, 0);
      if (options & wpoPosition) placement.ptMinPosition = POINT{x1, y1};
      if (options & wpoSize) {
        const int32_t x2 = NextNumber(value, pos, 0);
        const int32_t y2 = NextNumber(value, pos, 0);
        placement.ptMaxPosition = POINT{x2, y2};
      }
    }
    value = ReadScreenString(ini, section, "NormPos");
    if (!value.empty()) {
      found = true;
      RECT& r = placement.rcNormalPosition;
      int32_t pos = 1;
      const int32_t left = NextNumber(value, pos, 0);
      const int32_t top = NextNumber(value, pos, 0);
      if (options & wpoPosition) {
        r.left = left;
        r.top = top;
      } else {
        r.left = form->GetLeft();
        r.top = form->GetTop();
      }
      if (options & wpoSize) {
        r.right = NextNumber(value, pos, r.left + form->GetWidth());
        r.bottom = NextNumber(value, pos, r.top + form->GetHeight());
      } else if (options & wpoPosition) {
        // Only the position is restored, so the form keeps its present size: a stored corner of
        // 10,20 and a form of 800 by 600 give a right edge of 810 and a bottom edge of 620.
        r.right = r.left + form->GetWidth();
        r.bottom = r.top + form->GetHeight();
      }
    }
    // Positions stored at another resolution would put the window elsewhere.
    if (ini.ReadInteger(section, "PixelsPerInch", Screen->GetPixelsPerInch()) !=
        Screen->GetPixelsPerInch())
      found = false;
    if (found) {
      RECT& r = placement.rcNormalPosition;
      const TFormBorderStyle border = form->GetBorderStyle();
      // A form the user cannot size keeps its own width and height, whatever the file holds.
      if (border != TFormBorderStyle::bsSizeable && border != TFormBorderStyle::bsSizeToolWin) {
        r.right = r.left + form->GetWidth();
        r.bottom = r.top + form->GetHeight();
      }
      // A rectangle without width, such as one read from "0,0,0,0", is not applied, and the window
      // stays where it is.
      if (r.left < r.right) {
        // The form's position setting must give up the part restored here, or default placement
        // could override it when the form is shown; the part not restored stays with the default.
        const TPosition position = form->GetPosition();
        if ((options & wpoSize) && (options & wpoPosition)) {
          form->SetPosition(TPosition::poDesigned);
        } else if (options & wpoPosition) {
          if (position == TPosition::poDefault)
            form->SetPosition(TPosition::poDefaultSizeOnly);
          else if (position != TPosition::poDesigned)
            form->SetPosition(TPosition::poDesigned);
        } else if (position == TPosition::poDefault) {
          form->SetPosition(TPosition::poDefaultPosOnly);
        }
        SetWindowPlacement(handle, &placement);
      }
    }
  }

  if (options & wpoShowState) {
    TWindowState state = TWindowState::wsNormal;
    // The state used when the file names none. GetPosition is asked after the changes above, so a
    // form whose placement was just restored is no longer poDefault and starts normal, not
    // maximized, unless it is an MDI main form.
    if (IsMainFormOrNone(form) && (form->GetFormStyle() == TFormStyle::fsMDIForm ||
                                   (form->GetFormStyle() == TFormStyle::fsNormal &&
                                    form->GetPosition() == TPosition::poDefault)))
      state = TWindowState::wsMaximized;
    // The numbers are the SW_ show commands, such as 2 for SW_SHOWMINIMIZED as saved above. A
    // missing key reads as 0 and, like the other values not listed, keeps the state chosen before.
    switch (ini.ReadInteger(section, "ShowCmd", 0)) {
    case 1:
    case 5:
    case 9:
      state = TWindowState::wsNormal;
      break;
    case 2:
    case 6:
    case 7:
      state = TWindowState::wsMinimized;
      break;
    case 3:
      state = TWindowState::wsMaximized;
      break;
    default:
      break;
    }
    // The main form owns its task-bar button here, so it is minimized itself rather than
    // through the application's window.
    form->SetWindowState(state);
    if (state == TWindowState::wsMinimized && IsMainFormOrNone(form)) return;
  }
  form->Update();
}
