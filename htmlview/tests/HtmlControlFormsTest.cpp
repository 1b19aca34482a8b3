// Forms in the viewer control: the paint panel's drawing places every form control in its
// line, scrolling moves the controls with the page, and the panel shows them.
#include "htmlview/tests/HtmlControlFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlSelects.h"

namespace {

const char* const kPage =
    "<html><head><meta charset=utf-8></head><body>"
    "<form action=\"/find\">"
    "<p>Name: <input type=text name=q value=\"Stra\xC3\x9F"
    "e\"> "
    "Secret: <input type=password name=pw value=abc>"
    "<p><input type=checkbox name=c1> one <input type=checkbox name=c2 checked> two "
    "<input type=radio name=r value=a checked> a <input type=radio name=r value=b> b"
    "<p>Pick: <select name=pick><option>first<option selected>\xD0\x96\xD1\x83\xD0\xBA"
    "<option>third</select> "
    "Many: <select name=many multiple size=3><option>m1<option selected>m2<option>m3</select>"
    "<p><textarea name=t rows=3 cols=24>line one\nline two</textarea> "
    "<input type=file name=f>"
    "<p><input type=submit name=go value=Go> <input type=reset> <input type=button value=Press>"
    "</form>"
    "<p style=\"margin-top:600px\">Below <input name=low>"
    "</body></html>";

class ViewerForms : public HtmlControlFixture {
protected:
  TFormControlObj* Control(int32_t i) {
    return static_cast<TFormControlObj*>(viewer->GetDocument()->FormControls.Get(i));
  }
  int32_t Count() { return viewer->GetDocument()->FormControls.GetCount(); }
  // Every submission's lines are added to Got.
  void RecordSubmissions(std::vector<std::string>& got) {
    viewer->SetOnFormSubmit([&got](TObject*, const std::string&, const std::string&,
                                   const std::string&, const std::string&,
                                   std::unique_ptr<TStringList> results) {
      for (int32_t i = 0; i < results->GetCount(); ++i)
        got.push_back(results->Get(i));
    });
  }
};

TEST_F(ViewerForms, ThePanelDrawsTheControlsInTheirLines) {
  Make(520, 360);
  Load(kPage);
  ASSERT_EQ(Count(), 15);
  TWinControl* panel = viewer->GetPaintPanel();
  for (int32_t i = 0; i < Count() - 1; ++i) {
    TWinControl* w = Control(i)->GetControl();
    EXPECT_EQ(w->GetParent(), panel) << i;
    EXPECT_TRUE(Control(i)->ShownByDraw) << i;
    EXPECT_GE(w->GetLeft(), 0) << i;
    EXPECT_LE(w->GetLeft() + w->GetWidth(), panel->GetWidth()) << i;
    EXPECT_GE(w->GetTop(), 0) << i;
  }
  // The field below the view waits off the page; scrolling brings it in and moves the
  // first field off.
  TFormControlObj* low = Control(Count() - 1);
  EXPECT_EQ(low->GetControl()->GetLeft(), -4000);
  viewer->SetVScrollPos(low->YPos - 40);
  Pump();
  EXPECT_GE(low->GetControl()->GetLeft(), 0);
  EXPECT_EQ(Control(0)->GetControl()->GetLeft(), -4000);
  viewer->SetVScrollPos(0);
  Pump();
  EXPECT_GE(Control(0)->GetControl()->GetLeft(), 0);
  ExpectPicture("form-controls.png");
}

TEST_F(ViewerForms, ASubmissionArrivesThroughTheMessageQueue) {
  Make(520, 360);
  std::vector<std::string> got;
  std::string action;
  viewer->SetOnFormSubmit([&](TObject* sender, const std::string& a, const std::string&,
                              const std::string&, const std::string& method,
                              std::unique_ptr<TStringList> results) {
    EXPECT_EQ(sender, viewer);
    action = a + " " + method;
    for (int32_t i = 0; i < results->GetCount(); ++i)
      got.push_back(results->Get(i));
  });
  Load(kPage);
  TWinControl* go = Control(11)->GetControl();
  WinDriver::Click(go->GetHandle(), 5, 5);
  EXPECT_TRUE(got.empty()); // not yet: the submission waits in the queue
  Pump();
  EXPECT_EQ(action, "/find Get");
  EXPECT_EQ(got,
            (std::vector<std::string>{"q=Stra\xC3\x9F"
                                      "e",
                                      "pw=abc", "c2=on", "r=a", "pick=\xD0\x96\xD1\x83\xD0\xBA",
                                      "many=m2", "t=line one\r\nline two", "f=", "go=Go"}));
  // Without a handler nothing is queued.
  got.clear();
  viewer->SetOnFormSubmit(nullptr);
  WinDriver::Click(go->GetHandle(), 5, 5);
  Pump();
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(viewer->GetDocument()->OnSubmitForm);
}

TEST_F(ViewerForms, AControlTakingTheFocusIsScrolledIntoView) {
  Make(520, 360);
  Load(kPage);
  const int32_t height = viewer->GetPaintPanel()->GetClientHeight();
  const auto inView = [&](TFormControlObj* c) {
    const int32_t v = viewer->GetVScrollPos();
    return v <= c->YPos && c->YPos <= v + height - 20;
  };
  TFormControlObj* low = Control(Count() - 1);
  EXPECT_FALSE(inView(low));
  low->GetControl()->SetFocus();
  Pump();
  EXPECT_TRUE(inView(low));
  EXPECT_GT(viewer->GetVScrollPos(), 0);
  EXPECT_GE(low->GetControl()->GetLeft(), 0);
  // Back to the first field; then a field already in view leaves the page where it is.
  Control(0)->GetControl()->SetFocus();
  Pump();
  EXPECT_TRUE(inView(Control(0)));
  const int32_t pos = viewer->GetVScrollPos();
  Control(2)->GetControl()->SetFocus();
  Pump();
  EXPECT_EQ(viewer->GetVScrollPos(), pos);
}

TEST_F(ViewerForms, KeysThatCheckBoxesDoNotUseReachTheViewer) {
  Make(520, 360);
  std::vector<WORD> keys;
  viewer->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
  Load(kPage);
  Control(2)->GetControl()->SetFocus();
  Pump();
  WinDriver::Key(VK_NEXT, true);
  WinDriver::Key(VK_NEXT, false);
  Pump();
  EXPECT_EQ(keys, std::vector<WORD>{VK_NEXT});
}

TEST_F(ViewerForms, AnImageInputIsAPictureInItsLineThatKnowsWhereItWasHit) {
  Make(400, 200);
  std::vector<std::string> got;
  RecordSubmissions(got);
  Load("<form><input name=q value=v> <input type=image name=map src=none.gif "
       "width=40 height=30 style=\"margin-left:5px\"></form>");
  auto* input = dynamic_cast<TImageFormControlObj*>(Control(1));
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->Image, nullptr);
  EXPECT_EQ(input->Image->FormControl, input);
  EXPECT_EQ(input->Image->ObjWidth, 40);
  EXPECT_EQ(input->Image->HSpaceL, 5);
  // The picture stands right of the text field in the same line.
  EXPECT_GT(input->Image->DrawX, Control(0)->GetControl()->GetLeft());
  TSectionList* doc = viewer->GetDocument();
  TUrlTarget* target = nullptr;
  TObject* control = nullptr;
  std::string title;
  const uint8_t flags =
      doc->GetUrlAt(viewer->GetPaintPanel()->GetCanvas(), input->Image->DrawX + 12,
                    input->Image->DrawY + 7, target, control, title);
  EXPECT_TRUE(flags & guControl);
  EXPECT_EQ(control, input);
  EXPECT_EQ(input->ClickX, 12);
  EXPECT_EQ(input->ClickY, 7);
  input->PictureClicked();
  Pump();
  EXPECT_EQ(got, (std::vector<std::string>{"q=v", "map.x=12", "map.y=7"}));
}

