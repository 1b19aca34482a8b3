// The file chooser behind the open dialogs and the folder browser: a dialog window with the
// current folder, a list of its folders and matching files, the file name and the file
// types, run in a loop of its own with the dialog keyboard interface. The classic
// GetOpenFileNameW, the item-based IFileOpenDialog and SHBrowseForFolderW are built on it.
#include "platform/win/CommDlg.h"

#include "platform/win/CtrlInternal.h"
#include "platform/win/WinDialogs.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs one modal chooser window made of standard controls and serves several interfaces with it.
// Each front end fills a ChooserParams, whose callbacks carry its own notifications, and
// RunChooser builds the window and loops: Fill lists the folder, ChooserProc turns control
// messages into navigation or DoOk, and DoOk checks the names and sets done. The Chooser lives on
// RunChooser's stack and is found through a window property, so pointers to it are valid just
// while the dialog runs. Around this stand path-based shell items, identifier lists that hold a
// path, COM creation functions and the modal loop.
LPITEMIDLIST MakeIdList(const std::u16string& path);

// ---------------------------------------------------------------------------
// The chooser

struct ChooserParams {
  // Empty strings ask for defaults: the current directory for folder, "OK" or "Open" for okLabel,
  // a title fitting the mode, and no extension added for defExt.
  std::u16string title, folder, fileName, defExt, okLabel;
  std::u16string fileNameLabel = u"File &name:";
  std::vector<std::pair<std::u16string, std::u16string>> filters; // name, "*.a;*.b"
  // RunChooser clamps this to the filters present and keeps it at the user's choice, so a caller
  // can read it back after the run.
  int filterIndex = 1;                                            // 1-based
  // mustExist includes the check that the folder exists. pickFolders leaves files out of the list
  // and lets an empty name stand for the current folder.
  bool multi = false, mustExist = false, pathMustExist = false, pickFolders = false;
  bool overwritePrompt = false; // a save dialog asks before an existing file is chosen
  // Asked first when an existing file is chosen with overwritePrompt: FDEOR_ACCEPT takes
  // it, FDEOR_REFUSE keeps the dialog open, FDEOR_DEFAULT (or unset) asks the user.
  std::function<FDE_OVERWRITE_RESPONSE(const std::u16string& file)> onOverwrite;
  // A chosen file that is in use (InUse) is refused with a message, unless onShareViolation
  // is set and answers FDESVR_ACCEPT (taken) or FDESVR_REFUSE (refused without a message).
  bool checkInUse = false;
  std::function<FDE_SHAREVIOLATION_RESPONSE(const std::u16string& file)> onShareViolation;
  // RunChooser may replace this with the active window (see DialogOwner); the window it settles on
  // is disabled while the dialog runs.
  HWND owner = nullptr;
  // Answers false to keep the dialog open.
  std::function<bool(const std::vector<std::u16string>& files)> onFileOk;
  // Answers false to refuse the change.
  std::function<bool(const std::u16string& folder)> onFolderChanging;
  // Called after the list has been refilled, and not for the folder the dialog starts in.
  std::function<void()> onFolderChange;
  // Called after the name edit has been updated, also when no file is selected any more.
  std::function<void()> onSelectionChange;
  std::function<void()> onTypeChange;
  // Receives the hidden hook child, not the dialog window itself; callers reach the dialog with
  // GetParent.
  std::function<void(HWND dialog)> onInit;
  // Answers false to leave an entry (a full path) out of the list.
  std::function<bool(const std::u16string& path)> onIncludeItem;
};

// Serves as the window class name and also as the name of the property that holds the Chooser.
constexpr LPCWSTR kChooserClass = u"VellumorFileChooser";
constexpr int kList = 100, kName = 101, kType = 102, kPath = 103, kNameLabel = 104,
              kHookChild = 105;

// The state of one running dialog. done ends the loop and ok tells that result was confirmed;
// cancelling sets done alone. The params must outlive it.
struct Chooser {
  explicit Chooser(ChooserParams* params) : p(params) {}
  ChooserParams* p;
  HWND dlg = nullptr, list = nullptr, name = nullptr, type = nullptr, path = nullptr;
  std::u16string folder;
  std::u16string customPattern; // a wildcard typed as the name
  std::vector<std::u16string> result;
  bool done = false, ok = false;
};

// Folds A to Z and nothing else, so accented letters still differ by case in matching and sorting.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Wildcard match of name against pattern (* and ?), without case.
bool Match(const std::u16string& name, const std::u16string& pattern) {
  // star is the place of the last * in the pattern and mark the point in the name up to which it
  // has swallowed text. For "notes.txt" against "*.txt" the star takes one more unit at each
  // mismatch until it covers "notes" and the dot fits.
  std::u16string n = Lower(name), p = Lower(pattern);
  size_t ni = 0, pi = 0, star = std::u16string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == u'?' || p[pi] == n[ni])) {
      ++ni;
      ++pi;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u16string::npos) {
      // Back to just after the star, which now takes one unit more. Retrying the last star is
      // enough, as an earlier one could gain nothing by growing.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  // Stars left over at the end match the empty rest.
  while (pi < p.size() && p[pi] == u'*')
    ++pi;
  return pi == p.size();
}

// The patterns in force: a typed wildcard goes before the chosen file type, and with neither all
// files match. "*.bmp; *.*" is split into "*.bmp" and "*".
std::vector<std::u16string> Patterns(const Chooser& c) {
  std::u16string spec = u"*";
  if (!c.customPattern.empty())
    spec = c.customPattern;
  else if (c.p->filterIndex >= 1 && c.p->filterIndex <= static_cast<int>(c.p->filters.size()))
    spec = c.p->filters[static_cast<size_t>(c.p->filterIndex - 1)].second;
  std::vector<std::u16string> r;
  size_t start = 0;
  while (start <= spec.size()) {
    size_t semi = spec.find(u';', start);
    std::u16string one = spec.substr(start, semi == std::u16string::npos ? semi : semi - start);
    while (!one.empty() && one.front() == u' ')
      one.erase(0, 1);
    // By old custom "*.*" means all files. Taken literally it would miss names without a dot, such
    // as "README".
    if (!one.empty()) r.push_back(one == u"*.*" ? u"*" : one);
    if (semi == std::u16string::npos) break;
    start = semi + 1;
  }
  return r;
}

// A name that starts with a slash is a full path and replaces the folder. The second test keeps
// the root from giving "//etc" for "etc".
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (!name.empty() && name[0] == u'/') return name;
  if (!folder.empty() && folder.back() == u'/') return folder + name;
  return folder + u"/" + name;
}

bool IsDir(const std::u16string& p) {
  // The error_code form makes a failed lookup count as "no folder" instead of throwing.
  std::error_code ec;
  return fs::is_directory(fs::path(UTF8Encode(p)), ec);
}
bool Exists(const std::u16string& p) {
  std::error_code ec;
  return fs::exists(fs::path(UTF8Encode(p)), ec);
}

// Works on the text alone, without looking at the disk or following links: "/a/b/../" becomes
// "/a". This is what lets the ".." entry of the list lead upwards. The root keeps its slash.
std::u16string Normal(const std::u16string& p) {
  fs::path n = fs::path(UTF8Encode(p)).lexically_normal();
  std::string s = n.string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return UTF8Decode(s);
}

