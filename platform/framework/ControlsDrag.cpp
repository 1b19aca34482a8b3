// Dragging a control onto another inside the program. One drag runs at a time: while it
// runs, a hidden window of the framework holds the mouse capture, so that every mouse
// move and the button release come to the drag wherever the mouse is; the control under
// the mouse is the target, asked whether it takes the drop, and the cursor shows its
// answer. Esc, a lost capture, or the source going away end the drag without a drop.
#include "platform/framework/Controls.h"

#include "platform/framework/Forms.h"

#include <cstdlib>

namespace {
TMouse gMouse;
} // namespace

TMouse* Mouse = &gMouse;

TCursor TDragObject::GetDragCursor(bool accepted, int, int) {
  return accepted ? crDrag : crNoDrop;
}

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

  void Begin(TControl* source, bool immediate, int32_t threshold) {
    Hold(FSource, source);
    FObject = nullptr;
    FActive = false;
    FThreshold = threshold < 0 ? Mouse->DragThreshold : threshold;
    GetCursorPos(&FStart);
    // A graphic control's parent forwards the mouse to it until a release it will not
    // see: the drag takes the mouse from here on.
    if (TWinControl* parent = source->GetParent(); parent && parent->FMouseControl == source)
      parent->FMouseControl = nullptr;
    SetCapture(CaptureWindow());
    source->DoStartDrag(FObject);
    if (immediate && FSource == source) MoveTo(FStart);
  }

  // The mouse is at screen point P.
  void MoveTo(POINT p) {
    if (!FSource) return;
    if (!FActive) {
      if (std::abs(p.x - FStart.x) <= FThreshold && std::abs(p.y - FStart.y) <= FThreshold)
        return;
      FActive = true;
    }
    TControl* over = TargetAt(p);
    if (over != FTarget) {
      if (FTarget) Ask(FTarget, Shown(), p, TDragState::dsDragLeave);
      Hold(FTarget, over);
      FAccepted = FTarget && Ask(FTarget, Shown(), p, TDragState::dsDragEnter);
    } else if (FTarget) {
      FAccepted = Ask(FTarget, Shown(), p, TDragState::dsDragMove);
    }
    if (!FSource) return;  // a handler freed the source
    const POINT local = FTarget ? FTarget->ScreenToClient(p) : p;
    const bool accepted = FTarget && FAccepted;
    const TCursor cursor = FObject ? FObject->GetDragCursor(accepted, local.x, local.y)
                           : accepted ? FSource->GetDragCursor()
                                      : crNoDrop;
    ::SetCursor(CursorHandle(cursor));
  }

  // Ends the drag at screen point P: the target hears that the drag leaves it, takes the
  // drop when Drop is set and it accepted, and the source hears where the drag ended.
  void Done(POINT p, bool drop) {
    if (!FSource) return;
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
      if (FTarget) Hold(FTarget, nullptr);
      if (GetCapture() == FCapture) ReleaseCapture();
    }
    if (component == FTarget) FTarget = nullptr;
    if (component == FDropTarget) FDropTarget = nullptr;
    if (component == FEnding) FEnding = nullptr;
  }

private:
  static LRESULT CaptureProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDragManager& m = Get();
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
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

  HWND FCapture = nullptr;
  TControl* FSource = nullptr;      // the control dragged
  TDragObject* FObject = nullptr;   // what the source gave to be shown instead
  TControl* FTarget = nullptr;      // the control the mouse is over
  TControl* FDropTarget = nullptr;  // while the drag ends: the control it ends over
  TControl* FEnding = nullptr;      // while the drag ends: its source
  POINT FStart{0, 0};
  int32_t FThreshold = 0;
  bool FActive = false;    // the mouse has moved past the threshold
  bool FAccepted = false;  // the target's last answer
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

bool CancelDragOnEscape(WPARAM key) {
  TControl* source = TDragManager::Get().Source();
  if (!source || key != VK_ESCAPE) return false;
  source->EndDrag(false);
  return true;
}
