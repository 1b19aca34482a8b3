// The open, folder and font dialogs answered from the dialog hook: typed names with the
// default extension, folders opened by name, wildcards, must-exist checks with their
// message box, multiple selection, cancel, the classic record's results and hook
// notifications, and the item-based dialog's events.
#include "platform/framework/Dialogs.h"

#include "platform/win/CommDlg.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"

#include "platform/framework/tests/DialogScript.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test gets its own FDir, so what one test types or creates in the folder can't change the
// entries another one counts on.
class DialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* f : {"a.txt", "b.txt", "c.doc"})
      FDir.Write(f, "x");
    // The subfolder sorts out two behaviours of the typed name: "sub" has to be entered as a
    // folder, while a file name has to end the dialog.
    std::filesystem::create_directory(FDir.Path() / "sub");
    FRoot = FDir.Path().string();
  }
  TempFolder FDir;
  std::string FRoot;
};

// Each case runs a fresh dialog against its own script. Two checks work together: Execute's result
// shows how the dialog ended, and Done shows that it did not end before every step was used.
TEST_F(DialogsTest, OpenDialogTakesTypedNamesFoldersAndWildcards) {
  struct Case {
    // Passed to SCOPED_TRACE, so a failure in the shared loop body says which case it came from.
    const char* name;
    TOpenOptions options;
    // One step runs per idle moment of whichever dialog loop is running. In "must exist" the
    // second step, Return, therefore goes to the message box and the third to the open dialog
    // again.
    std::vector<Step> steps;
    bool result;
    // The order matters: "classic" types b.txt before a.txt and expects them back in that order.
    // It stays empty for a cancelled dialog.
    std::vector<std::string> files; // relative to the folder
  };
  std::vector<Case> cases = {
      {"default extension", ofFileMustExist, {Enter(u"a")}, true, {"a.txt"}},
      {"folder then file", 0, {Enter(u"sub"), Enter(u"new.txt")}, true, {"sub/new.txt"}},
      {"wildcard filter first",
       ofFileMustExist,
       {Enter(u"*.doc"), Enter(u"c.doc")},
       true,
       {"c.doc"}},
      // A missing file: the message box is answered, then an existing name is typed.
      {"must exist",
       ofFileMustExist,
       {Enter(u"zzz.txt"), Key(VK_RETURN), Enter(u"b.txt")},
       true,
       {"b.txt"}},
      {"several", ofAllowMultiSelect, {Enter(u"\"a.txt\" \"c.doc\"")}, true, {"a.txt", "c.doc"}},
      {"cancel", 0, {Key(VK_ESCAPE)}, false, {}},
      {"classic",
       ofOldStyleDialog | ofAllowMultiSelect,
       {Enter(u"\"b.txt\" \"a.txt\"")},
       true,
       {"b.txt", "a.txt"}},
      {"classic single", ofOldStyleDialog | ofFileMustExist, {Enter(u"b")}, true, {"b.txt"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenDialog d(nullptr);
    d.Filter = "Text files|*.txt|All files|*";
    d.DefaultExt = "txt";
    // The trailing slash is deliberate input. The expected names are FRoot + "/" + file, so a
    // dialog that merely appended another slash would fail the comparison.
    d.SetInitialDir(FRoot + "/");
    d.Options = c.options;
    // Must be alive during Execute, since its constructor installs the hook and its destructor
    // clears it. If the dialog is still open after the last step, the script sends Escape, so a
    // name wrongly turned down ends in a false result and not in a hang.
    Script s(c.steps);
    EXPECT_EQ(d.Execute(), c.result);
    EXPECT_TRUE(s.Done());
    std::vector<std::string> got;
    if (c.result)
      for (int32_t i = 0; i < d.GetFiles()->GetCount(); ++i)
        got.push_back(d.GetFiles()->Get(i));
    std::vector<std::string> want;
    for (auto& f : c.files)
      want.push_back(FRoot + "/" + f);
    EXPECT_EQ(got, want);
    // want is empty in the cancelled case, so want[0] may be read only after a successful run.
    if (c.result) {
      EXPECT_EQ(d.FileName, want[0]);
    }
  }
}

TEST_F(DialogsTest, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  TSaveDialog d(nullptr);
  d.DefaultExt = "dorv";
  d.Filter = "Vellumor database (*.dorv)|*.dorv|Any File (*.*)|*.*";
  d.SetInitialDir(FRoot);
  d.Options = ofHideReadOnly | ofEnableSizing | ofOverwritePrompt;
  d.Title = "Save Vellumor database to import into";
  auto press = [](int button) {
    // Clicks the button by its control id in the window the hook was given, so the answer does not
    // depend on which button has the focus.
    return [button](HWND box) { SendMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0); };
  };
  {
    // An existing file: the question is answered No, then a new name is typed.
    Script s({Enter(u"a.txt"), press(IDNO), Enter(u"fresh")});
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(s.Done());
  }
  // "fresh" has no extension and gets DefaultExt, giving "fresh.dorv". The a.txt answered with No
  // must leave no trace in FileName.
  EXPECT_EQ(d.FileName, FRoot + "/fresh.dorv");
  {
    Script s({Enter(u"b.txt"), press(IDYES)}); // replace it
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(s.Done());
  }
  // The typed extension wins: "b.txt" stays as it is although DefaultExt is "dorv".
  EXPECT_EQ(d.FileName, FRoot + "/b.txt");
}

TEST_F(DialogsTest, ClassicRecordReportsOffsetsAndItsHookCanRefuseTheFile) {
  // The record's hook is a plain function pointer, so its lambda can't capture. It can reach these
  // two only because they are static, and being static they must be reset at the start of the
  // test.
  static std::vector<UINT> notes;
  static int refusals;
  notes.clear();
  refusals = 1;
  // The length is given because the text holds null characters: without it the string would stop
  // after "Docs". The 19 are 5 + 6 + 4 + 2 for the four terminated parts, one for the written
  // final null, and one for the literal's own terminator.
  std::u16string filter = std::u16string(u"Docs\0*.doc\0All\0*\0\0", 19);
  std::u16string dir = UTF8Decode(FRoot);
  std::vector<char16_t> file(300, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = filter.c_str();
  // Filter indexes count from 1, so 2 is the "All" pair.
  ofn.nFilterIndex = 2;
  // The buffer is both input and output. Being all zero it proposes no file name, and the chosen
  // path is written into it.
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = 300;
  ofn.lpstrInitialDir = dir.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
  ofn.lpfnHook = [](HWND child, UINT msg, WPARAM, LPARAM lp) -> UINT_PTR {
    if (msg != WM_NOTIFY) return 0;
    auto* n = reinterpret_cast<OFNOTIFYW*>(lp);
    notes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_FILEOK) {
      char16_t path[300] = {};
      // The hook is handed a child window of the dialog, so the request for the path goes to its
      // parent.
      SendMessageW(GetParent(child), CDM_GETFILEPATH, 300, reinterpret_cast<LPARAM>(path));
      EXPECT_EQ(std::u16string(path).substr(std::u16string(path).rfind(u'/')), u"/c.doc");
      // Returning 1 keeps the dialog open. With refusals at 1, the first file is refused and the
      // count drops to 0; the second finds 0 and is let through. That is why the script types
      // c.doc twice and two CDN_FILEOK notes are expected.
      if (refusals-- > 0) return 1;
    }
    return 0;
  };
  Script s({Enter(u"c.doc"), Enter(u"c.doc")});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  std::u16string path = file.data();
  EXPECT_EQ(path, dir + u"/c.doc");
  // The offsets are indexes into the returned path: for "/t/c.doc" the name starts at 3 and the
  // extension, after its dot, at 5.
  EXPECT_EQ(path.substr(ofn.nFileOffset), u"c.doc");
  EXPECT_EQ(path.substr(ofn.nFileExtension), u"doc");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(notes.front(), CDN_INITDONE);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), CDN_FILEOK), 2);
  // A buffer too small for the result fails with the size needed.
  ofn.nMaxFile = 4;
  // Dropping OFN_ENABLEHOOK keeps the record's hook out of this second run, although lpfnHook is
  // still set.
  ofn.Flags = OFN_EXPLORER;
  Script s2({Enter(u"c.doc")});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(DialogsTest, ClassicWayOnAnOlderVersionAsksCanCloseAndWhichItemsToList) {
  // This is a global of the whole process, so it has to be put back before the test ends. The
  // Execute check is an EXPECT and not an ASSERT because an ASSERT that failed would return before
  // the line that does so.
  Win32MajorVersion = 5;
  TOpenDialog d(nullptr);
  d.Filter = "All files|*";
  d.SetInitialDir(FRoot);
  // Asks for the include notifications that OnIncludeItem answers.
  d.Options = ofEnableIncludeNotify;
  std::vector<std::string> asked;
  d.OnCanClose = [&](TObject*, bool& canClose) {
    asked.push_back(d.FileName);
    // The size is taken after the push: the first file gives 1 and is refused, the second gives 2
    // and closes the dialog.
    canClose = asked.size() > 1;
  };
  d.OnIncludeItem = [](TObject*, const OFNOTIFYEXW& n, bool& include) {
    char16_t path[260];
    // A failed ASSERT here returns only from this lambda, not from the test.
    ASSERT_TRUE(SHGetPathFromIDListW(n.pidl, path));
    include = std::u16string(path).find(u"b.txt") == std::u16string::npos;
  };
  std::vector<std::u16string> listed;
  // The first step only reads the list and presses nothing, so the dialog stays open for the two
  // names that follow.
  Script s({[&](HWND dlg) { listed = ListedEntries(dlg); }, Enter(u"a.txt"), Enter(u"c.doc")});
  EXPECT_TRUE(d.Execute());
  Win32MajorVersion = 6;
  // b.txt exists in the folder but is missing here because OnIncludeItem left it out. The parent
  // entry and the subfolder come before the files.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"..", u"sub/", u"a.txt", u"c.doc"}));
  EXPECT_EQ(asked, (std::vector<std::string>{FRoot + "/a.txt", FRoot + "/c.doc"}));
  EXPECT_EQ(d.FileName, FRoot + "/c.doc");
}

