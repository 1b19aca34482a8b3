// Dragging a control onto another inside the program. One drag runs at a time: while it
// runs, a hidden window of the framework holds the mouse capture, so that every mouse
// move and the button release come to the drag wherever the mouse is; the control under
// the mouse is the target, asked whether it takes the drop, and the cursor shows its
// answer. Esc, a lost capture, or the source going away end the drag without a drop.
// A dock drag (DragKind dkDock) asks the dock sites under the mouse instead and shows the
// rectangle where the control would land as a frame of four thin windows above all
// others; dropped, the control docks in the site that took it or floats there. A dock drag
// may also follow the window manager's move of a floating window by its title bar: the
// window manager holds the mouse then, and the window itself shows where it floats.
#include "platform/framework/Controls.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace {
TMouse gMouse;
} // namespace

TMouse* Mouse = &gMouse;

TCursor TDragObject::GetDragCursor(bool accepted, int, int) {
  return accepted ? crDrag : crNoDrop;
}

namespace {

// The rectangle a dock drag would put its control in, shown as a frame of four thin
// top-level windows above every other window; they never take the focus or the mouse.
class TDockFrame {
public:
  static constexpr int kThickness = 3;

  void Show(const RECT& r) {
    const RECT edges[] = {
        {r.left, r.top, r.right, r.top + kThickness},
        {r.left, r.bottom - kThickness, r.right, r.bottom},
        {r.left, r.top, r.left + kThickness, r.bottom},
        {r.right - kThickness, r.top, r.right, r.bottom},
    };
    for (size_t i = 0; i < std::size(edges); ++i) {
      if (!FEdges[i]) FEdges[i] = CreateEdge();
      const RECT& e = edges[i];
      SetWindowPos(FEdges[i], HWND_TOPMOST, e.left, e.top, std::max<LONG>(e.right - e.left, 0),
                   std::max<LONG>(e.bottom - e.top, 0), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }

  void Hide() {
    for (HWND e : FEdges)
      if (e) ShowWindow(e, SW_HIDE);
  }

  bool Owns(HWND wnd) const {
    return wnd && std::find(std::begin(FEdges), std::end(FEdges), wnd) != std::end(FEdges);
  }

private:
  static LRESULT EdgeProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT r;
      GetClientRect(wnd, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
    }
  }

  static HWND CreateEdge() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = EdgeProc;
      wc.lpszClassName = "TDockFrame";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT,
                           "TDockFrame", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  }

  HWND FEdges[4]{};
};

} // namespace

// The running drag: its source, what the targets are shown, where it began and which
// control it is over. It hears when a control it holds is freed.
class TDragManager : public TComponent {
public:
  TDragManager() : TComponent(nullptr) {}

  // The one manager; it lives as long as the program.
  static TDragManager& Get() {
    static TDragManager* manager = new TDragManager;
    return *manager;
  }

  TControl* Source() const { return FSource; }
  bool Following() const { return FSource && FFollowing; }

  // Begins a drag of source; Following: a dock drag that follows a window's move by its
  // title bar (see BeginTitleBarDock).
  void Begin(TControl* source, bool immediate, int32_t threshold, bool following = false) {
    Hold(FSource, source);
    FObject = nullptr;
    FActive = following;
    FFollowing = following;
    FThreshold = threshold < 0 ? Mouse->DragThreshold : threshold;
    GetCursorPos(&FStart);
    if (!following) {
      // A graphic control's parent forwards the mouse to it until a release it will not
      // see: the drag takes the mouse from here on.
      if (TWinControl* parent = source->GetParent(); parent && parent->FMouseControl == source)
        parent->FMouseControl = nullptr;
      SetCapture(CaptureWindow());
    }
    FDocking = following || source->FDragKind == TDragKind::dkDock;
    if (FDocking) {
      TDragDockObject* given = nullptr;
      source->DoStartDock(given);
      if (!given) {
        FOwnedDock = std::make_unique<TDragDockObject>(source);
        given = FOwnedDock.get();
      }
      FDock = given;
      FObject = given;
      FGrab = source->ScreenToClient(FStart);
    } else {
      source->DoStartDrag(FObject);
    }
    if (immediate && FSource == source) MoveTo(FStart);
  }

