// The reader's main window comes from its form resource: without the resource entry the
// window cannot be made and says which class lacks it.
#include "reader/Vellumor_Form_Main.h"
#include "reader/Vellumor_Form_MainClass.h"

#include <gtest/gtest.h>

namespace {

TEST(ReaderFormResource, MissingResourceRaisesResNotFound) {
  TResourceModule& module = ReaderFormResources();
  const TResourceModule::TResourceData kept = module.Find("TfrmMain");
  ASSERT_TRUE(kept.Found);
  ASSERT_TRUE(module.Remove("TfrmMain"));
  struct TRestore {
    TResourceModule& Module;
    TResourceModule::TResourceData Data;
    ~TRestore() { Module.Add("TfrmMain", Data.Data, Data.Size); }
  } restore{module, kept};
  try {
    Vellumor_Form_Main::TfrmMain form(nullptr);
    ADD_FAILURE() << "the window was made without its resource";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.GetMessage(), "Resource TfrmMain not found");
  }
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
