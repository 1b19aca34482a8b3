// Tests of Unicode windows grafted onto the framework's controls: creation, the trap's
// message flow, wide texts and hints, and the wide hint window, driven off-screen.
#include "widgets/UcControls.h"
#include "widgets/UcSysUtils.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinDriver.h"

#include "platform/framework/tests/FormFixture.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A wide edit: the framework's edit in a Unicode window of the standard EDIT class.
class TTestWideEdit : public TEdit {
public:
  explicit TTestWideEdit(TComponent* owner) : TEdit(owner) {}
  // The characters as the framework's KeyPress receives them, in its one-byte form.
  std::vector<char> keysPressed;
  using TWinControl::RecreateWnd;

protected:
  // The framework's creation step is replaced, not extended: the window is made as a Unicode one
  // on top of the system's EDIT class.
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"EDIT");
  }
  void KeyPress(char& key) override {
    keysPressed.push_back(key);
    TEdit::KeyPress(key);
  }
};

// A wide control of the framework's own class (painted by itself).
class TTestWidePanel : public TCustomControl {
public:
  explicit TTestWidePanel(TComponent* owner) : TCustomControl(owner) {}

protected:
  // With an empty class name the window gets a Unicode class of its own, named after the framework
  // class of the control.
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"");
  }
};

class UnicodeWindows : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(40, 40, 400, 200);
  }
  // The hint is cancelled first, so that none started by one test carries over into the next.
  void TearDown() override {
    Application->CancelHint();
    TFormFixture::TearDown();
  }
};

// Mixes Chinese, Cyrillic and a character of two UTF-16 units, so a conversion through code page
// 1251 or 1252 cannot keep it whole.
const std::u16string kChinese = u"\u4E2D\u6587 \u0416 \U0001F600";

TEST_F(UnicodeWindows, AWideCaptionSetBeforeTheWindowShowsInIt) {
  auto* panel = Add<TTestWidePanel>(10, 10, 100, 30);
  // Setting the text must not create the window. The text has to be kept aside until GetHandle
  // makes the window, and then appear in it.
  SetControlWideText(panel, kChinese);
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_EQ(GetControlWideText(panel), kChinese);
  HWND wnd = panel->GetHandle();
  EXPECT_TRUE(IsWindowUnicode(wnd));
  std::u16string text(64, u'\0');
  // GetWindowTextW returns the number of units copied, without the terminator, so the buffer is
  // cut to the text itself.
  text.resize(static_cast<size_t>(GetWindowTextW(wnd, text.data(), 64)));
  EXPECT_EQ(text, kChinese);
  EXPECT_EQ(GetControlWideText(panel), kChinese);
  // Found from its window like every framework control.
  EXPECT_EQ(FindControl(wnd), panel);
  // The class is named after the framework's and registered once for all its controls.
  TCreateParams params;
  params.WinClassName = panel->ClassName();
  // The class exists by now, since the panel above has made its window. Registering again must
  // give back the same name rather than fail.
  std::u16string name = RegisterUnicodeClass(params);
  EXPECT_EQ(name, AnsiToWide(panel->ClassName()) + u".UnicodeClass");
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, name.c_str(), &wc));
  EXPECT_EQ(wc.lpfnWndProc, UnicodeCreationHookProc);
  char16_t className[128] = {};
  GetClassNameW(wnd, className, 128);
  EXPECT_EQ(std::u16string(className), name);
  auto* second = Add<TTestWidePanel>(10, 50, 100, 30);
  EXPECT_TRUE(IsWindowUnicode(second->GetHandle()));
}

TEST_F(UnicodeWindows, SettingTheSameTextChangesNothing) {
  auto* panel = Add<TTestWidePanel>(10, 10, 100, 30);
  // The window comes first, so the trap is already in place when the test puts its own hook in
  // front of it.
  panel->HandleNeeded();
  int textChanged = 0;
  // A hook added after the trap's: the trap finds itself behind it by its probe.
  TWndMethod old = panel->WindowProc;
  // The hook counts and then passes every message on; without the call to old the control would
  // receive nothing at all. The previous procedure is captured by value, as the local variable and
  // the hook have separate lifetimes.
  panel->WindowProc = [old, &textChanged](TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED) ++textChanged;
    old(m);
  };
  SetControlWideText(panel, kChinese);
  EXPECT_EQ(textChanged, 1);
  // Repeating the text must send no CM_TEXTCHANGED, so the count stays at 1 and moves to 2 only
  // with a different text.
  SetControlWideText(panel, kChinese);
  EXPECT_EQ(textChanged, 1);
  SetControlWideText(panel, u"other");
  EXPECT_EQ(textChanged, 2);
}

