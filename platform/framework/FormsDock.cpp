// The floating host of a control that left its dock site: a tool window that its one
// client fills and that shows the client's caption; it frees itself once the client has
// gone.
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
