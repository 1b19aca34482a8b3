// The viewer control: its defaults, loading with progress and processing, meta refresh,
// the layout width and the scroll bars, scrolling, document positions, anchors, files and
// resizing.
#include "htmlview/tests/HtmlControlFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutTables.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace {

// Most tests follow the same order: Make sets up a viewer of a given outer size, the handlers are
// attached, Load shows a page, and then the viewer, its bars and its document are checked against
// each other. With a border the panel is two pixels smaller than the viewer each way, which is
// where sizes such as 298 and 198 come from.
class HtmlControl : public HtmlControlFixture {
protected:
  // N paragraphs of one line each.
  static std::string Paragraphs(int n) {
    // The result is a whole document with its own html and body tags. Some tests join two of them
    // with other markup in between, so the parser meets these tags again in the middle of a page.
    std::string html = "<html><body>";
    for (int i = 0; i < n; ++i)
      html += "<p>Paragraph " + std::to_string(i) + "</p>";
    return html + "</body></html>";
  }

  // The height is asked for anew at each call, because a horizontal bar takes its share from the
  // panel.
  int32_t PanelHeight() { return viewer->GetPaintPanel()->GetHeight(); }
};

TEST_F(HtmlControl, StartsWithTheDefaultsAndClampsItsSettings) {
  Make(300, 200);
  EXPECT_EQ(viewer->GetDefFontSize(), 12);
  EXPECT_EQ(viewer->GetDefPreFontName(), "Courier New");
  EXPECT_EQ(viewer->GetDefBackground(), clBtnFace);
  EXPECT_EQ(viewer->GetVisitedMaxCount(), 50);
  EXPECT_EQ(viewer->GethtOptions(), htPrintTableBackground | htPrintMonochromeBlack);
  EXPECT_TRUE(viewer->GetViewImages());
  EXPECT_EQ(viewer->GetCursor(), crIBeam);
  EXPECT_EQ(viewer->ScrollBarWidth, GetSystemMetrics(SM_CXVSCROLL));

  // The scale is kept between 0.125 and 8. These values are exact in binary, so the doubles can be
  // compared for equality.
  const std::pair<double, double> scales[] = {{10, 8}, {0.01, 0.125}, {2.5, 2.5}};
  for (auto [set, get] : scales) {
    viewer->SetPrintScale(set);
    EXPECT_EQ(viewer->GetPrintScale(), get) << set;
  }
  // The count is kept between 0 and 20, so 50 becomes 20 and -3 becomes 0.
  const std::pair<int32_t, int32_t> counts[] = {{50, 20}, {-3, 0}, {7, 7}};
  for (auto [set, get] : counts) {
    viewer->SetImageCacheCount(set);
    EXPECT_EQ(viewer->GetImageCacheCount(), get) << set;
  }
  const std::pair<TCursor, TCursor> cursors[] = {
      {2, crIBeam}, {crDefault, crDefault}, {crArrow, crArrow}};
  for (auto [set, get] : cursors) {
    viewer->SetCursor(set);
    EXPECT_EQ(viewer->GetCursor(), get) << set;
  }
  // The blanks around the path and the slash at its end go, while the leading slash stays.
  viewer->SetServerRoot("  /srv/www/ ");
  EXPECT_EQ(viewer->GetServerRoot(), "/srv/www");
  viewer->SetDefPreFontName("courier new");
  EXPECT_EQ(viewer->GetDefPreFontName(), "Courier New"); // the same name in other letters
  viewer->SetDefPreFontName("Liberation Mono");
  EXPECT_EQ(viewer->GetDocument()->PreFont, "Liberation Mono");
  // The table background option is not among those set, yet the document's flag for it must be on:
  // htPrintBackground brings it along. The monochrome option was on by default and must go off,
  // since the new set replaces the old one and is not added to it.
  viewer->SethtOptions(htOverLinksActive | htPrintBackground | htShowDummyCaret);
  EXPECT_TRUE(viewer->GetDocument()->OverLinksActive);
  EXPECT_TRUE(viewer->GetDocument()->PrintTableBackground);
  EXPECT_TRUE(viewer->GetDocument()->PrintBackground);
  EXPECT_FALSE(viewer->GetDocument()->PrintMonochromeBlack);
  EXPECT_TRUE(viewer->GetDocument()->ShowDummyCaret);
}

