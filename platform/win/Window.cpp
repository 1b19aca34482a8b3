// Window classes, windows and their trees, window procedures with subclassing and the
// ANSI/Unicode conversion of text messages, props, atoms and registered messages, sizes
// and positions, showing, enabling, focus, activation and capture.
#include "platform/win/CtrlInternal.h"
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"
#include "platform/win/WinMenu.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

namespace vwin {
namespace {

// Keeps window classes and windows in process-wide tables and implements the window calls of the
// Windows API over them, with a backend standing for the real screen. A class lends its procedure
// to a new window record, which is linked into its parent's children or into gTopOrder before
// WM_NCCREATE and WM_CREATE accept or refuse it. Calls turn a handle into its record with
// FindWindowRec, change the record and send messages; handlers may destroy the window, so many
// steps test the handle again afterwards. CallProcConverted translates text where caller and
// procedure differ in character set. Where both locks are held, gTableMutex is taken before
// gAtomMutex.
std::recursive_mutex gTableMutex;
std::map<HWND, std::unique_ptr<Window>> gWindows;
// The records are held by pointer so that they stay at one address when the vector grows; each
// window keeps a plain pointer to its class.
std::vector<std::unique_ptr<WndClass>> gClasses;
// Handles are counted up in steps of 8 and not handed out again, so the handle of a destroyed
// window does not come to name a newer one.
uintptr_t gNextHandle = 0x10010;

// Focus, activation and capture belong to the user-interface thread in this system; one
// state per process is what the programs need.
HWND gFocus = nullptr;
// Holds a top-level window or null. It stays set while another program has the keyboard, which is
// what lets InputActivate tell a return to the same window from a change of window.
HWND gActive = nullptr;
// Another program has the keyboard.
bool gAppInactive = false;
HWND gCapture = nullptr;
// The window of the popup menu that holds the pointer (SetMenuCapture).
HWND gMenuCapture = nullptr;

// Folds only the ASCII letters a to z, by subtracting 32. Other letters keep their case, so two
// names that differ in the case of an accented letter are different names.
std::u16string FoldName(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// Global atom table (also used for registered messages and the names of props).
struct AtomEntry {
  // The spelling first added. Later additions that differ only in ASCII case share this entry, and
  // GlobalGetAtomNameA returns this spelling.
  std::u16string name;
  // Counts the holders that will delete the atom again: GlobalAddAtom calls and registered
  // classes. Props and registered messages add their names without counting.
  int count = 0;
};
std::mutex gAtomMutex;
// gAtoms and gAtomByName mirror each other: an entry is added to both and erased from both under
// gAtomMutex. The second map is keyed by the folded name.
std::map<ATOM, AtomEntry> gAtoms;
std::map<std::u16string, ATOM> gAtomByName;
// Values only go up and a deleted atom's value is not used again. ATOM has 16 bits, so after
// 0xFFFF the counter wraps to 0, which AddAtom takes as the sign that the range is used up.
ATOM gNextAtom = 0xC000;

// Integer atoms: "#123" or a value below 0xC000 given as an integer resource.
bool IntegerAtom(std::u16string_view name, ATOM& atom) {
  // A lone "#" is too short to carry a number and is treated as an ordinary name.
  if (name.size() < 2 || name[0] != u'#') return false;
  uint32_t v = 0;
  for (size_t i = 1; i < name.size(); i++) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    v = v * 10 + (name[i] - u'0');
    // Testing after each digit also keeps v from overflowing on a long row of digits. "#49151" is
    // 0xBFFF and passes; "#49152" is 0xC000, so it is refused and the caller goes on to treat it
    // as a text name.
    if (v >= 0xC000) return false;
  }
  atom = static_cast<ATOM>(v);
  // "#0" is no integer atom, because 0 is the value that reports failure.
  return v != 0;
}

// Returns the atom of a name, creating it when it is new. With count set, a repeated name gains a
// holder; without it the entry is found or made but no holder is recorded. Integer names need no
// entry and come back as their number. Returns 0 with the last error set for an empty name, one
// longer than 255 units, or a full table.
ATOM AddAtom(std::u16string_view name, bool count) {
  ATOM a;
  if (IntegerAtom(name, a)) return a;
  if (name.empty() || name.size() > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(gAtomMutex);
  auto key = FoldName(name);
  auto it = gAtomByName.find(key);
  if (it != gAtomByName.end()) {
    if (count) gAtoms[it->second].count++;
    return it->second;
  }
  if (gNextAtom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  a = gNextAtom++;
  gAtoms[a] = AtomEntry{std::u16string(name), count ? 1 : 0};
  gAtomByName[key] = a;
  return a;
}

// Looks a name up without creating it, so asking for an unknown name leaves the table as it was.
// Returns 0 when there is none, and unlike AddAtom sets no error.
ATOM FindAtom(std::u16string_view name) {
  ATOM a;
  if (IntegerAtom(name, a)) return a;
  std::lock_guard lock(gAtomMutex);
  auto it = gAtomByName.find(FoldName(name));
  return it == gAtomByName.end() ? 0 : it->second;
}

// The atom of a prop or class name given as text or as an integer resource.
ATOM NameAtomW(LPCWSTR name, bool add) {
  // A name whose pointer value fits in 16 bits is no string but the atom itself; reading it as
  // text would read from an invalid address.
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return add ? AddAtom(name, false) : FindAtom(name);
}
ATOM NameAtomA(LPCSTR name, bool add) {
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  auto w = AnsiToWide(name);
  return add ? AddAtom(w, false) : FindAtom(w);
}

// Also finds classes registered under a number: class 100 is stored with the name "#100", for
// which AddAtom returns the atom 100.
WndClass* FindClassByAtom(ATOM atom) {
  for (auto& c : gClasses)
    if (c->atom == atom) return c.get();
  return nullptr;
}
WndClass* FindClassW(LPCWSTR name) {
  if (!name) return nullptr;
  // The test for an integer must come before the name is folded, since folding reads it as a
  // string.
  if (IS_INTRESOURCE(name))
    return FindClassByAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
  auto key = FoldName(name);
  for (auto& c : gClasses)
    if (FoldName(c->name) == key) return c.get();
  return nullptr;
}
WndClass* FindClassA(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return FindClassW(reinterpret_cast<LPCWSTR>(name));
  auto w = AnsiToWide(name);
  return FindClassW(w.c_str());
}

// Takes over a filled class record and adds it to the table. The name must be new among all
// classes whatever their instance, compared without ASCII case, and the procedure must be set.
// Returns the class atom, or 0 with the record freed.
ATOM RegisterClassCommon(std::unique_ptr<WndClass> c) {
  if (c->name.empty() || !c->proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(gTableMutex);
  if (FindClassW(c->name.c_str())) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The class counts as a holder of its atom until UnregisterClassW deletes it, so a program that
  // adds and deletes a global atom of the same name does not take the class's atom away.
  c->atom = AddAtom(c->name, true);
  if (!c->atom) return 0;
  // A negative size is taken as none. The bytes start at zero, and their number is the limit that
  // the class long functions check offsets against.
  c->extra.assign(static_cast<size_t>(std::max(0, c->clsExtra)), 0);
  gClasses.push_back(std::move(c));
  return gClasses.back()->atom;
}

// Procedure handles: what GetWindowLongPtr(GWL_WNDPROC) returns when the procedure's
// character set is not the caller's. CallWindowProc recognises them and converts.
struct ProcHandle {
  WNDPROC proc;
  bool unicode;
};
std::mutex gProcMutex;
std::vector<ProcHandle> gProcHandles;
// Only the addresses of these bytes matter; the contents are neither read nor written. The address
// of byte i stands for entry i of gProcHandles, and no real procedure can have an address inside
// this array.
char gProcHandleSpace[4096];

// Gives a caller a value it can store and later pass back. When the character sets agree this is
// the plain pointer; otherwise it is the address that stands for the pair of procedure and set. A
// pair is entered once and found again later, and entries are not removed, so a value stays valid
// for the life of the process.
LONG_PTR ProcValueFor(WNDPROC proc, bool procUnicode, bool callerUnicode) {
  if (!proc || procUnicode == callerUnicode) return reinterpret_cast<LONG_PTR>(proc);
  std::lock_guard lock(gProcMutex);
  size_t i = 0;
  for (; i < gProcHandles.size(); i++)
    if (gProcHandles[i].proc == proc && gProcHandles[i].unicode == procUnicode) break;
  if (i == gProcHandles.size()) {
    // With all 4096 addresses in use the plain pointer is returned, and no character set goes with
    // it.
    if (i >= sizeof(gProcHandleSpace)) return reinterpret_cast<LONG_PTR>(proc);
    gProcHandles.push_back({proc, procUnicode});
  }
  return reinterpret_cast<LONG_PTR>(&gProcHandleSpace[i]);
}

// Resolves a procedure value to the procedure and its character set.
ProcHandle ResolveProc(LONG_PTR value, bool callerUnicode) {
  auto p = reinterpret_cast<char*>(value);
  if (p >= gProcHandleSpace && p < gProcHandleSpace + sizeof(gProcHandleSpace)) {
    std::lock_guard lock(gProcMutex);
    size_t i = static_cast<size_t>(p - gProcHandleSpace);
    if (i < gProcHandles.size()) return gProcHandles[i];
  }
  // A value outside the array is a plain procedure pointer, taken to have the character set of the
  // caller who passes it.
  return {reinterpret_cast<WNDPROC>(value), callerUnicode};
}

// Collects ANSI bytes of a character for a Unicode procedure; returns the UTF-16 units
// once the character is complete.
std::u16string AnsiCharToWide(BYTE b) {
  // The bytes wait in the thread's queue record between messages, because each WM_CHAR brings only
  // one byte of a character.
  auto& q = CurrentQueue();
  q.pendingAnsi.push_back(static_cast<char>(b));
  UINT acp = GetACP();
  size_t need = 1;
  auto lead = static_cast<BYTE>(q.pendingAnsi[0]);
  if (acp == CP_UTF8) {
    // The first byte tells the length of a UTF-8 sequence. For the bytes C3 A9, C3 asks for 2, so
    // the first call returns nothing and the second returns the single unit U+00E9. A four-byte
    // sequence gives two units, a surrogate pair.
    need = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  } else if (IsDBCSLeadByteEx(acp, lead)) {
    need = 2;
  }
  if (q.pendingAnsi.size() < need) return {};
  auto w = CodePageToWide(acp, q.pendingAnsi);
  q.pendingAnsi.clear();
  return w;
}

bool IsCharMessage(UINT msg) {
  return msg == WM_CHAR || msg == WM_DEADCHAR || msg == WM_SYSCHAR || msg == WM_IME_CHAR;
}

// Places a child in its parent's list, whose front is the topmost window. The child is removed
// first, so the same call inserts a new child and moves one that is already there. The caller
// keeps the parent link and the child index in step.
void LinkChild(Window* parent, Window* w, HWND after) {
  auto& v = parent->children;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  if (after == HWND_BOTTOM) {
    v.push_back(w);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    v.insert(v.begin(), w);
    return;
  }
  auto it = std::find_if(v.begin(), v.end(), [&](Window* c) { return c->handle == after; });
  // Right behind the given sibling means just below it. A handle that is not among the siblings
  // puts the window on top.
  v.insert(it == v.end() ? v.begin() : it + 1, w);
}

// Top-level windows in z-order (topmost first).
std::vector<Window*> gTopOrder;

std::vector<Window*>& SiblingsOf(Window* w) {
  return w->parent ? w->parent->children : gTopOrder;
}

// Shared by both CreateWindowEx forms. It checks class and parent, builds and links the record,
// runs the creation messages, and only then shows the window. callerUnicode tells in which
// character set callerName and callerClass are written. Returns null with the last error set when
// a check fails or a handler refuses.
HWND CreateWindowCommon(DWORD exStyle, WndClass* cls, const void* callerName,
                        const void* callerClass, DWORD style, int x, int y, int width, int height,
                        HWND parent, HMENU menu, HINSTANCE instance, LPVOID param,
                        bool callerUnicode) {
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parentRec = nullptr;
  // HWND_MESSAGE is a marker and no window, so it must not be looked up as a parent.
  bool messageOnly = parent == HWND_MESSAGE;
  if (parent && !messageOnly) {
    parentRec = FindWindowRec(parent);
    if (!parentRec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  // A child needs a real parent to be linked into. A message-only parent leaves parentRec null, so
  // a child of HWND_MESSAGE fails here too.
  if ((style & WS_CHILD) && !parentRec) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  Window* rec = w.get();
  {
    std::lock_guard lock(gTableMutex);
    rec->handle = reinterpret_cast<HWND>(gNextHandle);
    gNextHandle += 8;
  }
  rec->cls = cls;
  // The window takes its own copy of procedure and character set. Subclassing then changes this
  // window alone, and a later change of the class procedure does not reach it.
  rec->proc = cls->proc;
  rec->unicode = cls->unicode;
  // The window starts hidden whatever was asked for, so that ShowWindow at the end sees a change
  // from hidden to visible and sends the messages that go with it.
  rec->style = style & ~WS_VISIBLE;
  rec->exStyle = exStyle;
  rec->instance = instance;
  rec->thread = GetCurrentThreadId();
  CurrentQueue(); // the thread's queue exists from its first window on
  rec->messageOnly = messageOnly;
  // These zeroed bytes are what non-negative indexes of the window long functions address.
  rec->extra.assign(static_cast<size_t>(std::max(0, cls->wndExtra)), 0);
  rec->hscroll.shown = (style & WS_HSCROLL) != 0;
  rec->vscroll.shown = (style & WS_VSCROLL) != 0;
  if (style & WS_CHILD) {
    // For a child the menu argument carries the control identifier, which GetDlgItem and
    // WM_PARENTNOTIFY use.
    rec->id = reinterpret_cast<LONG_PTR>(menu);
    rec->parent = parentRec;
  } else {
    // The owner is the top-level window that holds the given parent: naming a button as parent
    // makes the dialog around it the owner.
    rec->owner = parentRec ? TopLevelOf(parentRec)->handle : nullptr;
  }
  // A default x replaces y as well, whatever y holds. The next test treats width and height the
  // same way, so a top-level window with both defaults is 640 by 480 at 64, 64.
  if (x == CW_USEDEFAULT) x = y = (style & WS_CHILD) ? 0 : 64;
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : 640;
    height = (style & WS_CHILD) ? 0 : 480;
  }
  // Negative sizes become empty, so right is never less than left, nor bottom less than top.
  rec->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  rec->normal = rec->rect;
  rec->ncDirty = true;
  // Kept apart from the record, because a creation handler can destroy the window and free rec,
  // and the handle can still be tested then.
  HWND h = rec->handle;
  {
    std::lock_guard lock(gTableMutex);
    // The record must be in the table before the first message, as delivery and all calls made by
    // the handlers find it by handle.
    gWindows[h] = std::move(w);
  }
  if (rec->parent) {
    LinkChild(parentRec, rec, HWND_TOP);
    IndexChild(rec);
  } else
    gTopOrder.insert(gTopOrder.begin(), rec);

  // WM_NCCREATE and WM_CREATE carry the creation record in the caller's character set.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  // The two strings go in as the caller wrote them, ANSI text too, in spite of the field's type.
  // callerUnicode travels with the message, and CallProcConverted converts them when the procedure
  // uses the other set.
  cs.lpszName = static_cast<LPCWSTR>(callerName);
  cs.lpszClass = static_cast<LPCWSTR>(callerClass);
  cs.dwExStyle = exStyle;
  auto lp = reinterpret_cast<LPARAM>(&cs);
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After the first refusal WM_CREATE is not
  // sent, and in both cases the half-made window is destroyed in the usual way.
  if (!SendMessageInternal(h, WM_NCCREATE, 0, lp, callerUnicode) ||
      SendMessageInternal(h, WM_CREATE, 0, lp, callerUnicode) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A handler may have destroyed its own window and still have returned success; rec must not be
  // touched in that case.
  if (!IsWindow(h)) return nullptr;
  RECT cr;
  GetClientRect(h, &cr);
  // Sent after WM_CREATE, so that children made there already exist when the window lays them out.
  // Width and height travel in the low and high half of lParam.
  SendMessageInternal(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom), true);
  SendMessageInternal(h, WM_MOVE, 0, MAKELPARAM(rec->rect.left, rec->rect.top), true);
  if (parentRec && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageInternal(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(rec->id)),
                        reinterpret_cast<LPARAM>(h), true);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

} // namespace

// ---------------------------------------------------------------------------
// Internal services

Window* FindWindowRec(HWND wnd) {
  // The lock covers only the lookup. The returned pointer belongs to the table and is valid until
  // the window is freed, so it should not be kept across a message that may destroy the window.
  // Null and unknown handles give null.
  std::lock_guard lock(gTableMutex);
  auto it = gWindows.find(wnd);
  return it == gWindows.end() ? nullptr : it->second.get();
}

Window* TopLevelOf(Window* w) {
  while (w->parent)
    w = w->parent;
  return w;
}

// One hidden ancestor hides all that is inside it, even where the inner windows have WS_VISIBLE
// themselves.
bool IsVisibleDeep(Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

namespace {

// The width of the borders the window system draws for these styles.
int BorderWidth(DWORD style, DWORD exStyle) {
  // The styles add up. WS_CAPTION consists of WS_BORDER and WS_DLGFRAME, so a captioned child with
  // WS_EX_CLIENTEDGE has 1 + 2 + 2 = 5 pixels on each side.
  return ((style & WS_BORDER) ? 1 : 0) + ((style & WS_DLGFRAME) ? 2 : 0) +
         ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
}

} // namespace

bool DrawsOwnBorders(DWORD style, bool child) {
  // WS_CAPTION is two bits, and only both together make a caption; a popup with WS_BORDER alone
  // still draws its own border. A captioned top-level window gets its frame from the window
  // manager.
  return child || (style & WS_CAPTION) != WS_CAPTION;
}

bool DrawsOwnBorders(const Window* w) {
  return DrawsOwnBorders(w->style, w->parent != nullptr);
}

// The space between a window's outer edge and its client area on each side: the borders, or the
// MDI frame, plus the scroll bars that are shown. Client size, hit testing, origins and bar
// positions all derive from it, so they agree.
RECT NonClientInsets(const Window* w) {
  RECT r{0, 0, 0, 0};
  const int edge = DrawsOwnBorders(w) ? BorderWidth(w->style, w->exStyle) : 0;
  r = (w->parent && (w->exStyle & WS_EX_MDICHILD)) ? MdiFrameInsets(w)
                                                   : RECT{edge, edge, edge, edge};
  // The vertical scroll bar stands on the left with WS_EX_LEFTSCROLLBAR.
  if (w->vscroll.shown)
    ((w->exStyle & WS_EX_LEFTSCROLLBAR) ? r.left : r.right) += GetSystemMetrics(SM_CXVSCROLL);
  if (w->hscroll.shown) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
  // Right and bottom give way when the window is too small. With borders of 2 and a bar of 16, a
  // window 10 wide would need 18 on the right; it gets 10 - 2 = 8, which leaves a client width of
  // 0.
  r.right = std::min<LONG>(r.right, std::max<LONG>(0, wd - r.left));
  r.bottom = std::min<LONG>(r.bottom, std::max<LONG>(0, ht - r.top));
  return r;
}

RECT ClientRectOf(Window* w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

RECT WindowBox(const Window* w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// The position of the window's outer corner on the surface of its top-level window. It works with
// ClientOriginInTop, each calling the other one level up until a window without a parent gives 0,
// 0. The screen position of the top-level window is not included; callers that need it add it.
POINT WindowOriginInTop(const Window* w) {
  POINT p{0, 0};
  for (; w->parent; w = w->parent) {
    // The return below leaves after one pass, since the parent's origin already covers all higher
    // levels. A child at 10 in a parent at 20 with borders of 2, in a top-level window with
    // borders of 1, gives 1 + 20 + 2 + 10 = 33.
    POINT c = ClientOriginInTop(w->parent);
    return POINT{c.x + w->rect.left, c.y + w->rect.top};
  }
  return p;
}

POINT ClientOriginInTop(const Window* w) {
  POINT o = WindowOriginInTop(w);
  RECT in = NonClientInsets(w);
  return POINT{o.x + in.left, o.y + in.top};
}

// Bars lie between the border and the client area. In a window of 100 by 80 with borders of 2 and
// both bars 16 wide, the vertical bar is 82..98 by 2..62 and the horizontal one 2..82 by 62..78.
// The corner square where they would meet belongs to neither. A bar that is not shown gives an
// empty rectangle.
RECT ScrollBarRect(const Window* w, int bar) {
  RECT in = NonClientInsets(w);
  int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
  int edge = in.top;
  if (bar == SB_VERT && w->vscroll.shown)
    return (w->exStyle & WS_EX_LEFTSCROLLBAR)
               ? RECT{edge, edge, in.left, ht - in.bottom}
               : RECT{wd - in.right, edge, wd - edge, ht - in.bottom};
  if (bar == SB_HORZ && w->hscroll.shown)
    return RECT{in.left, ht - in.bottom, wd - in.right, ht - edge};
  return RECT{0, 0, 0, 0};
}

std::vector<Window*> TopWindowsOfThread(DWORD thread) {
  std::vector<Window*> r;
  std::lock_guard lock(gTableMutex);
  for (Window* w : gTopOrder)
    if (w->thread == thread && !w->destroying) r.push_back(w);
  // In the order of their handles, whatever their stacking.
  std::sort(r.begin(), r.end(), [](const Window* a, const Window* b) {
    return std::less<HWND>()(a->handle, b->handle);
  });
  return r;
}

// Calls a procedure for a caller of the other character set. Messages that carry text are given a
// converted copy, which lives on this stack frame until the procedure returns, so the procedure
// must not keep the pointer. Messages without text pass unchanged.
LRESULT CallProcConverted(WNDPROC proc, bool procUnicode, bool callerUnicode, HWND wnd, UINT msg,
                          WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  if (procUnicode == callerUnicode) return proc(wnd, msg, wParam, lParam);
  switch (msg) {
  case WM_SETTEXT:
    if (!lParam) return proc(wnd, msg, wParam, lParam);
    if (procUnicode) {
      auto w = AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
      return proc(wnd, msg, wParam, reinterpret_cast<LPARAM>(w.c_str()));
    } else {
      auto a = WideToAnsi(reinterpret_cast<LPCWSTR>(lParam));
      return proc(wnd, msg, wParam, reinterpret_cast<LPARAM>(a.c_str()));
    }
  case WM_GETTEXT: {
    // A buffer without room even for the terminator receives nothing, and the subtraction of 1
    // below would wrap on 0.
    if (wParam == 0 || !lParam) return 0;
    // Ask the procedure for its whole text, convert, and copy what fits.
    auto len = static_cast<size_t>(proc(wnd, WM_GETTEXTLENGTH, 0, 0));
    if (procUnicode) {
      // The caller's limit counts its own characters and cannot be handed to the procedure,
      // because conversion changes lengths. The whole text is fetched into a buffer with one extra
      // place for the terminator, then converted and cut.
      std::u16string buf(len + 1, u'\0');
      auto got = proc(wnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
      buf.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
      auto a = WideToAnsi(buf);
      // One place is kept for the terminator. If the text is "abcdef" and wParam is 4, "abc" is
      // copied and 3 is returned.
      size_t n = std::min(a.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), a.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    std::string buf(len + 1, '\0');
    auto got = proc(wnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
    auto w = AnsiToWide(buf);
    size_t n = std::min(w.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(reinterpret_cast<char16_t*>(lParam), w.data(), n * sizeof(char16_t));
    reinterpret_cast<char16_t*>(lParam)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case WM_GETTEXTLENGTH: {
    // The procedure's own length counts the wrong units, so the text is fetched, converted and
    // measured. With UTF-8 as the ANSI code page, a text of one "é" has 1 unit for the procedure
    // and 2 bytes for an ANSI caller.
    auto len = static_cast<size_t>(proc(wnd, WM_GETTEXTLENGTH, 0, 0));
    if (procUnicode) {
      std::u16string buf(len + 1, u'\0');
      auto got = proc(wnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
      buf.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
      return static_cast<LRESULT>(WideToAnsi(buf).size());
    }
    std::string buf(len + 1, '\0');
    auto got = proc(wnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
    return static_cast<LRESULT>(AnsiToWide(buf).size());
  }
  case WM_NCCREATE:
  case WM_CREATE: {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    if (!cs) return proc(wnd, msg, wParam, lParam);
    // The conversion works on a copy, so the caller's record keeps its pointers for the next
    // creation message, which converts them anew.
    CREATESTRUCTW copy = *cs;
    std::u16string wn, wc;
    std::string an, ac;
    if (procUnicode) {
      // The A and W records have the same layout and differ only in what the string pointers point
      // to, which is why one can be read through the other's type.
      auto* ca = reinterpret_cast<CREATESTRUCTA*>(cs);
      if (ca->lpszName) {
        wn = AnsiToWide(ca->lpszName);
        copy.lpszName = wn.c_str();
      }
      // A class named by an atom is a small number in the pointer field and goes on as it is.
      if (ca->lpszClass && !IS_INTRESOURCE(ca->lpszClass)) {
        wc = AnsiToWide(ca->lpszClass);
        copy.lpszClass = wc.c_str();
      }
    } else {
      if (cs->lpszName) {
        an = WideToAnsi(cs->lpszName);
        copy.lpszName = reinterpret_cast<LPCWSTR>(an.c_str());
      }
      if (cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass)) {
        ac = WideToAnsi(cs->lpszClass);
        copy.lpszClass = reinterpret_cast<LPCWSTR>(ac.c_str());
      }
    }
    return proc(wnd, msg, wParam, reinterpret_cast<LPARAM>(&copy));
  }
  default:
    break;
  }
  if (LRESULT r = 0; vctl::ConvertControlText(proc, procUnicode, wnd, msg, wParam, lParam, r))
    return r;
  if (IsCharMessage(msg)) {
    // One incoming message can become no call, one call or several. While a multi-byte character
    // is incomplete the procedure is not called and the result stays 0; otherwise the result of
    // the last call counts.
    LRESULT r = 0;
    if (procUnicode) {
      for (char16_t u : AnsiCharToWide(static_cast<BYTE>(wParam & 0xFF)))
        r = proc(wnd, msg, u, lParam);
    } else {
      for (char c : TypedUnitToAnsi(CurrentQueue(), static_cast<WCHAR>(wParam & 0xFFFF), true))
        r = proc(wnd, msg, static_cast<BYTE>(c), lParam);
    }
    return r;
  }
  return proc(wnd, msg, wParam, lParam);
}

// Both cairo objects are optional: a window with nothing to repaint or without a surface of its
// own holds null.
Window::~Window() {
  if (update) cairo_region_destroy(update);
  if (surface) cairo_surface_destroy(surface);
}

} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Threads and processes

DWORD GetCurrentThreadId() {
  static std::atomic<DWORD> next{1};
  // Ids are given out from 1 in the order in which threads first ask, and do not match the
  // system's thread numbers. GetWindowThreadProcessId can therefore use 0 for an unknown window.
  thread_local DWORD id = next++;
  return id;
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

// ---------------------------------------------------------------------------
// Atoms and registered messages

ATOM GlobalAddAtomA(LPCSTR name) {
  // An integer atom is its own value and takes no entry or count, so it needs no deletion.
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return AddAtom(AnsiToWide(name), true);
}
ATOM GlobalAddAtomW(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return AddAtom(name, true);
}
ATOM GlobalFindAtomA(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return FindAtom(AnsiToWide(name));
}
// Gives up one holder of a counted atom and removes the entry with the last one. Returns 0 on
// success and for integer atoms, which have no entry; an unknown atom comes back as itself to
// report the failure.
ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < 0xC000) return 0;
  std::lock_guard lock(gAtomMutex);
  auto it = gAtoms.find(atom);
  if (it == gAtoms.end()) return atom;
  if (--it->second.count <= 0) {
    // The key is computed from the entry's name, so the name index must go before the entry is
    // erased.
    gAtomByName.erase(FoldName(it->second.name));
    gAtoms.erase(it);
  }
  return 0;
}
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
  std::string name;
  if (atom < 0xC000) {
    // Integer atoms have no stored name and give their number in text form: atom 5 gives "#5",
    // which AddAtom turns back into 5.
    name = "#" + IntToStr(atom);
  } else {
    std::lock_guard lock(gAtomMutex);
    auto it = gAtoms.find(atom);
    if (it == gAtoms.end()) return 0;
    name = WideToAnsi(it->second.name);
  }
  if (size <= 0) return 0;
  // A name that does not fit is cut, and the count returned leaves out the terminator.
  size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  ATOM a = AddAtom(name, false);
  // Message numbers are the atoms from 0xC000 up, so the same name gives the same number
  // throughout the process, in whatever ASCII case. A name like "#100" yields the integer atom
  // 100, which lies among ordinary message numbers, and is refused with 0.
  return a >= 0xC000 ? a : 0;
}
UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) return 0;
  return RegisterWindowMessageW(AnsiToWide(name).c_str());
}

// ---------------------------------------------------------------------------
// Classes

namespace {

// A class record from either registration record; names are converted with toWide.
template <typename WC, typename ToWide>
ATOM RegisterClassFrom(const WC* wc, bool unicode, ToWide toWide) {
  if (!wc || !wc->lpszClassName) return 0;
  auto c = std::make_unique<WndClass>();
  // A class registered by number is stored as text, such as "#100", so that one table and one
  // comparison serve both kinds. toWide sees only real strings.
  c->name = IS_INTRESOURCE(wc->lpszClassName)
                ? u"#" + AnsiToWide(IntToStr(reinterpret_cast<uintptr_t>(wc->lpszClassName)))
                : toWide(wc->lpszClassName);
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->unicode = unicode;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A null menu name also counts as an integer resource and leaves menuId 0, which GetClassInfo
  // reads as no identifier.
  if (IS_INTRESOURCE(wc->lpszMenuName))
    c->menuId = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
  else
    c->menuName = toWide(wc->lpszMenuName);
  return RegisterClassCommon(std::move(c));
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
  return RegisterClassFrom(wc, true, [](LPCWSTR s) { return std::u16string(s); });
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  return RegisterClassFrom(wc, false, [](LPCSTR s) { return AnsiToWide(s); });
}

// Removes a class found by name or atom; the instance plays no part. A class that still has
// windows stays, because their records point to it.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard lock(gTableMutex);
  WndClass* c = FindClassW(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [h, w] : gWindows)
    if (w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  GlobalDeleteAtom(c->atom);
  gClasses.erase(
      std::find_if(gClasses.begin(), gClasses.end(), [&](auto& p) { return p.get() == c; }));
  return TRUE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  if (IS_INTRESOURCE(className))
    return UnregisterClassW(reinterpret_cast<LPCWSTR>(className), instance);
  return UnregisterClassW(AnsiToWide(className).c_str(), instance);
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* wc) {
  std::lock_guard lock(gTableMutex);
  WndClass* c = FindClassW(className);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  // The procedure is given in the caller's terms: a class registered through the ANSI form shows a
  // Unicode caller a handle value that CallWindowProc can resolve.
  wc->lpfnWndProc = reinterpret_cast<WNDPROC>(ProcValueFor(c->proc, c->unicode, true));
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = c->menuId ? reinterpret_cast<LPCWSTR>(c->menuId)
                               : (c->menuName.empty() ? nullptr : c->menuName.c_str());
  // Name and menu name point into the class record and end with the class, so a caller that
  // unregisters it must copy them first.
  wc->lpszClassName = c->name.c_str();
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc) {
  WndClass* c = FindClassA(className);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  WNDCLASSW w;
  // Looked up again by its full name, so that a class given by atom is found too. The shared
  // fields come from this call; the procedure is worked out again because its value depends on the
  // caller's character set.
  GetClassInfoW(instance, c->name.c_str(), &w);
  wc->style = w.style;
  wc->lpfnWndProc = reinterpret_cast<WNDPROC>(ProcValueFor(c->proc, c->unicode, false));
  wc->cbClsExtra = w.cbClsExtra;
  wc->cbWndExtra = w.cbWndExtra;
  wc->hInstance = w.hInstance;
  wc->hIcon = w.hIcon;
  wc->hCursor = w.hCursor;
  wc->hbrBackground = w.hbrBackground;
  wc->lpszMenuName = c->menuId ? reinterpret_cast<LPCSTR>(c->menuId) : nullptr;
  // Gives back the caller's own string rather than a converted copy, so nothing has to be freed.
  // When the class was asked for by atom there is no such string, and the field is null.
  wc->lpszClassName = IS_INTRESOURCE(className) ? nullptr : className;
  return TRUE;
}

int GetClassNameW(HWND wnd, LPWSTR buffer, int maxCount) {
  Window* w = FindWindowRec(wnd);
  if (!w || maxCount <= 0) return 0;
  size_t n = std::min(w->cls->name.size(), static_cast<size_t>(maxCount) - 1);
  std::memcpy(buffer, w->cls->name.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetClassNameA(HWND wnd, LPSTR buffer, int maxCount) {
  Window* w = FindWindowRec(wnd);
  if (!w || maxCount <= 0) return 0;
  auto a = WideToAnsi(w->cls->name);
  size_t n = std::min(a.size(), static_cast<size_t>(maxCount) - 1);
  std::memcpy(buffer, a.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrW(HWND wnd, int index) {
  Window* w = FindWindowRec(wnd);
  if (!w) return 0;
  WndClass* c = w->cls;
  switch (index) {
  case GCL_HBRBACKGROUND:
    return reinterpret_cast<ULONG_PTR>(c->background);
  case GCL_HCURSOR:
    return reinterpret_cast<ULONG_PTR>(c->cursor);
  case GCL_WNDPROC:
    return static_cast<ULONG_PTR>(ProcValueFor(c->proc, c->unicode, true));
  case GCL_STYLE:
    return c->style;
  default:
    // Other indexes are byte offsets into the class's extra bytes, and the whole value must fit:
    // with 16 bytes and 8-byte values, 8 is the last offset accepted. The sign is tested before
    // the cast, which would turn a negative index into a huge one. memcpy allows offsets that are
    // not aligned.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c->extra.size()) {
      LONG_PTR v;
      std::memcpy(&v, c->extra.data() + index, sizeof v);
      return static_cast<ULONG_PTR>(v);
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
}

ULONG_PTR SetClassLongPtrW(HWND wnd, int index, LONG_PTR value) {
  Window* w = FindWindowRec(wnd);
  if (!w) return 0;
  // Reading the old value first also reports a bad index: GetClassLongPtrW sets the error and
  // returns 0, and the switch below then changes nothing.
  ULONG_PTR old = GetClassLongPtrW(wnd, index);
  WndClass* c = w->cls;
  switch (index) {
  case GCL_HBRBACKGROUND:
    c->background = reinterpret_cast<HBRUSH>(value);
    break;
  case GCL_HCURSOR:
    c->cursor = reinterpret_cast<HCURSOR>(value);
    break;
  case GCL_STYLE:
    c->style = static_cast<UINT>(value);
    break;
  case GCL_WNDPROC: {
    // Applies to windows created from now on. Existing windows keep the procedure and character
    // set they copied at creation.
    auto p = ResolveProc(value, true);
    c->proc = p.proc;
    c->unicode = p.unicode;
    break;
  }
  default:
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c->extra.size())
      std::memcpy(c->extra.data() + index, &value, sizeof value);
    break;
  }
  return old;
}

// ---------------------------------------------------------------------------
// Creation and destruction

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  return CreateWindowCommon(exStyle, FindClassW(className), windowName, className, style, x, y,
                            width, height, parent, menu, instance, param, true);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  return CreateWindowCommon(exStyle, FindClassA(className), windowName, className, style, x, y,
                            width, height, parent, menu, instance, param, false);
}

namespace {

// Sends WM_DESTROY from the top down, so a parent hears of it while its children still exist. The
// mark is set before the message, so a handler that calls DestroyWindow on the same window returns
// at once and does not start over.
void SendDestroy(Window* w) {
  w->destroying = true;
  SendMessageInternal(w->handle, WM_DESTROY, 0, 0, true);
  auto kids = w->children;
  for (Window* c : kids)
    if (FindWindowRec(c->handle)) SendDestroy(c);
}

// Takes the window apart from the bottom up: children first, then WM_NCDESTROY as the window's
// last message while its record can still be found, then timers, queued messages, globals and
// links, and at last the record.
void FreeWindow(Window* w) {
  // Each child removes itself from this list as it is freed, so the loop has to run over a copy.
  auto kids = w->children;
  for (Window* c : kids)
    FreeWindow(c);
  HWND h = w->handle;
  SendMessageInternal(h, WM_NCDESTROY, 0, 0, true);
  KillWindowTimers(h);
  RemoveWindowMessages(h);
  if (gFocus == h) gFocus = nullptr;
  if (gActive == h) gActive = nullptr;
  if (gCapture == h) gCapture = nullptr;
  if (gMenuCapture == h) SetMenuCapture(nullptr);
  UnindexChild(w);
  auto& sib = SiblingsOf(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  if (!w->parent) CurrentBackend().TopDestroyed(w);
  // Declared before the lock, so it is destroyed after the lock is released: the record leaves the
  // table under the mutex, but its destructor runs outside it.
  std::unique_ptr<Window> keep;
  std::lock_guard lock(gTableMutex);
  auto it = gWindows.find(h);
  if (it != gWindows.end()) {
    keep = std::move(it->second);
    gWindows.erase(it);
  }
}

} // namespace

BOOL DestroyWindow(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  // A window can only be destroyed by the thread that created it, as in Windows.
  if (!w || w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  // Owned windows go first.
  if (!w->parent) {
    // The handles are gathered first, because every destruction changes gTopOrder. An owned window
    // that another one's destruction has already taken along is no longer found and is passed
    // over.
    std::vector<HWND> owned;
    for (Window* t : gTopOrder)
      if (t->owner == wnd) owned.push_back(t->handle);
    for (HWND o : owned)
      DestroyWindow(o);
  }
  // Hiding comes while the window is still complete, so ShowWindow can pass activation on and the
  // area beneath is repainted.
  if (w->style & WS_VISIBLE) ShowWindow(wnd, SW_HIDE);
  if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageInternal(w->parent->handle, WM_PARENTNOTIFY,
                        MAKEWPARAM(WM_DESTROY, static_cast<int>(w->id)),
                        reinterpret_cast<LPARAM>(wnd), true);
  // The capture is released before WM_DESTROY, so the window that loses it still gets
  // WM_CAPTURECHANGED as a living window.
  if (gCapture && (gCapture == wnd || IsChild(wnd, gCapture))) ReleaseCapture();
  SendDestroy(w);
  if (gFocus && (gFocus == wnd || IsChild(wnd, gFocus))) gFocus = nullptr;
  if (FindWindowRec(wnd)) FreeWindow(w);
  return TRUE;
}

BOOL IsWindow(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w != nullptr;
}

BOOL IsWindowUnicode(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w && w->unicode;
}

BOOL IsWindowVisible(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w && IsVisibleDeep(w);
}

BOOL IsWindowEnabled(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w && !(w->style & WS_DISABLED);
}

// True at any depth below parent, but not for the window itself. Owned windows are not children,
// as only parent links are followed.
BOOL IsChild(HWND parent, HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  for (Window* p = w->parent; p; p = p->parent)
    if (p->handle == parent) return TRUE;
  return FALSE;
}

BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* p) {
  Window* w = FindWindowRec(wnd);
  if (!w || !p) return FALSE;
  p->length = sizeof(WINDOWPLACEMENT);
  // Tells that a minimized window will come back maximized; ShowWindow notes this when the window
  // is minimized.
  p->flags = (w->style & WS_MINIMIZE) && w->restoreToMax ? WPF_RESTORETOMAXIMIZED : 0;
  p->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
               : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                          : SW_SHOWNORMAL;
  p->ptMinPosition = w->minPos;
  p->ptMaxPosition = w->maxPos;
  p->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* p) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (!p || p->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (p->flags & WPF_SETMINPOSITION) w->minPos = p->ptMinPosition;
  w->maxPos = p->ptMaxPosition;
  RECT n = p->rcNormalPosition;
  if (n.right < n.left) n.right = n.left;
  if (n.bottom < n.top) n.bottom = n.top;
  // A minimized or maximized window keeps its present place and only has the new rectangle stored
  // for when it is restored; any other window moves there now.
  if (w->style & (WS_MINIMIZE | WS_MAXIMIZE))
    w->normal = n;
  else
    SetWindowPos(wnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (!IsWindow(wnd)) return FALSE;
  // A document window of an MDI client changes its state through the client.
  if (w->parent && (w->exStyle & WS_EX_MDICHILD) && p->showCmd != SW_HIDE) {
    const UINT show = p->showCmd;
    const WPARAM cmd = show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE
                           ? SC_MINIMIZE
                       : show == SW_SHOWMAXIMIZED ? SC_MAXIMIZE
                                                  : SC_RESTORE;
    // A document window that is neither minimized nor maximized has nothing to restore, so no
    // command is sent to it.
    if (cmd != SC_RESTORE || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
      SendMessageInternal(wnd, WM_SYSCOMMAND, cmd, 0, true);
    return TRUE;
  }
  switch (p->showCmd) {
  case SW_HIDE:
    ShowWindow(wnd, SW_HIDE);
    break;
  case SW_SHOWMINIMIZED:
  case SW_MINIMIZE:
  case SW_SHOWMINNOACTIVE:
    // For a window not yet minimized, this makes ShowWindow note that it was maximized. ShowWindow
    // then clears the bit again as it sets WS_MINIMIZE.
    if (p->flags & WPF_RESTORETOMAXIMIZED) w->style |= WS_MAXIMIZE;
    ShowWindow(wnd, static_cast<int>(p->showCmd));
    break;
  case SW_SHOWMAXIMIZED:
    ShowWindow(wnd, SW_MAXIMIZE);
    break;
  default:
    ShowWindow(wnd, static_cast<int>(p->showCmd));
    break;
  }
  return TRUE;
}

BOOL IsIconic(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w && (w->style & WS_MAXIMIZE);
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
  std::lock_guard lock(gTableMutex);
  auto it = gWindows.find(wnd);
  if (it == gWindows.end()) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return it->second->thread;
}

// ---------------------------------------------------------------------------
// Window longs

namespace {

LONG_PTR GetWindowLongCommon(HWND wnd, int index, bool unicode) {
  Window* w = FindWindowRec(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
  case GWL_WNDPROC:
    return ProcValueFor(w->proc, w->unicode, unicode);
  case GWL_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(w->instance);
  case GWL_HWNDPARENT:
    return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
  case GWL_STYLE:
    // The cast to LONG extends the sign, so a style with WS_POPUP, 0x80000000, comes out negative,
    // as it would from the 32-bit call.
    return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
  case GWL_EXSTYLE:
    return static_cast<LONG_PTR>(w->exStyle);
  case GWL_USERDATA:
    return w->userData;
  case GWL_ID:
    return w->id;
  default:
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
      LONG_PTR v;
      std::memcpy(&v, w->extra.data() + index, sizeof v);
      return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
}

LONG_PTR SetWindowLongCommon(HWND wnd, int index, LONG_PTR value, bool unicode) {
  Window* w = FindWindowRec(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Read before the change and in the caller's terms. For GWL_WNDPROC this is the value a subclass
  // must keep and pass to CallWindowProc.
  LONG_PTR old = GetWindowLongCommon(wnd, index, unicode);
  switch (index) {
  case GWL_WNDPROC: {
    // The window also takes on the character set of the new procedure: a plain pointer set through
    // the ANSI call makes it an ANSI window. Putting back a value read earlier through the same
    // form restores both, since a handle value carries its own set.
    auto p = ResolveProc(value, unicode);
    w->proc = p.proc;
    w->unicode = p.unicode;
    break;
  }
  case GWL_HINSTANCE:
    w->instance = reinterpret_cast<HINSTANCE>(value);
    break;
  case GWL_HWNDPARENT:
    // Only the owner of a top-level window changes here. Giving a window another parent means
    // relinking it, which is the work of SetParent.
    if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
    break;
  case GWL_STYLE: {
    DWORD ns = static_cast<DWORD>(value);
    bool wasVisible = w->style & WS_VISIBLE;
    // The visible bit is held back at first, so that the test below can tell a real change of
    // visibility from other style changes.
    w->style = (ns & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
    // The scroll bars follow the style bits, so setting a style can change the client area.
    w->hscroll.shown = (w->style & WS_HSCROLL) != 0;
    w->vscroll.shown = (w->style & WS_VSCROLL) != 0;
    w->ncDirty = true;
    if (bool(ns & WS_VISIBLE) != wasVisible) {
      // Windows changes the visible bit without drawing, as WM_SETREDRAW does.
      if (ns & WS_VISIBLE)
        w->style |= WS_VISIBLE;
      else
        w->style &= ~WS_VISIBLE;
      // The child is taken out of the index and entered again, which keeps the index in step with
      // the new visible bit.
      UnindexChild(w);
      IndexChild(w);
    }
    break;
  }
  case GWL_EXSTYLE: {
    // This inner value is the earlier style for LayeredStyleChanged. The function still returns
    // the outer one, which was read before the switch.
    const DWORD old = w->exStyle;
    w->exStyle = static_cast<DWORD>(value);
    w->ncDirty = true;
    LayeredStyleChanged(w, old);
    break;
  }
  case GWL_USERDATA:
    w->userData = value;
    break;
  case GWL_ID:
    w->id = value;
    break;
  default:
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
      std::memcpy(w->extra.data() + index, &value, sizeof value);
      break;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return old;
}

} // namespace

LONG_PTR GetWindowLongPtrA(HWND wnd, int index) {
  return GetWindowLongCommon(wnd, index, false);
}
LONG_PTR GetWindowLongPtrW(HWND wnd, int index) {
  return GetWindowLongCommon(wnd, index, true);
}
LONG_PTR SetWindowLongPtrA(HWND wnd, int index, LONG_PTR value) {
  return SetWindowLongCommon(wnd, index, value, false);
}
LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value) {
  return SetWindowLongCommon(wnd, index, value, true);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Turns handle values back into procedure and character set, so a subclass can pass on whatever
  // the window long calls gave it. A plain pointer is taken as ANSI and called without conversion.
  auto p = ResolveProc(reinterpret_cast<LONG_PTR>(proc), false);
  return CallProcConverted(p.proc, p.unicode, false, wnd, msg, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto p = ResolveProc(reinterpret_cast<LONG_PTR>(proc), true);
  return CallProcConverted(p.proc, p.unicode, true, wnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Text

BOOL SetWindowTextW(HWND wnd, LPCWSTR text) {
  // The text goes through the window procedure and is not stored here, so subclasses and controls
  // with text of their own take part.
  return SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
BOOL SetWindowTextA(HWND wnd, LPCSTR text) {
  return SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
int GetWindowTextW(HWND wnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // The buffer holds an empty string even when the window does not exist or its procedure leaves
  // it alone.
  buffer[0] = 0;
  return static_cast<int>(SendMessageW(wnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextA(HWND wnd, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(SendMessageA(wnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLengthW(HWND wnd) {
  return static_cast<int>(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0));
}
int GetWindowTextLengthA(HWND wnd) {
  return static_cast<int>(SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------------------
// Tree

HWND GetParent(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  // The style bit decides, not the link: a window that SetParent placed inside another without
  // giving it WS_CHILD reports its owner here.
  if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
  return w->owner;
}

// Moves a window to another parent, or to the top level when newParent is null, and returns the
// former parent. The rectangle keeps its numbers, which from now on count from the new parent's
// client area. A visible window is hidden during the move and shown again afterwards.
HWND SetParent(HWND wnd, HWND newParent) {
  Window* w = FindWindowRec(wnd);
  Window* np = newParent ? FindWindowRec(newParent) : nullptr;
  if (!w || (newParent && !np)) return nullptr;
  HWND old = w->parent ? w->parent->handle : GetDesktopWindow();
  bool visible = w->style & WS_VISIBLE;
  if (visible) ShowWindow(wnd, SW_HIDE);
  UnindexChild(w);
  auto& sib = SiblingsOf(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  // Must run while w->parent still describes the old place, as must SiblingsOf above; both go by
  // that field.
  if (!w->parent) CurrentBackend().TopDestroyed(w);
  if (w->surface) {
    // A surface held from the window's time at the top level does not fit its new place, so it is
    // dropped.
    cairo_surface_destroy(w->surface);
    w->surface = nullptr;
  }
  w->parent = np;
  if (np) {
    LinkChild(np, w, HWND_TOP);
    IndexChild(w);
  } else {
    gTopOrder.insert(gTopOrder.begin(), w);
  }
  w->ncDirty = true;
  // Shows the window again without activating it, since a change of parent is no reason to take
  // the focus.
  if (visible) ShowWindow(wnd, SW_SHOWNA);
  return old;
}

HWND GetAncestor(HWND wnd, UINT flags) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent ? w->parent->handle : GetDesktopWindow();
  return TopLevelOf(w)->handle;
}

// Children and sibling lists run from the topmost window down, so GW_HWNDNEXT leads to the window
// below and GW_HWNDPREV to the one above. For top-level windows the siblings are gTopOrder.
HWND GetWindow(HWND wnd, UINT cmd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (cmd == GW_OWNER) return w->parent ? nullptr : w->owner;
  auto& sib = SiblingsOf(w);
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (cmd) {
  case GW_HWNDFIRST:
    return sib.front()->handle;
  case GW_HWNDLAST:
    return sib.back()->handle;
  case GW_HWNDNEXT:
    return (it + 1 != sib.end()) ? (*(it + 1))->handle : nullptr;
  case GW_HWNDPREV:
    return it != sib.begin() ? (*(it - 1))->handle : nullptr;
  default:
    return nullptr;
  }
}

HWND GetTopWindow(HWND wnd) {
  if (!wnd) return gTopOrder.empty() ? nullptr : gTopOrder.front()->handle;
  return GetWindow(wnd, GW_CHILD);
}

// The desktop has no window of its own here; nullptr stands for it.
HWND GetDesktopWindow() {
  return nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = FindWindowRec(dialog);
  if (!w) return nullptr;
  // Looks only at direct children. When identifiers repeat, the child highest in z-order is found,
  // and SetWindowPos can change which one that is.
  for (Window* c : w->children)
    if (c->id == id) return c->handle;
  return nullptr;
}

int GetDlgCtrlID(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  return w ? static_cast<int>(w->id) : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  Window* w = FindWindowRec(parent);
  if (!w) return FALSE;
  // All descendants are listed before the first callback, each parent ahead of its own children,
  // so the callback may create, move or destroy windows. New ones are not visited, and destroyed
  // ones are skipped by the IsWindow test.
  std::vector<HWND> all;
  std::function<void(Window*)> walk = [&](Window* p) {
    for (Window* c : p->children) {
      all.push_back(c->handle);
      walk(c);
    }
  };
  walk(w);
  for (HWND h : all)
    if (IsWindow(h) && !proc(h, param)) break;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> all;
  for (Window* t : gTopOrder)
    all.push_back(t->handle);
  for (HWND h : all)
    if (IsWindow(h) && !proc(h, param)) break;
  return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // A null class or null title matches anything; a class that is not registered matches nothing.
  // The title must agree exactly, in case too, and the topmost match is returned.
  WndClass* c = className ? FindClassW(className) : nullptr;
  if (className && !c) return nullptr;
  for (Window* t : gTopOrder) {
    if (c && t->cls != c) continue;
    if (windowName && t->text != windowName) continue;
    return t->handle;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Geometry

BOOL GetWindowRect(HWND wnd, RECT* rect) {
  Window* w = FindWindowRec(wnd);
  if (!w || !rect) return FALSE;
  // A top-level rectangle is already in screen coordinates. A child's rectangle counts from its
  // parent's client area, so a child at 10, 20 in a borderless top-level window at 100, 50 begins
  // at 110, 70.
  POINT o{0, 0};
  if (w->parent) {
    o = ClientOriginInTop(w->parent);
    Window* top = TopLevelOf(w);
    o.x += top->rect.left;
    o.y += top->rect.top;
  }
  *rect = w->rect;
  OffsetRect(rect, o.x, o.y);
  return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
  Window* w = FindWindowRec(wnd);
  if (!w || !rect) return FALSE;
  // The client area starts at 0, 0 and is what the insets leave over. It comes out as empty, not
  // negative, when the window is smaller than its frame.
  RECT in = NonClientInsets(w);
  int wd = w->rect.right - w->rect.left - in.left - in.right;
  int ht = w->rect.bottom - w->rect.top - in.top - in.bottom;
  *rect = RECT{0, 0, std::max(0, wd), std::max(0, ht)};
  return TRUE;
}

BOOL ClientToScreen(HWND wnd, POINT* pt) {
  Window* w = FindWindowRec(wnd);
  if (!w || !pt) return FALSE;
  Window* top = TopLevelOf(w);
  POINT o = ClientOriginInTop(w);
  pt->x += o.x + top->rect.left;
  pt->y += o.y + top->rect.top;
  return TRUE;
}

BOOL ScreenToClient(HWND wnd, POINT* pt) {
  Window* w = FindWindowRec(wnd);
  if (!w || !pt) return FALSE;
  Window* top = TopLevelOf(w);
  POINT o = ClientOriginInTop(w);
  pt->x -= o.x + top->rect.left;
  pt->y -= o.y + top->rect.top;
  return TRUE;
}

// Shifts points by the distance between the two client origins on the screen; a null window stands
// for the screen itself. From a window with its origin at 110, 70 to one at 100, 50, each point
// moves by 10, 20. The return value packs the same two numbers into its low and high halves.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT o{0, 0};
  if (from) ClientToScreen(from, &o);
  POINT t{0, 0};
  if (to) ClientToScreen(to, &t);
  int dx = o.x - t.x, dy = o.y - t.y;
  for (UINT i = 0; i < count; i++) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELPARAM(dx, dy);
}

namespace {

// Goes down the tree, at each level into the first child that holds the point, which is the
// topmost. Hidden children are passed over, and disabled ones too when skipDisabled is set, so the
// point then falls to a sibling below or to the parent.
Window* DeepestAt(Window* w, POINT clientPt, bool skipDisabled) {
  // Children show only inside their parent's client area: a point of its frame or of its
  // scroll bars is the parent's own, whatever child reaches under it.
  const RECT client = ClientRectOf(w);
  if (!PtInRect(&client, clientPt)) return w;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (skipDisabled && (c->style & WS_DISABLED)) continue;
    if (clientPt.x >= c->rect.left && clientPt.x < c->rect.right && clientPt.y >= c->rect.top &&
        clientPt.y < c->rect.bottom) {
      RECT in = NonClientInsets(c);
      // A point on the child's own border falls outside its client area: one pixel in from the
      // left of a border of 2 gives 1 - 2 = -1. The next call then returns the child itself.
      POINT p{clientPt.x - c->rect.left - in.left, clientPt.y - c->rect.top - in.top};
      return DeepestAt(c, p, skipDisabled);
    }
  }
  return w;
}

} // namespace

HWND WindowFromPoint(POINT pt) {
  for (Window* t : gTopOrder) {
    if (!(t->style & WS_VISIBLE) || t->messageOnly) continue;
    if (pt.x >= t->rect.left && pt.x < t->rect.right && pt.y >= t->rect.top &&
        pt.y < t->rect.bottom) {
      RECT in = NonClientInsets(t);
      POINT p{pt.x - t->rect.left - in.left, pt.y - t->rect.top - in.top};
      return DeepestAt(t, p, true)->handle;
    }
  }
  return nullptr;
}

// Unlike WindowFromPoint it looks one level deep and takes hidden and disabled children as well. A
// point in the client area but on no child gives the parent; a point outside it gives null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Window* w = FindWindowRec(parent);
  if (!w) return nullptr;
  RECT cr;
  GetClientRect(parent, &cr);
  if (!PtInRect(&cr, pt)) return nullptr;
  for (Window* c : w->children)
    if (pt.x >= c->rect.left && pt.x < c->rect.right && pt.y >= c->rect.top &&
        pt.y < c->rect.bottom)
      return c->handle;
  return parent;
}

// Turns a wanted client rectangle into the window rectangle around it, using the same border
// widths as NonClientInsets. Scroll bars are not added, and the menu argument changes nothing.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  // Captioned top-level frames are drawn by the backend's window manager; only the borders
  // the window system draws count.
  if (DrawsOwnBorders(style, (style & WS_CHILD) != 0)) {
    const int edge = BorderWidth(style, exStyle);
    InflateRect(rect, edge, edge);
  }
  return TRUE;
}

// The one place where position, size, z-order and the visible bit change together; MoveWindow,
// ShowWindow and BringWindowToTop end up here. It does not activate the window: SWP_NOACTIVATE
// only feeds the noActivate mark, and ShowWindow does the activating.
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FindWindowRec(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Values the flags tell it to ignore are filled in from the present rectangle, so
  // WM_WINDOWPOSCHANGING shows the real outcome. The handler may change position, size and
  // hwndInsertAfter, which are read back below.
  WINDOWPOS wp{wnd, insertAfter, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING))
    SendMessageInternal(wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp), true);
  if (!IsWindow(wnd)) return FALSE;
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  RECT oldRect = w->rect;
  RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool wasVisible = w->style & WS_VISIBLE;
  bool moved = oldRect.left != newRect.left || oldRect.top != newRect.top;
  bool sized = (oldRect.right - oldRect.left) != wp.cx || (oldRect.bottom - oldRect.top) != wp.cy;
  bool zChanged = false;
  if (!(flags & SWP_NOZORDER)) {
    auto& sib = SiblingsOf(w);
    // The order before is kept for comparison, so putting a window where it already stands does
    // not count as a change and causes no repaint.
    auto before = sib;
    if (w->parent) {
      LinkChild(w->parent, w, wp.hwndInsertAfter);
    } else {
      sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
      if (wp.hwndInsertAfter == HWND_BOTTOM)
        sib.push_back(w);
      else
        sib.insert(sib.begin(), w);
    }
    zChanged = before != sib;
  }
  // What lay under a visible window has to be painted again where it leaves, moves, resizes or
  // changes order, so the old rectangle is handed over before the new one replaces it.
  if (wasVisible && (moved || sized || zChanged || (flags & SWP_HIDEWINDOW)) &&
      !(flags & SWP_NOREDRAW))
    InvalidateParentArea(w, oldRect);
  w->rect = newRect;
  // The normal rectangle follows only while the window is neither minimized nor maximized, so
  // restoring finds the last ordinary place and not the full-screen one.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newRect;
  // Noted at the moment of appearing: a window shown without activation, like a menu or tooltip,
  // is later passed over by InputActivate, by ModalWindowOf and when ShowWindow looks for the next
  // active window.
  if ((flags & SWP_SHOWWINDOW) && !wasVisible)
    w->noActivate = (flags & SWP_NOACTIVATE) || (w->exStyle & WS_EX_NOACTIVATE);
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  if (!EqualRect(&oldRect, &newRect) || bool(w->style & WS_VISIBLE) != wasVisible) {
    UnindexChild(w);
    IndexChild(w);
  }
  if (flags & SWP_FRAMECHANGED) w->ncDirty = true;
  bool visible = w->style & WS_VISIBLE;
  if (sized) {
    w->ncDirty = true;
    if (!w->parent && w->surface) {
      // The old pixels are copied to a surface of the new size, so what stays in view need not be
      // painted again. The field is cleared first so that EnsureSurface makes a new surface
      // instead of finding the old one, which is freed after copying.
      cairo_surface_t* old = w->surface;
      w->surface = nullptr;
      cairo_surface_t* s = EnsureSurface(w);
      cairo_t* cr = cairo_create(s);
      cairo_set_source_surface(cr, old, 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_destroy(old);
    }
  }
  if (visible && !wasVisible && !(flags & SWP_NOREDRAW)) {
    // A window that appears shows none of its old pixels: it and all its children,
    // clipped away from their parents' painting or not, paint again.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (w->parent) InvalidateParentArea(w, newRect);
  } else if (visible && !(flags & SWP_NOREDRAW)) {
    // A child that moves, or a window whose frame changes, shows its client area at another
    // place of its top-level's surface: the pixels there are not its own nor its children's,
    // so it paints again with every window inside it (a clipping parent's invalidation does
    // not reach them). Windows that only change size keep their children's pixels in place.
    const bool contentsMoved = (moved && w->parent) || (flags & SWP_FRAMECHANGED);
    // Only children count as moved here. A top-level window takes its surface along when it moves,
    // so its pixels stay right.
    if (contentsMoved) {
      RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      if (w->parent) InvalidateParentArea(w, newRect);
    } else if (sized || (flags & SWP_SHOWWINDOW) || zChanged) {
      InvalidateRect(wnd, nullptr, TRUE);
      w->ncDirty = true;
      if (w->parent) InvalidateParentArea(w, newRect);
    }
  }
  if (!w->parent) {
    // The backend hears only about top-level windows, and only after rectangle and style have
    // their final values.
    if (visible && !wasVisible) CurrentBackend().TopShown(w);
    if (!visible && wasVisible) CurrentBackend().TopHidden(w);
    if (moved || sized) CurrentBackend().TopMoved(w);
  }
  wp.x = newRect.left;
  wp.y = newRect.top;
  // The final message tells what really changed: MoveWindow to the same corner with a new width
  // adds SWP_NOMOVE here but not SWP_NOSIZE.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  SendMessageInternal(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp), true);
  return TRUE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(wnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND wnd) {
  // Changes only the order. SetActiveWindow relies on this: it calls here itself, and activating
  // from here would lead back to it.
  return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Works in stages: the state bits are set first, then visibility changes through SetWindowPos,
// then the window takes the place its state calls for, and last come activation and focus. Returns
// whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND wnd, int cmdShow) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  bool wasVisible = w->style & WS_VISIBLE;
  bool show = cmdShow != SW_HIDE;
  bool activate = !w->parent && show && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE &&
                  cmdShow != SW_SHOWMINNOACTIVE && !w->messageOnly;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE);
  bool restore = false;
  // A window shown anew shows in its state, whatever it was before.
  const DWORD oldState = wasVisible ? w->style : 0;
  if (cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_SHOWMINNOACTIVE) {
    // Noted only on the way into the minimized state. A second minimize would find WS_MAXIMIZE
    // already cleared and lose the memory.
    if (!(w->style & WS_MINIMIZE)) w->restoreToMax = (w->style & WS_MAXIMIZE) != 0;
    w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
  } else if (cmdShow == SW_MAXIMIZE) {
    w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
  } else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) {
    // Restoring a minimized window that was maximized maximizes it again.
    bool toMax = cmdShow == SW_RESTORE && (w->style & WS_MINIMIZE) && w->restoreToMax;
    // A window that was maximized and then minimized goes back to maximized with SW_RESTORE, so
    // the normal rectangle is not applied. SW_SHOWNORMAL leaves toMax false and returns it to that
    // rectangle.
    restore = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && !toMax;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (toMax) w->style |= WS_MAXIMIZE;
  }
  if (show != wasVisible) {
    SendMessageInternal(wnd, WM_SHOWWINDOW, show, 0, true);
    if (!IsWindow(wnd)) return FALSE;
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, flags | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  const DWORD states = WS_MINIMIZE | WS_MAXIMIZE;
  const bool stateChanged = (w->style & states) != (oldState & states);
  // When the backend takes the state over, it also decides the size, and the branches below must
  // not set one. A window that was hidden counts as having had no state, so being shown maximized
  // is a change even if the bit was already set.
  if (!w->parent && (w->style & WS_VISIBLE) && stateChanged && CurrentBackend().TopState(w)) {
    // The window manager minimizes, maximizes or restores the window.
  } else if ((w->style & WS_MAXIMIZE) && !w->parent) {
    // Without the window manager's help a maximized top-level window is given the whole screen.
    // Its normal rectangle stays as it was, because the style bit is already set when SetWindowPos
    // runs.
    SIZE s = CurrentBackend().ScreenSize();
    SetWindowPos(wnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (restore) {
    const RECT& n = w->normal;
    SetWindowPos(wnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (activate) SetActiveWindow(wnd);
  if (!show && !w->parent && gActive == wnd) {
    // Activation passes to the owner, else to the topmost window that can take it.
    gActive = nullptr;
    // A window can take activation when it is visible, enabled, at the top level, not
    // message-only, and was not shown without activation.
    auto takes = [w](Window* t) {
      return t && t != w && (t->style & WS_VISIBLE) && !t->parent && !t->messageOnly &&
             !t->noActivate && !(t->style & WS_DISABLED);
    };
    Window* next = takes(FindWindowRec(w->owner)) ? FindWindowRec(w->owner) : nullptr;
    for (Window* t : gTopOrder)
      if (!next && takes(t)) next = t;
    if (next) SetActiveWindow(next->handle);
  }
  // A hidden child must not keep the focus, nor may a window inside it, so the focus goes to the
  // top-level window around it.
  if (!show && gFocus && (gFocus == wnd || IsChild(wnd, gFocus)) && w->parent)
    SetFocus(GetAncestor(wnd, GA_ROOT));
  return wasVisible;
}

// ---------------------------------------------------------------------------
// Enable, focus, activation, capture

BOOL EnableWindow(HWND wnd, BOOL enable) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  bool wasDisabled = w->style & WS_DISABLED;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessageInternal(wnd, WM_ENABLE, TRUE, 0, true);
  } else if (!enable && !wasDisabled) {
    // Sent while the window is still enabled, so that it can end a drag or another mode before it
    // stops taking input.
    SendMessageInternal(wnd, WM_CANCELMODE, 0, 0, true);
    w->style |= WS_DISABLED;
    // The focus is dropped and not passed on; the program chooses a new place for it. The return
    // value tells whether the window was disabled before.
    if (gFocus && (gFocus == wnd || IsChild(wnd, gFocus))) SetFocus(nullptr);
    SendMessageInternal(wnd, WM_ENABLE, FALSE, 0, true);
  }
  return wasDisabled;
}

HWND SetFocus(HWND wnd) {
  // Taken before activation, whose handlers may set the focus themselves, so the caller gets the
  // window that had it at the time of the call.
  HWND old = gFocus;
  if (wnd && !IsWindow(wnd)) return nullptr;
  if (wnd == old) return old;
  if (wnd) {
    HWND top = GetAncestor(wnd, GA_ROOT);
    // The top-level window is activated first, because a focus may only stand in the active
    // window; SetActiveWindow would otherwise take it away again.
    if (top != gActive) SetActiveWindow(top);
  }
  gFocus = wnd;
  if (old && IsWindow(old))
    SendMessageInternal(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0, true);
  // The handler of WM_KILLFOCUS may have moved the focus or destroyed the window. In the first
  // case the inner call has sent its own messages, and a second WM_SETFOCUS here would be false.
  if (gFocus == wnd && wnd && IsWindow(wnd))
    SendMessageInternal(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0, true);
  return old;
}

HWND GetFocus() {
  return gFocus;
}

HWND SetActiveWindow(HWND wnd) {
  HWND old = gActive;
  if (wnd == old) return old;
  if (wnd) {
    Window* w = FindWindowRec(wnd);
    if (!w) return nullptr;
    // A child stands for its top-level window, so gActive is not given a child here.
    wnd = TopLevelOf(w)->handle;
  }
  if (Window* o = FindWindowRec(old)) {
    // Another window of the program is activated: the one active before keeps no focus
    // from the time the program was inactive.
    o->focusWhenInactive = nullptr;
    SendMessageInternal(old, WM_NCACTIVATE, FALSE, 0, true);
    SendMessageInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(wnd),
                        true);
  }
  gActive = wnd;
  if (wnd) {
    // A focus left in another top-level window is taken away before the new window hears of its
    // activation. It is cleared before the message goes out, so the handler already sees no focus.
    if (gFocus && GetAncestor(gFocus, GA_ROOT) != wnd) {
      HWND f = gFocus;
      gFocus = nullptr;
      if (IsWindow(f)) SendMessageInternal(f, WM_KILLFOCUS, 0, 0, true);
    }
    BringWindowToTop(wnd);
    SendMessageInternal(wnd, WM_NCACTIVATE, TRUE, 0, true);
    // The high half of wParam tells the window that it is activated while minimized.
    SendMessageInternal(wnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(wnd) ? 1 : 0),
                        reinterpret_cast<LPARAM>(old), true);
    // Looked up again, since the handlers above may have destroyed the window.
    if (Window* t = FindWindowRec(wnd)) CurrentBackend().TopActivated(t);
  }
  return old;
}

HWND GetActiveWindow() {
  return gActive;
}
BOOL SetForegroundWindow(HWND wnd) {
  // SetActiveWindow returns the window that was active before, which is null for the first
  // activation too, so success then shows only in gActive.
  return SetActiveWindow(wnd) != nullptr || gActive == wnd;
}
HWND GetForegroundWindow() {
  return gAppInactive ? nullptr : gActive;
}

HWND SetCapture(HWND wnd) {
  HWND old = gCapture;
  if (old == wnd) return old;
  // Set before the messages go out, so the losing window's handler already sees the new owner
  // through GetCapture.
  gCapture = wnd;
  CurrentBackend().CaptureChanged();
  if (old && IsWindow(old))
    SendMessageInternal(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd), true);
  return old;
}

BOOL ReleaseCapture() {
  HWND old = gCapture;
  // Cleared first, so a WM_CAPTURECHANGED handler that calls ReleaseCapture itself finds nothing
  // to release and the messages do not go round in a circle.
  gCapture = nullptr;
  CurrentBackend().CaptureChanged();
  if (old && IsWindow(old)) SendMessageInternal(old, WM_CAPTURECHANGED, 0, 0, true);
  return TRUE;
}

HWND GetCapture() {
  return gCapture;
}

HWND SetMenuCapture(HWND wnd) {
  const HWND old = gMenuCapture;
  Window* w = FindWindowRec(wnd);
  // A handle that is no window ends the menu's hold, the same as null. The backend is told only on
  // a change and receives the top-level window, not the menu's child.
  gMenuCapture = w ? wnd : nullptr;
  if (old != gMenuCapture) CurrentBackend().HoldPointer(w ? TopLevelOf(w) : nullptr);
  return old;
}

HWND GetMenuCapture() {
  return gMenuCapture;
}

// ---------------------------------------------------------------------------
// Props

namespace {

// Stores a value under the atom of its name and replaces an earlier one. Atom 0 means that the
// name could not be added.
BOOL SetPropAtom(HWND wnd, ATOM a, HANDLE data) {
  Window* w = FindWindowRec(wnd);
  if (!w || !a) return FALSE;
  w->props[a] = data;
  return TRUE;
}

// Shared by reading and removing. Null means that there is no such prop, but also that null was
// stored. Removing a prop leaves the atom of its name in the table.
HANDLE GetPropAtom(HWND wnd, ATOM a, bool remove) {
  Window* w = FindWindowRec(wnd);
  if (!w || !a) return nullptr;
  auto it = w->props.find(a);
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  if (remove) w->props.erase(it);
  return h;
}

} // namespace

BOOL SetPropW(HWND wnd, LPCWSTR name, HANDLE data) {
  return SetPropAtom(wnd, NameAtomW(name, true), data);
}
BOOL SetPropA(HWND wnd, LPCSTR name, HANDLE data) {
  return SetPropAtom(wnd, NameAtomA(name, true), data);
}
HANDLE GetPropW(HWND wnd, LPCWSTR name) {
  // Searches without adding, so asking for a prop that was never set does not use up an atom; the
  // atom 0 then leads to null.
  return GetPropAtom(wnd, NameAtomW(name, false), false);
}
HANDLE GetPropA(HWND wnd, LPCSTR name) {
  return GetPropAtom(wnd, NameAtomA(name, false), false);
}
HANDLE RemovePropW(HWND wnd, LPCWSTR name) {
  return GetPropAtom(wnd, NameAtomW(name, false), true);
}
HANDLE RemovePropA(HWND wnd, LPCSTR name) {
  return GetPropAtom(wnd, NameAtomA(name, false), true);
}

// ---------------------------------------------------------------------------
// Activation and window states from the window manager

namespace vwin {
namespace {
void TellAppActivation(bool active) {
  // Tells the windows only when the state changes, however often activation is reported. The list
  // of handles is made first, because handlers may open or close windows.
  if (gAppInactive == !active) return;
  gAppInactive = !active;
  std::vector<HWND> tops;
  for (Window* t : gTopOrder)
    if (!t->messageOnly) tops.push_back(t->handle);
  for (HWND h : tops)
    if (IsWindow(h)) SendMessageInternal(h, WM_ACTIVATEAPP, active, 0, true);
}
} // namespace

// Finds the window that a disabled one waits for: a visible, enabled window it owns, or one
// further down the chain. If a main window is disabled by a dialog and the dialog by a message
// box, the search passes through the dialog and returns the message box. Null means that nothing
// can take the input.
Window* ModalWindowOf(Window* top) {
  for (Window* t : gTopOrder)
    if (t->owner == top->handle && (t->style & WS_VISIBLE) && !t->noActivate && !t->messageOnly) {
      if (!(t->style & WS_DISABLED)) return t;
      if (Window* deeper = ModalWindowOf(t)) return deeper;
    }
  return nullptr;
}

// A disabled ancestor blocks input to all windows inside it, while IsWindowEnabled looks only at
// the window's own bit.
bool TakesInput(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return false;
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

// Called when the window system gives a top-level window the keyboard. Children, message-only
// windows and windows shown without activation are left out, and the whole program is told before
// the single window is.
void InputActivate(HWND top) {
  Window* w = FindWindowRec(top);
  if (!w || w->parent || w->messageOnly || w->noActivate) return;
  TellAppActivation(true);
  // A disabled window passes activation to the window it waits for.
  if (w->style & WS_DISABLED) w = ModalWindowOf(w);
  if (!w) return;
  if (gActive == w->handle) {
    // Back from another program: the window is active again and takes its focus again.
    // What its own handling of the activation chose stands, but the window itself (the
    // default handling's choice) gives way to the control that had the focus before.
    if (gFocus) return;
    // Taken out before the messages, so a remembered control is used for one return only.
    const HWND remembered = w->focusWhenInactive;
    w->focusWhenInactive = nullptr;
    SendMessageInternal(w->handle, WM_NCACTIVATE, TRUE, 0, true);
    SendMessageInternal(w->handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, true);
    // The remembered control may have been destroyed, hidden, disabled or moved elsewhere in the
    // meantime, so all of this is tested before it gets the focus. With nothing remembered,
    // IsChild is false.
    if ((!gFocus || gFocus == w->handle) && gActive == w->handle &&
        IsChild(w->handle, remembered) && IsWindowVisible(remembered) && TakesInput(remembered))
      SetFocus(remembered);
    return;
  }
  SetActiveWindow(w->handle);
}

// Another program takes the keyboard. The focus is remembered in the active window and cleared,
// then WM_KILLFOCUS, the deactivation messages and WM_ACTIVATEAPP follow. gActive stays, so that
// InputActivate can recognise the return.
void InputDeactivateApp() {
  if (!gActive) return;
  HWND old = gActive;
  HWND focus = gFocus;
  if (Window* active = FindWindowRec(old)) active->focusWhenInactive = focus;
  gFocus = nullptr;
  if (focus && IsWindow(focus)) SendMessageInternal(focus, WM_KILLFOCUS, 0, 0, true);
  if (IsWindow(old)) {
    SendMessageInternal(old, WM_NCACTIVATE, FALSE, 0, true);
    SendMessageInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0, true);
  }
  TellAppActivation(false);
}

// Takes over a state that the window manager has already given the window. It only sets the bits
// and reports the size; asking the backend through ShowWindow would request the same change again.
void InputWindowState(HWND top, WPARAM kind) {
  Window* w = FindWindowRec(top);
  if (!w || w->parent) return;
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (kind == SIZE_MINIMIZED) w->style |= WS_MINIMIZE;
  if (kind == SIZE_MAXIMIZED) w->style |= WS_MAXIMIZE;
  RECT cr{};
  GetClientRect(top, &cr);
  // A minimized window is told the size 0; otherwise the handler gets the present client size.
  SendMessageInternal(top, WM_SIZE, kind,
                      kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(cr.right, cr.bottom), true);
}

} // namespace vwin