// An event sink that records what the item-based dialog tells it.
class Sink final : public IFileDialogEvents {
public:
  // Offers no other interfaces; the pointer handed to Advise is the one the dialog uses.
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++Refs; }
  // Counts without deleting, because the sink is a local variable of the test.
  ULONG Release() override { return --Refs; }
  HRESULT OnFileOk(IFileDialog* d) override {
    IShellItem* item = nullptr;
    d->GetResult(&item);
    LPWSTR name = nullptr;
    item->GetDisplayName(SIGDN_NORMALDISPLAY, &name);
    Log.push_back(u"ok:" + std::u16string(name));
    // The name is allocated for the caller, so it is freed here, after Log has taken its copy. The
    // item is likewise released by whoever asked for it.
    CoTaskMemFree(name);
    item->Release();
    // The answer depends on the whole log, this entry included. After "folder:sub", x.txt makes
    // the size 2 and gets S_FALSE; y.txt makes it 3 and gets S_OK. Any extra logged event would
    // shift which file is refused.
    return Log.size() < 3 ? S_FALSE : S_OK; // refuse the first file
  }
  HRESULT OnFolderChanging(IFileDialog*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT OnFolderChange(IFileDialog* d) override {
    IShellItem* f = nullptr;
    d->GetFolder(&f);
    LPWSTR name = nullptr;
    f->GetDisplayName(SIGDN_NORMALDISPLAY, &name);
    Log.push_back(u"folder:" + std::u16string(name));
    CoTaskMemFree(name);
    f->Release();
    return S_OK;
  }
  HRESULT OnSelectionChange(IFileDialog*) override { return E_NOTIMPL; }
  HRESULT OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT OnTypeChange(IFileDialog*) override { return E_NOTIMPL; }
  HRESULT OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }
  std::vector<std::u16string> Log;
  // Starts at 1 for the test's own hold, so a count of 1 after Unadvise means the dialog has given
  // back what it took.
  ULONG Refs = 1;
};

