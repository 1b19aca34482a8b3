// Pictures stored with the tests: what a window shows, or a picture drawn off-screen, compared
// pixel by pixel with a PNG file of the source tree, for the suites of every folder that draws.
// Also pictures written only for a person to look at, compared with nothing.
#pragma once

#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Success when Window shows exactly the stored picture (red, green and blue of every pixel;
// the same size). With the environment variable VELLUMOR_UPDATE_PICTURES set, the picture is
// written to Stored instead, for a change that is meant. On a difference the picture drawn
// is written to the folder VELLUMOR_PICTURE_DIR names, when it is set, under the stored
// file's name, and the failure says how many pixels differ.
::testing::AssertionResult MatchesStoredPicture(HWND window, const std::string& stored);
// The same for a picture drawn off any window: Width x Height pixels, 0x00RRGGBB, row by row.
::testing::AssertionResult MatchesStoredPicture(const std::vector<uint32_t>& pixels, int width,
                                                int height, const std::string& stored);

// Pictures for a person to look at: with the environment variable VELLUMOR_PICTURE_DIR set,
// the picture is written to that folder as <name>.png; without it nothing is written (and
// nothing is read). What a window shows (its whole window rectangle); Width x Height pixels,
// 0x00RRGGBB, row by row; the pixels (0, 0) to (Width, Height) of a device context.
void SavePictureToLookAt(const std::string& name, HWND window);
void SavePictureToLookAt(const std::string& name, const std::vector<uint32_t>& pixels, int width,
                         int height);
void SavePictureToLookAt(const std::string& name, HDC dc, int width, int height);
// The same for a picture something else writes (the screen as an X server shows it, a dialog
// still to come): Save is called with the file's path, only when the folder is set.
void SavePictureToLookAt(const std::string& name,
                         const std::function<void(const std::string& file)>& save);
