// The viewer's answers to injected input off-screen: hovering links (events and cursor),
// clicks and link following, keys and the wheel, double clicks, right clicks, drag
// selection, panning, find and the selection operations, the history and image
// requests.
#include "htmlview/tests/HtmlControlFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlSelects.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class HtmlControlInput : public HtmlControlFixture {
protected:
  HWND Panel() { return viewer->GetPaintPanel()->GetHandle(); }

  // A panel point on the first character of the first occurrence of Text (any case).
  POINT PointOf(const std::u16string& text) {
    TSectionList* doc = viewer->GetDocument();
    const int32_t pos = doc->SearchForward(0, WideLowerCase(text), false);
    EXPECT_GE(pos, 0);
    int32_t x = 0, y = 0;
    EXPECT_TRUE(doc->PointOfPosition(viewer->GetPaintPanel()->GetCanvas(), pos, x, y));
    return POINT{x + 2, y - doc->ScrollY + 8};
  }

  void MoveTo(POINT p) {
    WinDriver::MouseMove(Panel(), p.x, p.y);
    Pump();
  }

  void ClickAt(POINT p) {
    WinDriver::MouseMove(Panel(), p.x, p.y);
    WinDriver::Click(Panel(), p.x, p.y);
    Pump();
  }

  // Key pressed, with Modifier held around it when not 0, and handled.
  void Press(WORD key, WORD modifier = 0) {
    modifier ? PressKey(key, {modifier}) : PressKey(key);
    Pump();
  }

  static std::string LongPage() {
    std::string html = "<html><body><pre>" + std::string(120, 'x') + "</pre>";
    for (int i = 0; i < 80; ++i)
      html += "<p>Paragraph " + std::to_string(i) + "</p>";
    return html + "</body></html>";
  }
};

const char* const LinkPage =
    "<html><body><p>Plain words before <a href=\"first.htm\" title=\"First page\">first "
    "link</a> and <a href=\"first.htm\">again</a> then <a href=\"#end\">jump</a>.</p>"
    "<p>"
    "Filler text that is long enough to need a few lines in this narrow view. "
    "Filler text that is long enough to need a few lines in this narrow view. "
    "Filler text that is long enough to need a few lines in this narrow view.</p>"
    "<p>More filler</p><p>More filler</p><p>More filler</p><p>More filler</p>"
    "<p>More filler</p><p>More filler</p><p id=\"end\">The end</p></body></html>";

TEST_F(HtmlControlInput, HoveringLinksReportsThemAndChangesTheCursor) {
  Make(300, 200);
  Load(LinkPage);
  std::vector<std::string> covered;
  viewer->OnHotSpotCovered = [&](TObject* sender, const std::string& src) {
    EXPECT_EQ(sender, viewer);
    covered.push_back(src);
  };
  MoveTo(PointOf(u"first link"));
  EXPECT_EQ(covered, std::vector<std::string>{"first.htm"});
  EXPECT_EQ(viewer->GetPaintPanel()->GetCursor(), crHtmlLink);
  EXPECT_EQ(viewer->CurrentUrl, "first.htm");
  EXPECT_EQ(viewer->CurrentLinkText, u"first link");
  EXPECT_EQ(viewer->CurrentTitle, "First page");
  EXPECT_TRUE(viewer->GetHotSpotTimer()->GetEnabled());
  // Another link to the same place: no new event.
  MoveTo(PointOf(u"again"));
  EXPECT_EQ(covered.size(), 1u);
  // Plain text shows the text cursor and ends the hot spot.
  MoveTo(PointOf(u"Plain"));
  EXPECT_EQ(covered, (std::vector<std::string>{"first.htm", ""}));
  EXPECT_EQ(viewer->GetPaintPanel()->GetCursor(), crIBeam);
  EXPECT_FALSE(viewer->GetHotSpotTimer()->GetEnabled());
  // Leaving the panel from a link is noticed by the timer.
  MoveTo(PointOf(u"jump"));
  EXPECT_EQ(covered.back(), "#end");
  WinDriver::MouseMove(FForm->GetHandle(), 320, 10);
  Pump();
  WinDriver::AdvanceClock(250);
  Pump();
  EXPECT_EQ(covered.back(), "");
  EXPECT_FALSE(viewer->GetHotSpotTimer()->GetEnabled());
  EXPECT_EQ(viewer->CurrentUrl, "");
}

