// The widget additions of the importer off-screen: the message dialog's layout, keys and
// clipboard text, the string replacement and character classes, the group box's frame and
// accelerator, the progress bar's Unicode window, and the wide clipboard.
#include "widgets/UcClipBrd.h"
#include "widgets/UcComCtrlsProgressBar.h"
#include "widgets/UcDialogsMessage.h"
#include "widgets/UcExtCtrlsImage.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include "platform/framework/tests/HandledInput.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs form modally; input runs once the form shows, from inside its modal loop.
int32_t RunWithInput(TUcMessageForm* form, const std::function<void()>& input) {
  // Set before input runs, because input may handle messages itself and so reach the idle handler
  // again; the keys must be sent once.
  bool sent = false;
  Application->OnIdle = [&](TObject*, bool& done) {
    if (!sent && form->IsShowing()) {
      sent = true;
      input();
    }
    // Not being done keeps the modal loop calling the idle handler instead of waiting for a
    // message, so the handler notices the form as soon as it shows.
    done = false;
  };
  // The tests that run a dialog hold it by a plain pointer and leave it alone once RunModal has
  // returned; those that only measure or show one keep it in a unique_ptr.
  const int32_t result = form->RunModal(0, -1, u"", -1);
  // The handler refers to this function's locals, so it must be gone before the function returns.
  Application->OnIdle = nullptr;
  return result;
}

constexpr TMsgDlgButtons OkCancel =
    MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbCancel);

TEST(UcMessageDialog, ConfirmationWithDefaultCancelAnswersEnterAndEscWithCancel) {
  // A new form is built for each key, since the key ends the dialog. Return reaches Cancel as the
  // default button, Esc reaches it as the cancel button.
  for (WORD key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(key);
    TUcMessageForm* form = BuildWideMessageForm(u"Overwrite?", TMsgDlgType::mtConfirmation,
                                                OkCancel, TMsgDlgBtn::mbCancel);
    EXPECT_EQ(RunWithInput(form, [key] { PressKey(key); }), mrCancel);
  }
  TUcMessageForm* form =
      BuildWideMessageForm(u"Overwrite?", TMsgDlgType::mtConfirmation, OkCancel, TMsgDlgBtn::mbOK);
  // The same key with OK as the default answers OK, which shows that Return follows the default
  // button and is not tied to Cancel.
  EXPECT_EQ(RunWithInput(form, [] { PressKey(VK_RETURN); }), mrOk);
}

