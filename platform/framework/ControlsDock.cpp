// Docking of controls: dock sites with their clients and dock manager, the messages that
// move a client from one site to another (CM_DOCKCLIENT, CM_UNDOCKCLIENT), floating a
// control in a top-level window (CM_FLOAT), and the notifications a docked client hands
// its site (CM_DOCKNOTIFICATION). The drag that drives it lives with the other drags
// (ControlsDrag.cpp); the dock manager's zones in DockTree.cpp.
#include "platform/framework/Controls.h"

#include "platform/framework/DockTree.h"
#include "platform/framework/Forms.h"

#include <algorithm>

namespace {

// How far outside its window a site still takes a client dragged over it.
constexpr int kSiteInfluence = 10;

// Packs a client point into a message's LParam.
LPARAM PointParam(int x, int y) {
  // Each coordinate keeps only its low 16 bits: -5 is stored as 0xFFFB, so a reader has to
  // sign-extend both halves to get negative points back.
  return MAKELPARAM(x, y);
}

// A screen rectangle in the client coordinates of control.
RECT ScreenToClientRect(TControl* control, const RECT& r) {
  // Only the top left corner is converted and the size is carried over. With the client origin at
  // screen 100,200 the rectangle 110,220,310,320 becomes 10,20,210,120.
  const POINT tl = control->ScreenToClient(POINT{r.left, r.top});
  return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
}

} // namespace

// A replaceable factory: CreateDockManager calls it, and UpdateDockManager hands the result to
// FDockManager, which then owns it.
TDockManagerClass DefaultDockTreeClass = [](TWinControl* site) -> TDockManager* {
  return new TDockTree(site);
};

TCursor TDragDockObject::GetDragCursor(bool accepted, int, int) {
  return accepted ? crDrag : crArrow;
}

// ---------------------------------------------------------------------------
// The client side

bool TControl::Floating() const {
  // Without a floating site class a control floats by having no parent. With one, it floats only
  // inside a TCustomDockForm, so a control with no host at all doesn't count as floating.
  if (!FFloatingDockSiteClass) return FParent == nullptr;
  return dynamic_cast<TCustomDockForm*>(FHostDockSite) != nullptr;
}

bool TControl::Dock(TWinControl* newDockSite, const RECT& rect) {
  if (!newDockSite) return false;
  // The old site is asked first, and a zero result leaves the control where it was. This also runs
  // when old and new site are the same, which takes the client out of FDockClients before it is
  // added again and so avoids a duplicate entry.
  if (TWinControl* old = FHostDockSite) {
    if (!old->Perform(CM_UNDOCKCLIENT, reinterpret_cast<WPARAM>(newDockSite),
                      reinterpret_cast<LPARAM>(this)))
      return false;
  }
  if (Floating() || !FHostDockSite) {
    // The size it floats in next time.
    UndockWidth = FWidth;
    UndockHeight = FHeight;
  }
  // This reparents and resizes the control, so UndockWidth and UndockHeight have to be read before
  // it.
  newDockSite->DoAddDockClient(this, rect);
  FHostDockSite = newDockSite;
  newDockSite->FDockClients.push_back(this);
  return true;
}

bool TControl::ManualDock(TWinControl* newDockSite, TControl* dropControl, TAlign controlSide) {
  // With no site given, the control floats at its present screen position and size.
  if (!newDockSite) {
    const POINT origin = ClientToScreen(POINT{0, 0});
    return ManualFloat(RECT{origin.x, origin.y, origin.x + FWidth, origin.y + FHeight});
  }
  TDragDockObject object(this);
  object.DragTarget = newDockSite;
  object.DropOnControl = dropControl;
  object.DropAlign = controlSide;
  // The whole client area of the site, or the dock manager's place beside dropControl.
  RECT site = newDockSite->GetClientRect();
  const POINT origin = newDockSite->ClientToScreen(POINT{0, 0});
  OffsetRect(&site, origin.x, origin.y);
  object.DockRect = site;
  if (TDockManager* manager = newDockSite->GetDockManager()) {
    // The probe point starts at the centre of the site. If dropControl is docked here it moves to
    // that control's centre, and controlSide then pushes it to one edge.
    POINT at{(site.left + site.right) / 2, (site.top + site.bottom) / 2};
    if (dropControl && dropControl->GetHostDockSite() == newDockSite) {
      const POINT c = dropControl->ClientToScreen(POINT{0, 0});
      at = POINT{c.x + dropControl->GetWidth() / 2, c.y + dropControl->GetHeight() / 2};
      switch (controlSide) {
      case TAlign::alLeft:
        at.x = c.x;
        break;
      case TAlign::alRight:
        // Right and bottom edges are exclusive: a control at 100 with width 50 covers 100 to 149,
        // so the probe is 149, still inside it.
        at.x = c.x + dropControl->GetWidth() - 1;
        break;
      case TAlign::alTop:
        at.y = c.y;
        break;
      case TAlign::alBottom:
        at.y = c.y + dropControl->GetHeight() - 1;
        break;
      default:
        break;
      }
    }
    manager->PositionDockRect(this, at, object.DockRect, object.DropOnControl, object.DropAlign);
  }
  // The message carries the centre of DockRect in client coordinates, though DockMessage itself
  // docks by the fields of the drag object.
  const POINT local =
      newDockSite->ScreenToClient(POINT{(object.DockRect.left + object.DockRect.right) / 2,
                                        (object.DockRect.top + object.DockRect.bottom) / 2});
  newDockSite->Perform(CM_DOCKCLIENT, reinterpret_cast<WPARAM>(&object),
                       PointParam(local.x, local.y));
  return FHostDockSite == newDockSite;
}