// A style sheet that underlines links only under the mouse, as the reader's does: the whole
// link, both of its lines, is drawn underlined while the mouse is over any piece of it, and
// as before once the mouse leaves it.
TEST_F(HtmlControlInput, ALinkUnderTheMouseTakesItsHoverStyleOnEveryLine) {
  Make(300, 200);
  Load("<html><head><style>a{text-decoration:none} a:hover{text-decoration:underline}"
       "</style></head><body><p>Words before <a href=\"long.htm\">a long link that runs "
       "on over two lines</a> and after.</p><p>Other words</p></body></html>");
  int w = 0, h = 0;
  const std::vector<uint32_t> before = Pixels(w, h);
  const POINT start = PointOf(u"a long"), end = PointOf(u"lines");
  ASSERT_GT(end.y, start.y); // the link runs on over two lines
  SavePictureToLookAt("hover-before", Panel());

  // The rows that changed, from the top of the panel.
  const auto changedRows = [&](const std::vector<uint32_t>& now) {
    std::vector<int> rows;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((now[static_cast<size_t>(y * w + x)] & 0xFFFFFF) !=
            (before[static_cast<size_t>(y * w + x)] & 0xFFFFFF)) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  for (const POINT& p : {start, end}) {
    MoveTo(p);
    const std::vector<uint32_t> hovered = Pixels(w, h);
    if (p.y == start.y) SavePictureToLookAt("hover-over", Panel());
    // An underline under each of the two lines, and nothing else changed.
    const std::vector<int> rows = changedRows(hovered);
    ASSERT_FALSE(rows.empty());
    bool first = false, second = false;
    for (int y : rows) {
      first |= y > start.y - 8 && y < end.y - 8;
      second |= y > end.y - 8 && y < end.y + 12;
      EXPECT_TRUE(y > start.y - 8 && y < end.y + 12) << y;
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
  }
  MoveTo(PointOf(u"Other"));
  EXPECT_TRUE(changedRows(Pixels(w, h)).empty());
}

TEST_F(HtmlControlInput, ClicksOnLinksFireTheClickEventAndFollowAnchors) {
  Make(300, 200);
  Load(LinkPage);
  std::vector<std::string> clicked;
  bool handle = true;
  viewer->OnHotSpotClick = [&](TObject* sender, const std::string& src, bool& handled) {
    EXPECT_EQ(sender, viewer);
    EXPECT_FALSE(handled);
    clicked.push_back(src);
    handled = handle;
  };
  ClickAt(PointOf(u"first link"));
  EXPECT_EQ(clicked, std::vector<std::string>{"first.htm"});
  EXPECT_TRUE(viewer->LinkFollowed);
  // Handled: the viewer does nothing more; not handled: a same-page anchor is followed.
  handle = false;
  ClickAt(PointOf(u"jump"));
  EXPECT_EQ(clicked.back(), "#end");
  EXPECT_GT(viewer->GetVScrollPos(), 0);
  EXPECT_EQ(viewer->GetVisitedList()->Get(0), "#end");
  // A Shift+click follows nothing.
  viewer->SetVScrollPos(0);
  Pump();
  const POINT p = PointOf(u"first link");
  WinDriver::Key(VK_SHIFT, true);
  ClickAt(p);
  WinDriver::Key(VK_SHIFT, false);
  EXPECT_EQ(clicked.size(), 2u);
  // A press that drags a selection over the link follows nothing either.
  const POINT from = PointOf(u"Plain");
  WinDriver::MouseMove(Panel(), from.x, from.y);
  WinDriver::MouseButton(Panel(), from.x, from.y, 0, true);
  WinDriver::MouseMove(Panel(), p.x + 20, p.y);
  WinDriver::MouseButton(Panel(), p.x + 20, p.y, 0, false);
  Pump();
  EXPECT_EQ(clicked.size(), 2u);
  EXPECT_LT(viewer->GetSelectionLength(), 0); // the caret stands at the end
  EXPECT_EQ(viewer->GetSelectedText().substr(0, 11), u"Plain words");
}

TEST_F(HtmlControlInput, WithSelectionOffAClickFollowsALinkAfterAFind) {
  Make(300, 200);
  Load(LinkPage);
  std::vector<std::string> clicked;
  viewer->OnHotSpotClick = [&](TObject*, const std::string& src, bool& handled) {
    clicked.push_back(src);
    handled = true;
  };
  viewer->SetNoSelect(true);
  ASSERT_TRUE(viewer->FindText(u"words", false, false));
  ASSERT_NE(viewer->GetSelectionLength(), 0);
  ClickAt(PointOf(u"first link"));
  EXPECT_EQ(clicked, std::vector<std::string>{"first.htm"});
  // A press beside the text collapses the selection too.
  viewer->SetCaretPosition(0);
  ASSERT_TRUE(viewer->FindText(u"words", false, false));
  ClickAt(POINT{250, 150});
  EXPECT_EQ(viewer->GetSelectionLength(), 0);
  EXPECT_EQ(viewer->GetSelectedText(), u"");
  // Drags select nothing while selection is off.
  const POINT from = PointOf(u"Plain");
  WinDriver::MouseButton(Panel(), from.x, from.y, 0, true);
  WinDriver::MouseMove(Panel(), from.x + 60, from.y);
  WinDriver::MouseButton(Panel(), from.x + 60, from.y, 0, false);
  Pump();
  EXPECT_EQ(viewer->GetSelectedText(), u"");
}

TEST_F(HtmlControlInput, KeysScrollByTheirSteps) {
  Make(300, 200);
  Load(LongPage());
  viewer->SetFocus();
  Pump();
  const int32_t large = viewer->GetPaintPanel()->GetHeight() - 16;
  const int32_t most = viewer->DocHeight - viewer->GetPaintPanel()->GetHeight();
  struct Case {
    WORD key, modifier;
    int32_t want; // from 200
  };
  const Case cases[] = {
      {VK_DOWN, 0, 216},           {VK_UP, 0, 184},
      {VK_NEXT, 0, 200 + large},   {VK_PRIOR, 0, 200 - large},
      {VK_SPACE, 0, 200 + large},  {VK_SPACE, VK_SHIFT, 200 - large},
      {VK_SPACE, VK_CONTROL, 200}, {VK_HOME, 0, 0},
      {VK_HOME, VK_CONTROL, 0},    {VK_HOME, VK_SHIFT, 200},
      {VK_END, 0, most},           {VK_END, VK_CONTROL, most},
      {VK_DOWN, VK_SHIFT, 200},    {'A', 0, 200},
  };
  for (const Case& c : cases) {
    viewer->SetVScrollPos(200);
    Pump();
    Press(c.key, c.modifier);
    EXPECT_EQ(viewer->GetVScrollPos(), c.want) << c.key << " " << c.modifier;
    EXPECT_EQ(viewer->GetDocument()->ScrollY, c.want);
  }
  viewer->SetHScrollPos(0);
  Press(VK_RIGHT);
  Press(VK_RIGHT);
  EXPECT_EQ(viewer->GetHScrollPos(), 30);
  Press(VK_LEFT);
  EXPECT_EQ(viewer->GetHScrollPos(), 15);
  // Sideways steps take no notice of the modifiers held (the reader's window keeps
  // Alt+Left and Alt+Right, its history's keys, from reaching the viewer).
  int32_t at = 15;
  for (WORD modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    Press(VK_RIGHT, modifier);
    EXPECT_EQ(viewer->GetHScrollPos(), at + 15) << "Right with " << modifier;
    Press(VK_LEFT, modifier);
    EXPECT_EQ(viewer->GetHScrollPos(), at) << "Left with " << modifier;
    Press(VK_RIGHT, modifier);
    at += 15;
  }
}

TEST_F(HtmlControlInput, TheWheelScrollsThreeLinesAnyDelta) {
  Make(300, 200);
  Load(LongPage());
  viewer->SetFocus();
  const std::pair<int, int32_t> cases[] = {{-120, 248}, {120, 152}, {-30, 248}, {240, 152}};
  for (auto [delta, want] : cases) {
    viewer->SetVScrollPos(200);
    WinDriver::MouseWheel(Panel(), 50, 50, delta);
    Pump();
    EXPECT_EQ(viewer->GetVScrollPos(), want) << delta;
  }
  bool asked = false;
  viewer->OnMouseWheel = [&](TObject*, TShiftState, int, POINT, bool& handled) {
    asked = true;
    handled = true;
  };
  viewer->SetVScrollPos(200);
  WinDriver::MouseWheel(Panel(), 50, 50, -120);
  Pump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(viewer->GetVScrollPos(), 200);
  viewer->OnMouseWheel = nullptr;
  viewer->SethtOptions(viewer->GethtOptions() | htNoWheelMouse);
  WinDriver::MouseWheel(Panel(), 50, 50, -120);
  Pump();
  EXPECT_EQ(viewer->GetVScrollPos(), 200);
}

TEST_F(HtmlControlInput, DoubleClickSelectsAWordUnlessALinkWasFollowed) {
  Make(300, 200);
  Load(LinkPage);
  std::vector<int> doubles;
  viewer->OnMouseDouble = [&](TObject*, TMouseButton button, TShiftState, int x, int) {
    EXPECT_EQ(button, TMouseButton::mbLeft);
    doubles.push_back(x);
  };
  const POINT p = PointOf(u"words");
  SendMessageA(Panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x + 5, p.y));
  Pump();
  EXPECT_EQ(viewer->GetSelectedText(), u"words");
  EXPECT_EQ(viewer->CaretPosition, viewer->GetDocument()->SelStart);
  EXPECT_EQ(doubles, std::vector<int>{p.x + 5});
  int32_t before, after;
  std::u16string word;
  EXPECT_FALSE(viewer->GetWordAtPoint(290, 190, before, after, word));
  viewer->OnHotSpotClick = [](TObject*, const std::string&, bool& handled) { handled = true; };
  const POINT link = PointOf(u"first link");
  ClickAt(link);
  SendMessageA(Panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(link.x, link.y));
  Pump();
  EXPECT_EQ(viewer->GetSelectedText(), u"");
  EXPECT_EQ(doubles.size(), 1u);
}

TEST_F(HtmlControlInput, RightClicksTellTheLinkAndTheWord) {
  Make(300, 200);
  Load(LinkPage);
  std::vector<std::string> seen;
  TRightClickParameters* given = nullptr;
  viewer->OnRightClick = [&](TObject*, TRightClickParameters* parameters) {
    given = parameters;
    seen.push_back(parameters->LinkUrl + "|" + UTF8Encode(parameters->WordUnderMouse));
    EXPECT_FALSE(viewer->GetHotSpotTimer()->GetEnabled());
  };
  for (const char16_t* at : {u"first link", u"Plain"}) {
    const POINT p = PointOf(at);
    WinDriver::MouseButton(Panel(), p.x, p.y, 1, true);
    WinDriver::MouseButton(Panel(), p.x, p.y, 1, false);
    Pump();
    EXPECT_TRUE(viewer->GetHotSpotTimer()->GetEnabled());
  }
  EXPECT_NE(given, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"first.htm|first", "|Plain"}));
}

