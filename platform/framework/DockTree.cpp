// The zone tree of a dock site: inserting and removing clients, laying them out, finding
// where a dragged client would land, and the grabbers with their close buttons.
#include "platform/framework/DockTree.h"

#include "platform/framework/Forms.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// The dock tree whose splitter is being dragged (one at a time: it holds the mouse).
TDockTree* gSizingTree = nullptr;

// The close button's size and its distance from the grabber's right end.
constexpr int kCloseSize = 12;
constexpr int kCloseMargin = 3;
// The caption's distance from the grabber's left end.
constexpr int kCaptionMargin = 4;
// The room above and below a line of a client's text (its frame and bevel).
constexpr int kTextLineMargin = 2;

// Which axis a side splits: top and bottom put the zones one above the other.
bool SplitsVertically(TAlign side) {
  return side == TAlign::alTop || side == TAlign::alBottom;
}

// The side comes before (left, top) the zone it splits.
bool ComesFirst(TAlign side) {
  return side == TAlign::alLeft || side == TAlign::alTop;
}

} // namespace

// The window's own text is read only when a handle already exists and the window is Unicode, so
// characters outside the ANSI code page survive. The buffer has room for the terminating null; the
// final resize cuts it to the count GetWindowTextW really copied, which may be less than the
// length asked for first.
std::u16string DockClientCaption(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (w && w->HandleAllocated() && IsWindowUnicode(w->GetHandle())) {
    const int n = GetWindowTextLengthW(w->GetHandle());
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(w->GetHandle(), text.data(), n + 1)));
    return text;
  }
  return AnsiToWide(control->GetText());
}

// A zone is a leaf (Control set, no children), a split (Control null, at least two children) or
// the empty root (neither). Code tells them apart by testing Control first, so a zone that becomes
// a split must have its Control cleared.
struct TDockTree::TZone {
  TControl* Control = nullptr; // a leaf's client
  bool Vertical = false;       // a split's children lie one above the other
  // Only the ratio to the sum of the shown siblings' shares counts: shares 1 and 3 give a quarter
  // and three quarters. A share of 0 is a closed zone.
  double Share = 1;            // the part of the parent's room
  // Not owning; whoever moves children to another zone must set this again. Null only for the
  // root.
  TZone* Parent = nullptr;
  std::vector<std::unique_ptr<TZone>> Children;
  // In client coordinates of the site, as the last Layout left them; a hidden child of a split has
  // an empty rectangle.
  RECT Bounds{0, 0, 0, 0};
};

// The root exists for the tree's whole life and stays at the same address, so an empty site is an
// empty root and not a null pointer.
TDockTree::TDockTree(TWinControl* site) : FSite(site), FRoot(std::make_unique<TZone>()) {}

TDockTree::~TDockTree() {
  // Otherwise CancelSplitterOnEscape would follow a pointer to a destroyed tree.
  if (gSizingTree == this) gSizingTree = nullptr;
}

TDockTree::TZone* TDockTree::FindZone(TZone* zone, TControl* control) const {
  // A null control matches the first zone without a client, such as a split root, so callers that
  // can be given null have to test for it themselves.
  if (zone->Control == control) return zone;
  for (auto& c : zone->Children)
    if (TZone* found = FindZone(c.get(), control)) return found;
  return nullptr;
}

// A split shows while at least one leaf below it has a visible client. The empty root has no
// children and so does not show.
bool TDockTree::Shows(const TZone* zone) const {
  if (zone->Control) return zone->Control->GetVisible();
  return std::any_of(zone->Children.begin(), zone->Children.end(),
                     [this](const std::unique_ptr<TZone>& c) { return Shows(c.get()); });
}

