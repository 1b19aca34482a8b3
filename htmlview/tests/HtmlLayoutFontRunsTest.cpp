// Font runs: lookup by position, run lengths, removal of characters, metrics, link-state
// fonts and a link lighting up as a whole.
#include "HtmlLayoutFixture.h"

namespace {

using FontRuns = LayoutFixture;

TEST_F(FontRuns, LookupAndRunLength) {
  TFontList runs;
  for (int32_t start : {0, 5, 9})
    runs.Add(new TFontObj(nullptr, start, Style("p", {})->MakeFont()));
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

// The first runs the list makes live in the list itself, later ones are allocated: every
// run keeps its own values however many follow, and removed ones, those made elsewhere
// included, go cleanly.
TEST_F(FontRuns, RunsMadeInTheListsRoomsKeepTheirValues) {
  TFontList runs;
  TProperties* plain = Style("p", {});
  TProperties* bold = Style("p", {{"font-weight", "bold"}});
  constexpr int32_t Count = 60;
  for (int32_t i = 0; i < Count; ++i)
    runs.AddRun(nullptr, 2 * i, i % 3 == 0 ? bold : plain, TFontObj::NoLink());
  runs.Add(new TFontObj(nullptr, 2 * Count, plain->MakeFont()));
  for (int32_t i = 0; i < Count; ++i) {
    EXPECT_EQ(runs.Items(i)->StartPos, 2 * i) << i;
    EXPECT_EQ((runs.Items(i)->Font->GetStyle() & fsBold) != 0, i % 3 == 0) << i;
  }
  // The first run (in the list itself), a later one and the one made elsewhere go.
  runs.Delete(0);
  runs.Delete(20);
  runs.Delete(runs.GetCount() - 1); // the run made elsewhere
  ASSERT_EQ(runs.GetCount(), Count - 2);
  EXPECT_EQ(runs.Items(0)->StartPos, 2);
  EXPECT_EQ(runs.Items(20)->StartPos, 44);
  TFontObj* const added = runs.AddRun(nullptr, 2 * Count, bold, TFontObj::NoLink());
  for (int32_t i = 0; i + 1 < runs.GetCount(); ++i)
    EXPECT_NE(runs.Items(i), added) << i;
  EXPECT_EQ(runs.Items(Count - 3)->StartPos, 2 * Count - 2);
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

// A run with the four link fonts told apart by colour, in a link of its own from Targets.
std::unique_ptr<TFontObj> LinkRun(TLinkTargets& targets, TProperties* p, int32_t start,
                                  int32_t linkId) {
  auto run = std::make_unique<TFontObj>(nullptr, start, p->MakeFont());
  run->Link = targets.Add();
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
  auto run = LinkRun(doc->LinkTargets, Style("a", {}), 0, 1);
  run->SetVisited(true);
  EXPECT_EQ(run->Font->GetColor(), 0x200);
  run->SetHovered(true);
  EXPECT_EQ(run->Font->GetColor(), 0x400);
  run->Font->SetColor(0x123);
  run->SetHovered(true); // the same value again changes nothing
  EXPECT_EQ(run->Font->GetColor(), 0x123);
  run->SetHovered(false);
  EXPECT_EQ(run->Font->GetColor(), 0x200);
}

TEST_F(FontRuns, ALinkLightsUpAsAWhole) {
  TProperties* p = Style("a", {});
  std::vector<std::unique_ptr<TFontObj>> runs;
  runs.push_back(LinkRun(doc->LinkTargets, p, 0, 7));
  for (int32_t start : {3, 6, 9})
    runs.push_back(LinkRun(doc->LinkTargets, p, start, 8));
  runs.push_back(LinkRun(doc->LinkTargets, p, 12, 9));
  TList links;
  for (auto& r : runs)
    links.Add(r.get());
  runs[2]->SetLinkHovered(links, true);
  const bool expected[] = {false, true, true, true, false};
  for (size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(runs[i]->IsHovered, expected[i]) << i;
}

TEST_F(FontRuns, HoverTrackingThroughTheDocument) {
  TProperties* p = Style("a", {});
  auto a = LinkRun(doc->LinkTargets, p, 0, 3);
  auto b = LinkRun(doc->LinkTargets, p, 4, 3);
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
  s->StartFontRun(bold); // nothing added yet: the first run's font is replaced
  EXPECT_EQ(s->FontRuns.GetCount(), 1);
  const TFontObj* first = s->FontRuns.Items(0);
  EXPECT_TRUE(first->Font->GetStyle() & fsBold);
  // ... and the run is measured in it.
  EXPECT_EQ(first->MaxCharWidth, bold->cachedFont->maxCharWidth);
  EXPECT_EQ(first->LineHeight, bold->cachedFont->height + bold->cachedFont->externalLeading);
  Fill(s, u"ab ");
  s->StartFontRun(plain);
  Fill(s, u"cd");
  s->StartFontRun(bold);
  doc->AddSection(s, 5);
  ASSERT_EQ(s->FontRuns.GetCount(), 3);
  EXPECT_EQ(s->FontRuns.Items(0)->ScriptShift, akSuper);
  EXPECT_EQ(s->FontRuns.Items(1)->StartPos, 3);
  EXPECT_EQ(s->FontRuns.Items(2)->StartPos, 6); // behind the closing space
}

} // namespace
