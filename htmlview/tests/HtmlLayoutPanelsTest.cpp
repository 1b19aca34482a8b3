// Embedded panels: what the host sets up in the creation event, the sizes that follow
// from the attributes and the host's size, placing and hiding the window, the end event,
// printing through the host's picture or as a box with the alternative text, and a panel
// floated in a paragraph.
#include "HtmlDrawFixture.h"
#include "HtmlImageFixture.h"

namespace {

// The stored-picture comparison of the drawing tests.
struct Pictures : DrawFixture {
  using DrawFixture::MatchesPicture;
};

class Panels : public LayoutFixture {
protected:
  Panels() {
    doc->OnPanelCreate = [this](TObject*, const std::string& name, ThvPanel* panel,
                                const std::string&, const std::string&) {
      created.push_back(name);
      panel->SetBounds(panel->GetLeft(), panel->GetTop(), 200, 100);
    };
    doc->OnPanelDestroy = [this](TObject*, ThvPanel* panel) { destroyed.push_back(panel); };
  }
  // The document's panels go while the lists their events write to still exist.
  ~Panels() override { doc->Clear(); }

  std::unique_ptr<TPanelObj> Make(std::initializer_list<Attr> list) {
    auto attributes = Attrs(list);
    return std::make_unique<TPanelObj>(doc.get(), false, attributes.get(), 0);
  }

  std::vector<std::string> created;
  std::vector<ThvPanel*> destroyed;
};

TEST_F(Panels, SizeFollowsAttributesAndTheHostsSize) {
  struct Case {
    const char* name;
    std::initializer_list<Attr> attributes;
    int32_t width, height;
    bool sized;
  };
  const Case cases[] = {
      {"the host's size", {}, 200, 100, true},
      {"width 50% in 400", {{symWidthAttr, "50%"}}, 200, 100, false},
      {"width 50% and height 30", {{symWidthAttr, "50%"}, {symHeightAttr, "30"}}, 200, 30, false},
      {"height 50% of 300", {{symHeightAttr, "50%"}}, 300, 150, false},
      {"width 0% is 1%", {{symWidthAttr, "0%"}}, 4, 2, false},
  };
  for (const Case& c : cases) {
    auto panel = Make(c.attributes);
    panel->LoadAndSize(doc.get(), &canvas, nullptr, 400, 300);
    EXPECT_EQ(panel->ObjWidth, c.width) << c.name;
    EXPECT_EQ(panel->ObjHeight, c.height) << c.name;
    EXPECT_EQ(panel->Sized, c.sized) << c.name;
    EXPECT_EQ(panel->Panel->GetWidth(), c.width) << c.name;
    EXPECT_EQ(panel->Panel->GetHeight(), c.height) << c.name;
  }
  // Pixel sizes set the window before the host sees it; the host may change them.
  doc->OnPanelCreate = nullptr;
  auto fixed = Make({{symWidthAttr, "80"}, {symHeightAttr, "0"}});
  EXPECT_EQ(fixed->NaturalWidth, 80);
  EXPECT_EQ(fixed->NaturalHeight, 1);
  auto plain = Make({});
  EXPECT_EQ(plain->NaturalWidth, 30);
  EXPECT_EQ(plain->NaturalHeight, 20);
}

TEST_F(Panels, AttributesAndTheHostsEvents) {
  auto panel = Make({{symNameAttr, "clock"},
                     {symAltAttr, "A clock\n"},
                     {symAlignAttr, "right"},
                     {symVspaceAttr, "-9"}});
  EXPECT_EQ(created, std::vector<std::string>{"clock"});
  EXPECT_EQ(panel->Panel->GetName(), "clock");
  EXPECT_EQ(panel->AltText, "A clock");
  EXPECT_EQ(panel->Hint, "A clock");
  EXPECT_EQ(panel->ObjAlign, akRight);
  EXPECT_EQ(panel->HSpaceL, 3);
  EXPECT_EQ(panel->VSpaceT, 9);
  EXPECT_EQ(panel->VSpaceB, 9);
  EXPECT_EQ(doc->Panels.IndexOf(panel.get()), 0);
  // A name that is no component name leaves the panel unnamed.
  auto unnamed = Make({{symNameAttr, "two words"}});
  EXPECT_EQ(unnamed->Panel->GetName(), "");
  // An OBJECT's panel is not offered through the creation event.
  auto attributes = Attrs({{symNameAttr, "obj"}});
  TPanelObj object(doc.get(), true, attributes.get(), 0);
  EXPECT_EQ(created.size(), 2u);

  ThvPanel* window = panel->Panel.get();
  panel.reset();
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0], window);
  EXPECT_EQ(doc->Panels.IndexOf(window), -1);
}