TEST_F(HtmlControl, LoadingReportsProgressProcessingTitleAndBase) {
  Make(300, 200);
  std::vector<std::string> events;
  // The stage's numeric value picks the name, so this relies on the order starting, running,
  // ending in the enumeration.
  viewer->OnProgress = [&](TObject* sender, TProgressStage stage, int32_t percent) {
    EXPECT_EQ(sender, viewer);
    const char* names[] = {"start", "run", "end"};
    events.push_back(std::string(names[static_cast<int>(stage)]) + " " + std::to_string(percent));
  };
  viewer->OnProcessing = [&](TObject*, bool on) { events.push_back(on ? "on" : "off"); };
  // The source comes by reference, and what the handler appends is parsed with the page. If the
  // nested load were carried out, the title would be "Other" and the event list would hold a
  // second set of entries.
  viewer->OnParseBegin = [&](TObject*, std::string& source) {
    events.push_back("parse");
    source += "<p>added by the handler</p>";
    // A load started by a handler during a load is ignored.
    viewer->LoadHtmlString("<title>Other</title>", "");
  };
  viewer->OnParseEnd = [&](TObject*) { events.push_back("parsed"); };
  viewer->OnSoundRequest = [&](TObject*, const std::string& src, int32_t, bool terminate) {
    events.push_back("sound '" + src + "' " + (terminate ? "stop" : "play"));
  };
  Load("<html><head><title>The Title</title><base href=\"http://example.org/\"></head>"
       "<body><p>Text</p></body></html>");
  // Processing encloses everything else, and the sound of the previous page is stopped before the
  // parse starts. A page this short gives no running step between 0 and 100.
  const std::vector<std::string> want = {"on",      "start 0", "sound '' stop", "parse", "parsed",
                                         "end 100", "off"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(viewer->GetDocumentTitle(), "The Title");
  EXPECT_EQ(viewer->DocumentBase, "http://example.org/");
  EXPECT_NE(viewer->SourceText.find("added by the handler"), std::string::npos);
  EXPECT_FALSE(viewer->Processing);
  EXPECT_FALSE(viewer->LayoutBusy);
  EXPECT_EQ(viewer->CurrentFileName, "");
  EXPECT_EQ(viewer->LoadKind, 0);
}

TEST_F(HtmlControl, LongDocumentsReportRunningProgressBetweenStartAndEnd) {
  Make(300, 200);
  std::vector<std::pair<TProgressStage, int32_t>> steps;
  viewer->OnProgress = [&](TObject*, TProgressStage stage, int32_t percent) {
    steps.emplace_back(stage, percent);
  };
  std::string html = "<html><body>";
  for (int i = 0; i < 400; ++i)
    html += "<p>Paragraph " + std::to_string(i) + " of the page</p>";
  Load(html + "</body></html>");
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front(), std::make_pair(TProgressStage::psStarting, 0));
  EXPECT_EQ(steps.back(), std::make_pair(TProgressStage::psEnding, 100));
  // The parse reports up to 75 percent, then each layout pass from 75 on.
  bool parsed = false, laidOut = false;
  // The first and last steps were checked above, so the loop runs over those in between. The
  // conditional picks which of the two flags is set: a step at 60 marks the parse as seen, one at
  // 75 or more the layout.
  for (size_t i = 1; i + 1 < steps.size(); ++i) {
    EXPECT_EQ(steps[i].first, TProgressStage::psRunning);
    EXPECT_LE(steps[i].second, 100);
    (steps[i].second < 75 ? parsed : laidOut) = true;
  }
  EXPECT_TRUE(parsed);
  EXPECT_TRUE(laidOut);
}

TEST_F(HtmlControl, MetaRefreshGivesDelayAndUrl) {
  Make(300, 200);
  struct Case {
    const char* content;
    int32_t delay; // 0: no refresh event
    const char* url;
  };
  // A delay of 0 is raised to 1. Content that does not start with a number, or starts with a
  // negative one, gives no refresh event at all, so the delay stays at the 0 set before the load.
  const Case cases[] = {
      {"0; URL=next.htm", 1, "next.htm"},
      {"5", 5, ""},
      {"3;url=a.htm?x=1", 3, "a.htm?x=1"},
      {"soon", 0, ""},
      {"-2; url=x", 0, ""},
  };
  for (const Case& c : cases) {
    int32_t delay = 0;
    std::string url = "unset";
    std::vector<std::string> metas;
    // Both handlers write to variables that belong to this round of the loop, so they must be
    // attached anew in each round before Load.
    viewer->OnMeta = [&](TObject*, const std::string& httpEq, const std::string&,
                         const std::string& content) { metas.push_back(httpEq + "|" + content); };
    viewer->OnMetaRefresh = [&](TObject* sender, int32_t d, const std::string& u) {
      EXPECT_EQ(sender, viewer);
      delay = d;
      url = u;
    };
    Load(std::string("<html><head><meta http-equiv=\"Refresh\" content=\"") + c.content +
         "\"></head><body>x</body></html>");
    EXPECT_EQ(delay, c.delay) << c.content;
    // Without an event the URL keeps its "unset" mark, so it is compared only where a refresh is
    // expected.
    if (c.delay > 0) {
      EXPECT_EQ(url, c.url) << c.content;
    }
    // OnMeta hears of the tag with its content unchanged, also where the content yields no
    // refresh.
    EXPECT_EQ(metas, std::vector<std::string>{std::string("Refresh|") + c.content});
  }
}

TEST_F(HtmlControl, BarsFollowTheLaidOutSize) {
  struct Case {
    const char* name;
    std::string html;
    TScrollStyle bars;
    THtmlControlOptions options;
    bool vertical, verticalEnabled, horizontal;
    int32_t layoutNarrower; // the body is laid out this much narrower than the panel's room
  };
  const std::string longPre = "<pre>" + std::string(2000, 'w') + "</pre>";
  // The comment makes the source long while the page stays short. The case expects a body laid out
  // with room for a bar that is then not shown.
  const std::string padded = "<!--" + std::string(10000, ' ') + "--><p>short</p>";
  // The layout width and the bar do not always go together. "Long" has a bar and a body narrower
  // by its width. "Long source" has the narrower body without a bar. "Always vertical" shows a bar
  // that is disabled, as there is nothing to scroll.
  const Case cases[] = {
      {"short", "<p>short</p>", TScrollStyle::ssBoth, 0, false, false, false, 0},
      {"long", Paragraphs(40), TScrollStyle::ssBoth, 0, true, true, false, 1},
      {"long without bars", Paragraphs(40), TScrollStyle::ssNone, 0, false, false, false, 0},
      {"always vertical", "<p>short</p>", TScrollStyle::ssBoth, htShowVScroll, true, false, false,
       1},
      {"wide", longPre, TScrollStyle::ssBoth, 0, false, false, true, 0},
      {"wide, horizontal only", longPre + Paragraphs(40), TScrollStyle::ssHorizontal, 0, false,
       false, true, 0},
      {"long source", padded, TScrollStyle::ssBoth, 0, false, false, false, 1},
  };
  for (const Case& c : cases) {
    Make(300, 200);
    viewer->SetScrollBars(c.bars);
    viewer->SethtOptions(c.options);
    Load(c.html);
    const int32_t sbw = viewer->ScrollBarWidth;
    EXPECT_EQ(viewer->GetVScrollBar()->GetVisible(), c.vertical) << c.name;
    // The enabled state says something only about a bar that is shown.
    if (c.vertical) {
      EXPECT_EQ(viewer->GetVScrollBar()->GetEnabled(), c.verticalEnabled) << c.name;
    }
    EXPECT_EQ(viewer->GetHScrollBar()->GetVisible(), c.horizontal) << c.name;
    const bool room = c.vertical;
    // Of the 300 x 200 viewer the frame leaves 298 x 198, and each visible bar takes its thickness
    // from one of the two.
    EXPECT_EQ(viewer->GetPaintPanel()->GetWidth(), 298 - (room ? sbw : 0)) << c.name;
    EXPECT_EQ(PanelHeight(), 198 - (c.horizontal ? sbw : 0)) << c.name;
    // The body block's content is the layout width less its two margins of 10 pixels.
    auto* body = dynamic_cast<TBlock*>(viewer->GetDocument()->Section(0));
    ASSERT_NE(body, nullptr) << c.name;
    EXPECT_EQ(body->ContentWidth, 298 - 20 - (c.layoutNarrower ? sbw : 0)) << c.name;
    EXPECT_LE(viewer->DocWidth, MaxDocWidth);
  }
}