  // The move that a following drag follows ended at screen point P: the drag ends from the
  // message loop, once the window that moved has handled the end of its move.
  void PostEnd(POINT p, bool drop) {
    FEndAt = p;
    PostMessageA(CaptureWindow(), kEndFollowing, drop, 0);
  }

  // The mouse is at screen point P.
  void MoveTo(POINT p) {
    if (!FSource) return;
    if (!FActive) {
      if (std::abs(p.x - FStart.x) <= FThreshold && std::abs(p.y - FStart.y) <= FThreshold) return;
      FActive = true;
    }
    if (FDocking) {
      DockMoveTo(p);
      return;
    }
    TControl* over = TargetAt(p);
    if (over != FTarget) {
      if (FTarget) Ask(FTarget, Shown(), p, TDragState::dsDragLeave);
      Hold(FTarget, over);
      FAccepted = FTarget && Ask(FTarget, Shown(), p, TDragState::dsDragEnter);
    } else if (FTarget) {
      FAccepted = Ask(FTarget, Shown(), p, TDragState::dsDragMove);
    }
    if (!FSource) return; // a handler freed the source
    const POINT local = FTarget ? FTarget->ScreenToClient(p) : p;
    const bool accepted = FTarget && FAccepted;
    const TCursor cursor = FObject    ? FObject->GetDragCursor(accepted, local.x, local.y)
                           : accepted ? FSource->GetDragCursor()
                                      : crNoDrop;
    ::SetCursor(CursorHandle(cursor));
  }

  // Ends the drag at screen point P: the target hears that the drag leaves it, takes the
  // drop when Drop is set and it accepted, and the source hears where the drag ended.
  void Done(POINT p, bool drop) {
    if (!FSource) return;
    if (FDocking) {
      DockDone(p, drop);
      return;
    }
    TObject* shown = Shown();
    Hold(FEnding, FSource);
    Hold(FSource, nullptr);
    TControl* over = FActive ? FTarget : nullptr;
    const bool accepted = FAccepted;
    Hold(FTarget, nullptr);
    Hold(FDropTarget, over);
    FObject = nullptr;
    if (GetCapture() == FCapture) ReleaseCapture();
    ::SetCursor(CursorHandle(crArrow));
    if (FDropTarget) Ask(FDropTarget, shown, p, TDragState::dsDragLeave);
    if (!drop || !accepted) Hold(FDropTarget, nullptr);
    if (FDropTarget) {
      const POINT local = FDropTarget->ScreenToClient(p);
      FDropTarget->DragDrop(shown, local.x, local.y);
    }
    TControl* target = FDropTarget;
    Hold(FDropTarget, nullptr);
    // The point in the target's coordinates, or the source's when there is none.
    if (TControl* ending = FEnding) {
      const POINT local = (target ? target : ending)->ScreenToClient(p);
      ending->DoEndDrag(target, local.x, local.y);
    }
    Hold(FEnding, nullptr);
  }

protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FSource) {
      // The dragged control is gone: the drag ends, with no one left to hear of it.
      FSource = nullptr;
      FObject = nullptr;
      FDock = nullptr;
      FOwnedDock.reset();
      FFollowing = false;
      FFrame.Hide();
      if (FTarget) Hold(FTarget, nullptr);
      if (GetCapture() == FCapture) ReleaseCapture();
    }
    if (component == FTarget) FTarget = nullptr;
    if (component == FDropTarget) FDropTarget = nullptr;
    if (component == FEnding) FEnding = nullptr;
  }

