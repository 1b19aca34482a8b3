// Merged main menus: a menu's items shown in another menu's bar by their GroupIndex (the
// active MDI child's menu in its frame's bar, an AutoMerge form's menu in the main
// form's), and the parts of a maximized MDI child that its frame's menu bar shows: the
// child's system-menu icon and its minimize, restore and close buttons.
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinMdi.h"

namespace {

// Links two main menus through their root items, and handles the icon and buttons a maximized MDI
// child puts on the menu bar. Merge and Unmerge keep FMerged on the showing root and FMergedWith
// on the shown root in step and have the entries built again; GetMergedItems follows FMerged to
// work out the combined list. Painting and hit testing of the bar both take their rectangles from
// PartsOfBar, so presses land where the buttons are drawn.
constexpr int kIconSize = 16;

// The parts of the bar a maximized child shows, in client coordinates.
struct MDIBarParts {
  RECT icon, minimize, restore, close;
};

// Lays the square buttons out from the right edge. Width 200 and height 20 give b = 16 and top =
// 2: close spans x 182 to 198, restore 164 to 180 and minimize 148 to 164, touching restore. A
// height of 4 or less leaves the buttons empty, so PtInRect hits none.
MDIBarParts PartsOfBar(int width, int height) {
  const int b = std::max(0, height - 4);
  const int top = (height - b) / 2;
  MDIBarParts p{};
  p.icon = RECT{0, 0, height, height};
  p.close = RECT{width - 2 - b, top, width - 2, top + b};
  p.restore = RECT{p.close.left - 2 - b, top, p.close.left - 2, top + b};
  p.minimize = RECT{p.restore.left - b, top, p.restore.left, top + b};
  return p;
}

} // namespace

// Walks both lists in step, which needs each to be in ascending GroupIndex order. Own groups 0, 1,
// 2 and merged groups 1, 1, 3 give own 0, both merged 1s, own 2, merged 3; own 1 is left out of
// the result but stays in FItems.
std::vector<TMenuItem*> TMenuItem::GetMergedItems() const {
  if (!FMerged) return FItems;
  const std::vector<TMenuItem*>& own = FItems;
  const std::vector<TMenuItem*>& merged = FMerged->FItems;
  std::vector<TMenuItem*> r;
  size_t i = 0, j = 0;
  while (i < own.size() || j < merged.size()) {
    if (j == merged.size() || (i < own.size() && own[i]->GroupIndex < merged[j]->GroupIndex)) {
      r.push_back(own[i++]);
    } else if (i == own.size() || merged[j]->GroupIndex < own[i]->GroupIndex) {
      r.push_back(merged[j++]);
    } else {
      const uint8_t group = merged[j]->GroupIndex;
      while (j < merged.size() && merged[j]->GroupIndex == group)
        r.push_back(merged[j++]);
      while (i < own.size() && own[i]->GroupIndex == group)
        ++i;
    }
  }
  return r;
}

TMainMenu::~TMainMenu() {
  TMenuItem* root = GetItems();
  if (root->FMerged) Unmerge(static_cast<TMainMenu*>(root->FMerged->FMenu));
  if (TMenuItem* into = root->FMergedWith; into && into->FMenu)
    static_cast<TMainMenu*>(into->FMenu)->Unmerge(this);
}

void TMainMenu::Merge(TMainMenu* menu) {
  TMenuItem* root = GetItems();
  if (!menu || menu == this) {
    if (root->FMerged) Unmerge(static_cast<TMainMenu*>(root->FMerged->FMenu));
    return;
  }
  TMenuItem* other = menu->GetItems();
  if (root->FMerged == other) return;
  if (root->FMerged) root->FMerged->FMergedWith = nullptr;
  // A menu has one host at a time, so the former host lets go first. Its Unmerge clears other's
  // FMergedWith, so the new links must be set afterwards.
  if (TMenuItem* before = other->FMergedWith; before && before->FMenu)
    static_cast<TMainMenu*>(before->FMenu)->Unmerge(menu);
  root->FMerged = other;
  other->FMergedWith = root;
  RebuildAll();
  menu->RebuildAll();
}

void TMainMenu::Unmerge(TMainMenu* menu) {
  TMenuItem* root = GetItems();
  if (!menu || root->FMerged != menu->GetItems()) return;
  root->FMerged = nullptr;
  menu->GetItems()->FMergedWith = nullptr;
  RebuildAll();
  if (!menu->IsDestroying()) menu->RebuildAll();
}

HWND TMenuBar::MaximizedMDIChild() {
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->GetClientHandle()) return nullptr;
  BOOL maximized = FALSE;
  auto child = reinterpret_cast<HWND>(SendMessageW(form->GetClientHandle(), WM_MDIGETACTIVE, 0,
                                                   reinterpret_cast<LPARAM>(&maximized)));
  return maximized ? child : nullptr;
}

void TMenuBar::PaintMDIButtons(HDC dc, HWND) {
  const MDIBarParts p = PartsOfBar(GetClientWidth(), FHeight);
  DrawIconEx(dc, p.icon.left + (FHeight - kIconSize) / 2, (FHeight - kIconSize) / 2,
             LoadIconW(nullptr, IDI_APPLICATION), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  RECT r = p.minimize;
  DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONMIN);
  r = p.restore;
  DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONRESTORE);
  r = p.close;
  DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

bool TMenuBar::MDIButtonDown(HWND child, int x) {
  const MDIBarParts p = PartsOfBar(GetClientWidth(), FHeight);
  // Only x decides: y is fixed at the middle of the bar.
  const POINT at{x, FHeight / 2};
  WPARAM cmd = 0;
  if (PtInRect(&p.minimize, at)) cmd = SC_MINIMIZE;
  if (PtInRect(&p.restore, at)) cmd = SC_RESTORE;
  if (PtInRect(&p.close, at)) cmd = SC_CLOSE;
  if (PtInRect(&p.icon, at)) {
    // The child's system menu opens under its icon.
    const POINT below = ClientToScreen(POINT{0, FHeight});
    if (HMENU menu = GetSystemMenu(child, FALSE))
      cmd =
          TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, below.x, below.y, 0, child, nullptr);
    // The menu's message loop may have seen the child destroyed. Cancelling gives 0 and sends
    // nothing, yet the press counts as handled.
    if (cmd && IsWindow(child)) SendMessageW(child, WM_SYSCOMMAND, cmd, 0);
    return true;
  }
  if (!cmd) return false;
  SendMessageW(child, WM_SYSCOMMAND, cmd, 0);
  return true;
}
