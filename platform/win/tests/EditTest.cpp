// The EDIT control driven off-screen: long text typed into it costs the same per character
// whatever the text's length (text is measured once, and only what is in view drawn),
// what is in view after typing, and undo of the last change (undo again makes it again).
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (HWND w : FWindows)
      DestroyWindow(w);
    WinDriver::ProcessMessages();
  }
  HWND Make(DWORD style, int width = 200) {
    RegisterStandardControls();
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_VISIBLE | WS_POPUP | style, 10, 10, width,
                                24, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    FWindows.push_back(edit);
    SetFocus(edit);
    WinDriver::ProcessMessages();
    return edit;
  }
  static std::u16string Text(HWND edit) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  // Types count characters in pieces of 50, each piece shown (painted) before the next,
  // as a person's typing is; the text units measured meanwhile.
  static uint64_t UnitsMeasuredTyping(size_t count) {
    const uint64_t before = WinDriver::MeasuredTextUnits();
    std::u16string piece;
    for (size_t i = 0; i < count; ++i) {
      piece += static_cast<char16_t>(u'a' + i % 26);
      if (piece.size() == 50 || i + 1 == count) {
        WinDriver::Text(piece);
        WinDriver::ProcessMessages();
        piece.clear();
      }
    }
    return WinDriver::MeasuredTextUnits() - before;
  }

  std::vector<HWND> FWindows;
};

TEST_F(EditTest, TypingLongTextMeasuresEachCharacterAFewTimesOnly) {
  for (DWORD style : {DWORD{ES_AUTOHSCROLL}, DWORD{ES_MULTILINE | ES_AUTOHSCROLL}}) {
    for (size_t count : {2000u, 8000u}) {
      HWND edit = Make(style);
      const uint64_t units = UnitsMeasuredTyping(count);
      EXPECT_EQ(Text(edit).size(), count);
      // Each character is measured once when typed; paints measure what is in view.
      EXPECT_LT(units, 4 * count) << "style " << style << ", " << count << " characters";
    }
  }
}

TEST_F(EditTest, TheEndOfALongTextIsInViewAfterTyping) {
  HWND edit = Make(ES_AUTOHSCROLL, 160);
  UnitsMeasuredTyping(3000);
  // The caret stands at the end inside the area, and text is drawn to its left.
  POINT caret{};
  GetCaretPos(&caret);
  RECT r;
  GetClientRect(edit, &r);
  EXPECT_GT(caret.x, r.right / 2);
  EXPECT_LT(caret.x, r.right);
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = WinDriver::Capture(edit, width, height);
  int dark = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < caret.x && x < width; ++x)
      if ((pixels[static_cast<size_t>(y * width + x)] & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 100) << "no text drawn left of the caret";
}

TEST_F(EditTest, UndoTakesBackTheLastChangeAndUndoAgainMakesIt) {
  HWND edit = Make(ES_AUTOHSCROLL);
  WinDriver::Text(u"abcdef");
  WinDriver::ProcessMessages();
  SendMessageW(edit, EM_SETSEL, 2, 4);
  WinDriver::Text(u"X");
  WinDriver::ProcessMessages();
  EXPECT_EQ(Text(edit), u"abXef");
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), u"abcdef");
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), u"abXef");
  // Backspace is a change of its own.
  WinDriver::Key(VK_BACK, true);
  WinDriver::Key(VK_BACK, false);
  WinDriver::ProcessMessages();
  EXPECT_EQ(Text(edit), u"abef");
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), u"abXef");
  // A change that cannot be undone leaves nothing to undo.
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
  // New text empties the undo buffer too.
  WinDriver::Text(u"z");
  SetWindowTextW(edit, u"fresh");
  EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), u"fresh");
}

} // namespace
