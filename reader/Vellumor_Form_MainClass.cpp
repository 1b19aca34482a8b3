// The reader's main window as its form file sees it.
#include "reader/Vellumor_Form_MainClass.h"

#include "htmlview/HtmlControlFormClass.h"
#include "reader/Vellumor_Form_Main.h"
#include "widgets/UcFormClasses.h"

#include <mutex>

namespace Vellumor_Form_Main {

namespace {

// Pairs each name the form file can use with the C++ member behind it. The compiler checks the
// member pointers but not the quoted names, so renaming a member leaves its string as it was, and
// that string has to keep matching the form file. A new control or event handler of the form needs
// its own line in this table. SourceMemo, which the font and source view code uses, has no entry,
// so its pointer is not bound here.
void RegisterClass() {
  // The classes of the controls come first, so that they are already known when the form class
  // that holds them is registered below.
  RegisterUcClasses();
  RegisterHtmlControlClass();
  // Each call in the chain adds to the same builder, and Register at the end closes it. The names
  // are spelled exactly like the members, including the mixed styles: Statusbar_Resize has a small
  // b although the field is StatusBar.
  TClassBuilder<TfrmMain>("TfrmMain", ClassInfoOfType<TUcForm>())
      .Resources(&ReaderFormResources())
      .Field("pnlTop", &TfrmMain::pnlTop)
      .Field("btnNavBack", &TfrmMain::btnNavBack)
      .Field("btnNavForward", &TfrmMain::btnNavForward)
      .Field("edtSearch", &TfrmMain::edtSearch)
      .Field("btnGo", &TfrmMain::btnGo)
      .Field("btnSearch", &TfrmMain::btnSearch)
      .Field("btnOptions", &TfrmMain::btnOptions)
      .Field("btnBrowseOriginal", &TfrmMain::btnBrowseOriginal)
      .Field("PageControl", &TfrmMain::PageControl)
      .Field("tabHtml", &TfrmMain::tabHtml)
      .Field("HtmlControl", &TfrmMain::HtmlControl)
      .Field("tabSource", &TfrmMain::tabSource)
      .Field("pnlSourceTop", &TfrmMain::pnlSourceTop)
      .Field("edtSourceTitleUnicode", &TfrmMain::edtSourceTitleUnicode)
      .Field("pnlFind", &TfrmMain::pnlFind)
      .Field("btnFindClose", &TfrmMain::btnFindClose)
      .Field("lblFind", &TfrmMain::lblFind)
      .Field("edtFind", &TfrmMain::edtFind)
      .Field("btnFindNext", &TfrmMain::btnFindNext)
      .Field("btnFindPrevious", &TfrmMain::btnFindPrevious)
      .Field("cbxMatchCase", &TfrmMain::cbxMatchCase)
      .Field("StatusBar", &TfrmMain::StatusBar)
      .Field("mnuPopup", &TfrmMain::mnuPopup)
      .Field("mnuHelp", &TfrmMain::mnuHelp)
      .Field("mnuShowMath", &TfrmMain::mnuShowMath)
      .Field("mnuPopPropFont", &TfrmMain::mnuPopPropFont)
      .Field("mnuPopMonoFont", &TfrmMain::mnuPopMonoFont)
      .Field("mnuRandomPage", &TfrmMain::mnuRandomPage)
      .Field("mnuVellumorOrg", &TfrmMain::mnuVellumorOrg)
      .Field("FontDialog", &TfrmMain::FontDialog)
      .Method("frmMain_Create", &TfrmMain::frmMain_Create)
      .Method("frmMain_Destroy", &TfrmMain::frmMain_Destroy)
      .Method("frmMain_KeyDown", &TfrmMain::frmMain_KeyDown)
      .Method("pnlTop_Resize", &TfrmMain::pnlTop_Resize)
      .Method("btnNavBackClick", &TfrmMain::btnNavBackClick)
      .Method("btnNavForwardClick", &TfrmMain::btnNavForwardClick)
      .Method("edtSearchKeyDown", &TfrmMain::edtSearchKeyDown)
      .Method("btnGoClick", &TfrmMain::btnGoClick)
      .Method("btnSearchClick", &TfrmMain::btnSearchClick)
      .Method("btnOptionsClick", &TfrmMain::btnOptionsClick)
      .Method("btnBrowseOriginal_Click", &TfrmMain::btnBrowseOriginal_Click)
      .Method("Statusbar_Resize", &TfrmMain::Statusbar_Resize)
      .Method("HtmlControl_HotSpotClick", &TfrmMain::HtmlControl_HotSpotClick)
      .Method("HtmlControl_HotSpotCovered", &TfrmMain::HtmlControl_HotSpotCovered)
      .Method("HtmlControlProgress", &TfrmMain::HtmlControlProgress)
      .Method("HtmlControl_KeyDown", &TfrmMain::HtmlControl_KeyDown)
      .Method("HtmlControl_FormSubmit", &TfrmMain::HtmlControl_FormSubmit)
      .Method("HtmlControl_ImageRequest", &TfrmMain::HtmlControl_ImageRequest)
      .Method("btnFindCloseClick", &TfrmMain::btnFindCloseClick)
      .Method("edtFindChange", &TfrmMain::edtFindChange)
      .Method("edtFind_KeyDown", &TfrmMain::edtFind_KeyDown)
      .Method("btnFindNextClick", &TfrmMain::btnFindNextClick)
      .Method("btnFindPreviousClick", &TfrmMain::btnFindPreviousClick)
      .Method("tabSource_Show", &TfrmMain::tabSource_Show)
      .Method("edtKeyDown_SelectAll", &TfrmMain::edtKeyDown_SelectAll)
      .Method("edtKeyDown_ScrollPage", &TfrmMain::edtKeyDown_ScrollPage)
      .Method("mnuPopup_Popup", &TfrmMain::mnuPopup_Popup)
      .Method("mnuHelp_Click", &TfrmMain::mnuHelp_Click)
      .Method("mnuShowMath_Click", &TfrmMain::mnuShowMath_Click)
      .Method("mnuPopPropFont_Click", &TfrmMain::mnuPopPropFont_Click)
      .Method("mnuPopMonoFont_Click", &TfrmMain::mnuPopMonoFont_Click)
      .Method("mnuRandomPage_Click", &TfrmMain::mnuRandomPage_Click)
      .Method("mnuVellumorOrg_Click", &TfrmMain::mnuVellumorOrg_Click)
      .Register(false);
}

} // namespace

// May be called from several places and threads. The first caller does the work, and callers
// arriving meanwhile wait until it is finished, so on return the class is registered for all of
// them. If the registration throws, the flag stays unset and the next call runs RegisterClass
// again from its first line.
void RegisterFormMainClass() {
  // Static, so that all calls share one flag; a flag made anew in each call would let the
  // registration run every time.
  static std::once_flag once;
  // RegisterClass must not come back to RegisterFormMainClass, even indirectly: a nested call_once
  // on the same flag would wait for itself.
  std::call_once(once, RegisterClass);
}

} // namespace Vellumor_Form_Main