void TDockTree::InsertControl(TControl* control, TAlign align, TControl* dropOnControl) {
  if (!control || FindZone(FRoot.get(), control)) return;
  // FSizing points at zones that the insertion may split, so a drag in progress ends first.
  EndSizing();
  control->SetAlign(TAlign::alNone);
  if (!FRoot->Control && FRoot->Children.empty()) {
    FRoot->Control = control;
    ResetBounds(true);
    return;
  }
  TZone* target = dropOnControl ? FindZone(FRoot.get(), dropOnControl) : nullptr;
  if (!target) target = FRoot.get();
  // Any other side docks on the right. That includes the alClient that PositionDockRect gives for
  // a site showing no client, when the tree still holds hidden ones.
  if (align != TAlign::alLeft && align != TAlign::alRight && align != TAlign::alTop &&
      align != TAlign::alBottom)
    align = TAlign::alRight;
  const bool vertical = SplitsVertically(align);
  auto leaf = std::make_unique<TZone>();
  leaf->Control = control;
  TZone* parent = target->Parent;
  // The root has no parent, so a drop on no particular client takes the other branch even along
  // the same axis and gives the new zone half of the site.
  if (parent && parent->Vertical == vertical) {
    // A sibling beside the target, sharing its room.
    target->Share /= 2;
    // The halved share goes to both, so the split's total is unchanged and the other siblings stay
    // put: shares 1 and 1 become 1, 0.5 and 0.5.
    leaf->Share = target->Share;
    leaf->Parent = parent;
    auto at = std::find_if(parent->Children.begin(), parent->Children.end(),
                           [target](const std::unique_ptr<TZone>& c) { return c.get() == target; });
    if (!ComesFirst(align)) ++at;
    parent->Children.insert(at, std::move(leaf));
  } else {
    // The target becomes a split of itself and the new zone.
    auto moved = std::make_unique<TZone>();
    // The target's content moves into a new zone while the target itself stays where it is as the
    // split. It keeps its Share and Parent, so its own siblings do not move; the two children
    // start with the default share of 1 each, half and half.
    moved->Control = target->Control;
    moved->Vertical = target->Vertical;
    moved->Children = std::move(target->Children);
    for (auto& c : moved->Children)
      c->Parent = moved.get();
    moved->Parent = target;
    leaf->Parent = target;
    target->Control = nullptr;
    target->Vertical = vertical;
    target->Children.clear();
    if (ComesFirst(align)) {
      target->Children.push_back(std::move(leaf));
      target->Children.push_back(std::move(moved));
    } else {
      target->Children.push_back(std::move(moved));
      target->Children.push_back(std::move(leaf));
    }
  }
  ResetBounds(true);
}

void TDockTree::RemoveControl(TControl* control) {
  // Done before the search, so that no press on a close button outlives the client it belongs to,
  // even if the tree has no zone for it.
  if (FPressedClose == control) FPressedClose = nullptr;
  TZone* zone = FindZone(FRoot.get(), control);
  if (!zone) return;
  // Ends a drag before the zones that FSizing points at are erased.
  EndSizing();
  TZone* parent = zone->Parent;
  // The root is never erased, only emptied; with no client left there is nothing to lay out.
  if (!parent) {
    zone->Control = nullptr;
    return;
  }
  // Read before the erase, which destroys the zone. The share is spread evenly: removing 1 from
  // shares 1, 0.5 and 0.5 leaves 1 and 1, and the total stays 2.
  const double share = zone->Share;
  auto& siblings = parent->Children;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [zone](const std::unique_ptr<TZone>& c) { return c.get() == zone; }));
  // Its room goes to the others.
  for (auto& c : siblings)
    c->Share += share / static_cast<double>(siblings.size());
  // This keeps the rule that a split has at least two children. The parent takes over the content
  // of the last child but keeps its own Share, since that is its part of the room one level up;
  // the child's share is dropped.
  if (siblings.size() == 1) {
    // A split of one zone is that zone.
    std::unique_ptr<TZone> only = std::move(siblings.front());
    parent->Control = only->Control;
    parent->Vertical = only->Vertical;
    parent->Children = std::move(only->Children);
    for (auto& c : parent->Children)
      c->Parent = parent;
  }
  ResetBounds(true);
}

void TDockTree::ResetBounds(bool force) {
  // FResetting turns away a call that comes back while Layout is setting the clients' bounds;
  // force does not override it. Without force, a site being destroyed is left alone.
  if (FResetting || (!force && FSite->IsDestroying())) return;
  FResetting = true;
  Layout(FRoot.get(), FSite->GetClientRect());
  FResetting = false;
  FSite->Invalidate();
}

TDockTree::TRoom TDockTree::RoomOf(const TZone* split) const {
  TRoom room;
  int shown = 0;
  for (auto& c : split->Children)
    if (Shows(c.get())) {
      room.Total += c->Share;
      ++shown;
    }
  const RECT& r = split->Bounds;
  room.Origin = split->Vertical ? r.top : r.left;
  const int extent = split->Vertical ? r.bottom - r.top : r.right - r.left;
  // Splitters lie only between shown children: three of them in 208 pixels leave 208 - 2 * 4 = 200
  // to share. The result is not below 0, even in a site smaller than its splitters.
  room.Length = std::max(0, extent - std::max(0, shown - 1) * kSplitterSize);
  return room;
}