TEST_F(HtmlControl, ContentWiderThanTheLimitScrollsOnlyToIt) {
  Make(300, 200);
  Load("<pre>" + std::string(1500, 'W') + "</pre>");
  EXPECT_EQ(viewer->DocWidth, MaxDocWidth);
  EXPECT_EQ(viewer->HScrollMax(), MaxDocWidth);
  viewer->SetHScrollPos(100000);
  // The largest position is the one at which the view's right edge reaches the limit, so it is the
  // limit less the width of the view.
  EXPECT_EQ(viewer->GetHScrollPos(), MaxDocWidth - viewer->GetPaintPanel()->GetWidth());
  viewer->SetHScrollPos(-5);
  EXPECT_EQ(viewer->GetHScrollPos(), 0);
}

// The horizontal bar's thumb is as long, within the track, as the view is within the
// content, and it stands at the start at position 0 and touches the right arrow at the
// largest position, wherever that is reached from.
TEST_F(HtmlControl, TheHorizontalThumbShowsTheVisibleShareAndReachesTheEnd) {
  Make(300, 200);
  Load("<pre>" + std::string(150, 'w') + "</pre>");
  TScrollBar* bar = viewer->GetHScrollBar();
  ASSERT_TRUE(bar->GetVisible());
  const int32_t view = viewer->GetPaintPanel()->GetWidth();
  const int32_t max = viewer->HScrollMax();
  // The content must be much wider than the view, so that the thumb is clearly shorter than the
  // track and its length can be measured.
  ASSERT_GT(max, 3 * view);
  // The size and the mask have to be filled in before the message is sent, as they tell which
  // fields are wanted.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  SendMessageA(bar->GetHandle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.nMax, max);
  // A scroll bar's range includes both ends, and its largest position is nMax - nPage + 1. With a
  // page of view + 1 that is max - view: for a maximum of 1000 and a view of 298 it is 1000 - 299
  // + 1 = 702.
  EXPECT_EQ(static_cast<int32_t>(info.nPage), view + 1);

  // The thumb's first and last column on the bar's middle row: what is neither arrow nor
  // track.
  const auto thumb = [&](int& first, int& last) {
    int w = 0, h = 0;
    const std::vector<uint32_t> px = WinDriver::Capture(bar->GetHandle(), w, h);
    const COLORREF c = GetSysColor(COLOR_SCROLLBAR);
    // A COLORREF holds red in its lowest byte, while the captured pixels hold it in the third, so
    // the colour is put together again before the comparison.
    const uint32_t track = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    // The arrows are taken as squares of the bar's height, but not more than half its width each.
    // The scan runs between them only, as they too differ from the track's colour.
    const int arrow = std::min(h, w / 2);
    first = last = -1;
    for (int x = arrow; x < w - arrow; ++x)
      if ((px[static_cast<size_t>(h / 2 * w + x)] & 0xFFFFFF) != track) {
        if (first < 0) first = x;
        last = x;
      }
    return std::make_pair(arrow, w - arrow);
  };
  int first = 0, last = 0;
  const auto [start, end] = thumb(first, last);
  const int trackLength = end - start;
  // The division drops the fraction, so the measured length may differ by one pixel.
  const int expected = trackLength * (view + 1) / (max + 1);
  // (The thumb's light left edge may be the track's colour.)
  EXPECT_NEAR(first, start, 1);
  EXPECT_NEAR(last + 1 - start, expected, 1);

  // The right end, by position and by the bar's own End key.
  viewer->SetHScrollPos(max);
  Pump();
  EXPECT_EQ(viewer->GetHScrollPos(), max - view);
  thumb(first, last);
  EXPECT_EQ(last + 1, end);
  EXPECT_NEAR(end - first, expected, 1);
  SavePictureToLookAt("hbar-end", FForm->GetHandle());
  viewer->SetHScrollPos(0);
  Pump();
  // The position was set back to 0 first, so it is this message that moves the view. It goes to
  // the viewer with the bar's handle, in the form in which a bar tells its parent of a scroll.
  SendMessageA(viewer->GetHandle(), WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0),
               reinterpret_cast<LPARAM>(bar->GetHandle()));
  Pump();
  EXPECT_EQ(viewer->GetHScrollPos(), max - view);
  thumb(first, last);
  EXPECT_EQ(last + 1, end);
}