// Rebuilds the list: ".." unless at the root, then folders, then files, each group sorted without
// ASCII case. Folders carry item data 1 and a trailing slash, files carry 0; SelectionChanged and
// DoOk tell them apart by that number.
void Fill(Chooser& c) {
  SendMessageW(c.list, LB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> dirs, files;
  std::error_code ec;
  // A folder that cannot be read ends the loop through ec, so the list is just shorter and no
  // exception leaves the dialog.
  for (fs::directory_iterator it(fs::path(UTF8Encode(c.folder)), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::u16string n = UTF8Decode(it->path().filename().string());
    // Names that start with a dot are not listed, but they can still be typed.
    if (n.empty() || n[0] == u'.') continue;
    std::error_code e2;
    bool dir = it->is_directory(e2);
    if (!dir && c.p->pickFolders) continue;
    if (!dir) {
      // The patterns apply to files alone; folders stay listed so that the user can move on
      // through them.
      auto pats = Patterns(c);
      if (std::none_of(pats.begin(), pats.end(), [&](const auto& pat) { return Match(n, pat); }))
        continue;
    }
    // The caller's filter is asked about folders as well as files, after the cheaper tests.
    if (c.p->onIncludeItem && !c.p->onIncludeItem(Join(c.folder, n))) continue;
    (dir ? dirs : files).push_back(n);
  }
  auto byName = [](const auto& a, const auto& b) { return Lower(a) < Lower(b); };
  std::sort(dirs.begin(), dirs.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  auto add = [&](const std::u16string& text, LPARAM kind) {
    // The list box is made without LBS_SORT, so the entries appear in the order of these calls.
    auto i = SendMessageW(c.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(c.list, LB_SETITEMDATA, static_cast<WPARAM>(i), kind);
  };
  if (c.folder != u"/") add(u"..", 1);
  for (auto& d : dirs)
    add(d + u"/", 1);
  for (auto& f : files)
    add(f, 0);
  SetWindowTextW(c.path, c.folder.c_str());
}

// Opens folder (refused by onFolderChanging or when it is no folder).
bool Navigate(Chooser& c, const std::u16string& folder) {
  std::u16string f = Normal(folder);
  if (!IsDir(f)) return false;
  // Both checks come before any change, so a refusal leaves the folder and the list as they were.
  if (c.p->onFolderChanging && !c.p->onFolderChanging(f)) return false;
  // customPattern is not touched, so a typed wildcard stays in force in the new folder.
  c.folder = f;
  Fill(c);
  if (c.p->onFolderChange) c.p->onFolderChange();
  return true;
}

std::u16string ItemText(HWND list, int i) {
  auto len = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  // A negative length is the list box's error answer, for instance for an index that does not
  // exist.
  if (len < 0) return u"";
  // LB_GETTEXT also writes a closing zero, hence the extra unit; the resize then drops it by the
  // count returned.
  std::u16string t(static_cast<size_t>(len) + 1, u'\0');
  t.resize(static_cast<size_t>(
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()))));
  return t;
}

std::u16string WindowText(HWND w) {
  int n = GetWindowTextLengthW(w);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  // The count really copied sets the final length, in case it differs from the length asked for
  // before.
  t.resize(static_cast<size_t>(GetWindowTextW(w, t.data(), n + 1)));
  return t;
}

// The names of the file-name edit: one name, or several in double quotes.
std::vector<std::u16string> TypedNames(const std::u16string& text) {
  std::vector<std::u16string> r;
  // Without a quote the whole text is one name, so blanks inside it survive and just the outer
  // ones are trimmed. Blanks alone give no name at all.
  if (text.find(u'"') == std::u16string::npos) {
    size_t a = text.find_first_not_of(u' '), b = text.find_last_not_of(u' ');
    if (a != std::u16string::npos) r.push_back(text.substr(a, b - a + 1));
    return r;
  }
  size_t i = 0;
  while ((i = text.find(u'"', i)) != std::u16string::npos) {
    size_t e = text.find(u'"', i + 1);
    // An opening quote without a partner ends the scan, and the text after it is dropped.
    if (e == std::u16string::npos) break;
    // An empty pair of quotes gives no name.
    if (e > i + 1) r.push_back(text.substr(i + 1, e - i - 1));
    i = e + 1;
  }
  return r;
}

// The selection of the list as the file-name text.
void SelectionChanged(Chooser& c) {
  std::vector<std::u16string> names;
  int n = static_cast<int>(SendMessageW(c.list, LB_GETCOUNT, 0, 0));
  // Selected folders are passed over, so they do not end up in the file name.
  for (int i = 0; i < n; ++i)
    if (SendMessageW(c.list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 &&
        SendMessageW(c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 0)
      names.push_back(ItemText(c.list, i));
  // With no file selected the edit keeps its text, so clicking a folder does not wipe out a typed
  // name.
  if (!names.empty()) {
    // A single name is written plainly. Several are each quoted and set apart by a blank, which is
    // the form TypedNames takes apart again.
    std::u16string t;
    if (names.size() == 1)
      t = names[0];
    else
      for (auto& nm : names)
        t += (t.empty() ? u"\"" : u" \"") + nm + u"\"";
    SetWindowTextW(c.name, t.c_str());
  }
  if (c.p->onSelectionChange) c.p->onSelectionChange();
}

// A file is in use when a handle the program holds on it shares no reading with others,
// so that the caller of the dialog could not open the file chosen (the platform checks
// sharing between the program's own handles).
bool InUse(const std::u16string& file) {
  // The trial open allows others all kinds of sharing, so the sharing mode of a handle already
  // open is what can make it fail with a sharing violation.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  // Other failures, such as a missing file, do not count as in use; they are left to the other
  // checks.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Shows a warning and puts the focus back on the name. The dialog stays open, because callers
// return without setting done.
void Complain(Chooser& c, const std::u16string& text) {
  MessageBoxW(c.dlg, text.c_str(), c.p->title.empty() ? u"Open" : c.p->title.c_str(),
              MB_OK | MB_ICONWARNING);
  SetFocus(c.name);
}

// OK: a folder selected in the list or typed opens; a wildcard becomes the filter; file
// names are checked and the dialog ends with them.
void DoOk(Chooser& c) {
  // A folder in the list counts just while the list has the focus, which is the case for Enter and
  // for a double click. Clicking the OK button moves the focus away, and the name edit then
  // decides.
  if (GetFocus() == c.list) {
    int i = static_cast<int>(SendMessageW(c.list, LB_GETCARETINDEX, 0, 0));
    if (i >= 0 && SendMessageW(c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 1 &&
        SendMessageW(c.list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) {
      std::u16string t = ItemText(c.list, i);
      // The slash that Fill adds to folder names is taken off again; ".." has none.
      if (t.back() == u'/') t.pop_back();
      Navigate(c, Join(c.folder, t));
      return;
    }
  }
  std::vector<std::u16string> names = TypedNames(WindowText(c.name));
  if (names.empty()) {
    // OK with an empty name does nothing in a file dialog, while the folder browser takes the
    // folder it shows.
    if (!c.p->pickFolders) return;
    names.push_back(c.folder);
  }
  if (names.size() == 1) {
    const std::u16string& n = names[0];
    if (n.find_first_of(u"*?") != std::u16string::npos) {
      // The wildcard stands in for the file type until another type is chosen. OK refreshes the
      // list here and leaves the dialog open.
      c.customPattern = n;
      Fill(c);
      return;
    }
    std::u16string full = Normal(Join(c.folder, n));
    // A folder name opens the folder (an empty name in the folder browser takes it).
    if (IsDir(full) && !(c.p->pickFolders && full == c.folder)) {
      // The name is cleared because it would be read against the new folder next time. In the
      // folder browser a typed folder is thus opened by the first OK, and a second one with the
      // empty name returns it.
      if (Navigate(c, full)) SetWindowTextW(c.name, u"");
      return;
    }
  }
  std::vector<std::u16string> files;
  // All names must pass before anything is stored in result; the first one that fails ends the
  // attempt.
  for (auto& n : names) {
    std::u16string full = Normal(Join(c.folder, n));
    size_t slash = full.rfind(u'/');
    std::u16string base = full.substr(slash + 1);
    // With the default extension "txt", "report" becomes "report.txt", unless a file called plain
    // "report" is there or the name has a dot.
    if (!c.p->pickFolders && !c.p->defExt.empty() && base.find(u'.') == std::u16string::npos &&
        !Exists(full))
      full += u"." + c.p->defExt;
    // For a file directly in the root, such as "/a", the slash is at 0 and the parent is the root
    // itself.
    std::u16string parent = slash == 0 ? u"/" : full.substr(0, slash);
    if ((c.p->pathMustExist || c.p->mustExist) && !IsDir(parent)) {
      Complain(c, full + u"\nPath does not exist.\nCheck the path and try again.");
      return;
    }
    if (c.p->mustExist && !Exists(full)) {
      Complain(c, full + u"\nFile not found.\nCheck the file name and try again.");
      return;
    }
    if (c.p->checkInUse && InUse(full)) {
      const FDE_SHAREVIOLATION_RESPONSE response =
          c.p->onShareViolation ? c.p->onShareViolation(full) : FDESVR_DEFAULT;
      if (response == FDESVR_REFUSE) {
        SetFocus(c.name);
        return;
      }
      // FDESVR_ACCEPT goes on to the remaining checks. An answer other than accept or refuse gets
      // the standard message.
      if (response != FDESVR_ACCEPT) {
        Complain(c, full + u"\nThis file is in use.\nEnter a new name or close the file that's "
                           u"open in another program.");
        return;
      }
    }
    if (c.p->overwritePrompt && Exists(full)) {
      const FDE_OVERWRITE_RESPONSE response =
          c.p->onOverwrite ? c.p->onOverwrite(full) : FDEOR_DEFAULT;
      // The tests run from left to right: a refusal or an acceptance by the callback settles the
      // matter, and the message box appears for the default answer.
      if (response == FDEOR_REFUSE ||
          (response != FDEOR_ACCEPT &&
           MessageBoxW(c.dlg, (full + u" already exists.\nDo you want to replace it?").c_str(),
                       c.p->title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)) {
        SetFocus(c.name);
        return;
      }
    }
    files.push_back(full);
  }
  // The caller's veto comes last, when the names are complete and checked. On a refusal result, ok
  // and done stay unset and the dialog goes on.
  if (c.p->onFileOk && !c.p->onFileOk(files)) return;
  c.result = files;
  c.ok = true;
  c.done = true;
}

Chooser* ChooserOf(HWND wnd) {
  return static_cast<Chooser*>(GetPropW(wnd, kChooserClass));
}

LRESULT ChooserProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Chooser* c = ChooserOf(wnd);
  // Messages sent while the window is being created arrive before the property is set, and those
  // of its destruction after it is removed; both get the default handling.
  if (!c) return DefWindowProcW(wnd, msg, wp, lp);
  switch (msg) {
  case WM_COMMAND: {
    int id = LOWORD(wp);
    WORD code = HIWORD(wp);
    if (id == IDOK && (code == BN_CLICKED || lp == 0))
      DoOk(*c);
    else if (id == IDCANCEL && (code == BN_CLICKED || lp == 0))
      c->done = true;
    else if (id == kList && code == LBN_SELCHANGE)
      SelectionChanged(*c);
    else if (id == kList && code == LBN_DBLCLK) {
      // DoOk opens the selected folder when the list has the focus. For a file it goes on to the
      // name edit, which the selection has already filled.
      SetFocus(c->list);
      DoOk(*c);
    } else if (id == kType && code == CBN_SELCHANGE) {
      // The combo box counts from 0 and filterIndex from 1. Choosing a type also ends a wildcard
      // typed as the name.
      c->p->filterIndex = static_cast<int>(SendMessageW(c->type, CB_GETCURSEL, 0, 0)) + 1;
      c->customPattern.clear();
      Fill(*c);
      if (c->p->onTypeChange) c->p->onTypeChange();
    }
    return 0;
  }
  case WM_CLOSE:
    // The window is not destroyed here: RunChooser does that after its loop, once the owner is
    // enabled again. ok stays false, so this is a cancel.
    c->done = true;
    return 0;
  case DM_GETDEFID:
    // Open (or OK, Save) is the default button while the focus is on no push button.
    return MAKELRESULT(IDOK, DC_HASDEFID);
  case CDM_GETFILEPATH:
  case CDM_GETFOLDERPATH: {
    // The folder, or the path of the name being typed; the size needed is the answer.
    std::u16string t = c->folder;
    if (msg == CDM_GETFILEPATH) {
      auto names = TypedNames(WindowText(c->name));
      if (!names.empty()) t = Normal(Join(c->folder, names[0]));
    }
    if (lp && wp > 0) {
      size_t n = std::min(t.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(reinterpret_cast<char16_t*>(lp), t.data(), n * sizeof(char16_t));
      reinterpret_cast<char16_t*>(lp)[n] = 0;
    }
    // Counts the closing zero and the full text even when the copy was cut: "/tmp" answers 5.
    return static_cast<LRESULT>(t.size() + 1);
  }
  case BFFM_SETSELECTIONW:
    // A nonzero wp says that lp is a path; the other form is ignored. Going through Navigate keeps
    // the limits set by onFolderChanging in force.
    if (wp && lp) Navigate(*c, reinterpret_cast<LPCWSTR>(lp));
    return 0;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

std::u16string StartFolder(const std::u16string& given) {
  // A missing or unusable start folder falls back to the current directory, and the root is the
  // last resort.
  if (!given.empty() && IsDir(given)) return Normal(given);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? u"/" : UTF8Decode(cwd.string());
}

// Runs the chooser; true with c.result filled when confirmed.
bool RunChooser(ChooserParams& p, std::vector<std::u16string>& result, std::u16string* folderOut) {
  p.owner = DialogOwner(p.owner);
  RegisterStandardControls();
  static std::once_flag once;
  // The class must be registered once in the process, even if two threads open their first dialog
  // together.
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChooserProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kChooserClass;
    RegisterClassW(&wc);
  });
  Chooser c(&p);
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT wr{0, 0, 420, 276};
  // 420 by 276 is the client area that the control positions below are laid out in; this turns it
  // into the outer window size.
  AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const POINT at = DialogPosition(p.owner, w, h);
  std::u16string title = !p.title.empty() ? p.title
                         : p.pickFolders  ? u"Browse for Folder"
                                          : u"Open";
  // Made without WS_VISIBLE, so that it appears with all its controls in place.
  c.dlg = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kChooserClass, title.c_str(),
                          style, at.x, at.y, w, h, p.owner, nullptr, nullptr, nullptr);
  // The owner has not been disabled yet, so there is nothing to undo.
  if (!c.dlg) return false;
  // From here on ChooserProc works on c. The property has to be removed before c goes out of
  // scope.
  SetPropW(c.dlg, kChooserClass, &c);
  // The order of these calls is the tab order: list, name, OK, type, Cancel. The labels are no tab
  // stops.
  vctl::DialogControl(c.dlg, u"STATIC", u"Look &in:", 0, 8, 11, 70, 16, -1);
  c.path = vctl::DialogControl(c.dlg, u"STATIC", u"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN,
                               80, 8, 332, 20, kPath);
  c.list = vctl::DialogControl(c.dlg, u"LISTBOX", u"",
                               WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                   (p.multi ? LBS_EXTENDEDSEL : 0),
                               8, 34, 404, 170, kList, WS_EX_CLIENTEDGE);
  vctl::DialogControl(c.dlg, u"STATIC", p.fileNameLabel.c_str(), 0, 8, 215, 80, 16, kNameLabel);
  c.name = vctl::DialogControl(c.dlg, u"EDIT", p.fileName.c_str(), WS_TABSTOP | ES_AUTOHSCROLL, 90,
                               212, 240, 21, kName, WS_EX_CLIENTEDGE);
  vctl::DialogControl(c.dlg, u"BUTTON",
                      p.okLabel.empty() ? (p.pickFolders ? u"OK" : u"&Open") : p.okLabel.c_str(),
                      WS_TABSTOP | BS_DEFPUSHBUTTON, 340, 211, 72, 23, IDOK);
  vctl::DialogControl(c.dlg, u"STATIC", u"Files of &type:", 0, 8, 245, 80, 16, -1);
  c.type = vctl::DialogControl(c.dlg, u"COMBOBOX", u"", WS_TABSTOP | CBS_DROPDOWNLIST, 90, 242, 240,
                               21, kType);
  vctl::DialogControl(c.dlg, u"BUTTON", u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 340, 241, 72, 23,
                      IDCANCEL);
  // A hidden, empty static control whose handle hook procedures get as their dialog; its parent is
  // the real dialog.
  HWND hookChild = vctl::DialogControl(c.dlg, u"STATIC", u"", 0, 0, 0, 0, 0, kHookChild);
  ShowWindow(hookChild, SW_HIDE);
  for (auto& f : p.filters)
    SendMessageW(c.type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  // Without filters the combo box still shows one entry, and Patterns falls back to "*".
  if (p.filters.empty()) {
    SendMessageW(c.type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"All files (*)"));
    p.filterIndex = 1;
  }
  // An index of 9 with three filters becomes 3, and 0 becomes 1.
  p.filterIndex =
      std::clamp(p.filterIndex, 1, std::max<int>(1, static_cast<int>(p.filters.size())));
  SendMessageW(c.type, CB_SETCURSEL, static_cast<WPARAM>(p.filterIndex - 1), 0);
  c.folder = StartFolder(p.folder);
  // An owner that was already disabled, perhaps by another modal dialog, is left alone and not
  // enabled at the end.
  bool ownerEnabled = p.owner && IsWindowEnabled(p.owner);
  if (ownerEnabled) EnableWindow(p.owner, FALSE);
  ShowWindow(c.dlg, SW_SHOW);
  SetActiveWindow(c.dlg);
  SetFocus(c.name);
  // Selects the whole proposed name, so that typing replaces it.
  SendMessageW(c.name, EM_SETSEL, 0, -1);
  // The hook is initialised before the list is filled, so that it can choose its entries.
  if (p.onInit) p.onInit(hookChild);
  Fill(c);
  // A quit message ends the loop too. ok is then still false and the caller sees a cancelled
  // dialog.
  vctl::RunDialogLoop(c.dlg, c.done);
  // The owner is enabled before the dialog goes, because a disabled window cannot take over the
  // activation and it would pass to some other window.
  if (ownerEnabled) EnableWindow(p.owner, TRUE);
  // Removed before the window is destroyed, so that late messages no longer reach c.
  RemovePropW(c.dlg, kChooserClass);
  DestroyWindow(c.dlg);
  if (p.owner && IsWindow(p.owner)) SetActiveWindow(p.owner);
  // The last folder is handed out even when the dialog was cancelled.
  if (folderOut) *folderOut = c.folder;
  result = c.result;
  return c.ok;
}

// ---------------------------------------------------------------------------
// GetOpenFileNameW

thread_local DWORD gExtendedError = 0;

// Writes the chosen files into the record: one file as its path; several as the folder,
// then each name (relative to the folder, else the full path), each ended by NUL, then
// NUL; an old-style dialog separates them by blanks instead and ends with one NUL. Also
// the offsets, the file title and the extension flag. FALSE (FNERR_BUFFERTOOSMALL, the
// first unit of the buffer then holding the size needed) when the buffer is too small.
BOOL WriteFileNames(OPENFILENAMEW& ofn, const std::vector<std::u16string>& files,
                    const std::u16string& folder) {
  std::u16string out;
  const char16_t sep = (ofn.Flags & OFN_EXPLORER) ? u'\0' : u' ';
  // The root already ends in the separator, so no second slash is added.
  std::u16string prefix = folder == u"/" ? folder : folder + u"/";
  if (files.size() == 1) {
    out = files[0];
    out.push_back(sep);
  } else {
    // In the Explorer style a.txt and b.txt in /d become "/d", "a.txt" and "b.txt", each ended by
    // NUL, and then a last NUL.
    out = folder + sep;
    for (auto& f : files)
      out += (f.rfind(prefix, 0) == 0 ? f.substr(prefix.size()) : f) + sep;
  }
  // In the old style the blank after the last name becomes the end of the text.
  if (sep == u' ') out.back() = u'\0';
  out.push_back(u'\0');
  // The size compared includes the closing NULs: "/d/a.txt" in the Explorer style needs 10 units.
  if (out.size() > ofn.nMaxFile) {
    gExtendedError = FNERR_BUFFERTOOSMALL;
    if (ofn.nMaxFile >= 1)
      *reinterpret_cast<WORD*>(ofn.lpstrFile) =
          static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
    return FALSE;
  }
  std::memcpy(ofn.lpstrFile, out.data(), out.size() * sizeof(char16_t));
  // files must not be empty. DoOk does not confirm without a name, and RunOpenFileName returns
  // earlier on an empty result.
  const std::u16string& first = files[0];
  size_t slash = first.rfind(u'/');
  // For the single file "/d/a.txt" this is 3, just after the last slash. For several it points
  // past the folder and its separator, to the first name.
  ofn.nFileOffset = static_cast<WORD>(files.size() == 1 ? slash + 1 : folder.size() + 1);
  size_t dot = first.rfind(u'.');
  // The dot has to come after the last slash, so "/a.b/c" has no extension. "/d/a.txt" gives 5;
  // several files give 0.
  ofn.nFileExtension = static_cast<WORD>(
      files.size() == 1 && dot != std::u16string::npos && dot > slash ? dot + 1 : 0);
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    std::u16string t = first.substr(slash + 1);
    size_t n = std::min<size_t>(t.size(), ofn.nMaxFileTitle - 1);
    std::memcpy(ofn.lpstrFileTitle, t.data(), n * sizeof(char16_t));
    ofn.lpstrFileTitle[n] = 0;
  }
  bool different = ofn.lpstrDefExt && ofn.nFileExtension &&
                   Lower(first.substr(ofn.nFileExtension)) != Lower(ofn.lpstrDefExt);
  // The flag is also cleared when it does not apply, since the caller may pass the same record in
  // again.
  if (different)
    ofn.Flags |= OFN_EXTENSIONDIFFERENT;
  else
    ofn.Flags &= ~OFN_EXTENSIONDIFFERENT;
  return TRUE;
}

BOOL RunOpenFileName(OPENFILENAMEW* ofn, bool save) {
  // Cleared first, so that after FALSE a caller can tell a cancelled dialog (0) from a buffer that
  // was too small.
  gExtendedError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  ChooserParams p;
  p.owner = ofn->hwndOwner;
  if (ofn->lpstrTitle)
    p.title = ofn->lpstrTitle;
  else if (save)
    p.title = u"Save As";
  if (ofn->lpstrInitialDir) p.folder = ofn->lpstrInitialDir;
  if (ofn->lpstrDefExt) p.defExt = ofn->lpstrDefExt;
  if (save) p.okLabel = u"&Save";
  std::u16string initial = ofn->lpstrFile;
  if (!initial.empty() && initial.find(u'/') != std::u16string::npos) {
    size_t slash = initial.rfind(u'/');
    // With "/d/a.txt" as the file and no initial folder, the dialog starts in /d and proposes
    // "a.txt". A given initial folder wins, but the name still loses its path.
    if (p.folder.empty()) p.folder = initial.substr(0, slash);
    initial = initial.substr(slash + 1);
  }
  p.fileName = initial;
  // The filter is a row of NUL-ended strings in pairs, name then patterns, closed by an empty
  // string. A last name without patterns gets "*".
  for (LPCWSTR f = ofn->lpstrFilter; f && *f;) {
    std::u16string name = f;
    f += name.size() + 1;
    std::u16string spec = *f ? std::u16string(f) : u"*";
    if (*f) f += spec.size() + 1;
    p.filters.emplace_back(name, spec);
  }
  // An index of 0 is taken as the first filter.
  p.filterIndex = ofn->nFilterIndex ? static_cast<int>(ofn->nFilterIndex) : 1;
  p.multi = ofn->Flags & OFN_ALLOWMULTISELECT;
  p.mustExist = ofn->Flags & OFN_FILEMUSTEXIST;
  p.overwritePrompt = save && (ofn->Flags & OFN_OVERWRITEPROMPT);
  p.pathMustExist = ofn->Flags & OFN_PATHMUSTEXIST;
  // Set by onInit; until then notify answers 0. The callbacks below refer to locals of this call,
  // which holds because RunChooser calls them before it returns.
  HWND hookWnd = nullptr;
  auto notify = [&](UINT code, const std::u16string* file) -> UINT_PTR {
    if (!(ofn->Flags & OFN_ENABLEHOOK) || !ofn->lpfnHook || !hookWnd) return 0;
    // A copy, because the record wants a pointer to text that is not const; it lives until the
    // hook has answered.
    std::u16string f = file ? *file : u"";
    OFNOTIFYW n{NMHDR{GetParent(hookWnd), 0, code}, ofn, f.empty() ? nullptr : f.data()};
    return ofn->lpfnHook(hookWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  };
  p.onInit = [&](HWND child) {
    // Must come first: notify sends nothing while hookWnd is unset.
    hookWnd = child;
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook)
      ofn->lpfnHook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
    notify(CDN_INITDONE, nullptr);
  };
  p.onFolderChange = [&] { notify(CDN_FOLDERCHANGE, nullptr); };
  p.onSelectionChange = [&] { notify(CDN_SELCHANGE, nullptr); };
  p.onTypeChange = [&] {
    // The record is updated first, so that the hook finds the new type in it.
    ofn->nFilterIndex = static_cast<DWORD>(p.filterIndex);
    notify(CDN_TYPECHANGE, nullptr);
  };
  // The record gets the names before the hook is told of them, as its callers read them
  // from there.
  p.onFileOk = [&](const std::vector<std::u16string>& files) {
    char16_t folder[1024] = {};
    // The dialog itself is asked, since RunChooser hands the folder out just after the loop has
    // ended.
    SendMessageW(GetParent(hookWnd), CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(folder));
    // If the names do not fit, the dialog is let go without asking the hook; the final
    // WriteFileNames then fails the same way and the caller gets FALSE.
    if (!WriteFileNames(*ofn, files, folder)) return true;
    return notify(CDN_FILEOK, files.empty() ? nullptr : &files[0]) == 0;
  };
  if (ofn->Flags & OFN_ENABLEINCLUDENOTIFY)
    p.onIncludeItem = [&](const std::u16string& path) {
      // Without a hook to ask, the entry stays in the list.
      if (!(ofn->Flags & OFN_ENABLEHOOK) || !ofn->lpfnHook || !hookWnd) return true;
      LPITEMIDLIST pidl = MakeIdList(path);
      OFNOTIFYEXW n{NMHDR{GetParent(hookWnd), 0, CDN_INCLUDEITEM}, ofn, nullptr, pidl};
      UINT_PTR include = ofn->lpfnHook(hookWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
      // The identifier list belongs to this callback and is valid for the hook during the call
      // alone.
      CoTaskMemFree(pidl);
      return include != 0;
    };
  std::vector<std::u16string> files;
  std::u16string folder;
  if (!RunChooser(p, files, &folder) || files.empty()) return FALSE;
  ofn->nFilterIndex = static_cast<DWORD>(p.filterIndex);
  // The answer of this second writing is the one the caller gets.
  return WriteFileNames(*ofn, files, folder);
}

// ---------------------------------------------------------------------------
// Shell items

// The reference counting of the dialogs' objects: made with a count of one, freed at zero.
// QueryInterface answers this object for IUnknown and the identifiers given.
template <class I>
class RefCounted : public I {
public:
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    // The count is copied before the delete, because the member is gone afterwards.
    ULONG r = --FRefs;
    if (r == 0) delete this;
    return r;
  }

protected:
  virtual ~RefCounted() = default;
  // An unknown identifier sets the pointer to nullptr. A known one adds a reference, which the
  // receiver has to release.
  HRESULT Answer(const IID& iid, void** out, std::initializer_list<const IID*> ids) {
    if (!out) return E_POINTER;
    bool known = iid == IID_IUnknown;
    for (const IID* id : ids)
      known = known || iid == *id;
    *out = known ? static_cast<I*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

private:
  std::atomic<ULONG> FRefs{1};
};

// An item is just a path and does not look at the disk, so it can also name a file that does not
// exist yet, as a save dialog needs.
class ShellItem final : public RefCounted<IShellItem> {
public:
  explicit ShellItem(std::u16string path) : FPath(std::move(path)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return Answer(iid, out, {&IID_IShellItem});
  }
  HRESULT BindToHandler(void*, const GUID&, const IID&, void** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetParent(IShellItem** parent) override {
    if (!parent) return E_POINTER;
    // The parent of "/d/a.txt" is "/d" and that of "/d" is "/". The root has no parent and fails.
    size_t slash = FPath.rfind(u'/');
    if (FPath == u"/" || slash == std::u16string::npos) {
      *parent = nullptr;
      return E_FAIL;
    }
    *parent = new ShellItem(slash == 0 ? u"/" : FPath.substr(0, slash));
    return S_OK;
  }
  HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override {
    if (!name) return E_POINTER;
    // Kinds other than the file system path give the last part, "a.txt" for "/d/a.txt". For the
    // root that part is empty, so the whole path is used instead.
    std::u16string t = kind == SIGDN_FILESYSPATH ? FPath : FPath.substr(FPath.rfind(u'/') + 1);
    if (t.empty()) t = FPath;
    // The caller owns this memory and frees it with CoTaskMemFree.
    auto* mem = static_cast<char16_t*>(CoTaskMemAlloc((t.size() + 1) * sizeof(char16_t)));
    if (!mem) return E_OUTOFMEMORY;
    std::memcpy(mem, t.c_str(), (t.size() + 1) * sizeof(char16_t));
    *name = mem;
    return S_OK;
  }
  HRESULT GetAttributes(SFGAOF, SFGAOF* attributes) override {
    if (attributes) *attributes = 0;
    return S_OK;
  }
  HRESULT Compare(IShellItem* other, DWORD, int* order) override {
    // Just items of this class can be compared; the cast also turns a null pointer into
    // E_INVALIDARG. The order is by UTF-16 units and heeds case.
    auto* o = dynamic_cast<ShellItem*>(other);
    if (!o || !order) return E_INVALIDARG;
    *order = FPath.compare(o->FPath);
    return *order == 0 ? S_OK : S_FALSE;
  }
  const std::u16string& Path() const { return FPath; }

private:
  std::u16string FPath;
};

// Keeps paths and makes a new ShellItem at each request, so asking twice for the same index gives
// two different objects.
class ShellItemArray final : public RefCounted<IShellItemArray> {
  class Enum final : public RefCounted<IEnumShellItems> {
  public:
    // The reference keeps the array, and with it the paths, alive as long as the enumerator
    // exists.
    explicit Enum(ShellItemArray* a) : FArray(a) { FArray->AddRef(); }
    ~Enum() override { FArray->Release(); }
    HRESULT QueryInterface(const IID& iid, void** out) override { return Answer(iid, out, {}); }
    // The caller releases each item it receives. With three paths, Next(2) gives two and S_OK, and
    // the next call gives one and S_FALSE.
    HRESULT Next(ULONG count, IShellItem** items, ULONG* fetched) override {
      if (!items) return E_POINTER;
      ULONG n = 0;
      while (n < count && FAt < FArray->FPaths.size())
        items[n++] = new ShellItem(FArray->FPaths[FAt++]);
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
      // Stops at the end instead of running past it, and still answers S_OK.
      FAt = std::min(FArray->FPaths.size(), FAt + count);
      return S_OK;
    }
    HRESULT Reset() override {
      FAt = 0;
      return S_OK;
    }
    HRESULT Clone(IEnumShellItems** out) override {
      if (!out) return E_POINTER;
      auto* e = new Enum(FArray);
      // The copy shares the array but moves on from the same place by itself.
      e->FAt = FAt;
      *out = e;
      return S_OK;
    }

  private:
    ShellItemArray* FArray;
    size_t FAt = 0;
  };

public:
  explicit ShellItemArray(std::vector<std::u16string> paths) : FPaths(std::move(paths)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return Answer(iid, out, {&IID_IShellItemArray});
  }
  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(FPaths.size());
    return S_OK;
  }
  HRESULT GetItemAt(DWORD index, IShellItem** item) override {
    if (!item) return E_POINTER;
    if (index >= FPaths.size()) return E_INVALIDARG;
    *item = new ShellItem(FPaths[index]);
    return S_OK;
  }
  HRESULT EnumItems(IEnumShellItems** items) override {
    if (!items) return E_POINTER;
    *items = new Enum(this);
    return S_OK;
  }

private:
  std::vector<std::u16string> FPaths;
};

// ---------------------------------------------------------------------------
// The item-based file dialog

class FileOpenDialog final : public RefCounted<IFileOpenDialog> {
  // IOleWindow as a member object of the dialog. It passes queries and counting on, so that both
  // interfaces act as one COM object with one count.
  class OleWindow final : public IOleWindow {
  public:
    explicit OleWindow(FileOpenDialog* d) : FDialog(d) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
      return FDialog->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return FDialog->AddRef(); }
    ULONG Release() override { return FDialog->Release(); }
    // There is a window handle just while Show runs; at other times the call fails and gives
    // nullptr.
    HRESULT GetWindow(HWND* wnd) override {
      if (!wnd) return E_POINTER;
      *wnd = FDialog->FShowing ? FDialog->FShowing->dlg : nullptr;
      return *wnd ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  private:
    FileOpenDialog* FDialog;
  };

public:
  // Each sink still registered holds a reference taken in Advise, which is given back here.
  ~FileOpenDialog() override {
    for (auto& s : FSinks)
      s.second->Release();
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // Answered apart from the others because FOle is a member, not a base, so Answer could not
    // reach it by a cast.
    if (out && iid == IID_IOleWindow) {
      *out = static_cast<IOleWindow*>(&FOle);
      AddRef();
      return S_OK;
    }
    return Answer(iid, out, {&IID_IFileDialog, &IID_IFileOpenDialog});
  }

  HRESULT Show(HWND owner) override {
    ChooserParams p;
    p.owner = owner;
    p.title = FTitle;
    // A folder set with SetFolder goes before the default folder.
    p.folder = FFolder.empty() ? FDefaultFolder : FFolder;
    p.fileName = FFileName;
    p.defExt = FDefExt;
    p.okLabel = FOkLabel;
    if (!FNameLabel.empty()) p.fileNameLabel = FNameLabel;
    p.filters = FTypes;
    p.filterIndex = static_cast<int>(FTypeIndex);
    p.multi = FOptions & FOS_ALLOWMULTISELECT;
    p.mustExist = FOptions & FOS_FILEMUSTEXIST;
    p.pathMustExist = FOptions & FOS_PATHMUSTEXIST;
    p.pickFolders = FOptions & FOS_PICKFOLDERS;
    p.overwritePrompt = FOptions & FOS_OVERWRITEPROMPT;
    p.checkInUse = !(FOptions & FOS_NOVALIDATE);
    // Calls f for each sink and sums up the answers. S_OK and E_NOTIMPL count as consent, so a
    // sink that leaves an event out does not refuse it; otherwise the last differing answer is
    // returned.
    auto each = [this](const std::function<HRESULT(IFileDialogEvents*)>& f) {
      HRESULT last = S_OK;
      // A copy of the list is walked, because a sink may call Advise or Unadvise from inside the
      // event and change FSinks.
      for (auto& [cookie, sink] : std::vector<std::pair<DWORD, IFileDialogEvents*>>(FSinks)) {
        HRESULT hr = f(sink);
        if (hr != S_OK && hr != E_NOTIMPL) last = hr;
      }
      return last;
    };
    p.onFileOk = [this, each](const std::vector<std::u16string>& files) {
      // Stored before the sinks are called, so that GetResult and GetResults already work inside
      // OnFileOk.
      FResults = files;
      return each([this](IFileDialogEvents* s) { return s->OnFileOk(this); }) == S_OK;
    };
    p.onFolderChanging = [this, each](const std::u16string& folder) {
      auto* item = new ShellItem(folder);
      HRESULT hr =
          each([this, item](IFileDialogEvents* s) { return s->OnFolderChanging(this, item); });
      // The item is made with one reference, dropped here; a sink that wants to keep it takes its
      // own.
      item->Release();
      return hr == S_OK;
    };
    p.onFolderChange = [this, each] {
      each([this](IFileDialogEvents* s) { return s->OnFolderChange(this); });
    };
    p.onSelectionChange = [this, each] {
      each([this](IFileDialogEvents* s) { return s->OnSelectionChange(this); });
    };
    // The sinks decide first about a file in use (only when the caller is share aware)
    // and about replacing an existing file; each sees the answer of the one before.
    if (FOptions & FOS_SHAREAWARE)
      p.onShareViolation = [this, each](const std::u16string& file) {
        auto response = FDESVR_DEFAULT;
        auto* item = new ShellItem(file);
        each([this, item, &response](IFileDialogEvents* s) {
          return s->OnShareViolation(this, item, &response);
        });
        item->Release();
        return response;
      };
    p.onOverwrite = [this, each](const std::u16string& file) {
      auto response = FDEOR_DEFAULT;
      auto* item = new ShellItem(file);
      each([this, item, &response](IFileDialogEvents* s) {
        return s->OnOverwrite(this, item, &response);
      });
      item->Release();
      return response;
    };
    p.onTypeChange = [this, each, &p] {
      // Updated before the event, so that a sink asking GetFileTypeIndex gets the new type.
      FTypeIndex = static_cast<UINT>(p.filterIndex);
      each([this](IFileDialogEvents* s) { return s->OnTypeChange(this); });
    };
    std::vector<std::u16string> files;
    bool ok = RunChooserFor(p, files);
    // The Chooser was on RunChooser's stack and is gone by now, so the Get... calls must go back
    // to the stored settings.
    FShowing = nullptr;
    // The chosen type is remembered even when the dialog was cancelled.
    FTypeIndex = static_cast<UINT>(p.filterIndex);
    if (!ok) return HRESULT_ERROR_CANCELLED;
    FResults = files;
    return S_OK;
  }
  HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override {
    // A null pointer is accepted together with a count of 0, which clears the list.
    if (!types && count) return E_INVALIDARG;
    FTypes.clear();
    for (UINT i = 0; i < count; ++i)
      FTypes.emplace_back(types[i].pszName ? types[i].pszName : u"",
                          types[i].pszSpec ? types[i].pszSpec : u"*");
    return S_OK;
  }
  HRESULT SetFileTypeIndex(UINT index) override {
    // The index counts from 1, so 0 is raised to 1; the upper limit is applied by RunChooser, when
    // the number of types is settled.
    FTypeIndex = std::max<UINT>(1, index);
    return S_OK;
  }
  HRESULT GetFileTypeIndex(UINT* index) override {
    if (!index) return E_POINTER;
    *index = FTypeIndex;
    return S_OK;
  }
  HRESULT Advise(IFileDialogEvents* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_INVALIDARG;
    // The dialog keeps this reference until Unadvise or its own end. Cookies start at 1.
    sink->AddRef();
    *cookie = ++FNextCookie;
    FSinks.emplace_back(*cookie, sink);
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    for (auto it = FSinks.begin(); it != FSinks.end(); ++it)
      if (it->first == cookie) {
        it->second->Release();
        FSinks.erase(it);
        return S_OK;
      }
    return E_INVALIDARG;
  }
  HRESULT SetOptions(DWORD options) override {
    // Replaces the whole set, so a caller that wants to add one option reads the present ones with
    // GetOptions first.
    FOptions = options;
    return S_OK;
  }
  HRESULT GetOptions(DWORD* options) override {
    if (!options) return E_POINTER;
    *options = FOptions;
    return S_OK;
  }
  HRESULT SetDefaultFolder(IShellItem* folder) override { return PathOf(folder, FDefaultFolder); }
  HRESULT SetFolder(IShellItem* folder) override { return PathOf(folder, FFolder); }
  HRESULT GetFolder(IShellItem** folder) override {
    if (!folder) return E_POINTER;
    // While the dialog is shown this is the folder on display; otherwise the one it would be asked
    // to start in.
    std::u16string f = FShowing ? FShowing->folder : (FFolder.empty() ? FDefaultFolder : FFolder);
    if (f.empty()) {
      *folder = nullptr;
      return E_FAIL;
    }
    *folder = new ShellItem(f);
    return S_OK;
  }
  HRESULT GetCurrentSelection(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!FShowing) return E_FAIL;
    // Read from the name edit and not from the list, so a typed name counts as well. With several
    // names the first is taken.
    auto names = TypedNames(WindowText(FShowing->name));
    if (names.empty()) return E_FAIL;
    *item = new ShellItem(Normal(Join(FShowing->folder, names[0])));
    return S_OK;
  }
  HRESULT SetFileName(LPCWSTR name) override {
    FFileName = name ? name : u"";
    if (FShowing) SetWindowTextW(FShowing->name, FFileName.c_str());
    return S_OK;
  }
  HRESULT GetFileName(LPWSTR* name) override {
    if (!name) return E_POINTER;
    // While the dialog is shown this is the text of the edit, including the quotes around several
    // names; otherwise it is the name last set.
    std::u16string t = FShowing ? WindowText(FShowing->name) : FFileName;
    auto* mem = static_cast<char16_t*>(CoTaskMemAlloc((t.size() + 1) * sizeof(char16_t)));
    std::memcpy(mem, t.c_str(), (t.size() + 1) * sizeof(char16_t));
    *name = mem;
    return S_OK;
  }
  HRESULT SetTitle(LPCWSTR title) override {
    FTitle = title ? title : u"";
    return S_OK;
  }
  HRESULT SetOkButtonLabel(LPCWSTR text) override {
    FOkLabel = text ? text : u"";
    return S_OK;
  }
  HRESULT SetFileNameLabel(LPCWSTR label) override {
    FNameLabel = label ? label : u"";
    return S_OK;
  }
  HRESULT GetResult(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (FResults.empty()) return E_FAIL;
    *item = new ShellItem(FResults[0]);
    return S_OK;
  }
  HRESULT AddPlace(IShellItem* item, FDAP) override { return item ? S_OK : E_INVALIDARG; }
  HRESULT SetDefaultExtension(LPCWSTR extension) override {
    FDefExt = extension ? extension : u"";
    return S_OK;
  }
  HRESULT Close(HRESULT) override {
    if (!FShowing) return E_FAIL;
    // Ends the loop without ok, so Show answers as for a cancelled dialog; the code passed in is
    // not carried over.
    FShowing->done = true;
    return S_OK;
  }
  HRESULT SetClientGuid(const GUID&) override { return S_OK; }
  HRESULT ClearClientData() override { return S_OK; }
  HRESULT SetFilter(void*) override { return E_NOTIMPL; }
  HRESULT GetResults(IShellItemArray** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (FResults.empty()) return E_FAIL;
    *items = new ShellItemArray(FResults);
    return S_OK;
  }
  HRESULT GetSelectedItems(IShellItemArray** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (!FShowing) return E_FAIL;
    std::vector<std::u16string> paths;
    // An empty name edit gives an empty array here, not a failure.
    for (auto& n : TypedNames(WindowText(FShowing->name)))
      paths.push_back(Normal(Join(FShowing->folder, n)));
    *items = new ShellItemArray(paths);
    return S_OK;
  }

private:
  // Takes the path out of an item of this file's own class. A null or foreign item is refused and
  // out is left as it was.
  static HRESULT PathOf(IShellItem* item, std::u16string& out) {
    auto* s = dynamic_cast<ShellItem*>(item);
    if (!s) return E_INVALIDARG;
    out = s->Path();
    return S_OK;
  }
  // Runs the chooser with this dialog's state visible to the Get... calls meanwhile.
  bool RunChooserFor(ChooserParams& p, std::vector<std::u16string>& files) {
    // A hook already set is kept and runs after FShowing is in place, so that it can use the
    // Get... calls.
    auto init = p.onInit;
    p.onInit = [this, init](HWND child) {
      // The first moment when the window exists and carries its Chooser; the child's parent is the
      // dialog window.
      FShowing = ChooserOf(GetParent(child));
      if (init) init(child);
    };
    return RunChooser(p, files, nullptr);
  }

  OleWindow FOle{this};
  std::u16string FTitle, FFolder, FDefaultFolder, FFileName, FDefExt, FOkLabel, FNameLabel;
  std::vector<std::pair<std::u16string, std::u16string>> FTypes;
  UINT FTypeIndex = 1;
  DWORD FOptions = 0;
  // Each entry pairs a cookie with a sink on which one reference is held.
  std::vector<std::pair<DWORD, IFileDialogEvents*>> FSinks;
  DWORD FNextCookie = 0;
  std::vector<std::u16string> FResults;
  // Set just while Show runs; it points into RunChooser's stack frame and is not owned.
  Chooser* FShowing = nullptr;
};

// ---------------------------------------------------------------------------
// Shell allocator and desktop folder

class TaskMalloc final : public IMalloc {
public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // The one allocator is a static object, so the count is fixed and Release destroys nothing.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void* Alloc(size_t bytes) override { return CoTaskMemAlloc(bytes); }
  // Fits the blocks of Alloc, since CoTaskMemAlloc takes them from malloc.
  void* Realloc(void* memory, size_t bytes) override { return std::realloc(memory, bytes); }
  void Free(void* memory) override { CoTaskMemFree(memory); }
  // The size and the origin of a block are not recorded; -1 says unknown in both calls.
  size_t GetSize(void*) override { return static_cast<size_t>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

// Layout: a 16-bit length that counts itself, the path with its zero, then a zero length that ends
// the list. "/d" takes 6 bytes of text, a length of 8 and 10 bytes in all. The caller frees it
// with CoTaskMemFree.
LPITEMIDLIST MakeIdList(const std::u16string& path) {
  size_t bytes = (path.size() + 1) * sizeof(char16_t);
  // The length has to fit its 16-bit field.
  if (bytes + sizeof(WORD) > 0xFFFF) return nullptr;
  auto* mem = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(WORD) + bytes + sizeof(WORD)));
  if (!mem) return nullptr;
  WORD cb = static_cast<WORD>(sizeof(WORD) + bytes);
  std::memcpy(mem, &cb, sizeof(WORD));
  std::memcpy(mem + sizeof(WORD), path.c_str(), bytes);
  std::memset(mem + cb, 0, sizeof(WORD));
  return reinterpret_cast<LPITEMIDLIST>(mem);
}

// Turns paths into identifier lists. Like the allocator it is one static object with a fixed
// count.
class DesktopFolder final : public IShellFolder {
public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT ParseDisplayName(HWND, void*, LPWSTR name, ULONG* eaten, LPITEMIDLIST* list,
                           ULONG* attributes) override {
    if (!name || !list) return E_INVALIDARG;
    *list = nullptr;
    std::u16string n = name;
    // A full path to something that exists is required; relative names are refused.
    if (n.empty() || n[0] != u'/' || !Exists(n)) return E_INVALIDARG;
    *list = MakeIdList(Normal(n));
    if (eaten) *eaten = static_cast<ULONG>(n.size());
    if (attributes) *attributes = 0;
    return *list ? S_OK : E_OUTOFMEMORY;
  }
};

// The reverse of MakeIdList; it reads the first entry of the list.
std::u16string PathOfIdList(PCIDLIST_ABSOLUTE list) {
  if (!list) return u"";
  const auto* b = reinterpret_cast<const BYTE*>(list);
  WORD cb;
  std::memcpy(&cb, b, sizeof(WORD));
  // An entry too short for a single unit gives no path; this includes the bare end mark with
  // length 0.
  if (cb < sizeof(WORD) + sizeof(char16_t)) return u"";
  size_t units = (cb - sizeof(WORD)) / sizeof(char16_t);
  std::u16string path(units, u'\0');
  std::memcpy(path.data(), b + sizeof(WORD), units * sizeof(char16_t));
  // Cuts the text at its first zero, since the stored length covers the closing one: a length of 8
  // gives 3 units, of which "/d" remains.
  path.resize(std::char_traits<char16_t>::length(path.c_str()));
  return path;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

bool operator==(const GUID& a, const GUID& b) {
  // The fields of a GUID fill its 16 bytes without gaps, so comparing the bytes is enough.
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

const CLSID CLSID_FileOpenDialog = {
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IFileDialog = {
    0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
const IID IID_IFileOpenDialog = {
    0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
const IID IID_IShellItem = {
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
const IID IID_IShellItemArray = {
    0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
const IID IID_IOleWindow = {
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CLSIDFromString(LPCWSTR text, CLSID* guid) {
  if (!text || !guid) return E_INVALIDARG;
  std::u16string t = text;
  // Digits of each field: 8, 4, 4, then 4 and 12 making up the last eight bytes.
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' ||
      t[19] != u'-' || t[24] != u'-')
    return E_INVALIDARG;
  std::vector<int> digits;
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    // Units beyond ASCII are sorted out before the cast: cut to one byte, U+0130 would pass for
    // the digit 0.
    int v = t[i] < 128 ? HexDigitValue(static_cast<char>(t[i])) : -1;
    if (v < 0) return E_INVALIDARG;
    digits.push_back(v);
  }
  // Reads count hexadecimal digits from a place in the row without dashes: 1 and F give 1 * 16 +
  // 15 = 31.
  auto number = [&](size_t from, size_t count) {
    uint32_t n = 0;
    for (size_t i = from; i < from + count; ++i)
      n = n * 16 + static_cast<uint32_t>(digits[i]);
    return n;
  };
  CLSID g{};
  g.Data1 = number(0, 8);
  g.Data2 = static_cast<uint16_t>(number(8, 4));
  g.Data3 = static_cast<uint16_t>(number(12, 4));
  // Two digits for each byte: byte 0 takes digits 16 and 17, byte 7 takes 30 and 31. guid is
  // written after this, so bad text leaves it unchanged.
  for (size_t b = 0; b < 8; ++b)
    g.Data4[b] = static_cast<uint8_t>(number(16 + 2 * b, 2));
  *guid = g;
  return S_OK;
}

void* CoTaskMemAlloc(size_t bytes) {
  // malloc(0) may return null, which callers would take for a lack of memory.
  return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* memory) {
  std::free(memory);
}

HRESULT CoInitialize(void*) {
  return S_OK;
}

void CoUninitialize() {}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid,
                         void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Being made part of another object (aggregation) is not supported.
  if (outer) return E_NOINTERFACE;
  if (!(clsid == CLSID_FileOpenDialog)) return REGDB_E_CLASSNOTREG;
  auto* d = new FileOpenDialog();
  HRESULT hr = d->QueryInterface(iid, object);
  // Drops the reference from creation. After a successful query the caller holds the one left;
  // after a failed one the object is deleted here.
  d->Release();
  return hr;
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void*, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The path has to be a full one, but it need not exist.
  if (!path || path[0] != u'/') return E_INVALIDARG;
  auto* item = new ShellItem(Normal(path));
  HRESULT hr = item->QueryInterface(iid, out);
  item->Release();
  return hr;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  return RunOpenFileName(ofn, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
  return RunOpenFileName(ofn, true);
}

DWORD CommDlgExtendedError() {
  // The value belongs to the calling thread and tells of its last open or save dialog.
  return gExtendedError;
}

HRESULT SHGetMalloc(IMalloc** malloc) {
  // A static object, so the pointer stays valid however often callers release it.
  static TaskMalloc allocator;
  if (!malloc) return E_POINTER;
  *malloc = &allocator;
  return S_OK;
}

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  static DesktopFolder desktop;
  if (!folder) return E_POINTER;
  *folder = &desktop;
  return S_OK;
}

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info) return nullptr;
  ChooserParams p;
  p.owner = info->hwndOwner;
  p.pickFolders = true;
  p.title = info->lpszTitle ? info->lpszTitle : u"";
  p.fileNameLabel = u"&Folder:";
  // Without a root the text is empty: the browser then starts in the current directory and may go
  // anywhere.
  std::u16string root = PathOfIdList(info->pidlRoot);
  if (!root.empty()) p.folder = root;
  p.onInit = [info](HWND child) {
    // The callback gets the dialog window, not the hidden child, and can send BFFM_SETSELECTIONW
    // to it at once because the Chooser is already attached.
    if (info->lpfn) info->lpfn(GetParent(child), BFFM_INITIALIZED, 0, info->lParam);
  };
  // The browser stays within its root.
  if (!root.empty())
    p.onFolderChanging = [root](const std::u16string& f) {
      // The added slash keeps neighbours out: the root "/a" admits "/a/b" but not "/ab".
      return f == root || f.rfind(root + u"/", 0) == 0;
    };
  std::vector<std::u16string> chosen;
  if (!RunChooser(p, chosen, nullptr) || chosen.empty()) return nullptr;
  if (info->pszDisplayName) {
    std::u16string n = chosen[0].substr(chosen[0].rfind(u'/') + 1);
    // The root folder has no last part, so its path serves as the name.
    if (n.empty()) n = chosen[0];
    // Room for the closing zero is left in a buffer of 260 units.
    n = n.substr(0, 259);
    std::memcpy(info->pszDisplayName, n.c_str(), (n.size() + 1) * sizeof(char16_t));
  }
  // The caller owns the list and frees it with CoTaskMemFree or the shell allocator.
  return MakeIdList(chosen[0]);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!path) return FALSE;
  std::u16string p = PathOfIdList(list);
  // A path that would not fit into 260 units with its zero fails with an empty text instead of
  // being cut.
  if (p.empty() || p.size() >= 260) {
    path[0] = 0;
    return FALSE;
  }
  std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(char16_t));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Helpers of the dialogs

HWND vctl::DialogControl(HWND dlg, LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w,
                         int h, int id, DWORD exStyle) {
  // For a child window the menu parameter carries the control id.
  HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  // TabStops walks the children in z-order, so putting each new control at the bottom makes the
  // order of creation the tab order.
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return c;
}

void vctl::RunDialogLoop(HWND dlg, const bool& done) {
  CallDialogHook(dlg);
  MSG m;
  // done is a reference into the dialog's state and is read anew each time round, as message
  // handlers and the hook may set it.
  while (!done) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      CallDialogHook(dlg);
      if (done) break;
      // The hook may have posted messages. They are looked for before waiting, so that the loop
      // does not go to sleep while work is queued.
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    bool forDlg = m.hwnd == dlg || IsChild(dlg, m.hwnd);
    // Just keyboard and mouse messages are held back from other windows; painting, timers and the
    // like still reach them, so they stay alive behind the dialog.
    bool input = (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                 (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST);
    // Popups of the dialog's own controls (a dropped list) keep their mouse input.
    if (input && !forDlg && !(m.message >= WM_MOUSEFIRST && GetCapture())) continue;
    // IsDialogMessageW dispatches what it takes, so such a message must not be dispatched again
    // below.
    if (forDlg && IsDialogMessageW(dlg, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}