TEST_F(DialogsTest, ItemDialogTellsItsEventsAndGivesShellItems) {
  IFileOpenDialog* d = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IFileOpenDialog, reinterpret_cast<void**>(&d)),
            S_OK);
  IShellItem* folder = nullptr;
  std::u16string dir = UTF8Decode(FRoot);
  ASSERT_EQ(SHCreateItemFromParsingName(dir.c_str(), nullptr, IID_IShellItem,
                                        reinterpret_cast<void**>(&folder)),
            S_OK);
  d->SetFolder(folder);
  // The dialog holds its own reference from SetFolder, so the test's can go at once.
  folder->Release();
  Sink sink;
  DWORD cookie = 0;
  d->Advise(&sink, &cookie);
  IOleWindow* ole = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)), S_OK);
  HWND shown = nullptr;
  // The third step asks for the window while the dialog is running, then builds an Enter step and
  // runs it on the spot. The null handle does no harm, as Enter works on the focused control and
  // ignores its argument.
  Script s({Enter(u"sub"), Enter(u"x.txt"), [ole, &shown](HWND) {
              ole->GetWindow(&shown);
              Enter(u"y.txt")(nullptr);
            }});
  EXPECT_EQ(d->Show(nullptr), S_OK);
  EXPECT_NE(shown, nullptr);
  // Released only after Show, since the script's last step calls through this pointer.
  ole->Release();
  EXPECT_EQ(sink.Log, (std::vector<std::u16string>{u"folder:sub", u"ok:x.txt", u"ok:y.txt"}));
  IShellItemArray* all = nullptr;
  ASSERT_EQ(d->GetResults(&all), S_OK);
  DWORD n = 0;
  all->GetCount(&n);
  // Only y.txt counts: the refused x.txt must not stay among the results.
  EXPECT_EQ(n, 1u);
  all->Release();
  d->Unadvise(cookie);
  EXPECT_EQ(sink.Refs, 1u);
  Script cancel({Key(VK_ESCAPE)});
  // The same dialog object is shown a second time, and cancelling it is reported as an error code,
  // not as S_OK.
  EXPECT_EQ(d->Show(nullptr), HRESULT_ERROR_CANCELLED);
  d->Release();
  void* none = nullptr;
  // An interface's id is passed where a class id belongs, so no class can be found for it.
  EXPECT_EQ(CoCreateInstance(IID_IShellItem, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &none),
            REGDB_E_CLASSNOTREG);
}

