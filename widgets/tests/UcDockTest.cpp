// Docking wide forms into the wide page control: the dock manager made after the form's
// window, a docked form on a wide sheet of its own (first line of its caption on the tab),
// its caption following it, floating it again, and a failure while docking. The drags run
// once off-screen with injected input (UcDockDrag) and once on an X server with real
// pointer and key events (SdlX11Dock, under Xvfb with and without openbox).
#include "platform/framework/tests/FormFixture.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The text of tab number index of a page control, as its window shows it.
std::u16string TabText(TPageControl* pages, int index) {
  // Zero-filled, so that a message which writes nothing gives an empty string instead of whatever
  // was on the stack.
  char16_t buffer[256] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 256;
  // Asks the control's window instead of the sheet object. A caption that was stored in the sheet
  // but never passed on to the tab therefore shows up as a difference between this result and
  // GetCaption.
  SendMessageW(pages->GetHandle(), TCM_GETITEMW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// Counts by ownership, not by the list of pages. A sheet taken off the page control but not freed
// would still be counted here while GetPageCount no longer sees it, so the tests check both.
int CountSheets(TComponent* owner) {
  int n = 0;
  for (int32_t i = 0; i < owner->GetComponentCount(); ++i)
    if (dynamic_cast<TTabSheet*>(owner->GetComponent(i))) ++n;
  return n;
}

// The break here is CR LF; other captions below use a lone LF. Either one has to end the text that
// goes to the tab.
const std::u16string kTwoLines = u"Ελληνικά 日本語\r\nsecond line";
const std::u16string kFirstLine = u"Ελληνικά 日本語";

// A page control whose docking fails while a flag is set, after the new sheet was made.
class TFailingPageControl : public TUcPageControl {
public:
  explicit TFailingPageControl(TComponent* owner) : TUcPageControl(owner) {}
  // Read at each docking, so a test can turn the failure on and off on the same page control.
  bool Fail = false;

protected:
  // Throws before the inherited method runs, so with Fail set the client does not get the
  // inherited docking step at all, and what has to be undone is the work done before this call.
  void DoAddDockClient(TControl* client, const RECT& rect) override {
    if (Fail) throw EInvalidOperation("docking failed");
    TUcPageControl::DoAddDockClient(client, rect);
  }
};

// ---------------------------------------------------------------------------
// Off-screen, without drags

class UcDock : public ::testing::Test {
protected:
  // The page control starts without pages, so the first docked control gets index 0. Both forms
  // are shown and their messages handled before a test begins; the document form is a separate
  // top-level window to the right of the host.
  void SetUp() override {
    FHost = std::make_unique<TUcForm>(nullptr);
    FHost->SetBounds(40, 40, 500, 360);
    // Owned by the host form. FPages is a plain pointer to it and must not be used after FHost is
    // reset.
    FPages = new TFailingPageControl(FHost.get());
    FPages->SetParent(FHost.get());
    FPages->SetAlign(TAlign::alClient);
    FPages->SetDockSite(true);
    FHost->Show();
    FDoc = std::make_unique<TUcForm>(nullptr);
    FDoc->SetBounds(600, 80, 300, 200);
    FDoc->SetCaption(kTwoLines);
    FDoc->Show();
    Application->ProcessMessages();
  }
  // The document form goes first. A test may leave it docked, and then it is a child of a sheet
  // that belongs to the host's page control.
  void TearDown() override {
    FDoc.reset();
    FHost.reset();
    Application->ProcessMessages();
  }
  std::unique_ptr<TUcForm> FHost;
  std::unique_ptr<TUcForm> FDoc;
  TFailingPageControl* FPages = nullptr;
};

// Puts a recording function in place of the global dock manager maker, then turns two forms into
// managed dock sites and compares the order of window and manager for each.
TEST_F(UcDock, AFormThatIsADockSiteHasItsWindowBeforeItsDockManager) {
  // Both variables are static so that the lambda can use them without a capture. The saved value
  // is taken just once per process, which holds for repeated runs because the test puts the old
  // function back; the vector, however, has to be cleared each time.
  static const TDockManagerClass saved = DefaultDockTreeClass;
  static std::vector<bool> windowFirst;
  windowFirst.clear();
  // Notes the state of the site, then hands over to the saved function, so the form still gets a
  // real manager and the check in the loop is meaningful.
  DefaultDockTreeClass = [](TWinControl* site) -> TDockManager* {
    windowFirst.push_back(site->HandleAllocated());
    return saved(site);
  };
  TUcForm wide(nullptr);
  TForm plain(nullptr);
  // The casts give the braced list a single element type. The order of the list is the order of
  // the recorded values: wide form first, plain form second. The final comparison also demands
  // exactly two entries, so one manager made per form.
  for (TCustomForm* form : {static_cast<TCustomForm*>(&wide), static_cast<TCustomForm*>(&plain)}) {
    form->SetDockSite(true);
    form->SetUseDockManager(true);
    EXPECT_NE(form->GetDockManager(), nullptr);
  }
  // Restored before the last check. The loop uses EXPECT and not ASSERT, because an early return
  // would leave the test's function installed for later tests.
  DefaultDockTreeClass = saved;
  // The wide form made its window first; the framework's form makes the manager at once.
  EXPECT_EQ(windowFirst, (std::vector<bool>{true, false}));
}

TEST_F(UcDock, ADockedFormShowsOnItsOwnActiveSheetWithTheFirstLineOfItsCaption) {
  // ASSERT, since the lines below read page 0 and would have nothing to read if the docking had
  // failed.
  ASSERT_TRUE(FDoc->ManualDock(FPages));
  ASSERT_EQ(FPages->GetPageCount(), 1);
  auto* sheet = dynamic_cast<TUcTabSheet*>(FPages->GetPage(0));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetCaption(), kFirstLine);
  EXPECT_EQ(TabText(FPages, 0), kFirstLine);
  EXPECT_EQ(FPages->GetActivePage(), sheet);
  EXPECT_TRUE(sheet->GetTabVisible());
  EXPECT_EQ(FDoc->GetParent(), sheet);
  EXPECT_EQ(FDoc->GetHostDockSite(), FPages);
  ASSERT_EQ(FPages->GetDockClientCount(), 1);
  EXPECT_EQ(FPages->GetDockClients(0), FDoc.get());
  EXPECT_FALSE(FDoc->Floating());
  // The form fills its sheet, as a child window that shows.
  const RECT bounds = FDoc->GetBoundsRect(), client = sheet->GetClientRect();
  // The form's bounds are relative to its parent, the sheet, and the client rectangle starts at
  // the sheet's own origin. Equal rectangles therefore mean that the form covers the sheet
  // exactly.
  EXPECT_TRUE(EqualRect(&bounds, &client));
  // Docking has to turn a top-level window into a child window. The floating test below checks
  // that the same bit is gone again.
  EXPECT_TRUE(GetWindowLongPtrA(FDoc->GetHandle(), GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(FDoc->GetHandle()));
  // Its caption, set later, follows it to the tab, up to the first line break.
  FDoc->SetCaption(u"Русский\nтекст");
  EXPECT_EQ(sheet->GetCaption(), u"Русский");
  EXPECT_EQ(TabText(FPages, 0), u"Русский");
  // Just the tab text is cut at the break; the form keeps both lines, so that floating it later
  // can show the whole caption.
  EXPECT_EQ(FDoc->GetCaption(), u"Русский\nтекст");
}

TEST_F(UcDock, AFloatedFormLeavesItsSheetForATopLevelWindowOfItsOwn) {
  ASSERT_TRUE(FDoc->ManualDock(FPages));
  // The rectangle is 260 wide and 180 high, and its corner (700, 300) is away from the place where
  // the form was first shown, so an old position cannot pass for the new one.
  ASSERT_TRUE(FDoc->ManualFloat(RECT{700, 300, 960, 480}));
  Application->ProcessMessages();
  EXPECT_EQ(FPages->GetPageCount(), 0);
  // No page and no owned sheet: the sheet made for the docking has to be freed, not just taken out
  // of the list.
  EXPECT_EQ(CountSheets(FPages), 0);
  EXPECT_EQ(FDoc->GetParent(), nullptr);
  EXPECT_EQ(FDoc->GetHostDockSite(), nullptr);
  EXPECT_EQ(FPages->GetDockClientCount(), 0);
  EXPECT_TRUE(FDoc->Floating());
  EXPECT_FALSE(GetWindowLongPtrA(FDoc->GetHandle(), GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(FDoc->GetHandle()));
  // The corner of the rectangle is the corner of the client area, not of a window frame around it:
  // client point (0, 0) has to map to screen point (700, 300).
  EXPECT_EQ(FDoc->ClientToScreen(POINT{0, 0}).x, 700);
  EXPECT_EQ(FDoc->ClientToScreen(POINT{0, 0}).y, 300);
  EXPECT_EQ(FDoc->GetCaption(), kTwoLines);
}

TEST_F(UcDock, AFailureWhileDockingFreesTheNewSheetAndIsPassedOn) {
  FPages->Fail = true;
  // ManualDock is called directly, so the exception comes back to the caller. In the drag test for
  // the same failure it ends up in Application->OnException instead.
  EXPECT_THROW(FDoc->ManualDock(FPages), EInvalidOperation);
  EXPECT_EQ(FPages->GetPageCount(), 0);
  EXPECT_EQ(CountSheets(FPages), 0);
  // The failed attempt must leave the form as it was before: without parent or dock site, and
  // still visible.
  EXPECT_EQ(FDoc->GetParent(), nullptr);
  EXPECT_EQ(FDoc->GetHostDockSite(), nullptr);
  EXPECT_TRUE(IsWindowVisible(FDoc->GetHandle()));
  // Docking works again once nothing fails.
  FPages->Fail = false;
  // Uses the same form and page control again, so anything left behind by the failed attempt would
  // disturb this one. One sheet, not two, is expected.
  EXPECT_TRUE(FDoc->ManualDock(FPages));
  EXPECT_EQ(CountSheets(FPages), 1);
}

// Docks a panel instead of a form. Its caption was set before the docking and is not copied to the
// new tab, whereas a form's caption is; from then on caption changes reach the tab in both cases.
TEST_F(UcDock, OnlyADockedFormNamesItsNewTabAnotherControlsCaptionComesWithItsNextChange) {
  auto* panel = new TUcPanel(FHost.get());
  panel->SetParent(FHost.get());
  panel->SetBounds(0, 0, 100, 60);
  panel->SetCaption(u"Ǆ panel");
  ASSERT_TRUE(panel->ManualDock(FPages));
  ASSERT_EQ(FPages->GetPageCount(), 1);
  auto* sheet = dynamic_cast<TUcTabSheet*>(FPages->GetPage(0));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetCaption(), u"");
  EXPECT_EQ(TabText(FPages, 0), u"");
  // The test sets no alignment on the panel, only bounds, so this value comes from the docking
  // itself.
  EXPECT_EQ(panel->GetAlign(), TAlign::alClient);
  // The panel's next caption reaches its tab, up to the first line break.
  panel->SetCaption(u"Ǆ panel\nsecond line");
  EXPECT_EQ(sheet->GetCaption(), u"Ǆ panel");
  EXPECT_EQ(TabText(FPages, 0), u"Ǆ panel");
}

// ---------------------------------------------------------------------------
// Drags, off-screen and on an X server

class DockDesktop : public ::testing::Test {
protected:
  // FOnX has to be set first, because Settle and the input helpers choose their path by it. The
  // error hook goes in last, after both forms are up.
  void SetUp() override {
    FOnX = OnXServer();
    FHost = std::make_unique<TUcForm>(nullptr);
    FHost->SetCaption(u"Dock host");
    FHost->SetBounds(40, 60, 520, 380);
    FPages = new TFailingPageControl(FHost.get());
    FPages->SetParent(FHost.get());
    FPages->SetAlign(TAlign::alClient);
    FPages->SetDockSite(true);
    // A sheet that is there from the start, owned by the page control. In the drag tests one page
    // thus means nothing is docked, two mean the form is, and the docked form's sheet has index 1.
    auto* start = new TUcTabSheet(FPages);
    start->SetCaption(u"Start");
    start->SetPageControl(FPages);
    FHost->Show();
    FDoc = std::make_unique<TUcForm>(nullptr);
    FDoc->SetBounds(700, 120, 320, 220);
    FDoc->SetCaption(kTwoLines);
    FDoc->SetColor(static_cast<TColor>(RGB(192, 220, 192)));
    // With docking as the drag kind and automatic drag mode, pressing the left button inside the
    // form begins the dock drag; the tests need no call to start it.
    FDoc->SetDragKind(TDragKind::dkDock);
    FDoc->SetDragMode(TDragMode::dmAutomatic);
    FDoc->Show();
    Settle();
    // A drop is carried out while messages are handled, so an exception in it does not reach the
    // test body. The hook keeps its message in FErrors, where the tests can look.
    Application->OnException = [this](TObject*, Exception& e) {
      FErrors.push_back(e.GetMessage());
    };
  }
  // The hook refers to this fixture and is cleared first, so that nothing raised while the forms
  // go calls it. This also runs after a skipped SetUp, when both form pointers are still null and
  // reset does nothing.
  void TearDown() override {
    Application->OnException = nullptr;
    FDoc.reset();
    FHost.reset();
    Application->ProcessMessages();
  }

  // Off-screen the queue is run three times, so messages posted while others are handled get their
  // turn as well.
  void Settle() {
    if (FOnX)
      TXScreen::Settle();
    else
      for (int i = 0; i < 3; ++i)
        Application->ProcessMessages();
  }
  // The left button pressed at screen point p, the mouse moved to q, and (when release)
  // the button released there.
  void Press(POINT p) {
    // On X the screen point is used as it is. Off-screen each mouse event goes to the host's
    // window, even when the point lies over the document form, and so needs client coordinates of
    // the host.
    if (FOnX) {
      FScreen.ButtonDown(p.x, p.y);
      return;
    }
    const POINT c = Local(p);
    // The pointer is brought to the point before the button goes down, so the press does not
    // arrive with an older pointer position.
    WinDriver::MouseMove(FHost->GetHandle(), c.x, c.y);
    WinDriver::MouseButton(FHost->GetHandle(), c.x, c.y, 0, true);
    Settle();
  }
  void MoveTo(POINT q) {
    if (FOnX) {
      FScreen.DragTo(q.x, q.y);
      return;
    }
    // Sends the same target four times and handles messages after each, so the drag sees several
    // moves at q, not a path leading to it.
    for (int step = 1; step <= 4; ++step) {
      const POINT c = Local(q);
      WinDriver::MouseMove(FHost->GetHandle(), c.x, c.y);
      Settle();
    }
  }
  void Release(POINT q) {
    if (FOnX) {
      FScreen.ButtonUp(q.x, q.y);
      return;
    }
    const POINT c = Local(q);
    WinDriver::MouseButton(FHost->GetHandle(), c.x, c.y, 0, false);
    Settle();
  }
  void Escape() {
    if (FOnX) {
      FScreen.PressKey(XK_Escape);
      return;
    }
    // Down and up together, so that the key does not stay pressed for whatever follows.
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
    Settle();
  }
  // The result may be negative or beyond the host's size, as points outside the host are passed
  // too, such as the grip on the document form.
  POINT Local(POINT p) { return FHost->ScreenToClient(p); }
  // The screen as the user sees it, as picture name (with VELLUMOR_PICTURE_DIR).
  void Picture(const std::string& name) {
    // The name keeps the two kinds of run apart: "over" becomes "dock-x11-over" on X and
    // "dock-over" off-screen.
    const std::string picture = std::string("dock-") + (FOnX ? "x11-" : "") + name;
    if (FOnX)
      SavePictureToLookAt(picture, FScreen);
    else
      SavePictureToLookAt(picture, FHost->GetHandle());
  }
  // The middle of the page control's display area, and of the doc form's client area.
  POINT PagesMiddle() {
    // The display area leaves out the row of tabs, so this point lies on the page and not on a
    // tab.
    const RECT r = FPages->GetDisplayRect();
    return FPages->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // Worked out anew at each call from where the form is now. The point (60, 50) is well inside the
  // client area, so the press lands on the form itself and not on a title bar.
  POINT DocGrip() { return FDoc->ClientToScreen(POINT{60, 50}); }
  // The middle of tab number index.
  POINT TabMiddle(int index) {
    // The message gives the rectangle in client coordinates of the tab control, hence the
    // conversion to the screen.
    RECT r{};
    SendMessageA(FPages->GetHandle(), TCM_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&r));
    return FPages->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // Where the doc form's client area shows on the screen.
  bool DocShownAt(POINT& p) {
    // Asks for the place of the window itself, not for the form's stored position, so a form that
    // merely believes it has moved is noticed. On failure p is left unchanged and false is
    // returned.
    RECT r{};
    if (FOnX) {
      if (!FScreen.Rect(WinDriver::NativeWindow(FDoc->GetHandle()), r)) return false;
    } else if (!ShownWindowRect(FDoc->GetHandle(), r)) {
      return false;
    }
    p = POINT{r.left, r.top};
    return true;
  }
  bool FrameShows() {
    // Looks the frame up by window class alone. No such window counts as not showing, just like
    // one that is hidden.
    const HWND edge = FindWindowW(reinterpret_cast<LPCWSTR>(u"TDockFrame"), nullptr);
    return edge && IsWindowVisible(edge);
  }

  // The test bodies are members so that both fixtures below can run them. An ASSERT leaves just
  // the member, which does no harm as long as the call is the last thing in its test.
  void DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab();
  void DraggingItsTabOutFloatsTheFormAtTheDropPoint();
  void EscapeDuringADragLeavesEverythingWhereItWas();
  void AFailureWhileDockingFreesTheNewSheet();

  bool FOnX = false;
  TXScreen FScreen;
  std::unique_ptr<TUcForm> FHost;
  std::unique_ptr<TUcForm> FDoc;
  TFailingPageControl* FPages = nullptr;
  std::vector<std::string> FErrors;
};

void DockDesktop::DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab() {
  Picture("before");
  Press(DocGrip());
  MoveTo(PagesMiddle());
  // The frame belongs to the time between press and drop, so it is checked before the release here
  // and again, as gone, after it.
  EXPECT_TRUE(FrameShows());
  Picture("over");
  Release(PagesMiddle());
  EXPECT_FALSE(FrameShows());
  ASSERT_EQ(FPages->GetPageCount(), 2);
  auto* sheet = dynamic_cast<TUcTabSheet*>(FPages->GetPage(1));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetCaption(), kFirstLine);
  EXPECT_EQ(TabText(FPages, 1), kFirstLine);
  EXPECT_EQ(FPages->GetActivePage(), sheet);
  EXPECT_EQ(FDoc->GetParent(), sheet);
  const RECT bounds = FDoc->GetBoundsRect(), client = sheet->GetClientRect();
  EXPECT_TRUE(EqualRect(&bounds, &client));
  EXPECT_TRUE(IsWindowVisible(FDoc->GetHandle()));
  // The only place where an exception during the drop would show, as the hook has taken it.
  EXPECT_TRUE(FErrors.empty());
  Settle();
  Picture("docked");
  // The form's new caption reaches its tab.
  FDoc->SetCaption(u"Русский\r\nтекст");
  Settle();
  EXPECT_EQ(TabText(FPages, 1), u"Русский");
  Picture("renamed");
}

void DockDesktop::DraggingItsTabOutFloatsTheFormAtTheDropPoint() {
  // Docked by a direct call, so that this test depends on the tab drag alone and not on a drag
  // onto the page control.
  ASSERT_TRUE(FDoc->ManualDock(FPages));
  Settle();
  ASSERT_EQ(FPages->GetPageCount(), 2);
  // Outside the host, whose bounds end at 40 + 520 = 560 across and 60 + 380 = 440 down, so the
  // release cannot dock the form again.
  const POINT drop{760, 500};
  Press(TabMiddle(1));
  MoveTo(drop);
  EXPECT_TRUE(FrameShows());
  Picture("tab-out");
  Release(drop);
  Settle();
  EXPECT_EQ(FPages->GetPageCount(), 1);
  EXPECT_EQ(CountSheets(FPages), 1);
  EXPECT_EQ(FDoc->GetParent(), nullptr);
  EXPECT_EQ(FDoc->GetHostDockSite(), nullptr);
  EXPECT_FALSE(GetWindowLongPtrA(FDoc->GetHandle(), GWL_STYLE) & WS_CHILD);
  POINT shown{};
  ASSERT_TRUE(DocShownAt(shown));
  // The client area's corner lands exactly on the drop point, without an offset for where the tab
  // was gripped.
  EXPECT_EQ(shown.x, drop.x);
  EXPECT_EQ(shown.y, drop.y);
  // The size given in SetUp comes back, although the form had the size of its sheet while it was
  // docked.
  EXPECT_EQ(FDoc->GetWidth(), 320);
  EXPECT_EQ(FDoc->GetHeight(), 220);
  Picture("floated");
}

void DockDesktop::EscapeDuringADragLeavesEverythingWhereItWas() {
  POINT before{};
  // Measured before the drag instead of taken from SetBounds, since a window manager may have
  // placed the window elsewhere.
  ASSERT_TRUE(DocShownAt(before));
  Press(DocGrip());
  MoveTo(PagesMiddle());
  EXPECT_TRUE(FrameShows());
  Escape();
  EXPECT_FALSE(FrameShows());
  // The button is still down after Escape. Its release over the page control must no longer count
  // as a drop.
  Release(PagesMiddle());
  Picture("escaped");
  EXPECT_EQ(FPages->GetPageCount(), 1);
  EXPECT_EQ(FDoc->GetParent(), nullptr);
  POINT after{};
  ASSERT_TRUE(DocShownAt(after));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

void DockDesktop::AFailureWhileDockingFreesTheNewSheet() {
  FPages->Fail = true;
  Press(DocGrip());
  MoveTo(PagesMiddle());
  Release(PagesMiddle());
  // Exactly one entry: the failure is reported, and reported once.
  EXPECT_EQ(FErrors, std::vector<std::string>{"docking failed"});
  EXPECT_EQ(FPages->GetPageCount(), 1);
  EXPECT_EQ(CountSheets(FPages), 1);
  EXPECT_EQ(FDoc->GetParent(), nullptr);
  EXPECT_TRUE(IsWindowVisible(FDoc->GetHandle()));
  Picture("failed");
}

// This fixture and the next skip under opposite conditions, so one run of the program executes
// just one of the two sets. GTEST_SKIP returns at once, so no form is made in a skipped test.
class UcDockDrag : public DockDesktop {
protected:
  void SetUp() override {
    if (OnXServer()) GTEST_SKIP() << "off-screen input";
    DockDesktop::SetUp();
  }
};

class SdlX11Dock : public DockDesktop {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    DockDesktop::SetUp();
  }
};

// The test has the name of the member it runs. The generated test class has a different, longer
// name, so the call finds the inherited member.
TEST_F(UcDockDrag, DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab) {
  DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab();
}
TEST_F(UcDockDrag, DraggingItsTabOutFloatsTheFormAtTheDropPoint) {
  DraggingItsTabOutFloatsTheFormAtTheDropPoint();
}
TEST_F(UcDockDrag, EscapeDuringADragLeavesEverythingWhereItWas) {
  EscapeDuringADragLeavesEverythingWhereItWas();
}
TEST_F(UcDockDrag, AFailureWhileDockingFreesTheNewSheet) {
  AFailureWhileDockingFreesTheNewSheet();
}
TEST_F(SdlX11Dock, DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab) {
  DraggingTheFloatingFormOntoThePageControlDocksItOnANewActiveTab();
}
TEST_F(SdlX11Dock, DraggingItsTabOutFloatsTheFormAtTheDropPoint) {
  DraggingItsTabOutFloatsTheFormAtTheDropPoint();
}
TEST_F(SdlX11Dock, EscapeDuringADragLeavesEverythingWhereItWas) {
  EscapeDuringADragLeavesEverythingWhereItWas();
}
TEST_F(SdlX11Dock, AFailureWhileDockingFreesTheNewSheet) {
  AFailureWhileDockingFreesTheNewSheet();
}

} // namespace
