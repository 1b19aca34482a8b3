// The base of dialogs with their own window procedure, off-screen: a dialog window bound to
// it, its show and close events, its default handling by the window's own procedure, the
// task windows around it and the help request while it runs.
#include "widgets/UcDialogsCommon.h"

#include "platform/framework/StdCtrls.h"
#include "platform/win/WinCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A dialog made of a static window, shown for the length of a call.
class TTestDialog : public TUcCommonDialog {
public:
  using TUcCommonDialog::TUcCommonDialog;
  BOOL Run(const std::function<void(HWND)>& whileShown) {
    return TaskModalDialog([&] {
      RegisterStandardControls();
      HWND wnd = CreateWindowExA(0, "STATIC", "Dialog", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
      AttachWindow(wnd);
      SendMessageA(wnd, WM_INITDIALOG, 0, 0);
      whileShown(wnd);
      DestroyWindow(wnd);
      return TRUE;
    });
  }

protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_USER) throw Exception("The dialog failed");
    TUcCommonDialog::WndProc(message);
  }
};

TEST(UcCommonDialog, ShowsAndClosesAroundItsWindowWhoseOwnProcedureIsTheDefault) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 200, 100);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  form->Show();
  edit->SetFocus();
  TTestDialog dialog(nullptr);
  std::vector<std::pair<std::string, HWND>> events;
  dialog.OnShow = [&](TObject*) { events.emplace_back("show", dialog.GetHandle()); };
  dialog.OnClose = [&](TObject*) { events.emplace_back("close", dialog.GetHandle()); };
  HWND shown = nullptr;
  bool formEnabled = true;
  std::string text;
  EXPECT_TRUE(dialog.Run([&](HWND wnd) {
    shown = wnd;
    formEnabled = IsWindowEnabled(form->GetHandle());
    SetWindowTextA(wnd, "Changed");
    char buffer[32] = {};
    GetWindowTextA(wnd, buffer, sizeof buffer);
    text = buffer;
  }));
  EXPECT_EQ(text, "Changed");
  // OnClose comes after the window's own destruction handling, while it is still bound.
  const std::vector<std::pair<std::string, HWND>> expected = {{"show", shown}, {"close", shown}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(dialog.GetHandle(), nullptr);
  EXPECT_FALSE(formEnabled);
  EXPECT_TRUE(IsWindowEnabled(form->GetHandle()));
  EXPECT_EQ(GetFocus(), edit->GetHandle());
  EXPECT_TRUE(dialog.Ctl3D);
}

TEST(UcCommonDialog, HelpRequestShowsTheHelpContextOnlyWhileTheDialogRuns) {
  std::vector<std::pair<WORD, intptr_t>> asked;
  Application->OnHelp = [&](WORD command, intptr_t data) {
    asked.emplace_back(command, data);
    return true;
  };
  auto requestHelp = [] {
    SendMessageA(Application->GetHandle(), CommonDialogHelpMessage(), 0, 0);
  };
  EXPECT_EQ(CommonDialogHelpMessage(), RegisterWindowMessageA("commdlg_help"));
  TTestDialog dialog(nullptr);
  dialog.Run([&](HWND) { requestHelp(); });
  EXPECT_TRUE(asked.empty()) << "no help context";
  dialog.HelpContext = 42;
  dialog.Run([&](HWND) { requestHelp(); });
  requestHelp();
  Application->OnHelp = nullptr;
  const std::vector<std::pair<WORD, intptr_t>> expected = {{HELP_CONTEXT, 42}};
  EXPECT_EQ(asked, expected);
}

TEST(UcCommonDialog, AnExceptionInItsWindowProcedureGoesToTheApplication) {
  std::string reported;
  Application->OnException = [&](TObject*, Exception& e) { reported = e.GetMessage(); };
  TTestDialog dialog(nullptr);
  dialog.Run([](HWND wnd) { SendMessageA(wnd, WM_USER, 0, 0); });
  Application->OnException = nullptr;
  EXPECT_EQ(reported, "The dialog failed");
}

} // namespace