// Measures with the site's font, the one PaintSite draws captions in. A text 16 high needs 18 + 16
// + 4 = 38 down the zone; a caption 60 wide needs 4 + 60 + 4 + 12 + 3 = 83 across it.
int TDockTree::MinLength(const TZone* zone, bool vertical) const {
  if (zone->Control) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FSite->GetFont()->GetHandle());
    SIZE extent{0, 0};
    if (vertical) {
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      extent.cy = tm.tmHeight;
    } else {
      const std::u16string caption = DockClientCaption(zone->Control);
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(caption.c_str()),
                            static_cast<int>(caption.size()), &extent);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return vertical ? kGrabberSize + extent.cy + 2 * kTextLineMargin
                    : kCaptionMargin + extent.cx + kCaptionMargin + kCloseSize + kCloseMargin;
  }
  int sum = 0, most = 0, shown = 0;
  for (auto& c : zone->Children) {
    if (!Shows(c.get())) continue;
    const int length = MinLength(c.get(), vertical);
    sum += length;
    most = std::max(most, length);
    ++shown;
  }
  // Along the split's own axis the children's lengths and the splitters add up; across it the
  // children share one length, so the neediest decides.
  return zone->Vertical == vertical ? sum + std::max(0, shown - 1) * kSplitterSize : most;
}

int TDockTree::MinZoneLength(TControl* control, bool vertical) const {
  const TZone* zone = FindZone(FRoot.get(), control);
  return zone ? MinLength(zone, vertical) : 0;
}

void TDockTree::Layout(TZone* zone, RECT r) {
  zone->Bounds = r;
  if (zone->Control) {
    if (zone->Control->GetVisible())
      zone->Control->SetBounds(r.left, r.top + kGrabberSize, r.right - r.left,
                               std::max<int>(0, r.bottom - r.top - kGrabberSize));
    return;
  }
  // The k-th shown child begins where the shares before it end, after k splitters.
  // Zones all closed share the room alike.
  const TRoom room = RoomOf(zone);
  const bool closed = room.Total <= 0;
  double total = room.Total;
  if (closed)
    total = static_cast<double>(
        std::count_if(zone->Children.begin(), zone->Children.end(),
                      [this](const std::unique_ptr<TZone>& c) { return Shows(c.get()); }));
  // Each border is rounded from the running sum of shares, not from the length before it, so
  // rounding errors do not pile up and the last zone ends at the split's edge. With Length 200,
  // Origin 0 and shares 1 and 1, the zones are 0 to 100 and 104 to 204. It is called only for
  // shown children, so total is not 0.
  const auto at = [&room, total](double used, int k) {
    return room.Origin + static_cast<int>(room.Length * used / total + 0.5) + k * kSplitterSize;
  };
  double used = 0;
  int k = 0;
  for (auto& c : zone->Children) {
    if (!Shows(c.get())) {
      // The empty rectangle, passed down to the whole subtree, keeps hidden zones out of hit
      // tests. A hidden client's own bounds are not touched.
      Layout(c.get(), RECT{0, 0, 0, 0});
      continue;
    }
    const int begin = at(used, k);
    used += closed ? 1 : c->Share;
    const int end = at(used, k);
    ++k;
    Layout(c.get(),
           zone->Vertical ? RECT{r.left, begin, r.right, end} : RECT{begin, r.top, end, r.bottom});
  }
}

// The zone's own splitters are tried first, then those inside its children. Before and After are
// neighbours among the shown children; hidden ones between them are skipped.
TDockTree::TSplitter TDockTree::SplitterAt(TZone* zone, POINT p) const {
  if (zone->Control || !PtInRect(&zone->Bounds, p)) return {};
  TZone* before = nullptr;
  for (auto& c : zone->Children) {
    if (!Shows(c.get())) continue;
    if (before) {
      const TSplitter s{zone, before, c.get()};
      const RECT r = SplitterBounds(s);
      if (PtInRect(&r, p)) return s;
    }
    before = c.get();
  }
  for (auto& c : zone->Children)
    if (const TSplitter s = SplitterAt(c.get(), p); s.Split) return s;
  return {};
}