TEST_F(ViewerForms, TheMouseOverAControlShowsItsTitle) {
  Make(400, 200);
  Load("<form><p><input name=q title=\"Words to look for\"> <input name=plain></form>");
  int moves = 0;
  viewer->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
  WinDriver::MouseMove(Control(0)->GetControl()->GetHandle(), 4, 4);
  Pump();
  EXPECT_EQ(viewer->CurrentTitle, "Words to look for");
  EXPECT_GE(moves, 1);
  // A control without a title of its own clears the last one.
  WinDriver::MouseMove(Control(1)->GetControl()->GetHandle(), 4, 4);
  Pump();
  EXPECT_EQ(viewer->CurrentTitle, "");
}

TEST_F(ViewerForms, AControlWithoutATitleShowsTheTitleAroundIt) {
  Make(400, 200);
  Load("<form><div title=\"The block\"><input name=a></div>"
       "<p title=\"The paragraph\">Text <input type=checkbox name=b></p>"
       "<p><span title=\"The span\">in <input name=c></span> and <input name=d></p>"
       "<table><tr><td title=\"The cell\"><input name=e></td></tr></table>"
       "<p title=\"Outer\"><input name=f title=\"Own\"></p></form>");
  ASSERT_EQ(Count(), 6);
  const char* const want[] = {"The block", "The paragraph", "The span", "", "The cell", "Own"};
  for (int32_t i = 0; i < Count(); ++i) {
    viewer->CurrentTitle = "stale";
    WinDriver::MouseMove(Control(i)->GetControl()->GetHandle(), 3, 3);
    Pump();
    EXPECT_EQ(viewer->CurrentTitle, want[i]) << i;
  }
}

