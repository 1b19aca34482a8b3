// A form with one viewer control on it, off-screen, for the viewer's tests: loads pages,
// pumps the messages that paint them and compares the panel's pixels with stored pictures.
#pragma once

#include "htmlview/HtmlControl.h"
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/framework/tests/FormFixture.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HtmlControlFixture : public TFormFixture {
protected:
  // A shown form with a viewer of W x H at its top left.
  void Make(int32_t w, int32_t h) {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, w + 40, h + 60);
    viewer = Add<THtmlControl>(0, 0, w, h);
    viewer->DefFontName = "Arial";
    FForm->Show();
    Pump();
  }

  void Pump() {
    for (int i = 0; i < 4; ++i)
      WinDriver::ProcessMessages();
  }

  // Loads Html (with an empty reference) and paints it.
  void Load(const std::string& html) {
    viewer->LoadHtmlString(html, "");
    Pump();
  }

  // The paint panel's pixels as shown, 0x00RRGGBB.
  std::vector<uint32_t> Pixels(int& w, int& h) {
    return WinDriver::Capture(viewer->GetPaintPanel()->GetHandle(), w, h);
  }

  // Compares the paint panel with the stored picture Name (in htmlview/tests/data); with
  // VELLUMOR_UPDATE_PICTURES set the picture is written instead.
  void ExpectPicture(const std::string& name) {
    EXPECT_TRUE(
        MatchesStoredPicture(viewer->GetPaintPanel()->GetHandle(),
                             std::string(VELLUMOR_SOURCE_DIR) + "/htmlview/tests/data/" + name));
  }

  // A path in the test's temporary folder, which goes with everything in it when the test ends.
  std::string TempPath(const std::string& name) const { return (temp.Path() / name).string(); }

  // A file in the test's temporary folder holding Text; its name.
  std::string TempFile(const std::string& name, const std::string& text) const {
    temp.Write(name, text);
    return TempPath(name);
  }

  THtmlControl* viewer = nullptr;
  TempFolder temp;
};