// A host that shows OBJECT elements itself: it hears of each with its attributes and
// parameters, takes it as a panel of its own that stands in the text in place of the
// fallback content, or leaves it, and then the fallback content shows.
TEST_F(HtmlControl, TheHostTakesAnObjectWithItsParametersOrLeavesItsFallback) {
  Make(300, 200);
  const std::string page =
      "<p>before <object type=\"application/x-clock\" width=60 height=30>"
      "<param name=zone value=\"UTC+1\"><param name=seconds>fallback text</object> after</p>";
  // The strings are copied out of the two lists during the call, so the checks after the load do
  // not depend on how long those lists live.
  struct Seen {
    TObject* sender;
    ThvPanel* panel;
    std::vector<std::string> attributes, params;
  };
  std::vector<Seen> seen;
  // The handler refers to this variable, so changing it before the second load changes the host's
  // answer without attaching a new handler.
  bool take = true;
  viewer->OnObjectTag = [&](TObject* sender, ThvPanel* panel, TStringList* attributes,
                            TStringList* params, bool& wantPanel) {
    EXPECT_FALSE(wantPanel);
    Seen s{sender, panel, {}, {}};
    for (int32_t i = 0; i < attributes->GetCount(); ++i)
      s.attributes.push_back(attributes->Get(i));
    for (int32_t i = 0; i < params->GetCount(); ++i)
      s.params.push_back(params->Get(i));
    seen.push_back(s);
    if (take) panel->SetColor(clRed);
    wantPanel = take;
  };
  Load(page);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sender, viewer);
  ASSERT_NE(seen[0].panel, nullptr);
  // Attribute names arrive in upper case and in the order of the source. Parameter names keep
  // their letters, and one without a value arrives as the bare name, without an equals sign.
  EXPECT_EQ(seen[0].attributes,
            (std::vector<std::string>{"TYPE=application/x-clock", "WIDTH=60", "HEIGHT=30"}));
  EXPECT_EQ(seen[0].params, (std::vector<std::string>{"zone=UTC+1", "seconds"}));
  // This pointer is used again after the second load, so the test relies on the viewer filling the
  // same document object each time.
  TSectionList* doc = viewer->GetDocument();
  ASSERT_EQ(doc->Panels.GetCount(), 1);
  EXPECT_LT(doc->SearchForward(0, u"fallback", false), 0);
  EXPECT_GE(doc->SearchForward(0, u"after", false), 0);
  // The panel shows in the line, between the words: 60 x 30 with a frame of one pixel.
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(w, h);
  int red = 0, left = w, right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == 0xFF0000) {
        ++red;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // The frame takes one pixel on each side, so 58 x 28 = 1624 red pixels remain. An exact count
  // also shows that no text is drawn over the panel.
  EXPECT_EQ(red, 58 * 28);
  EXPECT_EQ(right + 1 - left, 58);
  const auto [inkLeft, inkRight] = WinDriver::DarkColumns(px, w, 0, h);
  EXPECT_LT(inkLeft, left - 20);   // "before"
  EXPECT_GT(inkRight, right + 20); // "after"
  SavePictureToLookAt("object-panel", viewer->GetPaintPanel()->GetHandle());

  take = false;
  Load(page);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].params, (std::vector<std::string>{"zone=UTC+1", "seconds"}));
  EXPECT_EQ(doc->Panels.GetCount(), 0);
  EXPECT_GE(doc->SearchForward(0, u"fallback text", false), 0);
}