TEST_F(HtmlControlInput, MiddleButtonPansUntilTheNextPress) {
  Make(300, 200);
  Load(LongPage());
  viewer->SetVScrollPos(200);
  WinDriver::MouseMove(Panel(), 100, 50);
  WinDriver::MouseButton(Panel(), 100, 50, 2, true);
  WinDriver::MouseButton(Panel(), 100, 50, 2, false);
  Pump();
  EXPECT_TRUE(viewer->Panning);
  EXPECT_EQ(viewer->GetPaintPanel()->GetCursor(), crHtmlPanUpDown);
  // Beyond the dead zone the loop runs; the press queued behind the move ends it after
  // its first step (70 pixels down: 32 pixels a step).
  WinDriver::MouseMove(Panel(), 100, 120);
  WinDriver::MouseButton(Panel(), 100, 120, 0, true);
  WinDriver::MouseButton(Panel(), 100, 120, 0, false);
  Pump();
  EXPECT_FALSE(viewer->Panning);
  EXPECT_FALSE(viewer->AutoScrolling);
  EXPECT_EQ(viewer->GetVScrollPos(), 232);
  EXPECT_NE(viewer->GetPaintPanel()->GetCursor(), crHtmlPanUpDown);
  EXPECT_NE(viewer->GetPaintPanel()->GetCursor(), crHtmlPanDown);
}

