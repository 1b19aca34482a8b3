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

void TPageControl::DockMessage(TMessage& m) {
  if (m.Msg == CM_DOCKCLIENT) {
    auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
    TControl* client = source->GetControl();
    auto* sheet = new TTabSheet(this);
    FNewDockSheet = sheet;
    struct TClearNewSheet {
      TTabSheet*& Slot;
      ~TClearNewSheet() { Slot = nullptr; }
    } clear{FNewDockSheet};
    try {
      sheet->SetText(WideToAnsi(DockClientCaption(client)));
      sheet->SetPageControl(this);
      const POINT tl = ScreenToClient(POINT{source->DockRect.left, source->DockRect.top});
      if (!client->Dock(this,
                        RECT{tl.x, tl.y, tl.x + source->DockRect.right - source->DockRect.left,
                             tl.y + source->DockRect.bottom - source->DockRect.top})) {
        delete sheet;
        return;
      }
    } catch (...) {
      delete sheet;
      throw;
    }
    sheet->SetTabVisible(client->GetVisible());
    if (client->GetVisible()) SetActivePage(sheet);
    client->SetAlign(TAlign::alClient);
    m.Result = 1;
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