TEST_F(HtmlControl, ADocumentAsHighAsTheViewNeedsNoBar) {
  // Find the height of a page, then make the view exactly that high, and one pixel lower.
  Make(300, 200);
  Load(Paragraphs(3));
  const int32_t height = viewer->DocHeight;
  for (int32_t less : {0, 1}) {
    // The 2 added is for the frame. With less = 0 the panel is exactly as high as the page and no
    // bar is needed; with less = 1 the last pixel row does not fit.
    Make(300, height + 2 - less);
    Load(Paragraphs(3));
    // The lines are short enough not to wrap when the bar narrows the layout. If the height
    // changed here, the two cases would no longer lie on either side of the limit.
    ASSERT_EQ(viewer->DocHeight, height);
    EXPECT_EQ(viewer->GetVScrollBar()->GetVisible(), less == 1) << less;
    auto* body = dynamic_cast<TBlock*>(viewer->GetDocument()->Section(0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->ContentWidth, 298 - 20 - (less ? viewer->ScrollBarWidth : 0)) << less;
  }
}

TEST_F(HtmlControl, ScrollPositionsAreClamped) {
  Make(300, 200);
  Load(Paragraphs(60));
  const int32_t most = viewer->DocHeight - PanelHeight();
  ASSERT_GT(most, 0);
  // The last pair goes back to 0 from the far end, so the return to the top is tested as a real
  // move.
  const std::pair<int32_t, int32_t> cases[] = {{-10, 0}, {37, 37}, {most + 500, most}, {0, 0}};
  for (auto [set, get] : cases) {
    // The position is kept in three places, the viewer, the document and the bar, and a scroll has
    // to bring them all to the same clamped value.
    viewer->SetVScrollPos(set);
    EXPECT_EQ(viewer->GetVScrollPos(), get) << set;
    EXPECT_EQ(viewer->GetDocument()->ScrollY, get) << set;
    EXPECT_EQ(viewer->GetVScrollBar()->Position, get) << set;
  }
  EXPECT_EQ(viewer->GetVScrollBar()->Max, viewer->DocHeight);
  EXPECT_EQ(viewer->GetVScrollBar()->Page, PanelHeight() + 1);
  // A page step is 16 pixels, one line step, shorter than the view, so a strip of the old view
  // stays visible after it.
  EXPECT_EQ(viewer->GetVScrollBar()->LargeChange, PanelHeight() - 16);
}

TEST_F(HtmlControl, TheVerticalBarScrollsByItsSteps) {
  Make(300, 200);
  Load(Paragraphs(60));
  HWND bar = viewer->GetVScrollBar()->GetHandle();
  const int32_t large = PanelHeight() - 16;
  const int32_t most = viewer->DocHeight - PanelHeight();
  // All steps start from 200. A line step is 16, giving 216 and 184. A page step in a panel 198
  // high is 182, giving 382 and 18. SB_ENDSCROLL only reports that the scrolling is over and moves
  // nothing.
  const std::pair<WORD, int32_t> cases[] = {
      {SB_LINEDOWN, 216}, {SB_LINEUP, 184},  {SB_PAGEDOWN, 200 + large}, {SB_PAGEUP, 200 - large},
      {SB_TOP, 0},        {SB_BOTTOM, most}, {SB_ENDSCROLL, 200}};
  for (auto [code, want] : cases) {
    viewer->SetVScrollPos(200);
    SendMessageA(viewer->GetHandle(), WM_VSCROLL, MAKEWPARAM(code, 0),
                 reinterpret_cast<LPARAM>(bar));
    Pump();
    EXPECT_EQ(viewer->GetVScrollPos(), want) << code;
    EXPECT_EQ(viewer->GetDocument()->ScrollY, want) << code;
  }
  // Steps never leave the document.
  viewer->SetVScrollPos(most);
  SendMessageA(viewer->GetHandle(), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0),
               reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(viewer->GetVScrollPos(), most);
}

TEST_F(HtmlControl, DocumentPositionsSurviveALayoutAtAnotherWidth) {
  Make(400, 200);
  std::string html = "<html><body>";
  for (int i = 0; i < 40; ++i)
    html += "<p id=\"p" + std::to_string(i) + "\">Paragraph " + std::to_string(i) +
            " with enough words in it to wrap onto more lines when the view narrows</p>";
  Load(html + "</body></html>");
  ASSERT_TRUE(viewer->ScrollToAnchor("p20"));
  // The view is put 7 pixels below the paragraph's top, so that the offset within a section is
  // tested along with the section itself.
  viewer->SetVScrollPos(viewer->GetVScrollPos() + 7);
  // The low 16 bits hold the offset in pixels from the section's top, here 7, and the bits above
  // them name the section. This form stays below 2 to the power of 31; the two tests after this
  // one need larger values.
  const int64_t position = viewer->GetDocPosition();
  EXPECT_GT(position, 0xFFFF);
  EXPECT_LT(position, int64_t(1) << 31);
  EXPECT_EQ(position & 0xFFFF, 7);
  // Narrower: the paragraph moves down the page, and the position follows it.
  viewer->SetBounds(0, 0, 250, 200);
  Pump();
  // Ids are listed in upper case, so the lookup asks for "P20" although the page says "p20".
  auto* target = dynamic_cast<TIDObject*>(
      viewer->GetDocument()->IDNames->GetObject(viewer->GetDocument()->IDNames->IndexOf("P20")));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(viewer->GetVScrollPos(), target->YOfObject() + 7);
  // The value names a section and an offset, not a height on the page, so the same place gives the
  // same number at any width.
  EXPECT_EQ(viewer->GetDocPosition(), position);

  // A plain value up to 65535 is a pixel position; an index past the sections, and -1,
  // move nothing.
  viewer->SetDocPosition(25);
  EXPECT_EQ(viewer->GetVScrollPos(), 25);
  viewer->SetDocPosition((int64_t(viewer->GetDocument()->Positions.GetCount()) + 1) * 65536);
  EXPECT_EQ(viewer->GetVScrollPos(), 25);
  viewer->SetDocPosition(-1);
  EXPECT_EQ(viewer->GetVScrollPos(), 25);
}

TEST_F(HtmlControl, PositionsDeepInATallSectionAreRestoredExactly) {
  Make(300, 200);
  // One paragraph of words that each fill half a line: four thousand lines.
  std::string html = "<html><body><p>";
  for (int i = 0; i < 8000; ++i)
    html += "wwwwwwwwwww ";
  Load(html + "</p></body></html>");
  // With a single section the offset has to carry the whole distance. 69000 is more than the 65535
  // that fit into 16 bits, so the value takes the larger form, from 2 to the power of 32 upwards.
  ASSERT_EQ(viewer->GetDocument()->Positions.GetCount(), 1);
  ASSERT_GT(viewer->DocHeight, 70000);
  viewer->SetVScrollPos(69000);
  ASSERT_EQ(viewer->GetVScrollPos(), 69000);
  const int64_t position = viewer->GetDocPosition();
  EXPECT_GE(position, int64_t(1) << 32);
  // Going to the top first makes sure that it is SetDocPosition that brings the view back.
  viewer->SetVScrollPos(0);
  viewer->SetDocPosition(position);
  EXPECT_EQ(viewer->GetVScrollPos(), 69000);
}

TEST_F(HtmlControl, PositionsBeyondSection32767AreRestoredExactly) {
  Make(300, 200);
  std::string html = "<html><body>";
  for (int i = 0; i < 33500; ++i)
    html += "p<br>";
  Load(html + "</body></html>");
  TSectionList* doc = viewer->GetDocument();
  ASSERT_GT(doc->Positions.GetCount(), 33000);
  // Section 33000 is beyond 32767, the largest number that fits above the 16 offset bits in a
  // positive 32-bit value. The offset is only 2 here, so it is the section number alone that calls
  // for the larger form.
  auto* section = static_cast<TSectionBase*>(doc->Positions.Get(33000));
  viewer->SetVScrollPos(section->TopY + 2);
  const int64_t position = viewer->GetDocPosition();
  EXPECT_GE(position, int64_t(1) << 32);
  viewer->SetVScrollPos(0);
  viewer->SetDocPosition(position);
  EXPECT_EQ(viewer->GetVScrollPos(), section->TopY + 2);
}

TEST_F(HtmlControl, AnchorsAreFoundWithOrWithoutHashInAnyCase) {
  Make(300, 200);
  Load(Paragraphs(30) + "<p><a name=\"Target\">here</a></p>" + Paragraphs(30));
  for (const char* name : {"Target", "#target", "TARGET"}) {
    // Starting from the top in each round makes a position above 0 proof that this name was found.
    viewer->SetVScrollPos(0);
    viewer->SetHScrollPos(0);
    EXPECT_TRUE(viewer->ScrollToAnchor(name)) << name;
    EXPECT_GT(viewer->GetVScrollPos(), 0) << name;
  }
  const int32_t y = viewer->GetVScrollPos();
  for (const char* name : {"", "#", "missing"}) {
    EXPECT_FALSE(viewer->ScrollToAnchor(name)) << name;
    EXPECT_EQ(viewer->GetVScrollPos(), y) << name;
  }
  // Each scroll marked the anchor visited in the letter case given, the latest first.
  EXPECT_EQ(viewer->GetVisitedList()->Get(0), "#TARGET");
  EXPECT_EQ(viewer->GetVisitedList()->Get(1), "#target");
}

// A table's id names the table: an anchor link to it brings the table's top to the top of
// the view, with or without a caption.
TEST_F(HtmlControl, AnAnchorToATableIdScrollsToTheTable) {
  Make(300, 200);
  std::string html = "<html><body>";
  for (int i = 0; i < 30; ++i)
    html += "<p>Paragraph " + std::to_string(i) + "</p>";
  html += "<table id=\"Plain\" border=1><tr><td>first cell</td></tr></table>";
  for (int i = 0; i < 10; ++i)
    html += "<p>Between " + std::to_string(i) + "</p>";
  html += "<table id=\"Captioned\" border=1><caption>The caption</caption><tr><td>second cell"
          "</td></tr></table>";
  for (int i = 0; i < 30; ++i)
    html += "<p>After " + std::to_string(i) + "</p>";
  Load(html + "</body></html>");
  TSectionList* doc = viewer->GetDocument();
  const std::pair<const char*, const char16_t*> cases[] = {{"plain", u"first cell"},
                                                           {"#Captioned", u"second cell"}};
  for (const auto& [name, cell] : cases) {
    viewer->SetVScrollPos(0);
    ASSERT_TRUE(viewer->ScrollToAnchor(name)) << name;
    // The comparison skips a leading hash, and the name is then put into upper case to match the
    // list of ids.
    const std::string bare = name[0] == '#' ? name + 1 : name;
    const int32_t index = doc->IDNames->IndexOf(UpperCase(bare));
    ASSERT_GE(index, 0) << name;
    auto* block = dynamic_cast<TTableBlock*>(doc->IDNames->GetObject(index));
    ASSERT_NE(block, nullptr) << name;
    // A block at height 0 would make the next check pass even without any scrolling.
    EXPECT_GT(block->TopY, 0) << name;
    EXPECT_EQ(viewer->GetVScrollPos(), block->TopY) << name;
    // The table's first cell is at the top of the view.
    int32_t x = 0, y = 0;
    ASSERT_TRUE(doc->PointOfPosition(viewer->GetPaintPanel()->GetCanvas(),
                                     doc->SearchForward(0, cell, false), x, y));
    EXPECT_GT(y - viewer->GetVScrollPos(), 0) << name;
    EXPECT_LT(y - viewer->GetVScrollPos(), 20) << name;
  }
}

TEST_F(HtmlControl, LoadingFromAStringGoesToTheTopUnlessAnAnchorIsGiven) {
  Make(300, 200);
  const std::string html = Paragraphs(30) + "<p id=\"end\">end</p>" + Paragraphs(5);
  Load(html);
  viewer->SetVScrollPos(100);
  // Unlike a file loaded again under the same name, a string loaded again does not keep the place,
  // even if it is the same text.
  Load(html);
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  viewer->LoadHtmlString(html, "#end");
  EXPECT_GT(viewer->GetVScrollPos(), 0);
}

TEST_F(HtmlControl, FilesLoadAsHtmlTextOrImageAndKeepTheirPlaceOnReload) {
  Make(300, 200);
  const std::string page = TempFile("page.htm", Paragraphs(30) + "<p id=\"end\">end</p>");
  viewer->LoadHtmlFile(page, 0);
  EXPECT_EQ(viewer->CurrentFileName, page);
  EXPECT_EQ(viewer->LoadKind, 0);
  viewer->SetVScrollPos(120);
  // The file name decides whether the place is kept. In the next call the name carries an anchor,
  // which then takes precedence over the old place.
  viewer->LoadHtmlFile(page, 0);
  EXPECT_EQ(viewer->GetVScrollPos(), 120); // the same file keeps its place
  viewer->LoadHtmlFile(page + "#end", 0);
  EXPECT_GT(viewer->GetVScrollPos(), 120);

  const std::string text = TempFile("text.txt", "<b>not bold</b>\r\nsecond line");
  viewer->LoadHtmlFile(text, 1);
  EXPECT_EQ(viewer->LoadKind, 1);
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  // The text is shown as it stands, tags included.
  std::u16string shown;
  // Positions may hold other kinds of sections, for which the cast gives null. Only text sections
  // add to the string.
  for (int32_t i = 0; i < viewer->GetDocument()->Positions.GetCount(); ++i)
    if (auto* s = dynamic_cast<TSection*>(
            static_cast<TSectionBase*>(viewer->GetDocument()->Positions.Get(i))))
      shown += s->Text;
  EXPECT_NE(shown.find(u"<b>not bold</b>"), std::u16string::npos);

  TBitmap picture;
  picture.SetSize(30, 20);
  // The empty file is made only to get a path in the test's folder, and SaveToFile then writes the
  // picture over it.
  const std::string image = TempFile("picture.bmp", "");
  picture.SaveToFile(image);
  viewer->LoadHtmlFile(image, 2);
  EXPECT_EQ(viewer->LoadKind, 2);
  EXPECT_EQ(viewer->SourceText, "");
  // The check holds in both cases: if anything is cached, it must be found under this file's key,
  // and an empty cache must not claim to hold it.
  EXPECT_EQ(viewer->GetDocument()->ImageCache->IndexOf(ImageCacheKey(image)) >= 0,
            viewer->GetDocument()->ImageCache->GetCount() > 0);
}

TEST_F(HtmlControl, AMissingFileRaisesAndKeepsTheDocument) {
  Make(300, 200);
  // This page is loaded before the handler is attached, so the stages recorded come from the
  // failing load alone.
  Load("<title>Kept</title><p>kept</p>");
  std::vector<TProgressStage> stages;
  viewer->OnProgress = [&](TObject*, TProgressStage stage, int32_t) { stages.push_back(stage); };
  const std::string missing = "/nonexistent/folder/page.htm";
  try {
    viewer->LoadHtmlFile(missing + "#anchor", 0);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    // The message names the file without the anchor, which is split off before the file is looked
    // for.
    EXPECT_EQ(e.GetMessage(), "Can't locate file: " + missing);
  }
  EXPECT_EQ(viewer->GetDocumentTitle(), "Kept");
  EXPECT_GT(viewer->GetDocument()->GetCount(), 0);
  // The load fails before its start is reported, but the end is still reported, so a host can put
  // away its progress display. The processing flag and the cursor must be back to normal as well.
  EXPECT_EQ(stages, std::vector<TProgressStage>{TProgressStage::psEnding});
  EXPECT_FALSE(viewer->Processing);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
}

TEST_F(HtmlControl, ResizingLaysOutAgainAndKeepsTheViewInRange) {
  Make(300, 200);
  Load(Paragraphs(60));
  std::vector<TProgressStage> stages;
  viewer->OnProgress = [&](TObject*, TProgressStage stage, int32_t) { stages.push_back(stage); };
  // The document's height is more than the largest position, so the view ends up at the very
  // bottom. When it grows taller, the old position would lie past the new largest one and must be
  // drawn back.
  viewer->SetVScrollPos(viewer->DocHeight);
  viewer->SetBounds(0, 0, 300, 400);
  Pump();
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages.front(), TProgressStage::psStarting);
  EXPECT_EQ(stages.back(), TProgressStage::psEnding);
  EXPECT_EQ(viewer->GetVScrollPos(), viewer->DocHeight - PanelHeight());
  // Tall enough for the whole page: back at the top.
  viewer->SetBounds(0, 0, 300, viewer->DocHeight + 50);
  Pump();
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  EXPECT_FALSE(viewer->GetVScrollBar()->GetVisible());
}

