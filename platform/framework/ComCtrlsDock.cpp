// The page control as a dock site: each docked client on a sheet of its own, its caption
// on the tab, and a press on a client's tab dragging the client out.
#include "platform/framework/ComCtrls.h"

#include "platform/framework/DockTree.h"
#include "platform/framework/Forms.h"
#include "platform/win/CommCtrl.h"

#include "platform/rtl/SysUtils.h"

TTabSheet* TPageControl::DockClientSheet(TControl* client) const {
  for (TTabSheet* page : FPages)
    if (client && client->GetParent() == page) return page;
  return nullptr;
}

bool TPageControl::DragDockClientTab(POINT p) {
  TCHITTESTINFO hit{p, 0};
  const auto tab = static_cast<int32_t>(
      SendMessageA(GetHandle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (tab < 0) return false;
  for (int32_t i = 0; i < GetDockClientCount(); ++i) {
    TControl* client = GetDockClients(i);
    TTabSheet* sheet = DockClientSheet(client);
    if (!sheet || sheet->GetTabIndex() != tab) continue;
    // The tab is chosen as by any press, then its client is dragged.
    if (FActivePage != sheet && CanChange()) {
      SetActivePage(sheet);
      TCustomTabControl::Change();
    }
    client->SetDragKind(TDragKind::dkDock);
    client->BeginDrag(false);
    return true;
  }
  return false;
}

void TPageControl::DoAddDockClient(TControl* client, const RECT& rect) {
  if (!FNewDockSheet) {
    TCustomTabControl::DoAddDockClient(client, rect);
    return;
  }
  client->SetParent(FNewDockSheet);
}

void TPageControl::DoRemoveDockClient(TControl* client) {
  TCustomTabControl::DoRemoveDockClient(client);
  TTabSheet* sheet = DockClientSheet(client);
  if (!sheet) return;
  // The client leaves the sheet before the sheet goes.
  client->SetParent(nullptr);
  delete sheet;
}

bool TPageControl::DockClientOnNewSheet(TDragDockObject* source, TTabSheet* sheet) {
  TControl* client = source->GetControl();
  try {
    sheet->SetPageControl(this);
    const RECT& r = source->DockRect;
    const POINT tl = ScreenToClient(POINT{r.left, r.top});
    if (!client->Dock(this, RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top})) {
      // The client's site did not let it go: nothing changes.
      delete sheet;
      return false;
    }
  } catch (...) {
    delete sheet;
    throw;
  }
  sheet->SetTabVisible(client->GetVisible());
  if (client->GetVisible()) SetActivePage(sheet);
  client->SetAlign(TAlign::alClient);
  return true;
}

void TPageControl::DockMessage(TMessage& m) {
  if (m.Msg == CM_DOCKCLIENT) {
    auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
    struct TClearNewSheet {
      TTabSheet*& Slot;
      ~TClearNewSheet() { Slot = nullptr; }
    } clear{FNewDockSheet};
    FNewDockSheet = new TTabSheet(this);
    FNewDockSheet->SetText(WideToAnsi(DockClientCaption(source->GetControl())));
    m.Result = DockClientOnNewSheet(source, FNewDockSheet) ? 1 : 0;
    return;
  }
  if (m.Msg == CM_DOCKNOTIFICATION) {
    auto* client = reinterpret_cast<TControl*>(m.WParam);
    const auto* rec = reinterpret_cast<const TDockNotifyRec*>(m.LParam);
    if (TTabSheet* sheet = DockClientSheet(client)) {
      if (rec->ClientMsg == WM_SETTEXT) sheet->SetText(WideToAnsi(DockClientCaption(client)));
      if (rec->ClientMsg == CM_VISIBLECHANGED) sheet->SetTabVisible(client->GetVisible());
    }
    return;
  }
  TCustomTabControl::DockMessage(m);
}
