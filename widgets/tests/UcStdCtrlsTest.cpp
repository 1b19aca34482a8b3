// The wide standard controls driven off-screen with injected keys and mouse input:
// typing, selecting, cutting and pasting text beyond the ANSI code page in the edit and
// the memo, the wide password character, and memo lines added, replaced and read back.
#include "widgets/UcStdCtrls.h"

#include "platform/framework/Clipbrd.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void Pump() {
  Application->ProcessMessages();
}

void Type(const std::u16string& text) {
  WinDriver::Text(text);
  Pump();
}

void Press(WORD vk, bool shift = false) {
  if (shift) WinDriver::Key(VK_SHIFT, true);
  WinDriver::Key(vk, true);
  WinDriver::Key(vk, false);
  if (shift) WinDriver::Key(VK_SHIFT, false);
  Pump();
}

const std::u16string kWide = u"\u0416\u4E2D\U0001F600";

class UcStdCtrls : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(20, 20, 420, 300);
    FForm->Show();
    Pump();
  }
  void TearDown() override {
    FForm.reset();
    Pump();
  }
  template <class T>
  T* Add(int x, int y, int w, int h) {
    auto* c = new T(FForm.get());
    c->SetBounds(x, y, w, h);
    c->SetParent(FForm.get());
    return c;
  }
  std::unique_ptr<TForm> FForm;
};

TEST_F(UcStdCtrls, EditTypesSelectsCutsAndPastesWideText) {
  auto* edit = Add<TUcEdit>(10, 10, 200, 24);
  auto* other = Add<TUcEdit>(10, 40, 200, 24);
  edit->SetFocus();
  Pump();
  Type(u"ab" + kWide);
  EXPECT_EQ(edit->GetWideText(), u"ab" + kWide);
  // Four units to the left: the emoji is a surrogate pair of two units.
  for (int i = 0; i < 4; ++i) Press(VK_LEFT, true);
  EXPECT_EQ(edit->GetWideSelStart(), 2);
  EXPECT_EQ(edit->GetWideSelLength(), 4);
  EXPECT_EQ(edit->GetWideSelText(), kWide);
  Type(u"\x18"); // Ctrl+X
  EXPECT_EQ(edit->GetWideText(), u"ab");
  other->SetFocus();
  Pump();
  Type(u"<\x16>"); // Ctrl+V between two characters
  EXPECT_EQ(other->GetWideText(), u"<" + kWide + u">");
  // A selection over the surrogate pair has length 2.
  other->SetWideSelStart(3);
  other->SetWideSelLength(2);
  EXPECT_EQ(other->GetWideSelText(), u"\U0001F600");
  EXPECT_EQ(other->TCustomEdit::GetText(), WideToAnsi(other->GetWideText()));
}

TEST_F(UcStdCtrls, EditShowsAWidePasswordCharacter) {
  auto* edit = Add<TUcEdit>(10, 10, 200, 24);
  edit->SetWideText(u"geheim");
  edit->SetPasswordChar(u'\u25CF');
  EXPECT_EQ(edit->TCustomEdit::GetPasswordChar(), '*');
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  // It survives a new window.
  edit->SetCharCase(TEditCharCase::ecUpperCase);
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  EXPECT_EQ(edit->GetWideText(), u"geheim");
  // A change made through the framework directly wins.
  edit->TCustomEdit::SetPasswordChar('#');
  EXPECT_EQ(edit->GetPasswordChar(), u'#');
  edit->SetPasswordChar(0);
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(UcStdCtrls, MemoLinesAreAddedReplacedAndReadBack) {
  auto* memo = Add<TUcMemo>(10, 10, 380, 200);
  memo->WordWrap = false;
  TUcStrings* lines = memo->GetLines();
  struct Case {
    const char* name;
    std::u16string text;
    std::function<void(TUcStrings*)> change;
    std::u16string result;
  };
  std::vector<Case> cases = {
      {"add after a last line without break", u"a" + kWide, [](TUcStrings* l) { l->Add(u"\u4E2D"); },
       u"a" + kWide + u"\r\n\u4E2D"},
      {"add after a final break", u"a\r\n", [](TUcStrings* l) { l->Add(kWide); },
       u"a\r\n" + kWide + u"\r\n"},
      {"insert before a line", u"a\r\nb", [](TUcStrings* l) { l->Insert(1, kWide); },
       u"a\r\n" + kWide + u"\r\nb"},
      {"replace a line", u"a\r\nb\r\nc", [](TUcStrings* l) { l->Put(1, kWide); },
       u"a\r\n" + kWide + u"\r\nc"},
      {"replace a missing line", u"a", [](TUcStrings* l) { l->Put(5, kWide); }, u"a"},
      {"delete a line", u"a\r\n\u0416\r\nc", [](TUcStrings* l) { l->Delete(0); }, u"\u0416\r\nc"},
      {"lone line feeds become CR LF", u"", [](TUcStrings* l) { l->SetTextStr(u"x\ny\rz"); },
       u"x\r\ny\r\nz"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    memo->SetWideText(c.text);
    c.change(lines);
    EXPECT_EQ(memo->GetWideText(), c.result);
  }
  memo->SetWideText(u"eins \u0416\r\n\r\n" + kWide);
  EXPECT_EQ(lines->GetCount(), 3);
  EXPECT_EQ(lines->Get(0), u"eins \u0416");
  EXPECT_EQ(lines->Get(1), u""); // a line of no characters
  EXPECT_EQ(lines->Get(2), kWide);
  EXPECT_EQ(lines->Get(7), u"");
  EXPECT_EQ(lines->GetTextStr(), memo->GetWideText());
  // Setting the same text again changes nothing.
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  lines->SetTextStr(u"eins \u0416\n\n" + kWide);
  EXPECT_EQ(changes, 0);
}

TEST_F(UcStdCtrls, MemoTakesTypedLinesAndSelectsInUnits) {
  auto* memo = Add<TUcMemo>(10, 10, 380, 200);
  memo->SetFocus();
  Pump();
  Type(kWide + u"\r" + u"zwei");
  EXPECT_EQ(memo->GetLines()->Get(0), kWide);
  EXPECT_EQ(memo->GetLines()->Get(1), u"zwei");
  memo->SetWideSelStart(1);
  memo->SetWideSelLength(1);
  EXPECT_EQ(memo->GetWideSelStart(), 1);
  EXPECT_EQ(memo->GetWideSelLength(), 1);
  Type(u"\x18");
  EXPECT_EQ(memo->GetLines()->Get(0), u"\u0416\U0001F600");
  ASSERT_TRUE(Clipboard()->HasFormat(CF_UNICODETEXT));
}

} // namespace