TEST_F(HtmlControlInput, FindSelectsMatchesAndBringsThemIntoView) {
  Make(300, 200);
  std::string html = "<html><body><p>Alpha beta GAMMA</p>";
  for (int i = 0; i < 60; ++i)
    html += "<p>filler line</p>";
  Load(html + "<p>gamma at the end</p></body></html>");
  EXPECT_FALSE(viewer->FindText(u"", false, false));
  // Forward from the caret: the caret goes to the match's end, the length is negative.
  ASSERT_TRUE(viewer->FindText(u"gamma", false, false));
  EXPECT_EQ(viewer->GetSelectedText(), u"GAMMA");
  EXPECT_EQ(viewer->GetSelectionLength(), -5);
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  // The next match lies far down: the view follows.
  ASSERT_TRUE(viewer->FindText(u"gamma", false, false));
  EXPECT_EQ(viewer->GetSelectedText(), u"gamma");
  EXPECT_GT(viewer->GetVScrollPos(), 0);
  const int32_t caret = viewer->CaretPosition;
  EXPECT_FALSE(viewer->FindText(u"gamma", false, false));
  EXPECT_EQ(viewer->CaretPosition, caret);
  // Case matters when asked; backward from beyond the end finds the last match.
  viewer->SetCaretPosition(0);
  ASSERT_TRUE(viewer->FindText(u"gamma", true, false));
  EXPECT_EQ(viewer->GetSelectedText(), u"gamma");
  viewer->SetCaretPosition(2147483647);
  ASSERT_TRUE(viewer->FindText(u"GAMMA", true, true));
  EXPECT_EQ(viewer->GetSelectedText(), u"GAMMA");
  EXPECT_EQ(viewer->GetSelectionLength(), 5);
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  // The caret ignores negative values; selection lengths count from it either way.
  viewer->SetCaretPosition(-1);
  EXPECT_EQ(viewer->CaretPosition, viewer->GetDocument()->SelStart);
  viewer->SetCaretPosition(6);
  viewer->SetSelectionLength(4);
  EXPECT_EQ(viewer->GetSelectedText(), u"beta");
  viewer->SetCaretPosition(10);
  viewer->SetSelectionLength(-4);
  EXPECT_EQ(viewer->GetSelectedText(), u"beta");
  EXPECT_EQ(viewer->GetSelectionLength(), -4);
  viewer->SetNoSelect(true);
  EXPECT_EQ(viewer->GetSelectedText(), u"");
  EXPECT_EQ(viewer->GetDocument()->SelStart, -1);
}

