// The folder browser over the shell's SHBrowseForFolderW and its item-id lists.
#include "widgets/UcFileCtrl.h"

#include "platform/framework/Dialogs.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include <vector>

namespace {

// Shows the shell's folder browser and turns the chosen item-id list into a path, or leaves the
// whole job to the framework's ANSI dialog. The other task windows are disabled while the browser
// is open, and from then on both ways out run release.
constexpr size_t kMaxPath = 260;

// Opens the browser at the folder its data names.
int BrowseCallback(HWND wnd, UINT message, LPARAM, LPARAM data) {
  // The 1 says that data is a path string; 0 would mean an item-id list.
  if (message == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, 1, data);
  return 0;
}

} // namespace

bool WideSelectDirectory(const std::u16string& caption, const std::u16string& root,
                         std::u16string& directory) {
  if (!WideApiAvailable) {
    std::string ansi = WideToAnsi(directory);
    bool chosen = SelectDirectory(WideToAnsi(caption), WideToAnsi(root), ansi);
    directory = AnsiToWide(ansi);
    return chosen;
  }
  if (!WideDirectoryExists(directory)) directory.clear();
  IMalloc* shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return false;
  auto* displayName = static_cast<LPWSTR>(shellMalloc->Alloc(kMaxPath * sizeof(char16_t)));
  if (!displayName) {
    shellMalloc->Release();
    return false;
  }
  LPITEMIDLIST rootList = nullptr;
  if (!root.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
      // ParseDisplayName takes a writable string, so it gets a copy of the const root.
      std::u16string name = root;
      desktop->ParseDisplayName(Application->GetHandle(), nullptr, name.data(), nullptr, &rootList,
                                nullptr);
      desktop->Release();
    }
  }
  BROWSEINFOW info{};
  if (TCustomForm* active = Screen->GetActiveForm(); active && active->HandleAllocated())
    info.hwndOwner = active->GetHandle();
  info.pidlRoot = rootList;
  info.pszDisplayName = displayName;
  info.lpszTitle = caption.c_str();
  info.ulFlags = Win32MajorVersion >= 5 ? BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE
                                        : BIF_RETURNONLYFSDIRS;
  // The callback gets a pointer into directory, which stays valid because directory is assigned
  // only after the browser has returned.
  if (!directory.empty()) {
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(directory.c_str());
  }
  bool chosen = false;
  TTaskWindowList windows = DisableTaskWindows(nullptr);
  // The allocator is released last, since it must first free the root list and the name buffer.
  auto release = [&] {
    EnableTaskWindows(windows);
    if (rootList) shellMalloc->Free(rootList);
    shellMalloc->Free(displayName);
    shellMalloc->Release();
  };
  try {
    if (LPITEMIDLIST list = WideSHBrowseForFolder(&info)) {
      chosen = true;
      // Room for 260 characters and a terminator; the zero fill keeps the buffer terminated from
      // the start.
      std::vector<char16_t> path(kMaxPath + 1, u'\0');
      WideSHGetPathFromIDList(list, path.data());
      shellMalloc->Free(list);
      directory = path.data();
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  return chosen;
}
