// The floating host of a control that left its dock site: a tool window that its one
// client fills and that shows the client's caption; it frees itself once the client has
// gone. And the move of a floating form by its title bar, which docks what floats in it.
#include "platform/framework/Forms.h"

#include "platform/framework/DockTree.h"

#include "platform/rtl/SysUtils.h"

TCustomDockForm::TCustomDockForm(TComponent* owner) : TCustomForm(owner) {
  SetBorderStyle(TFormBorderStyle::bsSizeToolWin);
}

void TCustomDockForm::DoAddDockClient(TControl* client, const RECT& rect) {
  TCustomForm::DoAddDockClient(client, rect);
  client->SetAlign(TAlign::alClient);
  SetText(WideToAnsi(DockClientCaption(client)));
}

void TCustomDockForm::DoRemoveDockClient(TControl* client) {
  TCustomForm::DoRemoveDockClient(client);
  if (GetDockClientCount() == 0) Release();
}

void TCustomDockForm::DockMessage(TMessage& m) {
  TCustomForm::DockMessage(m);
  if (m.Msg != CM_DOCKNOTIFICATION) return;
  auto* client = reinterpret_cast<TControl*>(m.WParam);
  const auto* rec = reinterpret_cast<const TDockNotifyRec*>(m.LParam);
  if (rec->ClientMsg == WM_SETTEXT)
    SetText(WideToAnsi(DockClientCaption(client)));
  else if (rec->ClientMsg == CM_VISIBLECHANGED)
    SetVisible(client->GetVisible());
}

TControl* TCustomForm::TitleBarDockClient() {
  TControl* client = this;
  if (dynamic_cast<TCustomDockForm*>(this)) {
    if (GetDockClientCount() != 1) return nullptr;
    client = GetDockClients(0);
  }
  if (client->GetDragKind() != TDragKind::dkDock || !client->Floating()) return nullptr;
  return client;
}

void TCustomForm::FollowTitleBarMove(TMessage& m) {
  POINT p;
  GetCursorPos(&p);
  switch (m.Msg) {
  case WM_ENTERSIZEMOVE:
    if (TControl* client = TitleBarDockClient()) {
      GetWindowRect(FHandle, &FMoveStart);
      FFollowingMove = true;
      BeginTitleBarDock(client);
    }
    return;
  case WM_MOVING:
    if (FFollowingMove) MoveTitleBarDock(p);
    return;
  case WM_EXITSIZEMOVE: {
    if (!FFollowingMove) return;
    FFollowingMove = false;
    // A move given up (Escape to the window manager) puts the window back where it began:
    // it docks nowhere then.
    RECT r;
    GetWindowRect(FHandle, &r);
    EndTitleBarDock(p, !EqualRect(&r, &FMoveStart));
    return;
  }
  default:
    // The window goes while it moves: the drag ends without a drop.
    if (FFollowingMove) EndTitleBarDock(p, false);
    FFollowingMove = false;
    return;
  }
}