TEST_F(HtmlControl, ResetEmptiesTheDocumentAndHidesTheBars) {
  Make(300, 200);
  Load("<title>T</title>" + Paragraphs(60));
  std::vector<std::string> sounds;
  viewer->OnSoundRequest = [&](TObject*, const std::string& src, int32_t, bool stop) {
    sounds.push_back(src + (stop ? " stop" : ""));
  };
  viewer->ResetDocument();
  EXPECT_EQ(viewer->GetDocument()->GetCount(), 0);
  EXPECT_EQ(viewer->GetDocumentTitle(), "");
  EXPECT_FALSE(viewer->GetVScrollBar()->GetVisible());
  EXPECT_FALSE(viewer->GetHScrollBar()->GetVisible());
  EXPECT_EQ(viewer->GetVScrollBar()->Max, 0);
  EXPECT_EQ(viewer->CaretPosition, 0);
  EXPECT_EQ(viewer->SelectionAnchor, -1);
  // The reset asks once for the sound to stop, with an empty name. An anchor of -1, checked above,
  // means that no selection has been started.
  EXPECT_EQ(sounds, std::vector<std::string>{" stop"});
}

TEST_F(HtmlControl, OnATrueColourScreenThePaletteIsNoneAndTheViewerIsDrawnAgain) {
  Make(300, 200);
  Load(Paragraphs(3));
  RECT r{};
  // Nothing may be waiting to be drawn at this point, or the update region found below could not
  // be put down to GetPalette.
  ASSERT_FALSE(GetUpdateRect(viewer->GetHandle(), &r, FALSE));
  EXPECT_EQ(viewer->GetPalette(), nullptr);
  ASSERT_TRUE(GetUpdateRect(viewer->GetHandle(), &r, FALSE));
  EXPECT_EQ(r.right - r.left, viewer->GetClientWidth());
  EXPECT_EQ(r.bottom - r.top, viewer->GetClientHeight());
}