bool TControl::ManualFloat(const RECT& screenPos) {
  TDragDockObject object(this);
  // DockRect is in screen coordinates. The object lives on the stack, so nothing may keep a
  // pointer to it after Perform returns.
  object.DockRect = screenPos;
  return Perform(CM_FLOAT, 0, reinterpret_cast<LPARAM>(&object)) != 0;
}

void TControl::DoStartDock(TDragDockObject*& dragObject) {
  if (OnStartDock) OnStartDock(this, dragObject);
}

void TControl::DoEndDock(TObject* target, int x, int y) {
  if (OnEndDock) OnEndDock(this, target, x, y);
}

void TControl::DoFloat(TDragDockObject* source, TMessage& m) {
  // Failure is the default, so each early return below reports that the control didn't float.
  m.Result = 0;
  const RECT r = source->DockRect;
  // An inverted rectangle gives a size of zero: left 300 and right 200 yield width 0, not -100.
  const int w = std::max<int>(r.right - r.left, 0), h = std::max<int>(r.bottom - r.top, 0);
  if (!FFloatingDockSiteClass) {
    // A form floats as its own top-level window.
    if (TWinControl* old = FHostDockSite) {
      // The zero WParam reaches DoUnDock as a null target, meaning that no other site takes the
      // client.
      if (!old->Perform(CM_UNDOCKCLIENT, 0, reinterpret_cast<LPARAM>(this))) return;
      FHostDockSite = nullptr;
    }
    // The parent goes before the bounds are set, because a window without a parent is placed in
    // screen coordinates, which is what DockRect holds.
    SetParent(nullptr);
    SetAlign(TAlign::alNone);
    SetBounds(r.left, r.top, w, h);
    if (auto* form = dynamic_cast<TCustomForm*>(this); form && FVisible) form->Show();
    m.Result = 1;
    return;
  }
  // Past this point a floating site class is set, so Floating() being true also guarantees that
  // FHostDockSite isn't null.
  if (Floating()) {
    // Already floating: its host moves.
    FHostDockSite->SetBounds(r.left, r.top, w, h);
    m.Result = 1;
    return;
  }
  TWinControl* host = FFloatingDockSiteClass(Application);
  try {
    host->SetBounds(r.left, r.top, w, h);
    // Dock is called directly, so the rectangle must already be relative to the host: a DockRect
    // of 300,200,700,500 gives 0,0,400,300. A refusal or an exception deletes the new host,
    // leaving no empty window behind.
    if (!Dock(host, RECT{0, 0, w, h})) {
      delete host;
      return;
    }
  } catch (...) {
    delete host;
    throw;
  }
  if (auto* form = dynamic_cast<TCustomForm*>(host); form && FVisible) form->Show();
  m.Result = 1;
}

void TControl::NotifyHostDockSite(TMessage& m) {
  // The control must be docked when this is called, as FHostDockSite is used unchecked. The record
  // is on the stack and valid only during the call.
  TDockNotifyRec rec{m.Msg, m.WParam, m.LParam};
  FHostDockSite->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(this),
                         reinterpret_cast<LPARAM>(&rec));
}

// ---------------------------------------------------------------------------
// The site side

void TWinControl::SetDockSite(bool value) {
  if (value == FDockSite) return;
  FDockSite = value;
  UpdateDockManager();
}

void TWinControl::SetUseDockManager(bool value) {
  if (value == FUseDockManager) return;
  FUseDockManager = value;
  UpdateDockManager();
}

void TWinControl::UpdateDockManager() {
  if (!FDockSite || !FUseDockManager) {
    FDockManager.reset();
    Invalidate();
    return;
  }
  TDockManager* manager = CreateDockManager();
  // CreateDockManager returns the current manager if there is one, and resetting the pointer to
  // the object it already owns would delete that object.
  if (manager != FDockManager.get()) FDockManager.reset(manager);
  // Clients that docked while there was no manager are handed over here; DockMessage inserts later
  // ones as they arrive.
  for (TControl* c : FDockClients)
    FDockManager->InsertControl(c, TAlign::alNone, nullptr);
  Invalidate();
}

