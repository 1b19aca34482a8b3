// Tests of wide forms, the wide application (title, hint, typed characters beyond the
// ANSI range) and the accelerator test.
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"

#include "widgets/UcStdActns.h"

#include "platform/framework/ComCtrls.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class TTestWideEdit : public TEdit {
public:
  explicit TTestWideEdit(TComponent* owner) : TEdit(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"EDIT");
  }
};

class WideForms : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TUcForm>(nullptr);
    FForm->SetBounds(30, 30, 360, 200);
  }
  void TearDown() override {
    Application->OnMessage = nullptr;
    FForm.reset();
    HandleQueued();
  }
  // An edit of the given class on the shown form, with the focus.
  template <class TEdit>
  TEdit* FocusedEdit() {
    auto* edit = new TEdit(FForm.get());
    edit->SetBounds(10, 10, 200, 24);
    edit->SetParent(FForm.get());
    FForm->Show();
    HandleQueued();
    edit->SetFocus();
    HandleQueued();
    return edit;
  }
  std::unique_ptr<TUcForm> FForm;
};

TEST_F(WideForms, WideKeepsTheFormsCaptionInItsUnicodeWindow) {
  const std::u16string caption = u"\u0412\u0438\u043A\u0438 \u4E2D\u6587 \u05E2\u05D1 \u03A9";
  FForm->SetCaption(caption);
  FForm->Show();
  HandleQueued();
  HWND wnd = FForm->GetHandle();
  EXPECT_TRUE(IsWindowUnicode(wnd));
  char16_t buffer[64] = {};
  GetWindowTextW(wnd, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), caption);
  EXPECT_EQ(FForm->GetCaption(), caption);
  EXPECT_EQ(FForm->GetText(), WideToAnsi(caption));
  std::vector<TWidePropInfo> props = FForm->GetWidePublishedProperties();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].Name, "Caption");
}

TEST_F(WideForms, MdiChildrenCannotBeCreatedWithoutAnMdiForm) {
  FForm->SetFormStyle(TFormStyle::fsMDIChild);
  try {
    FForm->HandleNeeded();
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot create form. No MDI forms are currently active");
  }
}

TEST_F(WideForms, TypedCharactersBeyondAnsiReachTheUnicodeWindowWhole) {
  auto* edit = FocusedEdit<TTestWideEdit>();
  std::vector<std::pair<UINT, WPARAM>> seen;
  Application->OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == WM_CHAR || msg.message == WM_NULL)
      seen.emplace_back(msg.message, msg.wParam);
  };
  WinDriver::Text(u"a\u4E2D\U0001F600");
  HandleQueued();
  EXPECT_EQ(GetControlWideText(edit), u"a\u4E2D\U0001F600");
  // The hook hands each wide character to OnMessage and the framework's loop then sees a
  // null message in its place; "a" goes through the framework's loop unchanged.
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_CHAR, 'a'},    {WM_CHAR, 0x4E2D}, {WM_NULL, 0x4E2D}, {WM_CHAR, 0xD83D},
      {WM_NULL, 0xD83D}, {WM_CHAR, 0xDE00}, {WM_NULL, 0xDE00}};
  EXPECT_EQ(seen, expected);
}

// A wide edit that records the characters the dialog keyboard interface asks it about.
class TDialogWatchingEdit : public TTestWideEdit {
public:
  using TTestWideEdit::TTestWideEdit;
  std::vector<WPARAM> Asked;

protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_GETDLGCODE && message.LParam)
      if (auto* msg = reinterpret_cast<MSG*>(message.LParam); msg->message == WM_CHAR)
        Asked.push_back(msg->wParam);
    TTestWideEdit::WndProc(message);
  }
};

TEST_F(WideForms, TypedCharactersBeyondAnsiGoThroughTheDialogWindowsKeyboardInterface) {
  auto* edit = FocusedEdit<TDialogWatchingEdit>();
  Application->SetDialogHandle(FForm->GetHandle());
  WinDriver::Text(u"a\u4E2D");
  HandleQueued();
  Application->SetDialogHandle(nullptr);
  EXPECT_EQ(GetControlWideText(edit), u"a\u4E2D");
  EXPECT_EQ(edit->Asked, (std::vector<WPARAM>{'a', 0x4E2D}));
}

TEST_F(WideForms, WideKeepsTheTitleInTheApplicationWindow) {
  UnicodeApplication()->SetTitle(u"\u0412\u0435\u043B\u043B\u0443\u043C\u043E\u0440");
  EXPECT_EQ(UnicodeApplication()->GetTitle(), u"\u0412\u0435\u043B\u043B\u0443\u043C\u043E\u0440");
  // The window keeps the wide text; the framework's own title is its ANSI form.
  EXPECT_EQ(Application->GetTitle(),
            WideToAnsi(u"\u0412\u0435\u043B\u043B\u0443\u043C\u043E\u0440"));
  UnicodeApplication()->SetTitle(u"Vellumor");
  EXPECT_EQ(UnicodeApplication()->GetTitle(), u"Vellumor");
}