TEST_F(HtmlControl, ViewImagesSwitchesTheDocumentAndKeepsThePosition) {
  Make(300, 200);
  Load(Paragraphs(60));
  viewer->SetVScrollPos(300);
  std::vector<bool> processing;
  viewer->OnProcessing = [&](TObject*, bool on) { processing.push_back(on); };
  viewer->SetViewImages(false);
  EXPECT_FALSE(viewer->GetDocument()->ImagesOn);
  EXPECT_EQ(viewer->GetVScrollPos(), 300);
  viewer->SetViewImages(false); // unchanged: nothing happens
  // Only one pair of events is recorded, from the first call; the second call, with the same
  // value, must not start the processing again.
  EXPECT_EQ(processing, (std::vector<bool>{true, false}));
}

TEST_F(HtmlControl, TheImageCacheIsSortedAndFindsEachPictureByItsName) {
  Make(400, 300);
  // Each picture a 10 x 10 square of its own colour; the host is asked once per name.
  std::map<std::string, TColor> colours;
  std::vector<std::string> asked;
  viewer->SetOnBitmapRequest([&](TObject*, const std::string& src, TBitmap*& bitmap, TColor&) {
    asked.push_back(src);
    bitmap = new TBitmap();
    bitmap->SetSize(10, 10);
    // The lookup with at() throws for a name not in the map, so a name passed on in a changed form
    // makes the test fail instead of giving a default colour.
    bitmap->GetCanvas()->GetBrush()->SetColor(colours.at(src));
    bitmap->GetCanvas()->FillRect(RECT{0, 0, 10, 10});
  });
  // Formula names differ in letter case only; other names are the same in any case.
  const std::vector<std::string> names = {"zeta.bmp",  "/math/\\Delta", "b.bmp",   "/math/\\delta",
                                          "Alpha.bmp", "m.bmp",         "/math/x", "c.bmp"};
  std::string html = "<html><body style=\"margin:0\">";
  for (size_t i = 0; i < names.size(); ++i) {
    // The colours must differ from one another to tell the pictures apart: the first is (0, 200,
    // 0) and the last (140, 60, 49).
    colours[names[i]] = static_cast<TColor>(RGB(20 * i, 200 - 20 * i, 7 * i));
    html += "<img src=\"" + names[i] + "\" width=10 height=10 hspace=0 vspace=0>";
  }
  html += "<img src=\"ALPHA.BMP\" width=10 height=10></body></html>";
  auto rgb = [](TColor c) {
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  };
  std::vector<uint32_t> expected;
  // There are nine pictures but eight names. The ninth, "ALPHA.BMP", must show the colour of
  // names[4], "Alpha.bmp", as the two count as the same name.
  for (size_t i = 0; i <= names.size(); ++i)
    expected.push_back(rgb(colours[names[i < names.size() ? i : 4]]));
  // The colours in a row through the pictures, each run of equal pixels once.
  auto shown = [&] {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = Pixels(w, h);
    for (int y = 0; y < h; ++y) {
      std::vector<uint32_t> runs;
      for (int x = 0; x < w; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
        if (runs.empty() || runs.back() != p) runs.push_back(p);
      }
      // The first row that contains the first picture's colour is taken as a row through all of
      // them, since they stand in one line at the same height.
      if (std::find(runs.begin(), runs.end(), expected[0]) == runs.end()) continue;
      // Runs in other colours, such as the background beside or between the pictures, are removed.
      // What remains is the order of the pictures from left to right.
      runs.erase(std::remove_if(runs.begin(), runs.end(),
                                [&](uint32_t p) {
                                  return std::find(expected.begin(), expected.end(), p) ==
                                         expected.end();
                                }),
                 runs.end());
      return runs;
    }
    return std::vector<uint32_t>{};
  };
  for (int load = 0; load < 2; ++load) {
    Load(html);
    EXPECT_EQ(shown(), expected) << "load " << load;
  }
  // Every name was asked for once: the second load found them all in the cache.
  EXPECT_EQ(asked.size(), names.size());
  TStringBitmapList* cache = viewer->GetImageCache();
  ASSERT_EQ(cache->GetCount(), static_cast<int32_t>(names.size()));
  // Each entry must be strictly less than the next by the list's own comparison, which proves both
  // the order and that no name is in it twice.
  for (int32_t i = 0; i + 1 < cache->GetCount(); ++i)
    EXPECT_LT(cache->CompareStrings(cache->Get(i), cache->Get(i + 1)), 0) << cache->Get(i);
}