// The splitter is the gap Layout left between the two zones, so it is right only after a layout.
RECT TDockTree::SplitterBounds(const TSplitter& s) {
  const RECT& r = s.Split->Bounds;
  return s.Split->Vertical ? RECT{r.left, s.Before->Bounds.bottom, r.right, s.After->Bounds.top}
                           : RECT{s.Before->Bounds.right, r.top, s.After->Bounds.left, r.bottom};
}

void TDockTree::MoveSplitter(POINT p) {
  TZone* split = FSizing.Split;
  TZone* before = FSizing.Before;
  TZone* after = FSizing.After;
  const bool vertical = split->Vertical;
  // The splitter's new start. A zone given less than its least length closes: the
  // splitter snaps to that zone's far edge.
  const int first = vertical ? before->Bounds.top : before->Bounds.left;
  const int last = vertical ? after->Bounds.bottom : after->Bounds.right;
  const int low = first + MinLength(before, vertical);
  const int high = last - kSplitterSize - MinLength(after, vertical);
  // Subtracting the grab offset keeps the same point of the splitter under the mouse, so it does
  // not jump at the first move.
  const int pos = (vertical ? p.y : p.x) - FSizingGrab;
  // The share that ends the zone before it there; the zone after it keeps the rest of
  // their two shares, so the zones beyond them stay where they are.
  const TRoom room = RoomOf(split);
  // Without room or shares there is no scale for turning pixels into a share, so the drag changes
  // nothing.
  if (room.Length <= 0 || room.Total <= 0) return;
  double used = 0;
  int k = 0;
  for (auto& c : split->Children) {
    if (c.get() == before) break;
    if (!Shows(c.get())) continue;
    used += c->Share;
    ++k;
  }
  const double pair = before->Share + after->Share;
  // The reverse of the border computation in Layout. With Origin 0, Length 200, Total 2 and no
  // zones before, pos 50 gives 50 * 2 / 200 = 0.5, and the zone after keeps 1.5 of the pair's 2.
  double share =
      static_cast<double>(pos - room.Origin - k * kSplitterSize) * room.Total / room.Length - used;
  if (pos < low)
    share = 0;
  else if (pos > high)
    share = pair;
  before->Share = std::clamp(share, 0.0, pair);
  after->Share = pair - before->Share;
  ResetBounds(true);
}

bool CancelSplitterOnEscape(WPARAM key) {
  TDockTree* tree = gSizingTree;
  if (!tree || key != VK_ESCAPE) return false;
  // The shares are put back before EndSizing, which clears the zone pointers they are written
  // through. EndSizing also clears gSizingTree, hence the local copy.
  tree->FSizing.Before->Share = tree->FSizingShares[0];
  tree->FSizing.After->Share = tree->FSizingShares[1];
  tree->EndSizing();
  tree->ResetBounds(true);
  return true;
}

void TDockTree::EndSizing() {
  if (!FSizing.Split) return;
  // The state is cleared before ReleaseCapture, which sends the window a capture message, so
  // anything that reenters finds the drag over. Capture that another window has taken meanwhile is
  // left alone.
  FSizing = {};
  gSizingTree = nullptr;
  if (FSite->HandleAllocated() && GetCapture() == FSite->GetHandle()) ReleaseCapture();
}

// Gives null for a point on a splitter, outside the zone or over a hidden client.
TDockTree::TZone* TDockTree::LeafAt(TZone* zone, POINT p) const {
  if (!PtInRect(&zone->Bounds, p)) return nullptr;
  if (zone->Control) return zone->Control->GetVisible() ? zone : nullptr;
  for (auto& c : zone->Children)
    if (TZone* leaf = LeafAt(c.get(), p)) return leaf;
  return nullptr;
}

