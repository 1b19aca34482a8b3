// Client-side image maps: the areas of a MAP element as regions, and the link under a
// point of the image.
#include "htmlview/HtmlBase.h"

#include "htmlview/HtmlParser.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Parsing stops at this many numbers. A polygon ignores an unpaired last one, so it has at most
// 150 points.
constexpr size_t kMaxCoords = 301;

enum class Shape { rect, circle, poly };

} // namespace

// A run of commas and blanks is one separator, so "10, 20,,30" gives 10, 20, 30. Text that is not
// a number becomes 0 and keeps its place: "10,x,30" gives 10, 0, 30.
std::vector<int32_t> ParseMapCoords(const std::string& coords) {
  const std::string s = Trim(coords);
  std::vector<int32_t> numbers;
  size_t i = 0;
  while (i < s.size() && numbers.size() < kMaxCoords) {
    size_t end = s.find_first_of(", ", i);
    if (end == std::string::npos) end = s.size();
    numbers.push_back(StrToIntDef(s.substr(i, end - i), 0));
    i = s.find_first_not_of(", ", end);
    if (i == std::string::npos) break;
  }
  return numbers;
}

TMapItem::TMapItem() = default;

TMapItem::~TMapItem() {
  // The item owns its regions; GDI does not free them by itself.
  for (HRGN r : regions)
    DeleteObject(r);
}

void TMapItem::AddArea(const TAttributeList* attributes) {
  if (AreaCount() >= kMaxMapAreas) return;
  std::string title, link, target;
  Shape shape = Shape::rect;
  std::vector<int32_t> n;
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const TAttribute* a = attributes->Items(i);
    switch (a->symbol) {
    case symTitle:
      title = a->text;
      break;
    case symHrefAttr:
      link = a->text;
      break;
    case symNohrefAttr:
      // Attributes apply in order, so the later of href and nohref wins.
      link.clear();
      break;
    case symTargetAttr:
      target = a->text;
      break;
    case symShapeAttr: {
      // Four letters cover both "circ" and "circle", "poly" and "polygon". Any other value is a
      // rectangle.
      const std::string kind = LowerCase(a->text).substr(0, 4);
      shape = kind == "circ" ? Shape::circle : kind == "poly" ? Shape::poly : Shape::rect;
      break;
    }
    case symCoordsAttr:
      n = ParseMapCoords(a->text);
      break;
    default:
      break;
    }
  }
  HRGN region = nullptr;
  switch (shape) {
  case Shape::rect:
    // GDI leaves out the right and bottom edges, so 1 is added: 0,0,9,9 covers pixels 0 to 9.
    if (n.size() >= 4) region = CreateRectRgn(n[0], n[1], n[2] + 1, n[3] + 1);
    break;
  case Shape::circle:
    if (n.size() >= 3)
      region = CreateEllipticRgn(n[0] - n[2], n[1] - n[2], n[0] + n[2] + 1, n[1] + n[2] + 1);
    break;
  case Shape::poly:
    if (n.size() >= 6) {
      std::vector<POINT> points;
      for (size_t k = 0; k + 1 < n.size(); k += 2)
        points.push_back(POINT{n[k], n[k + 1]});
      region = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
    }
    break;
  }
  // An area without a region adds nothing, which keeps the three lists and regions matched by
  // index.
  if (!region) return;
  areas.Add(link);
  areaTargets.Add(target);
  areaTitles.Add(title);
  regions.push_back(region);
}

bool TMapItem::HitTest(int32_t x, int32_t y, std::string& title,
                       std::unique_ptr<TUrlTarget>& link) const {
  for (size_t i = 0; i < regions.size(); ++i) {
    if (!PtInRegion(regions[i], x, y)) continue;
    const std::string url = areas.Get(static_cast<int32_t>(i));
    // The first area containing the point decides. One without a link ends the search, so it
    // blocks areas listed after it.
    if (url.empty()) return false;
    link = std::make_unique<TUrlTarget>();
    link->url = url;
    link->target = areaTargets.Get(static_cast<int32_t>(i));
    title = areaTitles.Get(static_cast<int32_t>(i));
    return true;
  }
  return false;
}
