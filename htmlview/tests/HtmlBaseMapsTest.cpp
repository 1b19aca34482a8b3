// Client-side image maps: COORDS numbers, the shapes hit-tested at their edges, the first
// containing area deciding, and the limits on areas and numbers.
#include "htmlview/HtmlBase.h"

#include "htmlview/HtmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One attribute of an area tag. Tests give them in tag order, since that order can decide the
// result.
struct Attr {
  THtmlSymbol symbol;
  std::string text;
};

// The attribute list ends with this call, while later hits still report its texts, so the map must
// not point into it.
void AddArea(TMapItem& map, const std::vector<Attr>& attrs) {
  TAttributeList list;
  for (const Attr& a : attrs)
    list.Add(new TAttribute(a.symbol, 0, "", a.text, 0));
  map.AddArea(&list);
}

// The link under (x, y), or "-" for none.
std::string Hit(const TMapItem& map, int x, int y, std::string* title = nullptr) {
  std::string t;
  std::unique_ptr<TUrlTarget> link;
  // A miss also has to leave the link null, which is checked for every point tested through this
  // helper.
  if (!map.HitTest(x, y, t, link)) {
    EXPECT_EQ(link, nullptr);
    return "-";
  }
  if (title) *title = t;
  return link->url + (link->target.empty() ? "" : "@" + link->target);
}

} // namespace

TEST(HtmlBaseMaps, CoordsNumbers) {
  struct Case {
    const char* text;
    std::vector<int32_t> numbers;
  };
  // A run of commas and spaces separates like a single comma. Text that is no number still takes
  // its place as 0, so the numbers after it keep their positions.
  const Case cases[] = {{"1 2 3 4", {1, 2, 3, 4}},
                        {"1, 2, 3, 4", {1, 2, 3, 4}},
                        {" 1,,2 ,  3,4 ", {1, 2, 3, 4}},
                        {"1,x,3", {1, 0, 3}},
                        {"", {}},
                        {"10,-5", {10, -5}}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseMapCoords(c.text), c.numbers) << c.text;
  std::string many;
  for (int i = 0; i < 400; ++i)
    many += std::to_string(i) + ",";
  // Of the 400 numbers given, the result holds no more than 301.
  EXPECT_EQ(ParseMapCoords(many).size(), 301u);
}

TEST(HtmlBaseMaps, ShapesAreHitTested) {
  TMapItem map;
  AddArea(map, {{symShapeAttr, "RECT"},
                {symCoordsAttr, "10,10,20,20"},
                {symHrefAttr, "r"},
                {symTitle, "Rect"}});
  AddArea(map, {{symShapeAttr, "circle"},
                {symCoordsAttr, "50 50 5"},
                {symHrefAttr, "c"},
                {symTargetAttr, "_top"}});
  AddArea(map,
          {{symShapeAttr, "polygon"}, {symCoordsAttr, "100,0 120,0 120,20"}, {symHrefAttr, "p"}});
  // The default area comes last because the first match wins; put first, it would cover the
  // others. It is bounded by its own numbers, so (201, 201) hits nothing.
  AddArea(map, {{symShapeAttr, "default"}, {symCoordsAttr, "0,0,200,200"}, {symHrefAttr, "d"}});
  ASSERT_EQ(map.AreaCount(), 4);
  struct Case {
    int x, y;
    const char* link;
  };
  // Edges belong to the shape: (10, 10) and (20, 20) are in the rectangle, and (55, 50) is exactly
  // the radius 5 from the centre. The slanted side of the triangle runs along y = x - 100, so
  // (119, 5) is inside and (101, 15) is not.
  const Case cases[] = {{10, 10, "r"},      {20, 20, "r"},      {21, 21, "d"},   {55, 50, "c@_top"},
                        {50, 55, "c@_top"}, {50, 50, "c@_top"}, {56, 50, "d"},   {119, 5, "p"},
                        {101, 15, "d"},     {150, 150, "d"},    {201, 201, "-"}, {-1, 0, "-"}};
  for (const Case& c : cases)
    EXPECT_EQ(Hit(map, c.x, c.y), c.link) << c.x << "," << c.y;
  std::string title;
  Hit(map, 15, 15, &title);
  EXPECT_EQ(title, "Rect");
}

TEST(HtmlBaseMaps, NoHrefHidesTheAreasBelow) {
  TMapItem map;
  // Of HREF and NOHREF the later one counts, as the second area shows with the order reversed.
  // Without a SHAPE the numbers describe a rectangle.
  AddArea(map, {{symHrefAttr, "hidden"}, {symNohrefAttr, ""}, {symCoordsAttr, "0,0,10,10"}});
  AddArea(map,
          {{symNohrefAttr, ""}, {symHrefAttr, "later href wins"}, {symCoordsAttr, "20,0,30,10"}});
  AddArea(map, {{symHrefAttr, "below"}, {symCoordsAttr, "0,0,100,100"}});
  // This point also lies in the last area, but the first match ends the search even though it has
  // no link.
  EXPECT_EQ(Hit(map, 5, 5), "-");
  EXPECT_EQ(Hit(map, 25, 5), "later href wins");
  EXPECT_EQ(Hit(map, 50, 50), "below");
}

TEST(HtmlBaseMaps, TooFewNumbersAndTooManyAreas) {
  TMapItem map;
  // Each area is one number short: a polygon needs three corners, so six numbers, a circle three
  // and a rectangle four. Such areas are not added.
  AddArea(map, {{symShapeAttr, "poly"}, {symCoordsAttr, "1,2,3,4,5"}, {symHrefAttr, "x"}});
  AddArea(map, {{symShapeAttr, "circ"}, {symCoordsAttr, "1,2"}, {symHrefAttr, "x"}});
  AddArea(map, {{symCoordsAttr, "1,2,3"}, {symHrefAttr, "x"}});
  EXPECT_EQ(map.AreaCount(), 0);
  for (int i = 0; i < 1001; ++i)
    AddArea(map, {{symCoordsAttr, "0,0,1,1"}, {symHrefAttr, std::to_string(i)}});
  EXPECT_EQ(map.AreaCount(), 1000);
  // The three lists are read with one index, so they have to stay equally long even when an area
  // is refused.
  EXPECT_EQ(map.areas.GetCount(), 1000);
  EXPECT_EQ(map.areaTargets.GetCount(), 1000);
  EXPECT_EQ(map.areaTitles.GetCount(), 1000);
  // All the areas cover the same square, so the first one added answers.
  EXPECT_EQ(Hit(map, 0, 0), "0");
}