TEST_F(HtmlControlInput, LinksToFilesLoadThemWithAHistory) {
  Make(300, 200);
  const std::string second = TempFile("second.htm", "<title>Second</title><p>second page</p>");
  const std::string first =
      TempFile("first.htm", "<title>First</title><p><a href=\"" + second + "\">go on</a></p>");
  viewer->SetHistoryMaxCount(5);
  int changes = 0;
  viewer->OnHistoryChange = [&](TObject*) { ++changes; };
  viewer->OpenHtmlFile(first);
  Pump();
  EXPECT_EQ(viewer->GetDocumentTitle(), "First");
  ClickAt(PointOf(u"go on"));
  EXPECT_EQ(viewer->GetDocumentTitle(), "Second");
  EXPECT_EQ(viewer->CurrentFileName, second);
  ASSERT_EQ(viewer->GetHistory()->GetCount(), 2);
  EXPECT_EQ(viewer->GetHistory()->Get(0), second);
  EXPECT_EQ(viewer->GetHistoryTitles()->Get(1), "First");
  EXPECT_EQ(viewer->GetHistoryIndex(), 0);
  EXPECT_EQ(changes, 2); // the first page's entry, then the second's
  EXPECT_EQ(viewer->GetVisitedList()->Get(0), second);
  viewer->SetHistoryMaxCount(1); // lower: the history is cleared
  EXPECT_EQ(viewer->GetHistory()->GetCount(), 0);
  EXPECT_EQ(changes, 3);
}

