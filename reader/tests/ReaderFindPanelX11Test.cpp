// The reader's find panel on a real X server (CTest runs this without and with a window
// manager, openbox): open with a word found, it is drawn the same after the window grows,
// shrinks and is maximized as before, as the X server shows it. Without a window manager
// the window is sized as another program asks the X server; with one, by a person's drag of
// the frame's corner and a double click on the title bar.
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "platform/win/tests/support/XScreen.h"
#include "reader/ReaderDriver.h"
#include "widgets/UcSysUtils.h"
#include "wiki/tests/support/TestWikiFile.h"

#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class SdlX11ReaderFindPanel : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
  }
  TXScreen FScreen;
};

// Where the control shows on the X screen, the window's client area showing at shown.
RECT ScreenRectOf(TReaderDriver& reader, const RECT& shown, TWinControl& control) {
  RECT r{0, 0, control.GetWidth(), control.GetHeight()};
  MapWindowPoints(control.GetHandle(), reader.Form().GetHandle(), reinterpret_cast<POINT*>(&r), 2);
  OffsetRect(&r, shown.left, shown.top);
  return r;
}

// Handles the program's messages until done says so; false when it does not within five
// seconds.
bool HandleUntil(const std::function<bool()>& done) {
  const ULONGLONG end = GetTickCount64() + 5000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    TXScreen::Settle();
  }
  return true;
}

TEST_F(SdlX11ReaderFindPanel, TheFindPanelIsDrawnTheSameAfterTheWindowGrowsShrinksAndIsMaximized) {
  const TempFolder temp;
  const std::string database = (temp.Path() / "cities.dorv").string();
  WriteTestWikiFile(database, TestWikiSite(),
                    {{1, "Cities", "Paris one. paris two.\nPARIS three.\n\n London\n"}});
  TReaderDriver reader({SystemNameToWide((temp.Path() / "Vellumor").string()),
                        SystemNameToWide(database), u"Cities"});
  Vellumor_Form_Main::TfrmMain& form = reader.Form();
  form.SetBounds(120, 90, 750, 550);
  TXScreen::SettleFor(600);
  const uintptr_t formX = WinDriver::NativeWindow(form.GetHandle());
  ASSERT_NE(formX, 0u);
  RECT shown{};
  ASSERT_TRUE(FScreen.Rect(formX, shown));
  // Ctrl+F and a word that is found, then a click into the page, which takes the focus (and
  // the find box's blinking caret) away from the panel.
  FScreen.PressKeys({XK_Control_L, XK_f});
  ASSERT_TRUE(HandleUntil([&] { return form.pnlFind->GetVisible(); })) << "no find panel";
  for (unsigned long key : {XK_p, XK_a, XK_r, XK_i, XK_s})
    FScreen.PressKey(key);
  ASSERT_TRUE(HandleUntil([&] { return form.edtFind->GetWideText() == u"paris"; }));
  const RECT page = ScreenRectOf(reader, shown, *form.HtmlControl);
  FScreen.Click(page.left + 200, page.bottom - 20);
  TXScreen::SettleFor(400);
  // The strip of the panel that holds its controls, from the close button to Match Case.
  const auto strip = [&] {
    RECT r{};
    EXPECT_TRUE(FScreen.Rect(formX, shown));
    r = ScreenRectOf(reader, shown, *form.pnlFind);
    r.right = std::min<LONG>(r.right, r.left + form.cbxMatchCase->GetLeft() +
                                          form.cbxMatchCase->GetWidth() + 4);
    return r;
  };
  const RECT first = strip();
  const std::vector<uint32_t> before = FScreen.Pixels(first);
  ASSERT_FALSE(before.empty());
  SavePictureToLookAt("reader-find-panel-before", before, first.right - first.left,
                      first.bottom - first.top);
  POINT grip{};
  const bool framed = FScreen.CornerGripPoint(formX, grip);
  // Sizes the window by (dx, dy): with a frame by a drag of its corner, else from outside.
  const auto size = [&](int dx, int dy) {
    if (framed && FScreen.CornerGripPoint(formX, grip)) {
      std::vector<POINT> path;
      for (int i = 0; i <= 10; ++i)
        path.push_back(POINT{grip.x + dx * i / 10, grip.y + dy * i / 10});
      TXScreen::HandDragHandled(path, 30);
    } else {
      FScreen.PlaceWindow(formX, RECT{shown.left, shown.top, shown.right + dx, shown.bottom + dy});
    }
  };
  struct TStep {
    const char* Name;
    std::function<void()> Do;
  } const steps[] = {
      {"grown", [&] { size(220, 140); }},
      {"shrunk", [&] { size(-300, -200); }},
      {"maximized",
       [&] {
         POINT title{};
         if (framed && FScreen.TitleBarPoint(formX, title))
           FScreen.DoubleClick(title.x, title.y);
         else
           FScreen.PlaceWindow(formX, RECT{0, 0, 1280, 1024});
       }},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    const int width = form.GetWidth(), height = form.GetHeight();
    s.Do();
    EXPECT_TRUE(HandleUntil([&] { return form.GetWidth() != width || form.GetHeight() != height; }))
        << "the window kept its size";
    TXScreen::SettleFor(600);
    const RECT r = strip();
    const std::vector<uint32_t> after = FScreen.Pixels(r);
    SavePictureToLookAt(std::string("reader-find-panel-") + s.Name, after, r.right - r.left,
                        r.bottom - r.top);
    EXPECT_EQ(r.right - r.left, first.right - first.left);
    EXPECT_EQ(r.bottom - r.top, first.bottom - first.top);
    EXPECT_TRUE(after == before) << "the panel is drawn otherwise than before";
    SavePictureToLookAt(std::string("reader-screen-") + s.Name, FScreen);
  }
}

} // namespace
