// The welcome and help page.
#include "reader/Vellumor_Form_Main.h"

#include "reader/ReaderPages.h"

namespace Vellumor_Form_Main {

void TfrmMain::ShowWelcomePage(int64_t Position, const std::string& Message, bool IsError) {
  ShowHtml(WelcomePage(Message, IsError, DbFolder, ListDatabaseFiles(DbFolder)));
  // The caption names no article any more: the program and the open database.
  UpdateCaption(u"");
  ClearSourceView();
  if (Position >= 0) HtmlControl->SetDocPosition(Position);
  AddHistory("help://help", Position < 0, false);
}

void TfrmMain::mnuHelp_Click(TObject*) {
  ShowWelcomePage(-1, "", false);
}

} // namespace Vellumor_Form_Main