TEST_F(HtmlControl, ATallBorderKeepsItsCornersWhereverTheViewIs) {
  // The top side 3,000 pixels high and the left 2,000 wide meet on the line y = 1.5 x:
  // red (top) above it, orange (left) below it, whatever part of the page is shown.
  Make(700, 400);
  Load("<html><body style=\"margin:0\"><div style=\"border-style:solid; border-width:3000px "
       "2000px; border-color:red green blue orange; width:50px\">x</div></body></html>");
  auto colourAt = [&](int x, int y) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = Pixels(w, h);
    return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  };
  const uint32_t red = 0xFF0000, orange = 0xFFA500;
  // At most 2500 + 400 = 2900 pixels down are reached, less than the border's 3000, so the view
  // shows nothing but the two sides and their joint.
  for (int32_t top : {0, 300, 1000, 1800, 2500}) {
    viewer->SetVScrollPos(top);
    Pump();
    ASSERT_EQ(viewer->GetVScrollPos(), top);
    // A point is orange when 3x < 2y on the page. At the top, (20, 150) gives 60 < 300 and is
    // orange, while (20, 5) gives 60 against 10 and is red. With the view at 300, (300, 150) lies
    // exactly on the line, 900 against 900, and counts as red.
    for (int x : {20, 300, 650})
      for (int y : {5, 150, 300})
        EXPECT_EQ(colourAt(x, y), 3 * x < 2 * (top + y) ? orange : red)
            << "at " << x << "," << top + y;
  }
}

TEST_F(HtmlControl, VisitedListKeepsTheLatestFirstAndMarksLinks) {
  Make(300, 200);
  viewer->SetVisitedMaxCount(3);
  Load("<p><a href=\"a.htm\">a</a> <a href=\"b.htm\">b</a> <a href=\"#here\">here</a></p>");
  // The URLs of the links marked visited are joined in document order, each followed by a blank,
  // so one string comparison covers both which links are marked and which are not.
  auto visitedRuns = [&] {
    std::string marked;
    for (int32_t i = 0; i < viewer->GetDocument()->Links.GetCount(); ++i) {
      auto* run = static_cast<TFontObj*>(viewer->GetDocument()->Links.Get(i));
      if (run->IsVisited) marked += run->RunUrl() + " ";
    }
    return marked;
  };
  viewer->MarkVisited("a.htm");
  EXPECT_EQ(visitedRuns(), "a.htm ");
  viewer->MarkVisited("#here");
  viewer->MarkVisited("x.htm");
  viewer->MarkVisited("a.htm"); // moved to the head
  viewer->MarkVisited("y.htm"); // the oldest entry leaves
  // After the first three calls the list is x, #here, a. Marking "a.htm" again moves it to the
  // head without a second entry, and "y.htm" then pushes out "#here", now the oldest of the four.
  std::vector<std::string> list;
  for (int32_t i = 0; i < viewer->GetVisitedList()->GetCount(); ++i)
    list.push_back(viewer->GetVisitedList()->Get(i));
  EXPECT_EQ(list, (std::vector<std::string>{"y.htm", "a.htm", "x.htm"}));
  // The next load marks the links of the list, ignoring letter case.
  viewer->MarkVisited("B.HTM");
  Load("<p><a href=\"a.htm\">a</a> <a href=\"b.htm\">b</a> <a href=\"c.htm\">c</a></p>");
  EXPECT_EQ(visitedRuns(), "a.htm b.htm ");
  // A limit of 0 empties the list and takes the marks off the links of the page shown, without a
  // new load.
  viewer->SetVisitedMaxCount(0);
  EXPECT_EQ(viewer->GetVisitedList()->GetCount(), 0);
  EXPECT_EQ(visitedRuns(), "");
}

} // namespace
