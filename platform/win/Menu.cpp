// Menu handles: a table of menus, each a list of items; texts kept as UTF-16. A popup
// menu of handles runs in the loop the framework installs (TrackPopupMenu).
#include "platform/win/WinMenu.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A submenu is held as a handle, not a pointer, so an item whose submenu was destroyed elsewhere
// fails the lookup in Find instead of reaching freed memory.
struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

// Guards the three variables below. It is recursive because DeleteMenu calls RemoveMenu and
// DestroyMenu, and DestroyMenu calls itself, with the lock already held. Find, Locate and Apply
// take no lock, so their callers must hold it for as long as they use a returned pointer.
std::recursive_mutex gMutex;
std::map<HMENU, std::unique_ptr<Menu>> gMenus;
// Handles grow by 8 and are not reused: 0x20000, then 0x20008. A handle of a destroyed menu is
// therefore not found, rather than naming a newer menu.
uintptr_t gNextMenu = 0x20000;
std::map<HWND, HMENU> gWindowMenus;

Menu* Find(HMENU h) {
  auto it = gMenus.find(h);
  return it == gMenus.end() ? nullptr : it->second.get();
}

HMENU Make(bool popup) {
  std::lock_guard lock(gMutex);
  auto h = reinterpret_cast<HMENU>(gNextMenu);
  gNextMenu += 8;
  gMenus[h] = std::make_unique<Menu>();
  gMenus[h]->popup = popup;
  return h;
}

// The item named by command (searching submenus) or by position; its menu in owner.
Item* Locate(HMENU h, UINT item, bool byPosition, Menu** owner = nullptr) {
  Menu* m = Find(h);
  if (!m) return nullptr;
  // Positions count from 0 in this menu alone; submenus are not entered. The owner is written only
  // when an item is found.
  if (byPosition) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  // Plain items win over submenu items with the same id within one menu, hence two passes. The
  // first also descends into each submenu, depth first, and a nested call runs both its passes
  // before the search goes on here. The result points into a vector, so adding or removing items
  // there invalidates it.
  for (auto& it : m->items) {
    if (!it.sub && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
    if (it.sub)
      if (Item* r = Locate(it.sub, item, false, owner)) return r;
  }
  // A submenu's own id.
  for (auto& it : m->items)
    if (it.sub && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
  return nullptr;
}

// Changes just the fields whose mask bits are set, so it serves both a new item, where the others
// keep their defaults, and an existing one, where they keep their values.
void Apply(Item& it, const MENUITEMINFOW& info) {
  if (info.fMask & (MIIM_TYPE | MIIM_FTYPE)) it.type = info.fType;
  if (info.fMask & MIIM_STATE) it.state = info.fState;
  if (info.fMask & MIIM_ID) it.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) it.sub = info.hSubMenu;
  if (info.fMask & MIIM_DATA) it.data = info.dwItemData;
  // MIIM_TYPE covers type and text together, but for separators, bitmaps and owner-drawn items the
  // pointer is not a string and must not be read as one. MIIM_FTYPE alone leaves the text as it
  // was.
  bool text =
      (info.fMask & MIIM_STRING) ||
      ((info.fMask & MIIM_TYPE) && !(info.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)));
  if (text) it.text = info.dwTypeData ? std::u16string(info.dwTypeData) : u"";
}

// MF_POPUP decides whether the value is a submenu handle or a command id; a submenu item made here
// keeps id 0.
Item FromFlags(UINT flags, UINT_PTR idOrSub, const std::u16string& text) {
  Item it;
  if (flags & MF_SEPARATOR) it.type = MFT_SEPARATOR;
  if (flags & MF_OWNERDRAW) it.type |= MFT_OWNERDRAW;
  if (flags & MF_POPUP)
    it.sub = reinterpret_cast<HMENU>(idOrSub);
  else
    it.id = static_cast<UINT>(idOrSub);
  // Disabled and grayed are one state here: MF_DISABLED | MF_CHECKED gives MFS_GRAYED |
  // MFS_CHECKED.
  it.state =
      (flags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0) | (flags & MF_CHECKED ? MFS_CHECKED : 0);
  it.text = text;
  return it;
}

} // namespace

HMENU CreateMenu() {
  return Make(false);
}