void TDockTree::PositionDockRect(TControl* client, POINT mousePos, RECT& dockRect,
                                 TControl*& dropOnControl, TAlign& align) {
  const POINT origin = FSite->ClientToScreen(POINT{0, 0});
  // The mouse comes in screen coordinates and zones are in client ones; dockRect goes back in
  // screen coordinates, so both ways out add the origin again.
  const POINT p{mousePos.x - origin.x, mousePos.y - origin.y};
  TZone* leaf = LeafAt(FRoot.get(), p);
  // A client held over its own zone cannot split itself, so it is offered the whole site instead.
  if (leaf && leaf->Control == client) leaf = nullptr;
  if (!leaf) {
    // The whole site, beside its clients.
    dockRect = FSite->GetClientRect();
    dropOnControl = nullptr;
    align = Shows(FRoot.get()) ? TAlign::alRight : TAlign::alClient;
    if (align == TAlign::alRight) dockRect.left = (dockRect.left + dockRect.right) / 2;
    OffsetRect(&dockRect, origin.x, origin.y);
    return;
  }
  // The half of the zone on the side nearest the mouse.
  RECT r = leaf->Bounds;
  const int distances[] = {p.x - r.left, r.right - p.x, p.y - r.top, r.bottom - p.y};
  const TAlign sides[] = {TAlign::alLeft, TAlign::alRight, TAlign::alTop, TAlign::alBottom};
  // In a zone 200 by 100, the point (30, 40) has distances 30, 170, 40 and 60, so the left half is
  // offered. On a tie the earlier side in the list wins.
  const size_t nearest = static_cast<size_t>(
      std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances));
  align = sides[nearest];
  dropOnControl = leaf->Control;
  switch (align) {
  case TAlign::alLeft:
    r.right = (r.left + r.right) / 2;
    break;
  case TAlign::alRight:
    r.left = (r.left + r.right) / 2;
    break;
  case TAlign::alTop:
    r.bottom = (r.top + r.bottom) / 2;
    break;
  default:
    r.top = (r.top + r.bottom) / 2;
    break;
  }
  OffsetRect(&r, origin.x, origin.y);
  dockRect = r;
}

bool TDockTree::ZoneRect(TControl* control, RECT& zone) const {
  TZone* z = FindZone(FRoot.get(), control);
  // The null test is needed although FindZone ran: a null control finds a zone without a client.
  if (!z || !control || !control->GetVisible()) return false;
  zone = z->Bounds;
  return true;
}

bool TDockTree::GrabberRect(TControl* control, RECT& grabber) const {
  // A closed zone shows no grabber.
  if (!ZoneRect(control, grabber) || IsRectEmpty(&grabber)) return false;
  // A zone shorter than a grabber cuts the grabber off at its own lower edge.
  grabber.bottom = std::min<LONG>(grabber.bottom, grabber.top + kGrabberSize);
  return true;
}

bool TDockTree::CloseButtonRect(TControl* control, RECT& button) const {
  RECT g;
  if (!GrabberRect(control, g)) return false;
  const int top = g.top + (g.bottom - g.top - kCloseSize) / 2;
  // For a grabber from (0, 0) to (200, 18) the button is (185, 3) to (197, 15).
  button = RECT{g.right - kCloseMargin - kCloseSize, top, g.right - kCloseMargin, top + kCloseSize};
  return true;
}

bool TDockTree::SplitterRect(TControl* control, RECT& splitter) const {
  TZone* z = FindZone(FRoot.get(), control);
  if (!z || !z->Parent || !Shows(z)) return false;
  auto& siblings = z->Parent->Children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [z](const std::unique_ptr<TZone>& c) { return c.get() == z; });
  // Hidden siblings are stepped over, so the splitter is the one before the next shown zone.
  it = std::find_if(std::next(it), siblings.end(),
                    [this](const std::unique_ptr<TZone>& c) { return Shows(c.get()); });
  if (it == siblings.end()) return false;
  splitter = SplitterBounds(TSplitter{z->Parent, z, it->get()});
  return true;
}

bool TDockTree::CursorAt(POINT p, TCursor& cursor) {
  // During a drag the cursor stays that of the dragged splitter, even when the mouse has left it.
  const TSplitter s = FSizing.Split ? FSizing : SplitterAt(FRoot.get(), p);
  if (!s.Split) return false;
  cursor = s.Split->Vertical ? crSizeNS : crSizeWE;
  return true;
}

void TDockTree::PaintSplitters(HDC dc, TZone* zone, HBRUSH face) {
  TZone* before = nullptr;
  for (auto& c : zone->Children) {
    if (!Shows(c.get())) continue;
    if (before) {
      const RECT r = SplitterBounds(TSplitter{zone, before, c.get()});
      FillRect(dc, &r, face);
    }
    before = c.get();
    PaintSplitters(dc, c.get(), face);
  }
}

