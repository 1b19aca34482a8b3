// Open, font and folder dialogs over the window system's common dialogs.
#include "platform/framework/Dialogs.h"

#include "platform/win/CommDlg.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cstring>
#include <vector>

namespace {

// The "name|spec|name|spec" filter as pairs.
std::vector<std::pair<std::u16string, std::u16string>> SplitFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::pair<std::u16string, std::u16string>> r;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    r.emplace_back(AnsiToWide(parts[i]), AnsiToWide(parts[i + 1]));
  return r;
}

std::string NameOf(IShellItem* item) {
  LPWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) &&
      FAILED(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name)))
    return "";
  std::string r = WideToAnsi(name);
  CoTaskMemFree(name);
  return r;
}

} // namespace

HWND TCommonDialog::OwnerWindow() {
  if (TCustomForm* f = Screen->GetActiveForm(); f && f->HandleAllocated()) return f->GetHandle();
  return Application->GetHandle();
}

TOpenDialog::TOpenDialog(TComponent* owner)
    : TCommonDialog(owner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetInitialDir(const std::string& value) {
  FInitialDir = value;
  if (FInitialDir.size() > 1 && FInitialDir.back() == '/') FInitialDir.pop_back();
}

bool TOpenDialog::UseItemDialog() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  return GetVersionExA(&v) && v.dwMajorVersion >= 6;
}

bool TOpenDialog::Execute() {
  if (OnShow) OnShow(this);
  HWND owner = OwnerWindow();
  bool r = UseItemDialog() && !(Options & ofOldStyleDialog) ? ExecuteItemDialog(owner)
                                                           : ExecuteClassic(owner);
  if (OnClose) OnClose(this);
  return r;
}

bool TOpenDialog::ExecuteItemDialog(HWND owner) {
  IFileOpenDialog* d = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&d))))
    return false;
  auto filters = SplitFilter(Filter);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (auto& f : filters) specs.push_back({f.first.c_str(), f.second.c_str()});
  std::u16string ext = AnsiToWide(DefaultExt), name = AnsiToWide(ExtractFileName(FileName)),
                 title = AnsiToWide(Title);
  if (!ext.empty()) d->SetDefaultExtension(ext.c_str());
  if (!name.empty()) d->SetFileName(name.c_str());
  if (!title.empty()) d->SetTitle(title.c_str());
  std::string folder = !FInitialDir.empty() ? FInitialDir : ExtractFilePath(FileName);
  if (!folder.empty()) {
    IShellItem* item = nullptr;
    std::u16string wf = AnsiToWide(ExpandFileName(folder));
    if (SUCCEEDED(SHCreateItemFromParsingName(wf.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&item)))) {
      d->SetFolder(item);
      item->Release();
    }
  }
  if (!specs.empty()) {
    d->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    d->SetFileTypeIndex(static_cast<UINT>(FilterIndex));
  }
  DWORD fos = 0;
  if (Options & ofAllowMultiSelect) fos |= FOS_ALLOWMULTISELECT;
  if (Options & ofFileMustExist) fos |= FOS_FILEMUSTEXIST;
  if (Options & ofPathMustExist) fos |= FOS_PATHMUSTEXIST;
  if (Options & ofNoChangeDir) fos |= FOS_NOCHANGEDIR;
  d->SetOptions(fos);
  bool ok = SUCCEEDED(d->Show(owner));
  if (ok) {
    FFiles->Clear();
    IShellItemArray* items = nullptr;
    if ((Options & ofAllowMultiSelect) && SUCCEEDED(d->GetResults(&items))) {
      IEnumShellItems* e = nullptr;
      if (SUCCEEDED(items->EnumItems(&e))) {
        IShellItem* item = nullptr;
        ULONG got = 0;
        while (e->Next(1, &item, &got) == S_OK && got == 1) {
          FFiles->Add(NameOf(item));
          item->Release();
        }
        e->Release();
      }
      items->Release();
    } else {
      IShellItem* item = nullptr;
      ok = SUCCEEDED(d->GetResult(&item));
      if (ok) {
        FFiles->Add(NameOf(item));
        item->Release();
      }
    }
    if (FFiles->GetCount() > 0) FileName = FFiles->Get(0);
    UINT index = 1;
    d->GetFileTypeIndex(&index);
    FilterIndex = static_cast<int32_t>(index);
  }
  d->Release();
  return ok;
}

