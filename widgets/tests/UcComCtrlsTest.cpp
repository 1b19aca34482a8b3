// The wide status bar and page control off-screen: panel texts beyond the ANSI code page
// with their alignment tabs, the simple text, the ANSI path without panels, tab captions
// of wide and ordinary sheets, and the tabs' accelerators.
#include "widgets/UcComCtrls.h"

#include "platform/framework/tests/HandledInput.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinDriver.h"
#include "widgets/UcForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const std::u16string kWide = u"\u0416\u4E2D \U0001F600";

std::u16string PartText(HWND bar, WPARAM part) {
  char16_t buffer[128] = {};
  SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::u16string TabText(HWND tabs, int index) {
  char16_t buffer[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 128;
  SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

class UcComCtrls : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(20, 20, 420, 300);
    FForm->Show();
    HandleQueued();
  }
  void TearDown() override {
    FForm.reset();
    HandleQueued();
  }
  std::unique_ptr<TForm> FForm;
};

TEST_F(UcComCtrls, StatusPanelsShowWideTextsWithTheirAlignmentTabs) {
  auto* bar = new TUcStatusBar(FForm.get());
  bar->SetParent(FForm.get());
  HWND h = bar->GetHandle();
  // Without panels an ANSI text is shown converted.
  std::string ansi = WideToAnsi(u"ohne \u0416");
  SendMessageA(h, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(ansi.c_str()));
  EXPECT_EQ(PartText(h, 0), AnsiToWide(ansi));
  TUcStatusPanel* left = bar->GetPanels()->Add();
  TUcStatusPanel* centre = bar->GetPanels()->Add();
  TUcStatusPanel* right = bar->GetPanels()->Add();
  centre->SetAlignment(TAlignment::taCenter);
  right->SetAlignment(TAlignment::taRightJustify);
  left->SetText(kWide);
  centre->SetText(kWide);
  right->SetText(kWide); // the leading tabs follow the alignment
  EXPECT_EQ(PartText(h, 0), kWide);
  EXPECT_EQ(PartText(h, 1), u"\t" + kWide);
  EXPECT_EQ(PartText(h, 2), u"\t\t" + kWide);
  EXPECT_EQ(left->GetText(), kWide);
  // Two texts of the same ANSI form both reach the window.
  left->SetText(u"\U0001F601");
  EXPECT_EQ(PartText(h, 0), u"\U0001F601");
  // A change made to the framework panel directly wins.
  left->TStatusPanel::SetText("plain");
  EXPECT_EQ(left->GetText(), u"plain");
  EXPECT_EQ(PartText(h, 0), u"plain");
  // The simple text.
  bar->SetSimplePanel(true);
  bar->SetSimpleText(u"einfach " + kWide);
  EXPECT_EQ(PartText(h, SB_SIMPLEID), u"einfach " + kWide);
  EXPECT_EQ(bar->GetSimpleText(), u"einfach " + kWide);
  EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(8 + kWide.size()));
}

TEST_F(UcComCtrls, PanelsAddedThroughTheFrameworkAreWidePanelsOfTheOneList) {
  auto* bar = new TUcStatusBar(FForm.get());
  bar->SetParent(FForm.get());
  HWND h = bar->GetHandle();
  TStatusBar* plain = bar;
  TStatusPanel* first = plain->GetPanels()->Add(); // the framework's way
  TUcStatusPanel* second = bar->GetPanels()->Add();
  ASSERT_EQ(bar->GetPanels()->GetCount(), 2);
  EXPECT_EQ(plain->GetPanels()->GetCount(), 2);
  EXPECT_EQ(bar->GetPanels()->GetItem(0), first);
  EXPECT_EQ(plain->GetPanels()->GetItem(1), second);
  bar->GetPanels()->GetItem(0)->SetText(kWide);
  EXPECT_EQ(PartText(h, 0), kWide);
  // A copy takes the wide text with the framework's properties.
  second->SetWidth(77);
  first->Assign(second);
  EXPECT_EQ(bar->GetPanels()->GetItem(0)->GetText(), u"");
  second->SetText(u"\u4E2D");
  first->Assign(second);
  EXPECT_EQ(bar->GetPanels()->GetItem(0)->GetText(), u"\u4E2D");
  EXPECT_EQ(first->GetWidth(), 77);
  plain->GetPanels()->Delete(0);
  EXPECT_EQ(bar->GetPanels()->GetCount(), 1);
  EXPECT_THROW(bar->GetPanels()->GetItem(1), EListError);
}

TEST_F(UcComCtrls, AutoHintShowsTheApplicationsWideHint) {
  auto* bar = new TUcStatusBar(FForm.get());
  bar->SetParent(FForm.get());
  bar->AutoHint = true;
  HWND h = bar->GetHandle();
  UnicodeApplication()->SetHint(u"\u041F\u043E\u0434\u0441\u043A\u0430\u0437\u043A\u0430 " + kWide);
  EXPECT_EQ(PartText(h, SB_SIMPLEID),
            u"\u041F\u043E\u0434\u0441\u043A\u0430\u0437\u043A\u0430 " + kWide);
  TUcStatusPanel* first = bar->GetPanels()->Add();
  UnicodeApplication()->SetHint(u"\u0416 " + kWide);
  EXPECT_EQ(first->GetText(), u"\u0416 " + kWide);
  EXPECT_EQ(PartText(h, 0), u"\u0416 " + kWide);
  UnicodeApplication()->SetHint(u"");
}

TEST_F(UcComCtrls, PageControlTabsShowWideCaptionsAndTheirAccelerators) {
  auto* pages = new TUcPageControl(FForm.get());
  pages->SetParent(FForm.get());
  pages->SetBounds(10, 10, 380, 200);
  auto* first = new TUcTabSheet(FForm.get());
  first->SetPageControl(pages);
  first->SetCaption(u"&\u0416\u0443\u043A");
  auto* second = new TUcTabSheet(FForm.get());
  second->SetCaption(u"\u4E2D &\u042F");
  second->SetPageControl(pages);
  auto* plain = new TTabSheet(FForm.get());
  plain->SetPageControl(pages);
  plain->SetText("&Plain");
  HWND h = pages->GetHandle();
  EXPECT_EQ(TabText(h, 0), u"&\u0416\u0443\u043A");
  EXPECT_EQ(TabText(h, 1), u"\u4E2D &\u042F");
  EXPECT_EQ(TabText(h, 2), u"&Plain");
  first->SetCaption(kWide);
  EXPECT_EQ(TabText(h, 0), kWide);
  // Typed in this form without a menu while the tabs have the focus, or with Alt.
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  pages->SetFocus();
  HandleQueued();
  WinDriver::Text(u"\u044F");
  HandleQueued();
  EXPECT_EQ(pages->GetActivePage(), second);
  EXPECT_EQ(changes, 1);
  PressAndHandle('P', {VK_MENU});
  EXPECT_EQ(pages->GetActivePage(), plain);
  EXPECT_EQ(changes, 2);
  WinDriver::Text(u"\u4E2D"); // no accelerator matches
  HandleQueued();
  EXPECT_EQ(pages->GetActivePage(), plain);
  EXPECT_EQ(changes, 2);
}

} // namespace