TEST_F(DialogsTest, FolderBrowserStartsAtTheGivenFolderAndStaysInItsRoot) {
  std::string dirName = FRoot + "/sub";
  Script s({Key(VK_RETURN)});
  // dirName goes in as the starting folder and comes out as the choice. Return alone accepts the
  // start, so the result equals the input.
  ASSERT_TRUE(SelectDirectory("Choose", FRoot, dirName));
  EXPECT_EQ(dirName, FRoot + "/sub");
  // Going above the root is refused; a typed folder inside it is taken.
  std::string start = FRoot + "/missing";
  // The start folder does not exist, so the browser has to begin elsewhere within the root. Typing
  // "sub" only moves there; the separate Return takes it.
  Script s2({Enter(u".."), Enter(u"sub"), Key(VK_RETURN)});
  ASSERT_TRUE(SelectDirectory("Choose", FRoot, start));
  EXPECT_EQ(start, FRoot + "/sub");
  std::string kept = FRoot;
  Script s3({Key(VK_ESCAPE)});
  EXPECT_FALSE(SelectDirectory("Choose", "", kept));
  EXPECT_EQ(kept, FRoot);
}

TEST_F(DialogsTest, FontDialogReturnsTheChosenStyleAndSize) {
  TFontDialog d(nullptr);
  d.GetFont()->SetName("Tahoma");
  d.GetFont()->SetSize(10);
  // The keys walk through the lists: Tab to the styles, two Downs to bold, Tab to the sizes, one
  // Down from 10 to 11, then Return.
  Script s({Key(VK_TAB), Key(VK_DOWN), Key(VK_DOWN), Key(VK_TAB), Key(VK_DOWN), Key(VK_RETURN)});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.GetFont()->GetName(), "Tahoma");
  EXPECT_EQ(d.GetFont()->GetStyle(), fsBold);
  EXPECT_EQ(d.GetFont()->GetSize(), 11);
  Script cancel({Key(VK_ESCAPE)});
  EXPECT_FALSE(d.Execute());
}

// The families the font dialog lists when it opens with options.
std::vector<std::u16string> ListedFamilies(TFontDialogOptions options) {
  TFontDialog d(nullptr);
  d.GetFont()->SetName("Tahoma");
  d.Options = options;
  std::vector<std::u16string> listed;
  // The single step copies the list; at the next idle moment the script has run out and sends
  // Escape, which is why Execute is expected to be false.
  Script s({[&](HWND dialog) { listed = ListedEntries(dialog); }});
  EXPECT_FALSE(d.Execute());
  return listed;
}

bool Lists(const std::vector<std::u16string>& listed, const std::u16string& family) {
  // Compares whole names, which the fixed pitch case needs: "DejaVu Sans Mono" is listed there
  // while "DejaVu Sans" must not be.
  return std::find(listed.begin(), listed.end(), family) != listed.end();
}