private:
  static constexpr UINT kEndFollowing = WM_USER;

  static LRESULT CaptureProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDragManager& m = Get();
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case kEndFollowing:
      if (m.Following()) m.Done(m.FEndAt, wParam != 0);
      return 0;
    case WM_MOUSEMOVE:
      ClientToScreen(wnd, &p);
      m.MoveTo(p);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ClientToScreen(wnd, &p);
      m.Done(p, true);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the drag ends without a drop.
      if (reinterpret_cast<HWND>(lParam) != wnd && m.FSource) {
        GetCursorPos(&p);
        m.Done(p, false);
      }
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
    }
  }

  HWND CaptureWindow() {
    if (FCapture) return FCapture;
    WNDCLASSA wc{};
    wc.lpfnWndProc = CaptureProc;
    wc.lpszClassName = "TDragCapture";
    RegisterClassA(&wc);
    FCapture = CreateWindowExA(0, "TDragCapture", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
    return FCapture;
  }

  // Points Slot at Control, hearing when it is freed (and no longer when it was let go).
  void Hold(TControl*& slot, TControl* control) {
    TControl* old = slot;
    slot = control;
    if (control) control->FreeNotification(this);
    if (old && old != control && old != FSource && old != FTarget && old != FDropTarget &&
        old != FEnding)
      old->RemoveFreeNotification(this);
  }

  // The enabled control under screen point P (a graphic control before its parent).
  static TControl* TargetAt(POINT p) {
    TWinControl* window = FindControl(WindowFromPoint(p));
    if (!window || !window->GetEnabled()) return nullptr;
    TControl* child = window->ControlAtPos(window->ScreenToClient(p), false);
    return child && !dynamic_cast<TWinControl*>(child) ? child : window;
  }

  // What the targets are shown: the drag object, else the source.
  TObject* Shown() const { return FObject ? static_cast<TObject*>(FObject) : FSource; }

  // Target's answer whether it takes Shown at screen point P.
  static bool Ask(TControl* target, TObject* shown, POINT p, TDragState state) {
    const POINT local = target->ScreenToClient(p);
    bool accept = true;
    target->DragOver(shown, local.x, local.y, state, accept);
    return accept;
  }

  // The dock drag is at screen point P: the dock site there is asked whether it takes the
  // control and where (DockOver); without one the control would float under the mouse.
  void DockMoveTo(POINT p) {
    FDock->DragPos = p;
    TWinControl* site = DockSiteAt(p);
    if (site != FTarget) {
      if (FTarget) AskDock(static_cast<TWinControl*>(FTarget), p, TDragState::dsDragLeave);
      Hold(FTarget, site);
      FAccepted = site && AskDock(site, p, TDragState::dsDragEnter);
    } else if (site) {
      FAccepted = AskDock(site, p, TDragState::dsDragMove);
    }
    if (!FSource) return; // a handler freed the source
    const bool accepted = FTarget && FAccepted;
    FDock->DragTarget = accepted ? static_cast<TWinControl*>(FTarget) : nullptr;
    if (FFollowing) {
      // The moving window shows where it floats; the window manager shows the cursor.
      if (accepted)
        FFrame.Show(FDock->DockRect);
      else
        FFrame.Hide();
      return;
    }
    if (!accepted) FDock->DockRect = FloatRect(p);
    FFrame.Show(FDock->DockRect);
    const POINT local = FTarget ? FTarget->ScreenToClient(p) : p;
    ::SetCursor(CursorHandle(FDock->GetDragCursor(accepted, local.x, local.y)));
  }

  // The dock drag ends at screen point P: dropped, the control docks in the site that took
  // it or floats where the frame showed; then the source hears where it went.
  void DockDone(POINT p, bool drop) {
    TDragDockObject* object = FDock;
    std::unique_ptr<TDragDockObject> owned = std::move(FOwnedDock);
    FDock = nullptr;
    FObject = nullptr;
    const bool moved = drop && FActive;
    const bool following = FFollowing;
    FFollowing = false;
    Hold(FEnding, FSource);
    Hold(FSource, nullptr);
    Hold(FDropTarget, FAccepted ? FTarget : nullptr);
    Hold(FTarget, nullptr);
    FFrame.Hide();
    if (GetCapture() == FCapture) ReleaseCapture();
    ::SetCursor(CursorHandle(crArrow));
    TObject* docked = nullptr;
    if (moved) {
      try {
        if (auto* site = static_cast<TWinControl*>(FDropTarget)) {
          const POINT local = site->ScreenToClient(p);
          site->DockDrop(object, local.x, local.y);
          docked = FDropTarget;
        } else if (FEnding && !following) {
          FEnding->Perform(CM_FLOAT, 0, reinterpret_cast<LPARAM>(object));
        }
      } catch (...) {
        Application->HandleException(FEnding);
      }
    }
    Hold(FDropTarget, nullptr);
    if (TControl* ending = FEnding) {
      auto* site = dynamic_cast<TControl*>(docked);
      const POINT local = (site ? site : ending)->ScreenToClient(p);
      ending->DoEndDock(docked, local.x, local.y);
    }
    Hold(FEnding, nullptr);
  }

  // The dock site at screen point P that takes the source: the window there or one of
  // its parents, not the source or inside it, whose site information takes it.
  TWinControl* DockSiteAt(POINT p) {
    const HWND wnd = WindowFromPoint(p);
    if (FFrame.Owns(wnd)) return static_cast<TWinControl*>(FTarget);
    auto* source = dynamic_cast<TWinControl*>(FSource);
    for (TWinControl* c = FindControl(wnd); c; c = c->GetParent()) {
      if (!c->GetDockSite() || !c->GetEnabled() || (source && source->ContainsControl(c))) continue;
      RECT influence;
      bool canDock = true;
      c->GetSiteInfo(FSource, influence, p, canDock);
      if (canDock && PtInRect(&influence, p)) return c;
    }
    return nullptr;
  }

  static bool AskDock(TWinControl* site, POINT p, TDragState state) {
    const POINT local = site->ScreenToClient(p);
    bool accept = true;
    site->DockOver(Get().FDock, local.x, local.y, state, accept);
    return accept;
  }

  // Where the source floats for a drop at screen point P: its floating size, held where
  // it was grabbed (a grab outside it, on a tab, puts its corner at P).
  RECT FloatRect(POINT p) const {
    TControl* shown = FSource;
    if (FSource->Floating() && FSource->GetHostDockSite()) shown = FSource->GetHostDockSite();
    int w = shown->GetWidth(), h = shown->GetHeight();
    if (!FSource->Floating() && FSource->UndockWidth > 0 && FSource->UndockHeight > 0) {
      w = FSource->UndockWidth;
      h = FSource->UndockHeight;
    }
    POINT grab{0, 0};
    if (FGrab.x >= 0 && FGrab.y >= 0 && FGrab.x < w && FGrab.y < h) grab = FGrab;
    return RECT{p.x - grab.x, p.y - grab.y, p.x - grab.x + w, p.y - grab.y + h};
  }

  HWND FCapture = nullptr;
  TDockFrame FFrame;
  bool FDocking = false;
  bool FFollowing = false;          // the drag follows a window's move by its title bar
  POINT FEndAt{0, 0};               // where that move ended
  TDragDockObject* FDock = nullptr; // what a dock drag carries
  std::unique_ptr<TDragDockObject> FOwnedDock;
  POINT FGrab{0, 0};               // where the source was grabbed, in its client area
  TControl* FSource = nullptr;     // the control dragged
  TDragObject* FObject = nullptr;  // what the source gave to be shown instead
  TControl* FTarget = nullptr;     // the control the mouse is over
  TControl* FDropTarget = nullptr; // while the drag ends: the control it ends over
  TControl* FEnding = nullptr;     // while the drag ends: its source
  POINT FStart{0, 0};
  int32_t FThreshold = 0;
  bool FActive = false;   // the mouse has moved past the threshold
  bool FAccepted = false; // the target's last answer
};

void TControl::BeginDrag(bool immediate, int32_t threshold) {
  TDragManager& m = TDragManager::Get();
  if (m.Source()) return;
  m.Begin(this, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
  if (!Dragging()) return;
  POINT p;
  GetCursorPos(&p);
  TDragManager::Get().Done(p, drop);
}

bool TControl::Dragging() const {
  return TDragManager::Get().Source() == this;
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = static_cast<bool>(OnDragOver);
  if (accept) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void BeginTitleBarDock(TControl* control) {
  TDragManager& m = TDragManager::Get();
  if (!m.Source()) m.Begin(control, false, 0, true);
}

void MoveTitleBarDock(POINT p) {
  TDragManager& m = TDragManager::Get();
  if (m.Following()) m.MoveTo(p);
}

void EndTitleBarDock(POINT p, bool drop) {
  TDragManager& m = TDragManager::Get();
  if (m.Following()) m.PostEnd(p, drop);
}

bool CancelDragOnEscape(WPARAM key) {
  TControl* source = TDragManager::Get().Source();
  if (!source || key != VK_ESCAPE) return false;
  source->EndDrag(false);
  return true;
}
