// Font runs: lookup by position, run lengths, removal of characters, metrics, link-state
// fonts and a link lighting up as a whole.
#include "HtmlLayoutFixture.h"

namespace {

using FontRuns = LayoutFixture;

TEST_F(FontRuns, LookupAndRunLength) {
  TFontList runs;
  for (int32_t start : {0, 5, 9}) runs.Add(new TFontObj(nullptr, start, Style("p", {})->MakeFont()));
  const std::pair<int32_t, int32_t> lookups[] = {{0, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {50, 2}};
  for (auto [pos, expected] : lookups) {
    int32_t index = -1;
    EXPECT_EQ(runs.RunAtPos(pos, index), runs.Items(expected)) << pos;
    EXPECT_EQ(index, expected) << pos;
  }
  EXPECT_EQ(runs.GetRunLength(5, 20), 4);
  EXPECT_EQ(runs.GetRunLength(6, 20), 3);
  EXPECT_EQ(runs.GetRunLength(10, 20), 10);
}

TEST_F(FontRuns, RemovingACharacterDropsAnEmptiedRun) {
  TFontList runs;
  TFontObj* third = nullptr;
  for (int32_t start : {0, 5, 6}) {
    runs.Add(new TFontObj(nullptr, start, Style("p", {})->MakeFont()));
    third = runs.Items(runs.GetCount() - 1);
  }
  doc->AddLink(runs.Items(1));
  runs.RemoveChar(5, doc.get());
  ASSERT_EQ(runs.GetCount(), 2);
  EXPECT_EQ(runs.Items(1), third);
  EXPECT_EQ(runs.Items(1)->StartPos, 5);
  EXPECT_EQ(doc->Links.GetCount(), 0);
}

// The first runs live in the list's own room: one removed there frees its room for the
// next run, and runs elsewhere keep theirs.
TEST_F(FontRuns, RunsMadeInTheListsRoomComeAndGo) {
  TFontList runs;
  for (int32_t start : {0, 5, 6, 8}) runs.AddRun(nullptr, start, Style("p", {})->MakeFont());
  TFontObj* const first = runs.Items(0);
  TFontObj* const third = runs.Items(2);
  runs.RemoveChar(5, doc.get());  // the second run is left empty and goes
  ASSERT_EQ(runs.GetCount(), 3);
  TFontObj* const added = runs.AddRun(nullptr, 9, Style("p", {{"font-weight", "bold"}})->MakeFont());
  ASSERT_EQ(runs.GetCount(), 4);
  EXPECT_EQ(runs.Items(0), first);
  EXPECT_EQ(runs.Items(1), third);
  EXPECT_EQ(runs.Items(3), added);
  const int32_t starts[] = {0, 5, 7, 9};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(runs.Items(i)->StartPos, starts[i]) << i;
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(runs.Items(i), added) << i;
  EXPECT_EQ(added->Font->GetStyle() & fsBold, fsBold);
  EXPECT_EQ(first->Font->GetStyle() & fsBold, 0);
  runs.Delete(0);
  EXPECT_EQ(runs.AddRun(nullptr, 12, Style("p", {})->MakeFont()), first);
}

TEST_F(FontRuns, Metrics) {
  for (bool italic : {false, true}) {
    TProperties* p = Style("p", {{"font-style", italic ? "italic" : "normal"}});
    TFontObj run(nullptr, 0, p->MakeFont());
    EXPECT_EQ(run.TextHeight, run.Font->height);
    EXPECT_EQ(run.LineHeight, run.Font->height + run.Font->externalLeading);
    EXPECT_EQ(run.ItalicOverhang, italic ? run.Font->height / 10 : 0);
    int32_t descent;
    EXPECT_EQ(run.HeightAndDescent(descent), run.LineHeight);
    EXPECT_EQ(descent, run.Font->descent);
  }
}

// A run with the four link fonts told apart by colour.
std::unique_ptr<TFontObj> LinkRun(TProperties* p, int32_t start, int32_t linkId) {
  auto run = std::make_unique<TFontObj>(nullptr, start, p->MakeFont());
  run->EnsureLinkFonts();
  for (int i = 0; i < 4; ++i) {
    p->DescribeFont(run->LinkFonts->info[static_cast<size_t>(i)]);
    run->LinkFonts->info[static_cast<size_t>(i)].colour = 0x100 * (i + 1);
  }
  run->Link->url = "http://example.org/";
  run->Link->linkId = linkId;
  return run;
}

TEST_F(FontRuns, LinkStates) {
  auto run = LinkRun(Style("a", {}), 0, 1);
  run->SetVisited(true);
  EXPECT_EQ(run->Font->GetColor(), 0x200);
  run->SetHovered(true);
  EXPECT_EQ(run->Font->GetColor(), 0x400);
  run->Font->SetColor(0x123);
  run->SetHovered(true);  // the same value again changes nothing
  EXPECT_EQ(run->Font->GetColor(), 0x123);
  run->SetHovered(false);
  EXPECT_EQ(run->Font->GetColor(), 0x200);
}

TEST_F(FontRuns, ALinkLightsUpAsAWhole) {
  TProperties* p = Style("a", {});
  std::vector<std::unique_ptr<TFontObj>> runs;
  runs.push_back(LinkRun(p, 0, 7));
  for (int32_t start : {3, 6, 9}) runs.push_back(LinkRun(p, start, 8));
  runs.push_back(LinkRun(p, 12, 9));
  TList links;
  for (auto& r : runs) links.Add(r.get());
  runs[2]->SetLinkHovered(links, true);
  const bool expected[] = {false, true, true, true, false};
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i]->IsHovered, expected[i]) << i;
}

TEST_F(FontRuns, HoverTrackingThroughTheDocument) {
  TProperties* p = Style("a", {});
  auto a = LinkRun(p, 0, 3);
  auto b = LinkRun(p, 4, 3);
  doc->AddLink(a.get());
  doc->AddLink(b.get());
  doc->OverLinksActive = true;
  int invalidated = 0;
  doc->OnInvalidate = [&invalidated] { ++invalidated; };
  doc->HoverLink = a.get();
  a->SetLinkHovered(doc->Links, true);
  EXPECT_TRUE(b->IsHovered);
  doc->ClearHover();
  EXPECT_FALSE(a->IsHovered);
  EXPECT_FALSE(b->IsHovered);
  EXPECT_EQ(invalidated, 1);
  doc->Links.Clear();
}

TEST_F(FontRuns, ParagraphRunsFollowStyleChanges) {
  TProperties* plain = Style("p", {});
  TProperties* bold = Style("b", {{"font-weight", "bold"}, {"vertical-align", "super"}});
  auto* s = new TSection(doc.get(), true, nullptr, plain, nullptr);
  s->StartFontRun(bold);  // nothing added yet: the first run's font is replaced
  EXPECT_EQ(s->FontRuns.GetCount(), 1);
  Fill(s, u"ab ");
  s->StartFontRun(plain);
  Fill(s, u"cd");
  s->StartFontRun(bold);
  doc->AddSection(s, 5);
  ASSERT_EQ(s->FontRuns.GetCount(), 3);
  EXPECT_EQ(s->FontRuns.Items(0)->ScriptShift, akSuper);
  EXPECT_EQ(s->FontRuns.Items(1)->StartPos, 3);
  EXPECT_EQ(s->FontRuns.Items(2)->StartPos, 6);  // behind the closing space
}

}  // namespace
