// The EDIT control driven off-screen: long text typed into it costs the same per character
// whatever the text's length (text is measured once, and only what is in view drawn),
// what is in view after typing, the lines of a wrapping edit kept from change to change
// (always those of the same text laid out afresh), and undo of the last change (undo again
// makes it again), the clipboard keys, which ask the control through its messages, and
// the text, caret and hit testing of right and centred alignment and right-to-left reading,
// and Arabic typed letter by letter, whose letters change shape as the next one is typed.
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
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
  HWND Make(DWORD style, int width = 200, DWORD exStyle = 0) {
    RegisterStandardControls();
    HWND edit =
        CreateWindowExW(exStyle, u"EDIT", u"", WS_VISIBLE | WS_POPUP | style, 10, 10, width,
                        style & ES_MULTILINE ? 120 : 24, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    FWindows.push_back(edit);
    SetFocus(edit);
    WinDriver::ProcessMessages();
    return edit;
  }
  static std::u16string Text(HWND edit) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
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
  for (DWORD style :
       {DWORD{ES_AUTOHSCROLL}, DWORD{ES_MULTILINE | ES_AUTOHSCROLL}, DWORD{ES_MULTILINE}}) {
    for (size_t count : {2000u, 8000u}) {
      HWND edit = Make(style);
      const uint64_t units = UnitsMeasuredTyping(count);
      EXPECT_EQ(Text(edit).size(), count);
      // Each character is measured once when typed; paints measure what is in view.
      EXPECT_LT(units, 12 * count) << "style " << style << ", " << count << " characters";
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

// The ink of a picture: the columns from the leftmost to the rightmost dark pixel of each
// band of rows holding dark pixels (a line of text), top to bottom.
struct Ink {
  int left, right;
};
std::vector<Ink> InkByLine(HWND wnd) {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = WinDriver::Capture(wnd, width, height);
  std::vector<Ink> lines;
  bool inLine = false;
  for (int y = 0; y < height; ++y) {
    Ink row{width, -1};
    for (int x = 0; x < width; ++x)
      if ((pixels[static_cast<size_t>(y * width + x)] & 0xFF) < 0x80) {
        row.left = std::min(row.left, x);
        row.right = std::max(row.right, x);
      }
    if (row.right < 0) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.push_back(row);
    inLine = true;
    lines.back().left = std::min(lines.back().left, row.left);
    lines.back().right = std::max(lines.back().right, row.right);
  }
  return lines;
}

LRESULT SelStart(HWND edit) {
  DWORD a = 0, b = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return a;
}

// Single-line edits of each alignment: the text is drawn at the left, right or middle, the
// caret stands right after the last character typed, and a click at a point of the text
// puts the caret at the character there.
TEST_F(EditTest, AnAlignedEditDrawsPlacesTheCaretAndHitTestsWhereItsTextIs) {
  enum Where { Left, Right, Centre };
  const struct {
    const char* name;
    DWORD style, exStyle;
    Where where;
  } cases[] = {
      {"edit-left", 0, 0, Left},
      {"edit-es-right", ES_RIGHT, 0, Right},
      {"edit-ws-ex-right", 0, WS_EX_RIGHT, Right},
      {"edit-es-center", ES_CENTER, 0, Centre},
      {"edit-right-rtlreading", ES_RIGHT, WS_EX_RTLREADING, Right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = Make(c.style, 200, c.exStyle);
    WinDriver::Text(u"abc defgh");
    WinDriver::ProcessMessages();
    SavePictureToLookAt(c.name, edit);
    RECT r;
    GetClientRect(edit, &r);
    const std::vector<Ink> ink = InkByLine(edit);
    ASSERT_EQ(ink.size(), 1u);
    const Ink line = ink[0];
    switch (c.where) {
    case Left:
      EXPECT_LT(line.left, 8);
      break;
    case Right:
      EXPECT_GT(line.left, r.right / 2);
      EXPECT_GT(line.right, r.right - 8);
      break;
    case Centre:
      EXPECT_NEAR((line.left + line.right) / 2, r.right / 2, 6);
      break;
    }
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GE(caret.x, line.right - 1);
    EXPECT_LE(caret.x, line.right + 4);
    EXPECT_LT(caret.x, r.right);
    const int y = r.bottom / 2;
    WinDriver::Click(edit, line.left + 1, y);
    WinDriver::ProcessMessages();
    EXPECT_EQ(SelStart(edit), 0);
    WinDriver::Click(edit, line.right - 1, y);
    WinDriver::ProcessMessages();
    EXPECT_EQ(SelStart(edit), 9);
    // A double click on the first word selects it.
    WinDriver::MouseButton(edit, line.left + 2, y, 0, true);
    WinDriver::MouseButton(edit, line.left + 2, y, 0, false);
    WinDriver::MouseButton(edit, line.left + 2, y, 0, true);
    WinDriver::MouseButton(edit, line.left + 2, y, 0, false);
    WinDriver::ProcessMessages();
    DWORD a = 0, b = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 3u);
  }
}

// A right-aligned memo ends each of its lines at the right edge.
TEST_F(EditTest, ARightAlignedMemoAlignsEachLine) {
  HWND edit = Make(ES_MULTILINE | ES_RIGHT, 200);
  WinDriver::Text(u"ab\rwider text\rxz");
  WinDriver::ProcessMessages();
  SetFocus(nullptr);
  WinDriver::ProcessMessages();
  SavePictureToLookAt("memo-es-right", edit);
  RECT r;
  GetClientRect(edit, &r);
  const std::vector<Ink> ink = InkByLine(edit);
  ASSERT_EQ(ink.size(), 3u);
  for (const Ink& line : ink)
    EXPECT_GT(line.right, r.right - 8);
  EXPECT_GT(ink[0].left, ink[1].left + 20);
}

// Text read right to left is drawn with a right-to-left base direction: "abc!" shows the
// final mark on the left, as "!abc" reads left to right.
TEST_F(EditTest, AnEditReadingRightToLeftLaysItsTextOutFromTheRight) {
  const struct {
    DWORD exStyle;
    const char16_t* text;
  } edits[] = {{WS_EX_RTLREADING, u"abc!"}, {0, u"!abc"}, {0, u"abc!"}};
  std::vector<HWND> made;
  for (const auto& e : edits) {
    made.push_back(Make(0, 200, e.exStyle));
    WinDriver::Text(e.text);
    WinDriver::ProcessMessages();
    EXPECT_EQ(Text(made.back()), e.text);
  }
  const HWND rtl = made[0], ltr = made[1], plain = made[2];
  SetFocus(nullptr);
  WinDriver::ProcessMessages();
  SavePictureToLookAt("edit-rtlreading", rtl);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0;
  const auto a = WinDriver::Capture(rtl, w1, h1);
  const auto b = WinDriver::Capture(ltr, w2, h2);
  const auto c = WinDriver::Capture(plain, w3, h3);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

// Arabic typed letter by letter into a right-aligned edit: each letter typed changes the
// shape (and width) of the one before it, which joins it. The edit shows what an edit given
// the whole word at once shows, text and caret in the same place.
TEST_F(EditTest, ArabicTypedLetterByLetterStandsAsTheWholeWordDoes) {
  const std::u16string word = u"\u0643\u062A\u0627\u0628 \u0645\u0643\u062A\u0628\u0629";
  HWND typed = Make(ES_RIGHT);
  for (char16_t letter : word) {
    WinDriver::Text(std::u16string(1, letter));
    WinDriver::ProcessMessages();
  }
  // The caret put at the end as in the other edit (after typing it stands after the letter
  // typed, at the word's left).
  SendMessageW(typed, EM_SETSEL, word.size(), static_cast<LPARAM>(word.size()));
  WinDriver::ProcessMessages();
  POINT typedCaret{};
  GetCaretPos(&typedCaret);
  HWND whole = Make(ES_RIGHT);
  SetWindowTextW(whole, word.c_str());
  SendMessageW(whole, EM_SETSEL, word.size(), static_cast<LPARAM>(word.size()));
  WinDriver::ProcessMessages();
  POINT wholeCaret{};
  GetCaretPos(&wholeCaret);
  SetFocus(nullptr);
  WinDriver::ProcessMessages();
  ASSERT_EQ(Text(typed), word);
  EXPECT_EQ(typedCaret.x, wholeCaret.x);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const auto a = WinDriver::Capture(typed, w1, h1);
  const auto b = WinDriver::Capture(whole, w2, h2);
  EXPECT_TRUE(a == b);
}

// Pixels of an edit (a pop-up without a frame, so that client and window columns agree)
// with the columns around each of the carets at Columns made white: the text of two
// pictures whose carets stand in different places, to compare.
std::vector<uint32_t> TextPicture(std::vector<uint32_t> pixels, int width,
                                  std::initializer_list<int> columns) {
  const int height = static_cast<int>(pixels.size()) / width;
  for (int column : columns)
    for (int y = 0; y < height; ++y)
      for (int x = std::max(0, column - 1); x <= column + 1 && x < width; ++x)
        pixels[static_cast<size_t>(y * width + x)] = 0xFFFFFF;
  return pixels;
}
std::vector<uint32_t> Captured(HWND edit, int& width) {
  int height = 0;
  return WinDriver::Capture(edit, width, height);
}

// Walks the caret with the right arrow from Home over a line holding Hebrew: the caret moves
// one character to the right at each step, through the positions the line's visual order
// gives, and the text never moves.
TEST_F(EditTest, TheCaretWalksAHebrewLineVisuallyAndTheTextStaysInItsOrder) {
  const struct {
    const char* name;
    std::u16string text;
    std::vector<DWORD> walk; // the positions after each right arrow
  } cases[] = {
      {"edit-hebrew-walk", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", {8, 7, 6, 5, 4}},
      {"edit-mixed-walk",
       u"abc \u05E9\u05DC\u05D5\u05DD def",
       {1, 2, 3, 4, 7, 6, 5, 8, 9, 10, 11, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = Make(0, 200);
    WinDriver::Text(c.text);
    PressKey(VK_HOME);
    WinDriver::ProcessMessages();
    EXPECT_EQ(SelStart(edit), 0);
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, 2) << "Home puts the caret at the line's left end";
    SavePictureToLookAt(std::string(c.name) + "-0", edit);
    int width = 0;
    const std::vector<uint32_t> home = Captured(edit, width);
    const int homeX = caret.x;
    int step = 0;
    for (DWORD expected : c.walk) {
      const int before = caret.x;
      PressKey(VK_RIGHT);
      WinDriver::ProcessMessages();
      ++step;
      SavePictureToLookAt(std::string(c.name) + "-" + std::to_string(step), edit);
      EXPECT_EQ(SelStart(edit), static_cast<LRESULT>(expected)) << "step " << step;
      GetCaretPos(&caret);
      EXPECT_GT(caret.x, before) << "step " << step;
      EXPECT_TRUE(TextPicture(Captured(edit, width), width, {homeX, caret.x}) ==
                  TextPicture(home, width, {homeX, caret.x}))
          << "the text moved at step " << step;
    }
  }
}

// Two letters selected in a Hebrew word are highlighted where they stand: outside the
// highlight the picture is the unselected one, and inside it every letter keeps its shape.
TEST_F(EditTest, ASelectionInHebrewTextHighlightsTheLettersWhereTheyStand) {
  HWND edit = Make(0, 200);
  WinDriver::Text(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
  WinDriver::ProcessMessages();
  SendMessageW(edit, EM_SETSEL, 1, 1);
  WinDriver::ProcessMessages();
  POINT caret{};
  GetCaretPos(&caret);
  const int plainX = caret.x;
  int width = 0;
  std::vector<uint32_t> plain = Captured(edit, width);
  // "לו" inside the first word, which reads from the right.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  WinDriver::ProcessMessages();
  SavePictureToLookAt("edit-hebrew-selection", edit);
  GetCaretPos(&caret);
  const std::vector<uint32_t> selected =
      TextPicture(Captured(edit, width), width, {plainX, caret.x});
  plain = TextPicture(plain, width, {plainX, caret.x});
  ASSERT_EQ(plain.size(), selected.size());
  const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t highlightRgb =
      ((highlight & 0xFF) << 16) | (highlight & 0xFF00) | ((highlight >> 16) & 0xFF);
  size_t highlighted = 0, kept = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (selected[i] == plain[i]) {
      ++kept;
      continue;
    }
    // A changed pixel is the highlight where the text had none, text where it had ink.
    if (plain[i] == 0xFFFFFF) {
      EXPECT_EQ(selected[i], highlightRgb) << i;
      ++highlighted;
    } else {
      EXPECT_NE(selected[i], highlightRgb) << i;
    }
  }
  EXPECT_GT(highlighted, 50u);
  // The highlight covers the two letters only: the first letter and the second word keep
  // their ink.
  const int height = static_cast<int>(plain.size()) / width;
  const auto [inkLeft, inkRight] = WinDriver::DarkColumns(plain, width, 0, height);
  const auto [selLeft, selRight] = WinDriver::DarkColumns(selected, width, 0, height);
  EXPECT_EQ(inkLeft, selLeft);
  EXPECT_EQ(inkRight, selRight);
  EXPECT_GT(kept, highlighted);
}

// The start of every line of the edit as shown.
std::vector<LRESULT> LineStarts(HWND edit) {
  std::vector<LRESULT> starts;
  const LRESULT count = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    starts.push_back(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
  return starts;
}

TEST_F(EditTest, AWrappingEditBreaksItsLinesAsTheSameTextLaidOutAfresh) {
  HWND edit = Make(ES_MULTILINE, 140);
  HWND fresh = Make(ES_MULTILINE, 140);
  struct Step {
    long From, To; // the selection replaced; -1: at the end
    const char16_t* Text;
  } const steps[] = {
      {-1, -1, u"The quick brown fox jumps over the lazy dog and runs far away. "},
      {-1, -1, u"Another sentence follows it.\r\nA second paragraph, longer than one line."},
      {4, 10, u""},                                            // a word taken out of line 1
      {4, 4, u"very very quick and brown "},                   // words put back in
      {0, 0, u"Averyveryverylongwordthatfillsmorethanaline "}, // a word wider than a line
      {30, 60, u"\r\n\r\n"},                                   // paragraphs replace text
      {-1, -1, u"\r\n"},                                       // an empty last line
      {10, 11, u" "},
  };
  for (const Step& step : steps) {
    const long end = static_cast<long>(Text(edit).size());
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(step.From < 0 ? end : step.From),
                 step.To < 0 ? end : step.To);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.Text));
    WinDriver::ProcessMessages();
    SetWindowTextW(fresh, Text(edit).c_str());
    EXPECT_EQ(LineStarts(edit), LineStarts(fresh)) << UTF8Encode(Text(edit));
    EXPECT_GT(LineStarts(edit).size(), 1u);
  }
  // The first word of the second line shortened to one letter goes back up to the first.
  SetWindowTextW(edit, u"Words of some length fill these lines: wonderful, marvellous, splendid.");
  WinDriver::ProcessMessages();
  const std::vector<LRESULT> before = LineStarts(edit);
  ASSERT_GT(before.size(), 2u);
  const std::u16string text = Text(edit);
  const auto second = static_cast<size_t>(before[1]);
  const size_t wordEnd = text.find(u' ', second);
  ASSERT_GT(wordEnd, second + 1);
  SendMessageW(edit, EM_SETSEL, second, static_cast<LPARAM>(wordEnd - 1));
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u""));
  WinDriver::ProcessMessages();
  SetWindowTextW(fresh, Text(edit).c_str());
  EXPECT_EQ(LineStarts(edit), LineStarts(fresh)) << UTF8Encode(Text(edit));
  EXPECT_NE(LineStarts(edit)[1], before[1]) << "the letter stayed on the second line";
  // A wider window lays the same text out again.
  SetWindowPos(edit, nullptr, 0, 0, 260, 120, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(fresh, nullptr, 0, 0, 260, 120, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(LineStarts(edit), LineStarts(fresh));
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
  PressKey(VK_BACK);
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

// The messages a subclassed edit received, and whether it passes them on.
std::vector<UINT> gAsked;
bool gRefuse = false;
WNDPROC gEditProc = nullptr;
LRESULT AskedProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPY || msg == WM_CUT || msg == WM_PASTE || msg == EM_SETSEL) {
    gAsked.push_back(msg);
    if (gRefuse) return 0;
  }
  return CallWindowProcW(gEditProc, wnd, msg, wp, lp);
}

TEST_F(EditTest, ClipboardKeysAskTheControlThroughItsMessages) {
  struct Case {
    WORD modifier, vk;
    UINT asked;
  };
  const Case cases[] = {{VK_CONTROL, 'C', WM_COPY},  {VK_CONTROL, VK_INSERT, WM_COPY},
                        {VK_CONTROL, 'X', WM_CUT},   {VK_SHIFT, VK_DELETE, WM_CUT},
                        {VK_CONTROL, 'V', WM_PASTE}, {VK_SHIFT, VK_INSERT, WM_PASTE}};
  HWND edit = Make(ES_MULTILINE);
  SetWindowTextW(edit, u"one two");
  gEditProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AskedProc)));
  // A window that refuses the messages refuses the keys: nothing is cut or pasted.
  gRefuse = true;
  for (const Case& c : cases) {
    gAsked.clear();
    SendMessageW(edit, EM_SETSEL, 4, 7);
    gAsked.clear();
    PressKey(c.vk, {c.modifier});
    WinDriver::ProcessMessages();
    EXPECT_EQ(gAsked, std::vector<UINT>{c.asked}) << c.vk;
    EXPECT_EQ(Text(edit), u"one two");
  }
  // Ctrl+A selects all in a single line only, as the system's multi-line edit has no such key.
  gRefuse = false;
  SendMessageW(edit, EM_SETSEL, 0, 0);
  PressKey('A', {VK_CONTROL});
  WinDriver::ProcessMessages();
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end - start, 0u);
  HWND line = Make(0);
  SetWindowTextW(line, u"one two");
  PressKey('A', {VK_CONTROL});
  WinDriver::ProcessMessages();
  SendMessageW(line, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 7u);
}

} // namespace