TEST(UcMessageDialog, TheDefaultFrameFollowsTheFocusedButton) {
  TUcMessageForm* form = BuildWideMessageForm(u"Overwrite?", TMsgDlgType::mtConfirmation, OkCancel,
                                              TMsgDlgBtn::mbCancel);
  auto* ok = static_cast<TUcButton*>(form->FindComponent("OK"));
  auto* cancel = static_cast<TUcButton*>(form->FindComponent("Cancel"));
  // A missing button gives a null pointer, which the cast passes on, so both are checked before
  // the lambdas below use them.
  ASSERT_TRUE(ok && cancel);
  // Which buttons show the default frame after each key.
  const auto framed = [&] {
    const auto has = [](TUcButton* b) {
      // The button's type is a number in the low style bits, not a flag of its own, so the bits
      // are masked out and compared as a whole.
      return (GetWindowLongPtrW(b->GetHandle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    // Joins the names of all framed buttons, so a frame left behind on the old button would read
    // "OKCancel" and a lost one would give an empty string.
    return std::string(has(ok) ? "OK" : "") + (has(cancel) ? "Cancel" : "");
  };
  std::vector<std::string> seen;
  const int32_t answer = RunWithInput(form, [&] {
    // The first look comes before any key and shows the frame on the default button; the three
    // arrow keys add the other three entries.
    seen.push_back(framed());
    for (WORD key : {VK_LEFT, VK_RIGHT, VK_LEFT}) {
      PressAndHandle(key);
      seen.push_back(framed());
    }
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"Cancel", "OK", "Cancel", "OK"}));
  // Return clicks the button with the frame.
  EXPECT_EQ(answer, mrOk);
}

// The clipboard's Unicode text.
std::u16string ClipboardWideText() {
  // A clipboard that cannot be opened gives the same empty string as one without Unicode text; the
  // caller's comparison fails in both cases.
  if (!OpenClipboard(nullptr)) return u"";
  std::u16string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The string takes a copy while the memory is locked. The handle stays the clipboard's
    // property, so it is unlocked but not freed.
    text = static_cast<const char16_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

TEST(UcMessageDialog, CtrlCCopiesCaptionMessageAndButtons) {
  const std::u16string message = u"This database file already exists:\r\n\r\n/tmp/\u0416.dorv";
  TUcMessageForm* form =
      BuildWideMessageForm(message, TMsgDlgType::mtConfirmation, OkCancel, TMsgDlgBtn::mbCancel);
  // The copy has to happen while the dialog is open; Esc then ends the modal loop. The answer is
  // of no interest here.
  RunWithInput(form, [] {
    PressKey('C', {VK_CONTROL});
    PressKey(VK_ESCAPE);
  });
  const std::u16string line = u"---------------------------\r\n";
  // The expected text has the caption, the message and the buttons between four dashed lines.
  // Button captions stand without their accelerator marks and have three spaces after them, the
  // last one included.
  EXPECT_EQ(ClipboardWideText(),
            line + u"Confirm\r\n" + line + message + u"\r\n" + line + u"OK   Cancel   \r\n" + line);
}

TEST(UcMessageDialog, LayoutFollowsTheAverageCharacterSize) {
  // The two cases take the two branches of the layout: an icon beside a text narrower than the
  // buttons, and no icon with a text that sets the width.
  struct Case {
    const char* name;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    std::u16string message;
  } cases[] = {
      {"icon, two buttons", TMsgDlgType::mtConfirmation, OkCancel, u"Short."},
      {"no icon, wide button", TMsgDlgType::mtCustom,
       MsgDlgButton(TMsgDlgBtn::mbYesToAll) | MsgDlgButton(TMsgDlgBtn::mbNoToAll),
       u"A message long enough to be wider than the buttons below it\tand with a tab."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TUcMessageForm> form(
        BuildWideMessageForm(c.message, c.type, c.buttons, TMsgDlgBtn::mbOK));
    const SIZE a = MeasureAverageCharSize(form->GetCanvas());
    // Distances are given in dialog units, a quarter of the average character width across and an
    // eighth of its height down. With characters of 8 by 16 pixels both margins are 16 and both
    // spacings 20.
    const int hMargin = MulDiv(8, a.cx, 4), vMargin = MulDiv(8, a.cy, 8);
    const int hSpacing = MulDiv(10, a.cx, 4), vSpacing = MulDiv(10, a.cy, 8);
    const bool icon = c.type != TMsgDlgType::mtCustom;
    auto* label = static_cast<TUcLabel*>(form->FindComponent("Message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(form->FindComponent("Image") != nullptr, icon);
    // The text starts after the icon's 32 pixels and a spacing, for example at 16 + 32 + 20 = 68,
    // or right at the margin when there is no icon.
    EXPECT_EQ(label->GetLeft(), icon ? hMargin + 32 + hSpacing : hMargin);
    EXPECT_EQ(label->GetTop(), vMargin);
    std::vector<TUcButton*> buttons;
    // The buttons are found in the order of the form's components, which the checks below take as
    // their order from left to right.
    for (int32_t i = 0; i < form->GetComponentCount(); ++i)
      if (auto* b = dynamic_cast<TUcButton*>(form->GetComponent(i))) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 2u);
    const int width = buttons[0]->GetWidth();
    // 50 units are the least width, 100 pixels for characters 8 wide. A longer caption may widen a
    // button, and then both take the same width.
    EXPECT_GE(width, MulDiv(50, a.cx, 4));
    EXPECT_EQ(buttons[1]->GetWidth(), width);
    EXPECT_EQ(buttons[0]->GetHeight(), MulDiv(14, a.cy, 8));
    // The row of buttons with the gap of 4 units between them: two buttons of 100 pixels and a gap
    // of 8 make 208.
    const int group = 2 * width + MulDiv(4, a.cx, 4);
    // Beside an icon the text row is at least 32 pixels high, so a single line of text does not
    // pull the buttons up into the icon.
    const int textHeight = icon ? std::max(label->GetHeight(), 32) : label->GetHeight();
    EXPECT_EQ(buttons[0]->GetLeft(), (form->GetClientWidth() - group) / 2);
    EXPECT_EQ(buttons[1]->GetLeft(), buttons[0]->GetLeft() + width + MulDiv(4, a.cx, 4));
    EXPECT_EQ(buttons[0]->GetTop(), textHeight + vSpacing + vMargin);
    // The wider of the text row and the button row decides. With a label of 60 the rows are 60 +
    // 20 + 32 = 112 and 208, so the client area is 208 + 32 = 240 wide and the first button starts
    // at (240 - 208) / 2 = 16.
    EXPECT_EQ(form->GetClientWidth(),
              std::max<int>(label->GetWidth() + (icon ? hSpacing + 32 : 0), group) + 2 * hMargin);
    // With the icon's 32 pixels as text height, a button of 28, a spacing of 20 and two margins of
    // 16 the client area is 112 high.
    EXPECT_EQ(form->GetClientHeight(),
              textHeight + buttons[0]->GetHeight() + vSpacing + 2 * vMargin);
  }
  // The custom type takes the application's title.
  UnicodeApplication()->SetTitle(u"Vellumor \u0416");
  EXPECT_EQ(GetMessageCaption(TMsgDlgType::mtCustom), u"Vellumor \u0416");
}

TEST(UcMessageDialog, ShownDialogDrawsIconMessageAndButtons) {
  std::unique_ptr<TUcMessageForm> form(BuildWideMessageForm(
      u"This database file already exists:\r\n\r\n/tmp/\u0416\u0436.dorv\r\n\r\nDo you want to "
      u"overwrite it?",
      TMsgDlgType::mtConfirmation, OkCancel, TMsgDlgBtn::mbCancel));
  form->Show();
  HandleQueued();
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(form->GetHandle(), w, h);
  ASSERT_GT(w, 0);
  SavePictureToLookAt("message-dialog", form->GetHandle());
  // The question icon is drawn in its 32 x 32 box: some of its pixels are blue.
  RECT box{};
  GetWindowRect(form->GetHandle(), &box);
  POINT origin{0, 0};
  // The capture begins at the window's outer corner, while the image's position counts from the
  // client area. The client origin on the screen less the window's corner gives the offset between
  // the two.
  ClientToScreen(form->GetHandle(), &origin);
  auto* image = static_cast<TControl*>(form->FindComponent("Image"));
  int blue = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t p = pixels[static_cast<size_t>((origin.y - box.top + image->GetTop() + y) * w +
                                                    origin.x - box.left + image->GetLeft() + x)];
      // Blue is the low byte and red the third one. White and grey have both equally high and so
      // do not count: 0x0000FF passes, 0xFFFFFF does not.
      if ((p & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x80) ++blue;
    }
  EXPECT_GT(blue, 20);
  form->Hide();
}

TEST(UcMessageDialog, TextIsInThePlatformsMessageFontNotTheProgramsFont) {
  // The programs make their user-interface font Tahoma 16 pixels high; the dialog keeps the
  // desktop's message font all the same, and its message is drawn one line of that high.
  NONCLIENTMETRICSW metrics{};
  // The call reads the structure's size from this field, so it must be set first.
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  // DefFontData gives access to the shared settings themselves, so a copy is kept. It is put back
  // as soon as the form is built, before any check can leave the test early.
  const TFontData saved = DefFontData();
  DefFontData().Name = "Tahoma";
  DefFontData().Height = -16;
  std::unique_ptr<TUcMessageForm> form(BuildWideMessageForm(
      u"One line.", TMsgDlgType::mtInformation, MsgDlgButton(TMsgDlgBtn::mbOK), TMsgDlgBtn::mbOK));
  DefFontData() = saved;
  EXPECT_EQ(form->GetFont()->GetName(), WideToAnsi(metrics.lfMessageFont.lfFaceName));
  EXPECT_EQ(form->GetFont()->GetHeight(), metrics.lfMessageFont.lfHeight);
  auto* label = static_cast<TUcLabel*>(form->FindComponent("Message"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetFont()->GetHeight(), metrics.lfMessageFont.lfHeight);
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  // The message font is measured by itself, apart from the form. It must be selected out of the
  // device context again before it is deleted.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  // Compared with the measured line height and not with lfHeight, which may be negative and then
  // leaves out the font's internal leading.
  EXPECT_EQ(label->GetHeight(), tm.tmHeight);
  EXPECT_EQ(MeasureAverageCharSize(form->GetCanvas()).cy, tm.tmHeight);
}

TEST(UcMessageDialog, HelpButtonAsksTheApplicationsHelpAndKeepsTheDialogOpen) {
  std::vector<std::pair<WORD, intptr_t>> asked;
  Application->OnHelp = [&](WORD command, intptr_t data) {
    asked.emplace_back(command, data);
    // Tells the application that the handler has dealt with the request.
    return true;
  };
  TUcMessageForm* form = BuildWideMessageForm(
      u"Need help?", TMsgDlgType::mtWarning,
      MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbHelp), TMsgDlgBtn::mbOK);
  bool sent = false;
  size_t askedWhileOpen = 0;
  // Does the work of RunWithInput by hand, because this dialog must be run with a help context and
  // a help file.
  Application->OnIdle = [&](TObject*, bool& done) {
    if (!sent && form->IsShowing()) {
      sent = true;
      auto* help = static_cast<TUcButton*>(form->FindComponent("Help"));
      WinDriver::Click(help->GetHandle(), 5, 5);
      // The click is only queued until now; handling it here makes the request arrive before it is
      // counted and while the form is still open.
      HandleQueued();
      askedWhileOpen = asked.size();
      EXPECT_TRUE(form->IsShowing());
      // OK is the cancel button too.
      PressKey(VK_ESCAPE);
    }
    done = false;
  };
  const int32_t result = form->RunModal(4711, -1, u"vellumor.hlp", -1);
  Application->OnIdle = nullptr;
  Application->OnHelp = nullptr;
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(askedWhileOpen, 1u);
  // Together with the count taken in the open dialog this shows that closing it asked for no
  // second help.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, HELP_CONTEXT);
  EXPECT_EQ(asked[0].second, 4711);
  // Without a handler there is no help to show.
  EXPECT_FALSE(Application->HelpContext(4711));
}

TEST(UcMessageDialog, UnknownTypeAndKindRaise) {
  // The casts make values that belong to no message type and no button; they must raise an error
  // instead of giving an empty caption.
  EXPECT_THROW(GetMessageCaption(static_cast<TMsgDlgType>(5)), EUcInternalError);
  EXPECT_THROW(GetButtonCaption(static_cast<TMsgDlgBtn>(11)), EUcInternalError);
  EXPECT_EQ(GetButtonCaption(TMsgDlgBtn::mbNoToAll), u"N&o to All");
  EXPECT_EQ(GetMessageCaption(TMsgDlgType::mtError), u"Error");
}

TEST(WideStringReplaceEx, ReplacesFirstAllWholeWordsAndIgnoringCase) {
  struct Case {
    std::u16string s, from, to;
    // With whole words an occurrence counts only between boundaries: the "cat" in "concat" follows
    // an "n" and stays, the last one before the full stop is replaced.
    bool wholeWord;
    // Without rfReplaceAll the first match alone is replaced. An occurrence refused as part of a
    // word does not use up that one replacement, so "concat cat" becomes "concat dog". An empty
    // search text leaves the string as it is.
    uint32_t flags;
    std::u16string expected;
  } cases[] = {
      {u"a&b&c", u"&", u"", false, rfReplaceAll, u"abc"},
      {u"a&b&c", u"&", u"", false, 0, u"ab&c"},
      {u"cat concat cat.", u"cat", u"dog", true, rfReplaceAll, u"dog concat dog."},
      {u"cat concat cat.", u"cat", u"dog", false, rfReplaceAll, u"dog condog dog."},
      {u"concat cat", u"cat", u"dog", true, 0, u"concat dog"},
      {u"Cat CAT", u"cat", u"dog", false, rfReplaceAll | rfIgnoreCase, u"dog dog"},
      {u"Cat CAT", u"cat", u"dog", false, rfReplaceAll, u"Cat CAT"},
      {u"\u0416\u0436", u"\u0436", u"x", false, rfReplaceAll | rfIgnoreCase, u"xx"},
      // A replacement that makes a new occurrence is not searched again.
      {u"aaa", u"a", u"aa", false, rfReplaceAll, u"aaaaaa"},
      {u"(cat)", u"cat", u"dog", true, rfReplaceAll, u"(dog)"},
      {u"text", u"", u"x", false, rfReplaceAll, u"text"},
      {u"", u"a", u"b", false, rfReplaceAll, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideStringReplaceEx(c.s, c.from, c.to, c.wholeWord, c.flags), c.expected)
        << std::string(c.s.begin(), c.s.end());
}

TEST(WideCharacters, WordBoundariesAndLastCharacter) {
  struct Case {
    char16_t c;
    // The zero character counts as a boundary, and so does the underscore. Half of a surrogate
    // pair does not, so a character beyond 16 bits is treated as part of a word.
    bool boundary;
  } cases[] = {{0, true},     {u' ', true},       {u'\t', true},     {u'.', true},
               {u',', true},  {u'\u3000', true},  {u'\u00BF', true}, {u'a', false},
               {u'7', false}, {u'\u0416', false}, {u'_', true},      {0xD83D, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsWordBoundaryChar(c.c), c.boundary) << int(c.c);
  // The first class is a set of flags, so one bit is tested; the second is a single value per
  // character and is compared whole.
  EXPECT_TRUE(WideCharTypeFlags(u'A', CT_CTYPE1) & C1_UPPER);
  EXPECT_EQ(WideCharTypeFlags(u'A', CT_CTYPE2), C2_LEFTTORIGHT);
  // A class the platform does not know raises its error.
  EXPECT_THROW(WideCharTypeFlags(u'A', 8), EOSError);
  // An empty string has no last character and gives zero, with no error raised.
  EXPECT_EQ(LastWideChar(u""), 0);
  EXPECT_EQ(LastWideChar(u"ab\u0416"), u'\u0416');
}

// The row of a group box's frame top: half the height of "0" in the box's font.
int FrameTop(TUcGroupBox* box) {
  SIZE zero{};
  HDC dc = GetDC(box->GetHandle());
  // A device context from GetDC does not start with the control's font, so the box's font is
  // selected for measuring and the old object put back before the release.
  HGDIOBJ old = SelectObject(dc, box->GetFont()->GetHandle());
  GetTextExtentPoint32W(dc, u"0", 1, &zero);
  SelectObject(dc, old);
  ReleaseDC(box->GetHandle(), dc);
  // Whole-number division: a digit height of 13 puts the line in row 6.
  return zero.cy / 2;
}

class UcImporterControls : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override {
    FForm.reset();
    // Messages left over from the destroyed form are handled here, so that they do not run into
    // the next test.
    HandleQueued();
  }
  std::unique_ptr<TForm> FForm;
};

TEST_F(UcImporterControls, GroupBoxDrawsFrameAndCaptionAndFocusesByAccelerator) {
  auto* box = new TUcGroupBox(FForm.get());
  box->SetBounds(10, 10, 200, 100);
  box->SetParent(FForm.get());
  auto* edit = new TEdit(FForm.get());
  edit->SetBounds(10, 30, 100, 21);
  edit->SetParent(box);
  FForm->Show();
  // The row of the frame's top line: continuous without a caption, broken by the caption's
  // background with one.
  auto frameRowBreaks = [&] {
    HandleQueued();
    // Asks for a full repaint with the background erased, so nothing of the previous caption is
    // left in the captured row.
    InvalidateRect(box->GetHandle(), nullptr, TRUE);
    HandleQueued();
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = WinDriver::Capture(box->GetHandle(), w, h);
    const int top = FrameTop(box);
    // The pixel in column 2 is the reference for the line's colour. It must lie on the frame and
    // left of the caption, or the count would be turned round.
    const uint32_t shadow = pixels[static_cast<size_t>(top * w + 2)];
    int breaks = 0;
    for (int x = 2; x < w - 2; ++x)
      breaks += pixels[static_cast<size_t>(top * w + x)] != shadow;
    return breaks;
  };
  box->SetCaption(u"");
  EXPECT_EQ(frameRowBreaks(), 0);
  box->SetCaption(u"Import &Status \u0416");
  // The caption and its background must cover more than 40 columns of the line.
  EXPECT_GT(frameRowBreaks(), 40);
  // Alt with the accelerator focuses the box's first control; another letter does nothing.
  auto* outside = new TButton(FForm.get());
  outside->SetBounds(220, 10, 60, 25);
  outside->SetParent(FForm.get());
  auto altKey = [](WORD vk) { PressAndHandle(vk, {VK_MENU}); };
  outside->SetFocus();
  HandleQueued();
  altKey('Q');
  EXPECT_EQ(GetFocus(), outside->GetHandle());
  // The caption marks the S of "Status". The focus goes to the edit, the one control inside the
  // box, not to the box itself.
  altKey('S');
  EXPECT_EQ(GetFocus(), edit->GetHandle());
}

// A colour as a captured pixel (0x00RRGGBB).
uint32_t ColorPixel(COLORREF c) {
  // A COLORREF has red in its low byte while a captured pixel has blue there, so the two change
  // places: 0x0000FF becomes 0xFF0000.
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
uint32_t SysColorPixel(int index) {
  return ColorPixel(GetSysColor(index));
}

TEST_F(UcImporterControls, GroupBoxFrameFollowsThe3DLook) {
  // The 3D look draws a shadow line with a highlight line inside it; without it one line
  // in the window-frame colour over the box's own colour. A box follows its parent's
  // look until it is given one of its own.
  struct Case {
    const char* name;
    bool formCtl3D;
    // Three states are needed, because giving a box its parent's value is not the same as leaving
    // it to follow the parent.
    int boxCtl3D; // -1: follows the form
    bool drawn3D;
  } cases[] = {{"3D", true, -1, true},
               {"form without 3D", false, -1, false},
               {"box without 3D on a 3D form", true, 0, false},
               {"box with 3D on a flat form", false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->SetCtl3D(c.formCtl3D);
    auto* box = new TUcGroupBox(form.get());
    box->SetBounds(10, 10, 200, 100);
    // Set before the box gets its parent, so the cases with a look of their own also show that
    // taking on a parent does not overwrite it.
    if (c.boxCtl3D >= 0) box->SetCtl3D(c.boxCtl3D == 1);
    box->SetParent(form.get());
    box->SetCaption(u"Import Status");
    form->Show();
    HandleQueued();
    EXPECT_EQ(box->GetCtl3D(), c.drawn3D);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = WinDriver::Capture(box->GetHandle(), w, h);
    SavePictureToLookAt(std::string("group-box-") + (c.drawn3D ? "3d" : "flat"), box->GetHandle());
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; };
    // The column 40 pixels from the right edge lies past the short caption, where the top line is
    // unbroken.
    const int top = FrameTop(box), right = w - 40, bottom = h - 1;
    // The box's colour may be a system colour's number, which ColorToRGB turns into real red,
    // green and blue before the comparison.
    const uint32_t facePixel = ColorPixel(ColorToRGB(box->GetColor()));
    if (c.drawn3D) {
      EXPECT_EQ(at(right, top), SysColorPixel(COLOR_BTNSHADOW));
      EXPECT_EQ(at(right, top + 1), SysColorPixel(COLOR_BTNHIGHLIGHT));
      EXPECT_EQ(at(0, 50), SysColorPixel(COLOR_BTNSHADOW));
      EXPECT_EQ(at(1, 50), SysColorPixel(COLOR_BTNHIGHLIGHT));
      // The highlight frame lies one pixel down and to the right of the shadow frame, so in the
      // bottom row the highlight is the outer line.
      EXPECT_EQ(at(50, bottom), SysColorPixel(COLOR_BTNHIGHLIGHT));
    } else {
      EXPECT_EQ(at(right, top), SysColorPixel(COLOR_WINDOWFRAME));
      EXPECT_EQ(at(right, top + 1), facePixel);
      EXPECT_EQ(at(0, 50), SysColorPixel(COLOR_WINDOWFRAME));
      EXPECT_EQ(at(1, 50), facePixel);
      EXPECT_EQ(at(50, bottom), SysColorPixel(COLOR_WINDOWFRAME));
    }
    form.reset();
    HandleQueued();
  }
}

TEST_F(UcImporterControls, ProgressBarHasAUnicodeWindowAndWideHint) {
  auto* bar = new TUcProgressBar(FForm.get());
  bar->SetBounds(10, 10, 200, 18);
  bar->SetParent(FForm.get());
  bar->SetHint(u"\u0416 progress");
  bar->SetPosition(40);
  FForm->Show();
  HandleQueued();
  EXPECT_TRUE(IsWindowUnicode(bar->GetHandle()));
  // Asks the window itself, since the position was set before the form was shown and has to have
  // reached the control.
  EXPECT_EQ(SendMessageW(bar->GetHandle(), PBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(bar->GetHint(), u"\u0416 progress");
  auto* image = new TUcImage(FForm.get());
  // This image has no parent, so its hint must be kept without the help of a form that shows it.
  image->SetHint(u"\u0436 image");
  EXPECT_EQ(image->GetHint(), u"\u0436 image");
}

TEST_F(UcImporterControls, ImageHoldsTheLayersPictureWhichStillSizesAndPaintsIt) {
  auto* image = new TUcImage(FForm.get());
  image->SetBounds(10, 10, 105, 105);
  image->SetAutoSize(true);
  image->SetParent(FForm.get());
  ASSERT_NE(dynamic_cast<TUcPicture*>(image->GetPicture()), nullptr);
  // A picture put in after creation still reaches the image: it takes the picture's size
  // and shows it.
  TBitmap bitmap;
  bitmap.SetSize(24, 16);
  // The number is a COLORREF, so this is red, which the captured pixel below shows as 0xFF0000.
  bitmap.GetCanvas()->GetBrush()->SetColor(0x0000FF);
  bitmap.GetCanvas()->FillRect(RECT{0, 0, 24, 16});
  image->GetPicture()->Assign(&bitmap);
  // Automatic sizing replaces the 105 by 105 given above with the size of the bitmap.
  EXPECT_EQ(image->GetWidth(), 24);
  EXPECT_EQ(image->GetHeight(), 16);
  FForm->Show();
  HandleQueued();
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(FForm->GetHandle(), w, h);
  POINT origin{0, 0};
  ClientToScreen(FForm->GetHandle(), &origin);
  RECT box{};
  GetWindowRect(FForm->GetHandle(), &box);
  // The point (20, 18) of the client area lies inside the image, which starts at (10, 10) and now
  // covers 24 by 16 pixels.
  const uint32_t shown =
      pixels[static_cast<size_t>((origin.y - box.top + 18) * w + origin.x - box.left + 20)];
  EXPECT_EQ(shown, 0xFF0000u);
}

TEST(UcClipboard, SetWideTextPutsBothForms) {
  const std::u16string text = u"\u0416 and \U0001F600";
  WideClipboard()->SetWideText(text);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Read through the system's own calls, so the check does not depend on the class that wrote the
  // text. The handle remains the clipboard's and is not freed.
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(data))), text);
  GlobalUnlock(data);
  CloseClipboard();
  // The ANSI form is what the code page can hold of it.
  EXPECT_EQ(Clipboard()->GetAsText(), WideToAnsi(text));
}

} // namespace