bool TOpenDialog::ExecuteClassic(HWND owner) {
  auto filters = SplitFilter(Filter);
  std::u16string filter;
  for (auto& f : filters) filter += f.first + u'\0' + f.second + u'\0';
  filter.push_back(u'\0');
  std::vector<char16_t> file(32768, u'\0');
  std::u16string initial = AnsiToWide(FileName);
  std::copy(initial.begin(), initial.begin() + std::min<size_t>(initial.size(), 32000), file.begin());
  std::u16string dir = AnsiToWide(FInitialDir), title = AnsiToWide(Title), ext = AnsiToWide(DefaultExt);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = (Options & 0xFFFF) | OFN_EXPLORER;
  if (!RunClassic(&ofn)) return false;
  FFiles->Clear();
  std::u16string first(file.data());
  const char16_t* p = file.data() + first.size() + 1;
  if (!*p) {
    FFiles->Add(WideToAnsi(first));
  } else {
    for (; *p; p += std::char_traits<char16_t>::length(p) + 1)
      FFiles->Add(WideToAnsi(first + u"/" + p));
  }
  FileName = FFiles->Get(0);
  FilterIndex = static_cast<int32_t>(ofn.nFilterIndex);
  if (ofn.Flags & OFN_EXTENSIONDIFFERENT) Options |= ofExtensionDifferent;
  else Options &= ~static_cast<TOpenOptions>(ofExtensionDifferent);
  return true;
}

BOOL TOpenDialog::RunClassic(OPENFILENAMEW* ofn) {
  return GetOpenFileNameW(ofn);
}

bool TSaveDialog::Execute() {
  if (OnShow) OnShow(this);
  bool r = ExecuteClassic(OwnerWindow());
  if (OnClose) OnClose(this);
  return r;
}

BOOL TSaveDialog::RunClassic(OPENFILENAMEW* ofn) {
  return GetSaveFileNameW(ofn);
}

bool TFontDialog::Execute() {
  if (OnShow) OnShow(this);
  LOGFONTW lf{};
  lf.lfHeight = FFont.GetHeight();
  lf.lfWeight = (FFont.GetStyle() & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (FFont.GetStyle() & fsItalic) ? 1 : 0;
  lf.lfUnderline = (FFont.GetStyle() & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (FFont.GetStyle() & fsStrikeOut) ? 1 : 0;
  std::u16string face = AnsiToWide(FFont.GetName()).substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow();
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | (ShowEffects ? CF_EFFECTS : 0);
  if (MinFontSize > 0 || MaxFontSize > 0) {
    cf.Flags |= CF_LIMITSIZE;
    cf.nSizeMin = MinFontSize;
    cf.nSizeMax = MaxFontSize > 0 ? MaxFontSize : 1000;
  }
  bool ok = ChooseFontW(&cf);
  if (ok) {
    FFont.SetName(WideToAnsi(lf.lfFaceName));
    FFont.SetHeight(lf.lfHeight);
    FFont.SetStyle(static_cast<TFontStyles>((lf.lfWeight >= FW_SEMIBOLD ? fsBold : 0) |
                                            (lf.lfItalic ? fsItalic : 0) |
                                            (lf.lfUnderline ? fsUnderline : 0) |
                                            (lf.lfStrikeOut ? fsStrikeOut : 0)));
  }
  if (OnClose) OnClose(this);
  return ok;
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
  IMalloc* shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc))) return false;
  LPITEMIDLIST rootList = nullptr;
  if (!root.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
      std::u16string r = AnsiToWide(ExpandFileName(root));
      desktop->ParseDisplayName(nullptr, nullptr, r.data(), nullptr, &rootList, nullptr);
      desktop->Release();
    }
  }
  std::u16string title = AnsiToWide(caption);
  std::u16string start = AnsiToWide(directory.empty() ? std::string() : ExpandFileName(directory));
  std::vector<char16_t> display(260, u'\0');
  BROWSEINFOW bi{};
  if (TCustomForm* f = Screen->GetActiveForm(); f && f->HandleAllocated()) bi.hwndOwner = f->GetHandle();
  bi.pidlRoot = rootList;
  bi.pszDisplayName = display.data();
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  if (!start.empty()) {
    bi.lpfn = [](HWND wnd, UINT msg, LPARAM, LPARAM data) {
      if (msg == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
      return 0;
    };
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
  }
  LPITEMIDLIST chosen = SHBrowseForFolderW(&bi);
  bool ok = false;
  if (chosen) {
    std::vector<char16_t> path(260, u'\0');
    ok = SHGetPathFromIDListW(chosen, path.data());
    if (ok) directory = WideToAnsi(path.data());
    shellMalloc->Free(chosen);
  }
  if (rootList) shellMalloc->Free(rootList);
  shellMalloc->Release();
  return ok;
}