// The focus frames of the check box, the radio button and the image input of a small form,
// and none with the option that turns them off.
TEST_F(ViewerForms, AFocusedCheckBoxRadioButtonOrImageInputIsFramed) {
  Make(300, 80);
  const std::string picture = TempPath("focus.bmp");
  {
    std::vector<uint32_t> pixels(40 * 24, 0x80C0FF);
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetPixels(40, 24, pixels.data());
    bitmap.SaveToFile(picture);
  }
  Load("<html><body bgcolor=white><form><p>Box <input type=checkbox name=c> radio "
       "<input type=radio name=r value=1> map <input type=image name=m src=\"" +
       picture + "\"></form></body></html>");
  ASSERT_EQ(Count(), 3);
  int w = 0, h = 0;
  const std::vector<uint32_t> unfocused = Pixels(w, h);
  const auto dark = [&](const std::vector<uint32_t>& px, int x, int y) {
    const uint32_t p = px[static_cast<size_t>(y) * w + x];
    return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 0x180;
  };
  TWinControl* check = Control(0)->GetControl();
  TWinControl* radio = Control(1)->GetControl();
  TImageObj* image = static_cast<TImageFormControlObj*>(Control(2))->Image;
  // Each frame's top-left corner.
  const struct {
    TWinControl* focus;
    int x, y;
    const char* picture;
  } cases[] = {
      {check, check->GetLeft() - 3, check->GetTop() - 3, "control-focus-check.png"},
      {radio, radio->GetLeft() - 3, radio->GetTop() - 2, "control-focus-radio.png"},
      {Control(2)->GetControl(), image->DrawX, image->DrawY, "control-focus-image.png"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(dark(unfocused, c.x, c.y)) << c.picture;
    c.focus->SetFocus();
    Pump();
    ExpectPicture(c.picture);
    const std::vector<uint32_t> now = Pixels(w, h);
    // The frame is dotted: one of every two pixels along its top edge is dark.
    for (int dx = 0; dx < 6; dx += 2)
      EXPECT_TRUE(dark(now, c.x + dx, c.y) || dark(now, c.x + dx + 1, c.y)) << c.picture;
  }
  viewer->SethtOptions(viewer->GethtOptions() | htNoFocusRect);
  for (const auto& c : cases) {
    c.focus->SetFocus();
    Pump();
    const std::vector<uint32_t> now = Pixels(w, h);
    for (int dx = 0; dx < 4; ++dx)
      EXPECT_FALSE(dark(now, c.x + dx, c.y)) << c.picture << " " << dx;
  }
}

// A page of Rows lines, each with a drop-down list, a text field, a check box, a radio
// button and a button: five form controls a line.
std::string FormHeavyPage(int rows) {
  std::string page = "<html><body><form>";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    page += "<br>" + n + " <select name=s" + n + "><option>a" + n + "<option selected>b" + n +
            "</select> <input name=t" + n + " value=v" + n +
            " size=8> <input type=checkbox name=c" + n + (i % 2 ? " checked" : "") +
            "> <input type=radio name=r value=" + n + "> <input type=button value=B" + n + ">";
  }
  return page + "</form></body></html>";
}

