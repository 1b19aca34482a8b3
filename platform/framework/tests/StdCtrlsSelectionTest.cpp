// The selection of an edit and of a combo box's edit field: the window keeps it in UTF-16
// units, the controls give it in ANSI characters of their text (bytes of UTF-8, the
// default ANSI code page).
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include "platform/rtl/WinBase.h"
#include "platform/win/WinCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// "\u0416\u4E2Da\u03A9" in UTF-8: 2, 3, 1 and 2 bytes.
constexpr const char* Text = "\u0416\u4E2Da\u03A9";

struct SelectionCase {
  WORD WideStart, WideEnd; // as the window keeps them
  int32_t Start, Length;   // as the control gives them
};

constexpr SelectionCase Cases[] = {
    {0, 0, 0, 0}, // the caret before the text
    {1, 2, 2, 3}, // the second character alone
    {2, 4, 5, 3}, // the last two characters
    {0, 4, 0, 8}, // all of it
    {4, 4, 8, 0}, // the caret after the text
};

class StdCtrlsSelection : public ::testing::Test {
protected:
  void SetUp() override {
    if (GetACP() != CP_UTF8) GTEST_SKIP() << "the cases count bytes of UTF-8";
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 300, 100);
  }
  std::unique_ptr<TForm> FForm;
};

TEST_F(StdCtrlsSelection, AnEditGivesItsSelectionInAnsiCharacters) {
  auto* edit = new TEdit(FForm.get());
  edit->SetParent(FForm.get());
  edit->SetText(Text);
  for (const SelectionCase& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.WideStart << ".." << c.WideEnd);
    SendMessageW(edit->GetHandle(), EM_SETSEL, c.WideStart, c.WideEnd);
    EXPECT_EQ(edit->GetSelStart(), c.Start);
    EXPECT_EQ(edit->GetSelLength(), c.Length);
    EXPECT_EQ(edit->GetSelText(), std::string(Text).substr(static_cast<size_t>(c.Start),
                                                           static_cast<size_t>(c.Length)));
  }
}

TEST_F(StdCtrlsSelection, AComboBoxGivesTheSelectionOfItsEditFieldInAnsiCharacters) {
  auto* combo = new TComboBox(FForm.get());
  combo->SetParent(FForm.get());
  combo->SetText(Text);
  for (const SelectionCase& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.WideStart << ".." << c.WideEnd);
    SendMessageW(combo->GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(c.WideStart, c.WideEnd));
    EXPECT_EQ(combo->GetSelStart(), c.Start);
    EXPECT_EQ(combo->GetSelLength(), c.Length);
  }
}

} // namespace