TEST_F(WideForms, PointingAtAControlMakesItsLongWideHintTheApplications) {
  auto* edit = new TTestWideEdit(FForm.get());
  edit->SetBounds(10, 10, 200, 24);
  edit->SetParent(FForm.get());
  SetControlWideHint(edit, u"\u0416 short|\u4E2D\u6587 long");
  std::vector<std::u16string> told;
  Application->OnHint = [&](TObject*) { told.push_back(UnicodeApplication()->GetHint()); };
  FForm->Show();
  HandleQueued();
  WinDriver::MouseMove(edit->GetHandle(), 5, 5);
  HandleQueued();
  Application->OnIdle = [](TObject*, bool& done) { done = false; };
  Application->HandleMessage(); // idle: hints and actions are updated
  Application->OnIdle = nullptr;
  Application->OnHint = nullptr;
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"\u4E2D\u6587 long");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), u"\u4E2D\u6587 long");
  UnicodeApplication()->SetHint(u"\u05E2\u05D1");
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"\u05E2\u05D1");
}

TEST_F(WideForms, StatusBarsGetTheWideHintThroughTheWideHintAction) {
  auto* status = new TStatusBar(FForm.get());
  status->SetParent(FForm.get());
  status->SetSimplePanel(true);
  status->AutoHint = true;
  FForm->Show();
  HandleQueued();
  std::vector<std::u16string> wideHints;
  int hook = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == CM_ACTIONEXECUTE)
      if (auto* a = dynamic_cast<TUcHintAction*>(reinterpret_cast<TBasicAction*>(m.LParam)))
        wideHints.push_back(a->GetHint());
    return false;
  });
  const std::u16string hint = u"\u0416\u0443\u0440\u043D\u0430\u043B \u4E2D";
  UnicodeApplication()->SetHint(hint);
  Application->UnhookMainWindow(hook);
  EXPECT_EQ(wideHints, std::vector<std::u16string>{hint});
  EXPECT_EQ(status->GetSimpleText(), WideToAnsi(hint));
  // Copies of wide hint actions keep the text whole.
  TUcHintAction first(nullptr), second(nullptr);
  first.SetHint(hint);
  second.Assign(&first);
  EXPECT_EQ(second.GetHint(), hint);
}

TEST(WideMainForm, AMainFormThatIsNotWideGetsTheIdleEventControl) {
  // In a child process: the main form is the application's for good once made.
  EXPECT_EXIT(
      {
        UnicodeApplication(); // as the first wide window makes it
        TForm* main = nullptr;
        Application->CreateForm(main);
        main->Show();
        Application->ProcessMessages();
        int idleControls = 0;
        for (int32_t i = 0; i < main->GetControlCount(); ++i)
          if (dynamic_cast<TUcAppIdleEventControl*>(main->GetControl(i))) ++idleControls;
        Application->DestroyComponents();
        std::exit(idleControls == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A hook installed after the wide application's: calling the next hook from it runs the
// wide hook, while that one is installed.
HHOOK gProbeHook = nullptr;
LRESULT ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(gProbeHook, code, wParam, lParam);
}

// Owned by the wide application, so freed with it: tells the pipe whether the message hook
// was still installed then ("S") or already removed ("R"), then destroys the window it asked
// about.
class TExitProbe : public TComponent {
public:
  TExitProbe(TComponent* owner, HWND wide, int pipe)
      : TComponent(owner), FWide(wide), FPipe(pipe) {}
  ~TExitProbe() override {
    MSG msg{FWide, WM_CHAR, 0x4E2D, 0, 0, {0, 0}};
    CallNextHookEx(gProbeHook, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    const char seen = msg.message == WM_NULL ? 'S' : 'R';
    if (write(FPipe, &seen, 1) != 1) _exit(3);
    // Destroyed only now, after the look at the hook: a window left at exit leaks its state.
    DestroyWindow(FWide);
  }

private:
  HWND FWide;
  int FPipe;
};

TEST(WideApplicationShutdown, AtExitTheMessageHookIsRemovedAndTheApplicationFreed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    alarm(20);
    HWND wide =
        CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    new TExitProbe(UnicodeApplication(), wide, fds[1]);
    gProbeHook = SetWindowsHookExW(WH_GETMESSAGE, ProbeHook, nullptr, GetCurrentThreadId());
    std::exit(0);
  }
  close(fds[1]);
  std::string seen;
  char c;
  while (read(fds[0], &c, 1) == 1)
    seen += c;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(seen, "R") << "the application is freed at exit, after its hook was removed";
}

TEST(WideAccelChars, MatchTheCaptionsAcceleratorIgnoringCase) {
  struct Case {
    char16_t key;
    std::u16string caption;
    bool matches;
  } cases[] = {
      {u'f', u"&File", true},  {u'F', u"&file", true},
      {u'x', u"&File", false}, {u'\u0444', u"&\u0424\u0430\u0439\u043B", true},
      {u'a', u"A&&B", false},  {u'b', u"A&&&B", true},
      {u'q', u"Quit", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WideAccelCharMatches(c.key, c.caption), c.matches);
}

} // namespace