TEST_F(ViewerForms, AClickOnAnImageInputSubmitsItsFormWithThePointClicked) {
  Make(400, 200);
  std::vector<std::string> got;
  RecordSubmissions(got);
  bool linkClicked = false;
  viewer->OnHotSpotClick = [&](TObject*, const std::string&, bool& handled) {
    linkClicked = true;
    handled = true;
  };
  Load("<form><input name=q value=v> <a href=\"x.htm\"><input type=image name=map "
       "src=none.gif width=40 height=30></a></form>");
  auto* input = dynamic_cast<TImageFormControlObj*>(Control(1));
  ASSERT_NE(input, nullptr);
  HWND panel = viewer->GetPaintPanel()->GetHandle();
  WinDriver::Click(panel, input->Image->DrawX + 12, input->Image->DrawY + 7);
  Pump();
  EXPECT_EQ(got, (std::vector<std::string>{"q=v", "map.x=12", "map.y=7"}));
  EXPECT_FALSE(linkClicked); // the control took the click, not the link around it
  // The input's focus target took the focus.
  EXPECT_EQ(GetFocus(), input->GetControl()->GetHandle());
  // A second click elsewhere in the picture submits that point.
  got.clear();
  WinDriver::Click(panel, input->Image->DrawX + 30, input->Image->DrawY + 2);
  Pump();
  EXPECT_EQ(got, (std::vector<std::string>{"q=v", "map.x=30", "map.y=2"}));
}

TEST_F(ViewerForms, APageOfFiveThousandControlsLoadsAndDraws) {
  Make(520, 360);
  Load(FormHeavyPage(1000));
  ASSERT_EQ(Count(), 5000);
  for (int32_t i = 0; i < Count(); ++i)
    ASSERT_NE(Control(i)->GetControl(), nullptr) << i;
  // Halfway down: the lines in view show their controls, in their lines.
  TFormControlObj* middle = Control(2500);
  EXPECT_EQ(middle->Name, "s500");
  viewer->SetVScrollPos(middle->YPos - 100);
  Pump();
  TWinControl* list = middle->GetControl();
  EXPECT_GE(list->GetLeft(), 0);
  EXPECT_GE(list->GetTop(), 0);
  EXPECT_EQ(Control(0)->GetControl()->GetLeft(), -4000);
  EXPECT_EQ(static_cast<TUcEdit*>(Control(2501)->GetControl())->GetWideText(), u"v500");
  // A layout at another width sizes all of them again.
  viewer->SetBounds(0, 0, 600, 360);
  Pump();
  EXPECT_GE(middle->GetControl()->GetLeft(), 0);
  ExpectPicture("form-heavy-page.png");
}

} // namespace