void TDockTree::PaintSite(HDC dc) {
  const int saved = SaveDC(dc);
  HGDIOBJ oldFont = SelectObject(dc, FSite->GetFont()->GetHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(clBtnText));
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnText));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  PaintSplitters(dc, FRoot.get(), face);
  for (int32_t i = 0; i < FSite->GetDockClientCount(); ++i) {
    TControl* client = FSite->GetDockClients(i);
    RECT g, close;
    // Hidden and closed clients have no grabber and are skipped.
    if (!GrabberRect(client, g) || !CloseButtonRect(client, close)) continue;
    FillRect(dc, &g, face);
    RECT edge = g;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    RECT text{g.left + kCaptionMargin, g.top, close.left - kCaptionMargin, g.bottom};
    const std::u16string caption = DockClientCaption(client);
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(caption.c_str()), static_cast<int>(caption.size()),
              &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                  client->DrawTextBiDiModeFlagsReadingOnly());
    // The close button: a cross in a raised square.
    RECT box = close;
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
    constexpr int inset = 3;
    MoveToEx(dc, close.left + inset, close.top + inset, nullptr);
    LineTo(dc, close.right - inset, close.bottom - inset);
    // LineTo leaves out its end point, so this stroke starts one pixel further in and ends one
    // further out. In a button from 185 to 197 both strokes cover columns 188 to 193.
    MoveToEx(dc, close.right - inset - 1, close.top + inset, nullptr);
    LineTo(dc, close.left + inset - 1, close.bottom - inset);
  }
  // The pen has to be out of the device context before it is deleted. The face brush belongs to
  // the system and is not deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
  RestoreDC(dc, saved);
}

// True means the dock tree has used the message. Coordinates are read as signed because, with the
// mouse captured, they can be left of or above the site.
bool TDockTree::MouseMessage(TMessage& m) {
  const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  if (FSizing.Split) {
    // A splitter follows the mouse until the button is let go (a move without the button
    // held: the capture went elsewhere meanwhile).
    if (m.Msg == WM_MOUSEMOVE || m.Msg == WM_LBUTTONUP) {
      // The release applies its own position first; MoveSplitter needs FSizing, which EndSizing
      // clears.
      if (m.Msg == WM_LBUTTONUP || (m.WParam & MK_LBUTTON)) MoveSplitter(p);
      if (m.Msg == WM_LBUTTONUP || !(m.WParam & MK_LBUTTON)) EndSizing();
    }
    return true;
  }
  TControl* over = nullptr;
  bool onClose = false;
  for (int32_t i = 0; i < FSite->GetDockClientCount() && !over; ++i) {
    TControl* client = FSite->GetDockClients(i);
    RECT g, close;
    if (!GrabberRect(client, g) || !PtInRect(&g, p)) continue;
    over = client;
    onClose = CloseButtonRect(client, close) && PtInRect(&close, p);
  }
  switch (m.Msg) {
  case WM_LBUTTONDOWN:
  // Windows sends the second press of a quick pair as a double click, so it is treated as a press
  // too.
  case WM_LBUTTONDBLCLK:
    if (!over) {
      const TSplitter s = SplitterAt(FRoot.get(), p);
      if (!s.Split) return false;
      const RECT r = SplitterBounds(s);
      FSizing = s;
      FSizingGrab = s.Split->Vertical ? p.y - r.top : p.x - r.left;
      // Kept for CancelSplitterOnEscape to restore.
      FSizingShares[0] = s.Before->Share;
      FSizingShares[1] = s.After->Share;
      gSizingTree = this;
      SetCapture(FSite->GetHandle());
      return true;
    }
    if (onClose) {
      // The press only arms the button; the capture brings the release here even if the mouse
      // leaves the site.
      FPressedClose = over;
      SetCapture(FSite->GetHandle());
    } else {
      // A grabber drags its client out as a window.
      over->SetDragKind(TDragKind::dkDock);
      over->BeginDrag(false);
    }
    return true;
  case WM_LBUTTONUP:
    if (!FPressedClose) return over != nullptr;
    if (GetCapture() == FSite->GetHandle()) ReleaseCapture();
    // Only a release over the same button closes; one anywhere else just disarms it.
    if (over == FPressedClose && onClose) {
      TControl* closing = FPressedClose;
      // Cleared first, because closing can run other code that comes back to this tree or ends the
      // client.
      FPressedClose = nullptr;
      if (auto* form = dynamic_cast<TCustomForm*>(closing))
        form->Close();
      else
        closing->SetVisible(false);
    }
    FPressedClose = nullptr;
    return true;
  default:
    // Other mouse messages over a grabber, or while a close button is held, are kept from the
    // site.
    return over != nullptr || FPressedClose != nullptr;
  }
}
