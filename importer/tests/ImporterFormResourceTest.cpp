// The importer's window comes from its form resource: without the resource entry the
// window cannot be made and says which class lacks it.
#include "importer/Vellumor_Importer_Main.h"

#include "platform/framework/tests/FormResourceTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ImporterFormResource, MissingResourceRaisesResNotFound) {
  ExpectResourceNotFound<TfrmMain>(ImporterFormResources(), "TfrmMain");
}

TEST(ImporterFormResource, WindowComesFromTheResource) {
  TfrmMain form(nullptr);
  EXPECT_EQ(form.GetName(), "frmMain");
  EXPECT_EQ(form.GetClientWidth(), 492);
  EXPECT_EQ(form.GetClientHeight(), 314);
  ASSERT_NE(form.lblXmlFile, nullptr);
  EXPECT_EQ(form.lblXmlFile->FocusControl, form.edtXmlFile);
  EXPECT_EQ(form.lblProgress->GetParent(), form.UcGroupBox1);
  EXPECT_EQ(form.ProgressBar->GetMax(), 100);
  EXPECT_TRUE(form.btnExecute->GetDefault());
  EXPECT_TRUE(form.btnPause->GetCancel());
}

} // namespace