TEST_F(HtmlControlInput, ALinkToAnImageFileShowsThePictureAsTheDocument) {
  Make(300, 200);
  // A 40 x 30 picture in four quadrants: red, green / blue, yellow.
  const uint32_t red = 0xFF0000, green = 0x00C000, blue = 0x0000FF, yellow = 0xFFFF00;
  std::vector<uint32_t> quadrants(40 * 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      quadrants[static_cast<size_t>(y * 40 + x)] =
          y < 15 ? (x < 20 ? red : green) : (x < 20 ? blue : yellow);
  TBitmap picture;
  picture.SetPixels(40, 30, quadrants.data());
  const std::string image = TempPath("picture.bmp");
  picture.SaveToFile(image);
  const std::string first =
      TempFile("first.htm", "<title>First</title><p><a href=\"" + image + "\">the picture</a></p>");
  viewer->SetHistoryMaxCount(5);
  viewer->OpenHtmlFile(first);
  Pump();
  ClickAt(PointOf(u"the picture"));

  EXPECT_EQ(viewer->CurrentFileName, image);
  EXPECT_EQ(viewer->LoadKind, 2);
  SavePictureToLookAt("viewer_open_image_file", viewer->GetPaintPanel()->GetHandle());
  // The picture is drawn whole and unscaled: the bounds of each colour on the panel.
  int w = 0, h = 0;
  const std::vector<uint32_t> shown = Pixels(w, h);
  auto bounds = [&](uint32_t colour) {
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((shown[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == colour) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  };
  const RECT r = bounds(red), g = bounds(green), b = bounds(blue), y = bounds(yellow);
  EXPECT_EQ(r.right - r.left, 20);
  EXPECT_EQ(r.bottom - r.top, 15);
  EXPECT_EQ(r.left, viewer->MarginWidth);
  EXPECT_EQ(g.left, r.right);
  EXPECT_EQ(g.top, r.top);
  EXPECT_EQ(b.top, r.bottom);
  EXPECT_EQ(b.left, r.left);
  EXPECT_EQ(y.right - y.left, 20);
  EXPECT_EQ(y.bottom - y.top, 15);
  EXPECT_EQ(y.left, r.right);
  EXPECT_EQ(y.top, r.bottom);

  // The page left is in the history: back shows it, forward the picture again.
  ASSERT_EQ(viewer->GetHistory()->GetCount(), 2);
  EXPECT_EQ(viewer->GetHistory()->Get(0), image);
  viewer->SetHistoryIndex(1);
  Pump();
  EXPECT_EQ(viewer->GetDocumentTitle(), "First");
  EXPECT_EQ(viewer->LoadKind, 0);
  viewer->SetHistoryIndex(0);
  Pump();
  EXPECT_EQ(viewer->CurrentFileName, image);
  EXPECT_EQ(Pixels(w, h), shown);
  // No name: nothing happens.
  viewer->OpenImageFile("");
  EXPECT_EQ(viewer->CurrentFileName, image);
}

TEST_F(HtmlControlInput, BackAndForwardBringBackWhatTheFormsHeld) {
  Make(300, 200);
  const std::string second = TempFile("form-second.htm", "<title>Second</title><p>second</p>");
  std::string firstPage =
      "<title>First</title><form><input name=q value=start> <input type=checkbox name=c> "
      "<input type=radio name=r value=a checked> <input type=radio name=r value=b> "
      "<select name=s><option>x<option>y</select> <textarea name=t>old</textarea></form>";
  for (int i = 0; i < 40; ++i)
    firstPage += "<p>line " + std::to_string(i);
  const std::string first = TempFile("form-first.htm", firstPage);
  viewer->SetHistoryMaxCount(5);
  viewer->OpenHtmlFile(first);
  Pump();
  const auto control = [&](int32_t i) {
    return static_cast<TFormControlObj*>(viewer->GetDocument()->FormControls.Get(i));
  };
  const auto values = [&] {
    std::vector<std::string> out;
    std::unique_ptr<TFreeList> state = viewer->GetFormState();
    auto* list = static_cast<TStringList*>(state->Get(0));
    for (int32_t i = 0; i < list->GetCount(); ++i)
      out.push_back(list->Get(i));
    return out;
  };
  const std::vector<std::string> initial{"q=start", "r=a", "s=x", "t=old"};
  EXPECT_EQ(values(), initial);
  // The user fills the form in and scrolls a little.
  static_cast<TUcEdit*>(control(0)->GetControl())->SetWideText(u"typed");
  static_cast<TFormCheckBox*>(control(1)->GetControl())->SetChecked(true);
  static_cast<TFormRadioButton*>(control(3)->GetControl())->SetChecked(true);
  static_cast<TUcComboBox*>(control(4)->GetControl())->SetItemIndex(1);
  static_cast<TUcMemo*>(control(5)->GetControl())->SetWideText(u"new");
  const std::vector<std::string> filled{"q=typed", "c=on", "r=b", "s=y", "t=new"};
  ASSERT_EQ(values(), filled);
  viewer->SetVScrollPos(60);
  const int64_t position = viewer->GetDocPosition();
  viewer->OpenHtmlFile(second);
  Pump();
  ASSERT_EQ(viewer->GetHistory()->GetCount(), 2);
  ASSERT_NE(viewer->GetHistoryPosition(1)->FormState, nullptr);
  // Back: the first page comes again with what its form held, where it was left.
  int changes = 0;
  viewer->OnHistoryChange = [&](TObject*) { ++changes; };
  viewer->SetHistoryIndex(1);
  Pump();
  EXPECT_EQ(viewer->GetDocumentTitle(), "First");
  EXPECT_EQ(viewer->GetHistoryIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(values(), filled);
  EXPECT_FALSE(static_cast<TFormRadioButton*>(control(2)->GetControl())->GetChecked());
  EXPECT_EQ(viewer->GetDocPosition(), position);
  // Forward, and back once more after another change: the newest values come back.
  viewer->SetHistoryIndex(0);
  Pump();
  EXPECT_EQ(viewer->GetDocumentTitle(), "Second");
  viewer->SetHistoryIndex(1);
  Pump();
  static_cast<TUcEdit*>(control(0)->GetControl())->SetWideText(u"again");
  viewer->SetHistoryIndex(0);
  viewer->SetHistoryIndex(1);
  Pump();
  EXPECT_EQ(values()[0], "q=again");
  // Outside the history nothing happens.
  viewer->SetHistoryIndex(2);
  viewer->SetHistoryIndex(-1);
  EXPECT_EQ(viewer->GetHistoryIndex(), 1);
  EXPECT_EQ(changes, 5);
}

TEST_F(HtmlControlInput, DragsOverThePageReachTheViewersDragEvents) {
  Make(300, 200);
  Load(LinkPage);
  auto* source = Add<TPanel>(304, 0, 30, 30);
  source->SetName("source");
  source->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    source->BeginDrag(true);
  };
  std::vector<std::string> got;
  viewer->SetOnDragOver(
      [&](TObject* sender, TObject* src, int x, int y, TDragState state, bool& accept) {
        EXPECT_EQ(sender, viewer);
        EXPECT_EQ(src, source);
        got.push_back("over " + std::to_string(static_cast<int>(state)) + " " + std::to_string(x) +
                      "," + std::to_string(y));
        accept = y < 100;
      });
  viewer->SetOnDragDrop([&](TObject* sender, TObject* src, int x, int y) {
    EXPECT_EQ(sender, viewer);
    EXPECT_EQ(src, source);
    got.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
  });
  EXPECT_TRUE(viewer->GetOnDragOver());
  EXPECT_TRUE(viewer->GetPaintPanel()->OnDragOver);
  HWND src = source->GetHandle();
  WinDriver::MouseButton(src, 10, 10, 0, true);
  Pump();
  MoveTo(POINT{40, 150});
  EXPECT_EQ(GetCursor(), CursorHandle(crNoDrop)); // the viewer does not take it down there
  MoveTo(POINT{40, 50});
  EXPECT_EQ(GetCursor(), CursorHandle(crDrag));
  WinDriver::MouseButton(Panel(), 40, 50, 0, false);
  Pump();
  // Panel coordinates: enter, the moves (the last one where the button comes up), then the
  // leave before the drop.
  EXPECT_EQ(got, (std::vector<std::string>{"over 0 40,150", "over 2 40,50", "over 2 40,50",
                                           "over 1 40,50", "drop 40,50"}));
  // Cleared, the panel takes nothing any more.
  viewer->SetOnDragOver(nullptr);
  viewer->SetOnDragDrop(nullptr);
  EXPECT_FALSE(viewer->GetPaintPanel()->OnDragOver);
  EXPECT_FALSE(viewer->GetPaintPanel()->OnDragDrop);
  got.clear();
  WinDriver::MouseButton(src, 10, 10, 0, true);
  Pump();
  MoveTo(POINT{40, 50});
  EXPECT_EQ(GetCursor(), CursorHandle(crNoDrop));
  WinDriver::MouseButton(Panel(), 40, 50, 0, false);
  Pump();
  EXPECT_TRUE(got.empty());
}

TEST_F(HtmlControlInput, AClickedLinkGivesTheFocusToItsFocusWindow) {
  Make(300, 200);
  std::vector<std::string> clicked;
  viewer->OnHotSpotClick = [&](TObject*, const std::string& src, bool& handled) {
    clicked.push_back(src);
    handled = true;
  };
  Load("<p><a href=\"a.htm\" tabindex=2>tabbed <b>link</b></a> and <a href=\"b.htm\">plain "
       "link</a> <input name=q tabindex=1>");
  TSectionList* doc = viewer->GetDocument();
  std::vector<TFontObj*> withWindow;
  for (int32_t i = 0; i < doc->Links.GetCount(); ++i)
    if (auto* run = static_cast<TFontObj*>(doc->Links.Get(i)); run->TabControl)
      withWindow.push_back(run);
  // One window for the link with a tab index, none for its bold run or the plain link.
  ASSERT_EQ(withWindow.size(), 1u);
  TWinControl* focus = withWindow[0]->TabControl;
  EXPECT_EQ(withWindow[0]->Link->url, "a.htm");
  EXPECT_EQ(focus->GetParent(), viewer->GetPaintPanel());
  // In the tab order by its index, after the field of index 1.
  auto* field = static_cast<TFormControlObj*>(doc->FormControls.Get(0))->GetControl();
  EXPECT_LT(field->GetTabOrder(), focus->GetTabOrder());
  ClickAt(PointOf(u"link")); // the bold part of the link
  EXPECT_EQ(clicked, std::vector<std::string>{"a.htm"});
  EXPECT_EQ(GetFocus(), focus->GetHandle());
  // A link without one leaves the focus with the viewer.
  ClickAt(PointOf(u"plain"));
  EXPECT_EQ(clicked.back(), "b.htm");
  EXPECT_EQ(GetFocus(), viewer->GetHandle());
}

TEST_F(HtmlControlInput, ImageRequestsAreAnsweredWithStreams) {
  Make(200, 120);
  TBitmap picture;
  std::vector<uint32_t> red(16 * 16, 0xFF0000);
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetPixels(16, 16, red.data());
  std::vector<std::string> asked;
  viewer->SetOnImageRequest([&](TObject* sender, const std::string& src, TMemoryStream*& stream) {
    EXPECT_EQ(sender, viewer);
    asked.push_back(src);
    stream = new TMemoryStream;
    picture.SaveToStream(stream);
  });
  Load("<html><body style=\"background: url(red.bmp)\"><p>x</p></body></html>");
  EXPECT_EQ(asked, std::vector<std::string>{"red.bmp"});
  int w = 0, h = 0;
  EXPECT_EQ(Pixels(w, h)[static_cast<size_t>(60 * w + 150)] & 0xFFFFFF, 0xFF0000u);
  // Cached: a second page asks no more.
  Load("<html><body style=\"background: url(red.bmp)\"><p>y</p></body></html>");
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(HtmlControlInput, ImagesReportMovesAndClicks) {
  Make(200, 120);
  TBitmap picture;
  std::vector<uint32_t> red(20 * 20, 0xFF0000);
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetPixels(20, 20, red.data());
  viewer->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) {
    stream = new TMemoryStream;
    picture.SaveToStream(stream);
  });
  std::vector<std::string> events;
  viewer->OnImageOver = [&](TObject*, TObject* obj, TShiftState, int x, int y) {
    EXPECT_NE(dynamic_cast<TImageObj*>(obj), nullptr);
    events.push_back("over " + std::to_string(x) + "," + std::to_string(y));
  };
  viewer->OnImageClick = [&](TObject*, TObject*, TMouseButton button, TShiftState, int x, int y) {
    events.push_back("click " + std::to_string(static_cast<int>(button)) + " " + std::to_string(x) +
                     "," + std::to_string(y));
  };
  Load("<html><body bgcolor=\"#ffffff\"><p><img src=\"red.bmp\"> beside</p></body></html>");
  // The picture's top left corner on the panel.
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = Pixels(w, h);
  int left = -1, top = -1;
  for (int y = 0; y < h && top < 0; ++y)
    for (int x = 0; x < w; ++x)
      if ((pixels[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == 0xFF0000) {
        left = x;
        top = y;
        break;
      }
  ASSERT_GE(top, 0);
  MoveTo(POINT{left + 5, top + 7});
  EXPECT_EQ(events, std::vector<std::string>{"over 5,7"});
  // A hovered image keeps the hot-spot timer running, to notice the mouse leaving.
  EXPECT_NE(viewer->GetDocument()->HoverImage, nullptr);
  EXPECT_TRUE(viewer->GetHotSpotTimer()->GetEnabled());
  WinDriver::MouseButton(Panel(), left + 5, top + 7, 0, true);
  WinDriver::MouseButton(Panel(), left + 5, top + 7, 0, false);
  Pump();
  // The moves that come with the button are reported too; the click comes last.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), "click 0 5,7");
  for (size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_EQ(events[i], "over 5,7");
}

} // namespace