HMENU CreatePopupMenu() {
  return Make(true);
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(gMutex);
  return Find(menu) != nullptr;
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(gMutex);
  Menu* m = Find(menu);
  if (!m) return FALSE;
  // The submenu handles are copied first because erasing the menu frees its items. The menu leaves
  // the table before its submenus are destroyed, so a handle met a second time is not found and
  // the recursion stops there.
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  gMenus.erase(menu);
  for (HMENU s : subs)
    DestroyMenu(s);
  // Windows showing this menu lose it, so that GetMenu does not return a dead handle.
  for (auto it = gWindowMenus.begin(); it != gWindowMenus.end();)
    it = it->second == menu ? gWindowMenus.erase(it) : std::next(it);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  std::lock_guard lock(gMutex);
  Menu* m = Find(menu);
  if (!m) return FALSE;
  m->items.push_back(FromFlags(flags, idOrSub, text && !(flags & MF_SEPARATOR) ? text : u""));
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  std::u16string w = text && !(flags & MF_SEPARATOR) ? AnsiToWide(text) : std::u16string();
  return AppendMenuW(menu, flags, idOrSub, w.c_str());
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard lock(gMutex);
  Menu* m = Find(menu);
  if (!m || !info) return FALSE;
  // Without a match the item goes to the end. A position past the end is clamped: 10 in a menu of
  // 3 items inserts at 3. An id is looked up in this menu only, not in submenus as Locate does.
  size_t at = m->items.size();
  if (byPosition) {
    at = std::min<size_t>(item, m->items.size());
  } else {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (m->items[i].id == item) at = i;
  }
  Item it;
  Apply(it, *info);
  m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), it);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, byPosition);
  if (!it || !info) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
  if (info->fMask & MIIM_STATE) info->fState = it->state;
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  // On entry cch is the buffer's size including the terminator, on return the full text length.
  // With a text of 10 units and cch 5, 4 units and a zero are written and cch becomes 10. A null
  // buffer just asks for the length.
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, it->text.data(), n * sizeof(char16_t));
      info->dwTypeData[n] = 0;
    }
    info->cch = static_cast<UINT>(it->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, byPosition);
  if (!it || !info) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  Apply(*it, *info);
  return TRUE;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return 0;
  // Without a buffer the full length is returned, otherwise the number of units copied, without
  // the terminator.
  if (!buffer || max <= 0) return static_cast<int>(it->text.size());
  size_t n = std::min<size_t>(it->text.size(), static_cast<size_t>(max) - 1);
  std::memcpy(buffer, it->text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(gMutex);
  Menu* m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(gMutex);
  Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), true);
  // A submenu item and a missing one give the same result; GetSubMenu tells them apart.
  return !it || it->sub ? 0xFFFFFFFFu : it->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(gMutex);
  Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), true);
  return it ? it->sub : nullptr;
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(gMutex);
  Menu* owner = nullptr;
  Item* it = Locate(menu, item, (flags & MF_BYPOSITION) != 0, &owner);
  if (!it) return FALSE;
  // A search by command may end in a nested submenu, so the item is erased from its owner's list,
  // not necessarily from the given menu's. A submenu it opened stays in the table; DeleteMenu
  // destroys that too.
  owner->items.erase(owner->items.begin() + (it - owner->items.data()));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return FALSE;
  // Read before the removal, which invalidates the item pointer.
  HMENU sub = it->sub;
  RemoveMenu(menu, item, flags);
  if (sub) DestroyMenu(sub);
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, (check & MF_BYPOSITION) != 0);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->state & MFS_CHECKED;
  it->state = (it->state & ~MFS_CHECKED) | (check & MF_CHECKED ? MFS_CHECKED : 0);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(gMutex);
  Item* it = Locate(menu, item, (enable & MF_BYPOSITION) != 0);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->state & MFS_GRAYED);
  it->state = (it->state & ~MFS_GRAYED) | (enable & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0);
  return old;
}

HMENU GetMenu(HWND wnd) {
  std::lock_guard lock(gMutex);
  auto it = gWindowMenus.find(wnd);
  return it == gWindowMenus.end() ? nullptr : it->second;
}

BOOL SetMenu(HWND wnd, HMENU menu) {
  if (!IsWindow(wnd)) return FALSE;
  {
    // The lock ends before DrawMenuBar, which sends a message and waits for the window procedure.
    // That may run on another thread and call menu functions, which would deadlock if the lock
    // were still held.
    std::lock_guard lock(gMutex);
    if (menu)
      gWindowMenus[wnd] = menu;
    else
      gWindowMenus.erase(wnd);
  }
  DrawMenuBar(wnd);
  return TRUE;
}

BOOL DrawMenuBar(HWND wnd) {
  if (!IsWindow(wnd)) return FALSE;
  SendMessageW(wnd, WM_MENUBARCHANGED, 0, 0);
  return TRUE;
}

namespace {
std::atomic<TPopupMenuTracker> gTracker{nullptr};
} // namespace

void SetPopupMenuTracker(TPopupMenuTracker tracker) {
  gTracker = tracker;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // Read once, so that the function tested is the one called even if SetPopupMenuTracker runs in
  // between. The menu lock is not held during the tracker's loop.
  TPopupMenuTracker tracker = gTracker;
  if (!IsMenu(menu) || !tracker) return FALSE;
  const UINT command = tracker(menu, flags, x, y, owner);
  // The caller gets the command itself and nothing is posted. Otherwise a nonzero command is
  // posted to the owner, if that window still exists after the loop, and 0 yields FALSE.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, command, 0);
  return command != 0;
}