TDockManager* TWinControl::CreateDockManager() {
  if (FDockManager) return FDockManager.get();
  if (FDockSite && FUseDockManager) return DefaultDockTreeClass(this);
  return nullptr;
}

void TWinControl::ForgetDockClient(TControl* client) {
  // A client not in the list is ignored. Otherwise the list entry and the client's host pointer
  // are cleared together, before the manager drops its zone; a site being destroyed leaves its
  // manager alone. The client keeps its parent.
  auto it = std::find(FDockClients.begin(), FDockClients.end(), client);
  if (it == FDockClients.end()) return;
  FDockClients.erase(it);
  client->FHostDockSite = nullptr;
  if (FDockManager && !IsDestroying()) FDockManager->RemoveControl(client);
}

void TWinControl::PaintDockSite() {
  // Needs a dock manager and an existing window: GetDC with a null handle would return the DC of
  // the whole screen.
  HDC dc = GetDC(FHandle);
  FDockManager->PaintSite(dc);
  ReleaseDC(FHandle, dc);
}

void TWinControl::GetSiteInfo(TControl* client, RECT& influenceRect, POINT mousePos,
                              bool& canDock) {
  GetWindowRect(GetHandle(), &influenceRect);
  // A window at 100,100,300,200 takes clients within 90,90,310,210. The event runs after these
  // defaults are in place.
  InflateRect(&influenceRect, kSiteInfluence, kSiteInfluence);
  canDock = true;
  if (OnGetSiteInfo) OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
}

void TWinControl::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
  RECT site = GetClientRect();
  const POINT origin = ClientToScreen(POINT{0, 0});
  OffsetRect(&site, origin.x, origin.y);
  // These defaults fill the whole client area, in screen coordinates. They are set anew on each
  // call so that no target from an earlier position survives, and CM_DOCKCLIENT later docks by
  // these same fields.
  source->DockRect = site;
  source->DropOnControl = nullptr;
  source->DropAlign = TAlign::alClient;
  if (FDockManager)
    FDockManager->PositionDockRect(source->GetControl(), ClientToScreen(POINT{x, y}),
                                   source->DockRect, source->DropOnControl, source->DropAlign);
  accept = true;
  if (OnDockOver) OnDockOver(this, source, x, y, state, accept);
}

void TWinControl::DockDrop(TDragDockObject* source, int x, int y) {
  Perform(CM_DOCKCLIENT, reinterpret_cast<WPARAM>(source), PointParam(x, y));
  // If docking was refused the client's host is some other site or none, and OnDockDrop isn't
  // raised.
  if (source->GetControl()->GetHostDockSite() != this) return;
  if (OnDockDrop) OnDockDrop(this, source, x, y);
}

void TWinControl::DoAddDockClient(TControl* client, const RECT& rect) {
  // Parent first, since rect is in this site's client coordinates.
  client->SetParent(this);
  client->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Called once the client has left the list and its host pointer is cleared.
void TWinControl::DoRemoveDockClient(TControl*) {}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client) {
  bool allow = true;
  if (OnUnDock) OnUnDock(this, client, newTarget, allow);
  return allow;
}

void TWinControl::DockMessage(TMessage& m) {
  switch (m.Msg) {
  case CM_DOCKCLIENT: {
    auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
    TControl* client = source->GetControl();
    // Alignment stays off until the client is both parented and known to the manager. The guard
    // turns it back on at every exit, including a refusal or an exception.
    DisableAlign();
    struct TAlignGuard {
      TWinControl* Site;
      ~TAlignGuard() { Site->EnableAlign(); }
    } guard{this};
    if (!client->Dock(this, ScreenToClientRect(this, source->DockRect))) return;
    // The manager is told only after Dock succeeds, so a refused client never gets a zone.
    if (FDockManager) FDockManager->InsertControl(client, source->DropAlign, source->DropOnControl);
    m.Result = 1;
    return;
  }
  case CM_UNDOCKCLIENT: {
    auto* newTarget = reinterpret_cast<TWinControl*>(m.WParam);
    auto* client = reinterpret_cast<TControl*>(m.LParam);
    // The veto comes before any state changes, so a refused undock leaves list, host and manager
    // as they were.
    if (!DoUnDock(newTarget, client)) return;
    ForgetDockClient(client);
    DoRemoveDockClient(client);
    m.Result = 1;
    return;
  }
  case CM_DOCKNOTIFICATION:
    // A client's caption or visibility changed: its grabber shows it.
    if (FDockManager) {
      // The notification record isn't examined: whatever changed, the layout is reset and the site
      // repainted.
      FDockManager->ResetBounds(true);
      Invalidate();
    }
    return;
  default:
    return;
  }
}
