// The wide dialogs and controls on a platform without the wide entry points
// (WideApiAvailable clear): the framework's ANSI dialogs and windows do the work, and the
// wide values are converted at the layer's boundary (here in the UTF-8 ANSI code page).
#include "widgets/UcDialogs.h"
#include "widgets/UcFileCtrl.h"
#include "widgets/UcStdCtrls.h"

#include "platform/framework/tests/DialogScript.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class WideApiOff : public ::testing::Test {
protected:
  void SetUp() override {
    if (GetACP() != 65001) GTEST_SKIP() << "needs the UTF-8 ANSI code page";
    WideApiAvailable = false;
  }
  void TearDown() override { WideApiAvailable = true; }
};

TEST_F(WideApiOff, DialogsAreTheFrameworksWithWideValuesConverted) {
  TempFolder dir;
  std::u16string folder = dir.Wide() + u"\u0416 \u03A9";
  std::filesystem::create_directories(UTF8Encode(folder + u"/\u4E2D"));
  dir.Write(UTF8Encode(u"\u0416 \u03A9/\u0444\u0430\u0439\u043B.txt"), "x");
  TUcOpenDialog open(nullptr);
  open.SetInitialDir(folder);
  open.SetFilter(u"Text|*.txt");
  Script s({Enter(u"\u0444\u0430\u0439\u043B.txt")});
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.GetFileName(), folder + u"/\u0444\u0430\u0439\u043B.txt");
  ASSERT_EQ(open.GetFiles()->GetCount(), 1);
  EXPECT_EQ(open.GetFiles()->Get(0), folder + u"/\u0444\u0430\u0439\u043B.txt");
  std::u16string chosen = folder + u"/\u4E2D";
  Script s2({Key(VK_RETURN)});
  ASSERT_TRUE(WideSelectDirectory(u"\u041F\u0430\u043F\u043A\u0430", folder, chosen));
  EXPECT_EQ(chosen, folder + u"/\u4E2D");
}

TEST_F(WideApiOff, EditSelectionIsConvertedFromTheAnsiOne) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 100);
  auto* edit = new TUcEdit(form.get());
  edit->SetParent(form.get());
  edit->SetWideText(u"\u0416\u4E2Da\u03A9");
  EXPECT_FALSE(IsWindowUnicode(edit->GetHandle()));
  edit->SetWideSelStart(2);
  edit->SetWideSelLength(2);
  EXPECT_EQ(edit->GetSelStart(), 5); // the UTF-8 bytes of the first two characters
  EXPECT_EQ(edit->GetWideSelStart(), 2);
  EXPECT_EQ(edit->GetWideSelLength(), 2);
  EXPECT_EQ(edit->GetWideSelText(), u"a\u03A9");
  EXPECT_EQ(edit->GetWideText(), u"\u0416\u4E2Da\u03A9");
}

} // namespace
