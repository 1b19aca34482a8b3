// Application utilities of the reader: the program's parameters, its settings file beside
// the executable, and saving and restoring a form's window placement in that file, kept
// per screen size so that each screen size has its own placement while a new screen size
// starts from the last one used.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/rtl/IniFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The program's command line as the reader reads it: index 0 the program's file, 1 and
// more its parameters; empty beyond the last. The process's own command line unless
// SetAppParams gave others (a driver that starts the reader in-process does so).
std::u16string AppParamStr(int32_t index);
// Replaces the command line AppParamStr reads; an empty list restores the process's own.
void SetAppParams(std::vector<std::u16string> params);

// The executable's path (AppParamStr 0, as a file-system name) with the extension ".ini".
std::string IniFileName();
// A new settings file object on IniFileName; the caller frees it.
std::unique_ptr<TIniFile> CreateAppIniFile();

// "(<width>x<height>)" of the screen in pixels.
std::string ScreenSizeSuffix();
// The value of Key + ScreenSizeSuffix; when that is empty, the value of Key.
std::string ReadScreenString(TIniFile& ini, const std::string& section, const std::string& key);
// Writes Value under Key + ScreenSizeSuffix, then under Key.
void WriteScreenString(TIniFile& ini, const std::string& section, const std::string& key,
                       const std::string& value);

// Option bits of the placement routines.
inline constexpr uint32_t wpoShowState = 1;
inline constexpr uint32_t wpoSize = 2;
inline constexpr uint32_t wpoPosition = 4;
inline constexpr uint32_t wpoAll = wpoShowState | wpoSize | wpoPosition;

// Writes the form's placement into Section: "ShowCmd" (option 1); "Flags",
// "PixelsPerInch", "MinMaxPos" and "NormPos" (options 2 and 4), the positions both with
// and without the screen suffix. Errors of the file pass through.
void SaveWindowPlacement(TCustomForm* form, TIniFile& ini, const std::string& section,
                         uint32_t options);
// Applies the placement stored in Section: size (option 2) and position (option 4) when
// stored at the screen's resolution, then the show state (option 1); keys that are
// missing or do not parse leave the form's own values.
void RestoreWindowPlacement(TCustomForm* form, TIniFile& ini, const std::string& section,
                            uint32_t options);