TEST_F(DialogsTest, FontDialogListsTheFamiliesItsOptionsAllow) {
  struct Case {
    const char* name;
    TFontDialogOptions options;
    // Families in neither list are not checked, so further fonts on the machine don't fail a case.
    std::vector<std::u16string> listed, leftOut;
  } cases[] = {
      // The installed families: names answered by another family through the font
      // configuration's aliases are not among them.
      {"every family",
       fdEffects,
       {u"Tahoma", u"Liberation Sans", u"Liberation Mono", u"DejaVu Sans", u"DejaVu Sans Mono",
        u"Marlett", u"Wingdings", u"Small Fonts", u"System"},
       {u"Arial", u"Courier New", u"Times New Roman", u"MS Sans Serif"}},
      // The tests' font configuration takes the bitmap-only faces among Wine's fonts.
      {"scalable",
       fdScalableOnly,
       {u"Tahoma", u"DejaVu Sans", u"Marlett"},
       {u"Small Fonts", u"System", u"Fixedsys"}},
      // The reader's proportional font: symbol fonts are not made for the ANSI letters.
      {"ANSI and scalable",
       fdAnsiOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly,
       {u"Tahoma", u"Liberation Sans", u"Liberation Serif", u"Liberation Mono", u"DejaVu Sans"},
       {u"Marlett", u"Webdings", u"Wingdings", u"Symbol"}},
      // The reader's monospace font.
      {"fixed pitch",
       fdAnsiOnly | fdFixedPitchOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly,
       {u"DejaVu Sans Mono", u"Liberation Mono"},
       {u"Tahoma", u"Arial", u"Times New Roman", u"DejaVu Sans", u"Liberation Sans", u"Marlett",
        u"Webdings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::u16string> listed = ListedFamilies(c.options);
    for (const auto& f : c.listed)
      EXPECT_TRUE(Lists(listed, f)) << UTF8Encode(f);
    for (const auto& f : c.leftOut)
      EXPECT_FALSE(Lists(listed, f)) << UTF8Encode(f);
  }
}

// What the monospace font dialog of the reader shows when it opens at the reader's
// default face "Courier New": the families listed, the one selected, and whether its
// sample "AaBbYyZz" is drawn in a face of fixed pitch.
struct TMonospaceDialog {
  std::vector<std::u16string> Listed;
  // Stays empty when the list has no selection.
  std::u16string Selected;
  bool SampleFixed = false;
};

TMonospaceDialog OpenMonospaceDialog(const std::u16string& face) {
  TFontDialog d(nullptr);
  d.GetFont()->SetName(WideToAnsi(face));
  d.Options = fdAnsiOnly | fdFixedPitchOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly;
  TMonospaceDialog shown;
  Script s({[&](HWND dialog) {
    shown.Listed = ListedEntries(dialog);
    HWND families = GetDlgItem(dialog, 100);
    const auto at = SendMessageW(families, LB_GETCURSEL, 0, 0);
    // A negative answer means nothing is selected. Otherwise the index fits Listed, which was read
    // from the same list box earlier in this step.
    if (at >= 0) shown.Selected = shown.Listed[static_cast<size_t>(at)];
    // The sample's font, measured: in a face of fixed pitch "i" is as wide as "M".
    HWND sample = GetDlgItem(dialog, 105);
    HDC dc = GetDC(sample);
    // A fresh device context does not carry the control's font, so it is selected before
    // measuring, and the old one is put back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(sample, WM_GETFONT, 0, 0)));
    SIZE narrow{}, wide{};
    GetTextExtentPoint32W(dc, u"iiii", 4, &narrow);
    GetTextExtentPoint32W(dc, u"MMMM", 4, &wide);
    // The test for more than 0 keeps two failed measurements, both left at 0, from passing as
    // equal widths.
    shown.SampleFixed = narrow.cx == wide.cx && narrow.cx > 0;
    SelectObject(dc, old);
    ReleaseDC(sample, dc);
    // Paints what is still pending, so the saved picture shows the dialog as it now stands.
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SavePictureToLookAt("font-dialog-monospace-" + UTF8Encode(face), dialog);
  }});
  EXPECT_FALSE(d.Execute());
  return shown;
}

TEST_F(DialogsTest, MonospaceFontDialogListsInstalledFacesAndShowsTheFaceThatIsUsed) {
  // "Courier New" is not installed: the face answering that name is.
  for (const std::u16string face : {u"Courier New", u"DejaVu Sans Mono"}) {
    SCOPED_TRACE(UTF8Encode(face));
    const TMonospaceDialog shown = OpenMonospaceDialog(face);
    EXPECT_FALSE(Lists(shown.Listed, u"Courier New"));
    EXPECT_TRUE(Lists(shown.Listed, u"Liberation Mono"));
    // The selection must be a family that is in the list: asking for "Courier New" selects
    // "Liberation Mono", while "DejaVu Sans Mono" is installed and selects itself.
    EXPECT_EQ(shown.Selected, face == u"Courier New" ? u"Liberation Mono" : face);
    EXPECT_TRUE(shown.SampleFixed);
  }
}

} // namespace