TEST_F(Panels, PlacingShowsTheWindowAsTheHostWishes) {
  auto panel = Make({});
  panel->Place(40, 25);
  EXPECT_TRUE(panel->ShownByDraw);
  EXPECT_EQ(panel->DrawX, 40);
  EXPECT_EQ(panel->Panel->GetLeft(), 40);
  EXPECT_EQ(panel->Panel->GetTop(), 25);
  EXPECT_TRUE(panel->Panel->GetVisible());
  panel->Panel->ShowIt = false;
  panel->Place(10, 10);
  EXPECT_FALSE(panel->Panel->GetVisible());
}

TEST_F(Panels, FloatsInAParagraph) {
  auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
  Fill(s, u"Some text beside a panel that floats to the right of it.");
  auto attributes = Attrs({{symAlignAttr, "right"}, {symWidthAttr, "60"}, {symHeightAttr, "40"}});
  TPanelObj* panel = s->InsertPanel(attributes.get(), 57);
  doc->AddSection(s, 58);
  Layout(300);
  EXPECT_EQ(panel->ObjWidth, 60);
  EXPECT_EQ(panel->ObjHeight, 40);
  EXPECT_GE(s->PaintHeight, 40);
  // After text on its line, the panel goes below that line at the right edge.
  EXPECT_EQ(panel->FloatX, 300 - 66 + 3);
}

TEST_F(Panels, PrintingUsesTheHostsPictureOrABox) {
  auto panel = Make({{symAltAttr, "Clock face"}, {symWidthAttr, "120"}, {symHeightAttr, "50"}});
  panel->LoadAndSize(doc.get(), &canvas, nullptr, 400, 300);
  TSectionList copy(*doc);
  TPanelObj printed(&copy, *panel);
  EXPECT_TRUE(printed.PrintCopy);
  EXPECT_EQ(printed.SourcePanel, panel->Panel.get());

  TBitmap page;
  std::vector<uint32_t> white(160 * 80, 0xFFFFFF);
  page.SetPixels(160, 80, white.data());
  printed.Print(page.GetCanvas(), 10, 10);
  EXPECT_TRUE(Pictures::MatchesPicture(&page, "objects-panel-box.png"));

  // With the host's print event the panel is drawn at its laid-out size.
  int32_t width = 0, height = 0;
  printed.OnPanelPrint = [&](TObject*, ThvPanel* source, TBitmap* bitmap) {
    width = source->GetWidth();
    height = source->GetHeight();
    bitmap->GetCanvas()->GetBrush()->SetColor(clRed);
    bitmap->GetCanvas()->FillRect(RECT{0, 0, bitmap->GetWidth(), bitmap->GetHeight()});
  };
  panel->Panel->SetBounds(0, 0, 33, 44);
  TBitmap second;
  second.SetPixels(160, 80, white.data());
  printed.Print(second.GetCanvas(), 10, 10);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 50);
  EXPECT_EQ(panel->Panel->GetWidth(), 33);
  EXPECT_EQ(panel->Panel->GetHeight(), 44);
  const std::vector<uint32_t> px = second.ReadPixels();
  EXPECT_EQ(px[static_cast<size_t>(30 * 160 + 50)], 0xFF0000u);
  EXPECT_EQ(px[static_cast<size_t>(5 * 160 + 5)], 0xFFFFFFu);
  // A panel the host hides is not printed.
  panel->Panel->ShowIt = false;
  TBitmap third;
  third.SetPixels(160, 80, white.data());
  printed.Print(third.GetCanvas(), 10, 10);
  EXPECT_EQ(third.ReadPixels(), white);
}

} // namespace