TEST_F(UnicodeWindows, RecreatingTheWindowKeepsTheTextAndTheTrap) {
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  SetControlWideText(edit, kChinese);
  HWND first = edit->GetHandle();
  LONG_PTR trapProc = GetWindowLongW(first, GWL_WNDPROC);
  // Destroys the window and makes a new one, so the text has to be carried across in its wide
  // form; a copy through ANSI would lose characters.
  edit->RecreateWnd();
  HWND second = edit->GetHandle();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindowUnicode(second));
  EXPECT_EQ(GetControlWideText(edit), kChinese);
  // The new window runs through the same trap procedure as the first.
  EXPECT_EQ(GetWindowLongW(second, GWL_WNDPROC), trapProc);
}

TEST_F(UnicodeWindows, FrameworkTextMessagesAreAnsweredInAnsi) {
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  SetControlWideText(edit, u"Caf\u00E9 \u4E2D");
  // The length is counted in ANSI bytes, not in UTF-16 units. With UTF-8 as the ANSI code page the
  // text of 6 units takes 3 + 2 + 1 + 3 = 9 bytes. Computing the expected text keeps the test
  // independent of the code page.
  std::string expected = WideToAnsi(u"Caf\u00E9 \u4E2D");
  EXPECT_EQ(edit->Perform(WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(expected.size()));
  char buffer[64] = {};
  edit->Perform(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(edit->GetText(), expected);
}

TEST_F(UnicodeWindows, CharactersReachTheFrameworkPackedAndTheWindowWhole) {
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  HWND wnd = edit->GetHandle();
  // U+4E2D, then a character beyond the Basic Multilingual Plane as its two units.
  for (char16_t unit : std::u16string(u"a\u4E2D\U0001F600"))
    SendMessageW(wnd, WM_CHAR, unit, 1);
  EXPECT_EQ(GetControlWideText(edit), u"a\u4E2D\U0001F600");
  // Four messages were sent: one for the letter, one for U+4E2D and two for the surrogate pair.
  // KeyPress sees 255 in place of each unit that does not fit a byte, yet the window above
  // received the real characters.
  ASSERT_EQ(edit->keysPressed.size(), 4u);
  EXPECT_EQ(edit->keysPressed[0], 'a');
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(static_cast<uint8_t>(edit->keysPressed[i]), 255);
}

// A unit above 0xFF moves to the high word with 0xFF left in the low one: 0x4E2D becomes
// 0x4E2D00FF. A genuine 0xFF has an empty high word, which is how it is told from a packed unit
// and comes back unchanged.
TEST(CharMessages, PackAndRestore) {
  struct Case {
    WPARAM in, packed, restored;
    char16_t wide;
  } cases[] = {
      {'a', 'a', 'a', u'a'},
      {0xFF, 0xFF, 0xFF, u'\u00FF'},
      {0x4E2D, 0x4E2D00FF, 0x4E2D, u'\u4E2D'},
      {0xD83D, 0xD83D00FF, 0xD83D, u'\xD83D'},
  };
  for (const auto& c : cases) {
    TMessage m{WM_CHAR, c.in, 0, 0};
    PrepareCharMessageForAnsi(m);
    EXPECT_EQ(m.WParam, c.packed);
    EXPECT_EQ(GetCharMessageWideChar(m), c.wide);
    RestoreCharMessage(m);
    EXPECT_EQ(m.WParam, c.restored);
    TMessage s{WM_CHAR, 0, 0, 0};
    // Storing a wide character in a message gives the packed form directly, the same as preparing
    // an ordinary message.
    SetCharMessageWideChar(s, c.wide);
    EXPECT_EQ(s.WParam, c.packed);
  }
  // Only character messages are packed; the same number in a WM_KEYDOWN must pass untouched.
  TMessage other{WM_KEYDOWN, 0x4E2D, 0, 0};
  PrepareCharMessageForAnsi(other);
  EXPECT_EQ(other.WParam, 0x4E2Du);
  EXPECT_TRUE(IsWindowTextMessage(WM_SETTEXT));
  EXPECT_FALSE(IsWindowTextMessage(WM_CHAR));
}

TEST_F(UnicodeWindows, AWindowlessControlReadsBackItsAnsiCaptionChangedDirectly) {
  auto* label = Add<TLabel>(10, 10, 100, 20);
  SetControlWideText(label, kChinese);
  EXPECT_EQ(GetControlWideText(label), kChinese);
  // This bypasses the wide layer. The remembered wide text no longer agrees with the ANSI caption,
  // so the caption wins.
  label->SetCaption("plain");
  EXPECT_EQ(GetControlWideText(label), u"plain");
}

// Without a bar the whole hint serves as both the short and the long one. Further bars belong to
// the long part: "a|b|c" gives "a" and "b|c". A leading bar leaves the short hint empty.
TEST(WideHints, SplitAtTheFirstBar) {
  struct Case {
    std::u16string hint, shortHint, longHint;
  } cases[] = {
      {u"\u4E2D|\u6587 long", u"\u4E2D", u"\u6587 long"},
      {u"whole", u"whole", u"whole"},
      {u"a|b|c", u"a", u"b|c"},
      {u"", u"", u""},
      {u"|long", u"", u"long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideShortHint(c.hint), c.shortHint);
    EXPECT_EQ(WideLongHint(c.hint), c.longHint);
  }
}

TEST_F(UnicodeWindows, EffectiveHintComesFromTheNearestParentWithOne) {
  auto* panel = Add<TTestWidePanel>(10, 10, 200, 100);
  // The form owns the edit but the panel is its parent. The search follows the parents, so it
  // stops at the panel's hint before it reaches the form's.
  auto* inner = new TTestWideEdit(FForm.get());
  inner->SetParent(panel);
  SetControlWideHint(FForm.get(), u"form");
  SetControlWideHint(panel, u"\u4E2D panel");
  EXPECT_EQ(GetEffectiveWideHint(inner), u"\u4E2D panel");
  SetControlWideHint(inner, u"own");
  EXPECT_EQ(GetEffectiveWideHint(inner), u"own");
  EXPECT_TRUE(ControlStoresHint(inner));
}

// The wide layer keeps what the ANSI code page loses (also run under code page 1252).
TEST_F(UnicodeWindows, WideKeepsTextAndHintTheAnsiSideLoses) {
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  auto* label = Add<TLabel>(10, 40, 100, 20);
  // One control that will have a window and one that never has, both without a handle at this
  // point, so the wide text must be held outside any window.
  for (TControl* c : std::vector<TControl*>{edit, label}) {
    SetControlWideText(c, kChinese);
    SetControlWideHint(c, u"\u0416\u0443\u043A|\u4E2D");
    EXPECT_EQ(GetControlWideText(c), kChinese);
    EXPECT_EQ(GetControlWideHint(c), u"\u0416\u0443\u043A|\u4E2D");
    EXPECT_EQ(c->GetText(), WideToAnsi(kChinese));
  }
  // Creating the window must not replace the wide text with the poorer ANSI caption.
  edit->HandleNeeded();
  EXPECT_EQ(GetControlWideText(edit), kChinese);
}

TEST_F(UnicodeWindows, TheApplicationShowsTheWideHintAfterThePause) {
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  SetControlWideHint(edit, u"\u4E2D\u6587 short|\u0416 long");
  edit->SetShowHint(true);
  auto* action = new TAction(FForm.get());
  action->SetShortCut(ShortCut('O', ssCtrl));
  FForm->Show();
  HandleQueued();
  struct Case {
    bool withAction;
    bool changeInShowHint;
    std::u16string shown;
  } cases[] = {
      {false, false, u"\u4E2D\u6587 short"},
      {true, false, u"\u4E2D\u6587 short (Ctrl+O)"},
      {false, true, u"changed"},
  };
  for (const auto& c : cases) {
    Application->CancelHint();
    edit->SetAction(c.withAction ? action : nullptr);
    // Set again after the action, so each case starts from the same hint whatever assigning the
    // action does to it.
    SetControlWideHint(edit, u"\u4E2D\u6587 short|\u0416 long");
    // The handler sees only the ANSI hint. When it changes that string, the changed text has to be
    // shown instead of the stored wide one.
    Application->OnShowHint = [&](std::string& hint, bool&, THintInfo&) {
      if (c.changeInShowHint) hint = "changed";
    };
    // The pointer first goes to an empty spot of the form, outside the edit, so that the next move
    // enters the control anew and starts the pause again.
    WinDriver::MouseMove(FForm->GetHandle(), 300, 150);
    HandleQueued();
    WinDriver::MouseMove(edit->GetHandle(), 10, 10);
    HandleQueued();
    // The test clock is moved just past the pause instead of waiting for it.
    WinDriver::AdvanceClock(static_cast<DWORD>(Application->HintPause + 10));
    HandleQueued();
    // The cast gives null if the framework showed its ordinary hint window instead of the wide
    // one.
    auto* hint = dynamic_cast<TUcCustomHintWindow*>(Application->GetHintWindow());
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->HandleAllocated());
    EXPECT_TRUE(IsWindowUnicode(hint->GetHandle()));
    EXPECT_EQ(hint->GetCaption(), c.shown);
    EXPECT_GT(hint->GetWidth(), 20);
  }
  // The handler holds a reference to the loop's case, which is gone by now, so it must be removed
  // before another hint is shown.
  Application->OnShowHint = nullptr;
  edit->SetAction(nullptr);
  // A picture of the hint to look at (scripts the test fonts have).
  Application->CancelHint();
  SetControlWideHint(edit,
                     u"\u0416\u0443\u0440\u043D\u0430\u043B \u03B1\u03B2\u03B3 caf\u00E9|long");
  WinDriver::MouseMove(FForm->GetHandle(), 300, 150);
  HandleQueued();
  WinDriver::MouseMove(edit->GetHandle(), 10, 10);
  HandleQueued();
  WinDriver::AdvanceClock(static_cast<DWORD>(Application->HintPause + 10));
  HandleQueued();
  THintWindow* hint = Application->GetHintWindow();
  ASSERT_NE(hint, nullptr);
  hint->Repaint();
  SavePictureToLookAt("wide-hint", hint->GetHandle());
}

TEST_F(UnicodeWindows, ListItemsGoWholeThroughTheWideInterfaceElseInAnsi) {
  // A list box that also offers the wide interface. It only records what arrives there, so an item
  // sent the ANSI way would leave the record empty.
  struct TWideList : TListBox, IWideCustomListControl {
    using TListBox::TListBox;
    std::vector<std::u16string> added;
    void AddItem(const std::u16string& item, TObject*) override { added.push_back(item); }
  };
  auto* wide = Add<TWideList>(10, 10, 100, 80);
  auto* plain = Add<TListBox>(120, 10, 100, 80);
  TObject tag;
  WideListControlAddItem(wide, u"\u4E2D\u6587", &tag);
  WideListControlAddItem(plain, u"\u4E2D\u6587", &tag);
  EXPECT_EQ(wide->added, std::vector<std::u16string>{u"\u4E2D\u6587"});
  ASSERT_EQ(plain->GetItems()->GetCount(), 1);
  EXPECT_EQ(plain->GetItems()->Get(0), WideToAnsi(u"\u4E2D\u6587"));
  // The object is passed along with the converted text.
  EXPECT_EQ(plain->GetItems()->GetObject(0), &tag);
}

TEST(LayerHintData, IsRecognisedOnlyWithItsMark) {
  THintInfo info;
  EXPECT_FALSE(IsLayerHintData(nullptr));
  // The layer's window class alone is not enough; the hint data must be set as well. Putting the
  // framework's class back makes the same data unrecognised again.
  info.HintWindowClass = UcHintWindowClassOf<TUcCustomHintWindow>();
  EXPECT_FALSE(IsLayerHintData(&info));
  info.HintData = &info;
  EXPECT_TRUE(IsLayerHintData(&info));
  info.HintWindowClass = THintWindowClassOf<THintWindow>{};
  EXPECT_FALSE(IsLayerHintData(&info));
  // An empty hint string gives an empty wide text.
  info.HintStr.clear();
  EXPECT_EQ(GetHintInfoWideText(info), u"");
}

TEST_F(UnicodeWindows, AHintWindowClassOfItsOwnIsLeftToTheFramework) {
  struct TOtherHint : THintWindow {
    using THintWindow::THintWindow;
  };
  auto* edit = Add<TTestWideEdit>(10, 10, 200, 24);
  SetControlWideHint(edit, u"x");
  THintInfo info;
  info.HintControl = edit;
  info.HintWindowClass = THintWindowClassOf<TOtherHint>{};
  info.HintStr = "x";
  // Sends the hint message straight to the control, so neither the mouse nor the clock is needed.
  edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintData, nullptr);
  // target gives a pointer only while the stored function still holds exactly this type, which
  // shows that the class was not swapped for the layer's own.
  EXPECT_NE(info.HintWindowClass.target<THintWindowClassOf<TOtherHint>>(), nullptr);
}

} // namespace
