// The reader's main window comes from its form resource: without the resource entry the
// window cannot be made and says which class lacks it.
#include "reader/Vellumor_Form_Main.h"
#include "reader/Vellumor_Form_MainClass.h"

#include "platform/framework/tests/FormResourceTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ReaderFormResource, MissingResourceRaisesResNotFound) {
  ExpectResourceNotFound<Vellumor_Form_Main::TfrmMain>(ReaderFormResources(), "TfrmMain");
}

TEST(ReaderFormResource, WindowComesFromTheResource) {
  Vellumor_Form_Main::TfrmMain form(nullptr);
  EXPECT_EQ(form.GetName(), "frmMain");
  EXPECT_FALSE(form.IsCreating());
  ASSERT_NE(form.tabSource, nullptr);
  EXPECT_EQ(form.tabSource->GetPageControl(), form.PageControl);
  EXPECT_EQ(form.PageControl->GetActivePage(), form.tabHtml);
  ASSERT_NE(form.mnuVellumorOrg, nullptr);
  EXPECT_EQ(form.mnuVellumorOrg->GetCaption(), u"https://www.vellumor.org/");
  EXPECT_EQ(form.mnuPopup->GetItems()->GetCount(), 10);
  EXPECT_EQ(form.StatusBar->GetPanels()->GetCount(), 4);
  EXPECT_EQ(form.edtSearch->GetParent(), form.pnlTop);
  EXPECT_EQ(form.HtmlControl->GetDefFontSize(), 16);
}

} // namespace
