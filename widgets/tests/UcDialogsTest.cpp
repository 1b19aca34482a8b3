// The wide open dialogs answered through the dialog hook of the off-screen backend:
// chosen files in folders and names beyond the ANSI code page and with blanks, several
// files, file types of several patterns, the default extension, must-exist refusals,
// cancel, the events of the item-based dialog, and the version checks.
#include "widgets/UcDialogs.h"

#include "platform/framework/tests/DialogScript.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test sets up a dialog, hands a Script the steps that will act on the dialog's windows, and
// then calls Execute, so whatever a step or an event handler captures is compared only after
// Execute has returned. A step gets the window showing at that moment, which is the dialog itself
// or a message box over it, and their order must match the order in which the windows ask. The
// fixture gives every test its own folder with three files and an empty subfolder, and results are
// compared as full paths below it. Win32MajorVersion is a global that some tests lower to 5 and
// must set back to 6 for the others.
class UcDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Creates the named folder and its subfolder in one call, since create_directories also makes
    // missing parents. It comes first because the files below go into that folder.
    std::filesystem::create_directories(FDir.Path() / UTF8Encode(kFolder) / "sub");
    // The extensions differ on purpose: .txt and .text belong to one file type with two patterns,
    // .doc to another, so a filter that reads only its first pattern would lose c.text.
    for (const char16_t* f : {u"日本 語.txt", u"b.doc", u"c.text"})
      FDir.Write(UTF8Encode(std::u16string(kFolder) + u"/" + f), "x");
    // Nothing is put between the two parts, so the path is right only when Wide() ends in a
    // delimiter. FFolder itself ends without one, which In relies on.
    FFolder = FDir.Wide() + kFolder;
  }
  // Joins with a forward slash, and the tests compare whole strings, so the dialogs must report
  // the same delimiter. A name may hold a subfolder, as in "sub/x.txt".
  std::u16string In(const std::u16string& name) const { return FFolder + u"/" + name; }
  // Copies the list in its order, so comparing two results also checks the order of the files.
  static std::vector<std::u16string> Items(TUcStrings* list) {
    std::vector<std::u16string> r;
    for (int32_t i = 0; i < list->GetCount(); ++i)
      r.push_back(list->Get(i));
    return r;
  }

  static constexpr const char16_t* kFolder = u"Ordner mit Blank ЖЁ";
  TempFolder FDir;
  std::u16string FFolder;
};

TEST_F(UcDialogsTest, FileOpenDialogReturnsTheChosenItems) {
  struct Case {
    const char* name;
    TFileDialogOptions options;
    std::vector<Step> steps;
    bool result;
    std::vector<std::u16string> files;
  };
  // For "default extension" the name neu has no extension and becomes neu.txt, which is accepted
  // although no such file exists, because that case does not ask for existing files. In "must
  // exist" zzz.txt is refused with a message box, the Return key closes the box, and b.doc is then
  // entered in the dialog that stayed open.
  std::vector<Case> cases = {
      {"one file", 0, {Enter(u"日本 語.txt")}, true, {u"日本 語.txt"}},
      {"several",
       fdoAllowMultiSelect,
       {Enter(u"\"日本 語.txt\" \"b.doc\"")},
       true,
       {u"日本 語.txt", u"b.doc"}},
      {"default extension", 0, {Enter(u"neu")}, true, {u"neu.txt"}},
      {"must exist",
       fdoFileMustExist,
       {Enter(u"zzz.txt"), Key(VK_RETURN), Enter(u"b.doc")},
       true,
       {u"b.doc"}},
      {"cancel", 0, {Key(VK_ESCAPE)}, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileOpenDialog d(nullptr);
    d.SetDefaultFolder(FFolder);
    d.SetDefaultExtension(u"txt");
    d.SetOptions(c.options);
    Script s(c.steps);
    EXPECT_EQ(d.Execute(), c.result);
    EXPECT_TRUE(s.Done());
    std::vector<std::u16string> want;
    for (auto& f : c.files)
      want.push_back(In(f));
    EXPECT_EQ(Items(d.GetFiles()), want);
    // The first of several files is also the single file name, and after a cancel the name is
    // empty like the list.
    EXPECT_EQ(d.GetFileName(), want.empty() ? u"" : want[0]);
  }
}

TEST_F(UcDialogsTest, FileTypesOfSeveralPatternsFilterTheListAndReportTheirIndex) {
  TFileOpenDialog d(nullptr);
  d.SetDefaultFolder(FFolder);
  TFileTypeItem* text = d.GetFileTypes()->Add();
  text->DisplayName = u"Text";
  text->FileMask = u"*.txt;*.text";
  TFileTypeItem* docs = d.GetFileTypes()->Add();
  docs->DisplayName = u"Docs";
  docs->FileMask = u"*.doc";
  int typeChanges = 0;
  d.OnTypeChange = [&](TObject*) { ++typeChanges; };
  std::vector<std::u16string> first, second;
  // CB_SETCURSEL changes the combo box without notifying its parent, so the step sends
  // CBN_SELCHANGE itself, as a choice by the user would. Without it the list would keep the first
  // filter.
  Script s({[&](HWND dlg) {
              first = ListedEntries(dlg);
              HWND types = GetDlgItem(dlg, 102);
              SendMessageW(types, CB_SETCURSEL, 1, 0);
              SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(types));
              second = ListedEntries(dlg);
            },
            Enter(u"b.doc")});
  ASSERT_TRUE(d.Execute());
  // The parent entry and the subfolder stay listed under either filter. The mask "*.txt;*.text"
  // lets two files through and hides b.doc, while the second type shows b.doc alone.
  EXPECT_EQ(first, (std::vector<std::u16string>{u"..", u"sub/", u"c.text", u"日本 語.txt"}));
  EXPECT_EQ(second, (std::vector<std::u16string>{u"..", u"sub/", u"b.doc"}));
  // Only the change made in the step counts; opening the dialog with its first type raises no
  // event.
  EXPECT_EQ(typeChanges, 1);
  // The reported index counts from one, so entry 1 of the combo box comes back as 2.
  EXPECT_EQ(d.GetFileTypeIndex(), 2u);
  EXPECT_EQ(text->GetDisplayName(), "Text");
  // An item without a display name of its own reports its class name instead.
  EXPECT_EQ(d.GetFileTypes()->Add()->GetDisplayName(), "TFileTypeItem");
}

TEST_F(UcDialogsTest, FileOkEventCanKeepTheDialogOpenAndFolderEventsNameTheFolder) {
  TFileOpenDialog d(nullptr);
  d.SetDefaultFolder(FFolder);
  std::vector<std::u16string> log;
  d.OnFolderChange = [&](TObject*) { log.push_back(u"folder " + d.GetFileName()); };
  d.OnFileOkClick = [&](TObject*, bool& canClose) {
    log.push_back(u"ok " + d.GetFileName());
    // Refuses b.doc only. The dialog then stays open, which is what lets the two remaining steps
    // run.
    canClose = d.GetFileName() != In(u"b.doc");
  };
  Script s({Enter(u"b.doc"), Enter(u"sub"), Enter(u"x.txt")});
  ASSERT_TRUE(d.Execute());
  // Entering "sub" opens that folder rather than closing the dialog, so it logs a folder event and
  // no OK event. The next name is then resolved there: x.txt becomes sub/x.txt. The start folder
  // does not appear in the log, so setting it raises no folder event.
  EXPECT_EQ(log, (std::vector<std::u16string>{u"ok " + In(u"b.doc"), u"folder " + In(u"sub"),
                                              u"ok " + In(u"sub/x.txt")}));
  EXPECT_EQ(Items(d.GetFiles()), std::vector<std::u16string>{In(u"sub/x.txt")});
}

TEST_F(UcDialogsTest, ItemDialogRefusesOldVersionsAndMalformedClientGuids) {
  TFileOpenDialog d(nullptr);
  Win32MajorVersion = 5;
  try {
    d.Execute(nullptr);
    // ADD_FAILURE records the failure without leaving the test, so the version is still set back
    // below.
    ADD_FAILURE() << "no exception";
  } catch (const EPlatformVersionException& e) {
    EXPECT_EQ(e.GetMessage(), "TFileOpenDialog requires Windows Vista or later");
  }
  // Must come before the last Execute, which would otherwise be refused again.
  Win32MajorVersion = 6;
  EXPECT_THROW(d.SetClientGuid("{not-a-guid}"), EConvertError);
  // A refused GUID leaves the property as it was, here empty. A valid one is given back below with
  // its mixed case unchanged.
  EXPECT_EQ(d.GetClientGuid(), "");
  d.SetClientGuid("{59d0ae37-8161-4ad6-9102-14B28E5761EB}");
  EXPECT_EQ(d.GetClientGuid(), "{59d0ae37-8161-4ad6-9102-14B28E5761EB}");
  Script s({Key(VK_ESCAPE)});
  EXPECT_FALSE(d.Execute(nullptr));
}

std::u16string TextOf(HWND window) {
  // The extra character makes room for the terminating null that GetWindowTextW writes. Its return
  // value leaves the null out, so the resize cuts the string to the text alone; a window without
  // text gives an empty string.
  std::u16string t(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(window, t.data(), static_cast<int>(t.size()))));
  return t;
}

// The texts of a dialog's controls, each followed by "|".
std::u16string ControlTexts(HWND dialog) {
  std::u16string all;
  // The callback has to be a plain function pointer and so cannot capture; the string travels
  // through the LPARAM instead.
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) {
        *reinterpret_cast<std::u16string*>(param) += TextOf(child) + u"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// Notes what the message box showing says, then clicks its button of that caption
// ("&Yes" and "Yes" alike).
Step Answer(std::vector<std::u16string>& said, std::u16string button) {
  // The list is captured by reference and must outlive the script, while the caption is copied
  // because the step runs after this function has returned.
  return [&said, button](HWND box) {
    // Read before the click, which closes the box and destroys its controls.
    said.push_back(ControlTexts(box));
    // Carries the wanted caption into the enumeration and the window found out of it; the window
    // stays null when no control matches.
    std::pair<std::u16string, HWND> search{button, nullptr};
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) {
          auto* s = reinterpret_cast<std::pair<std::u16string, HWND>*>(param);
          const std::u16string text = TextOf(child);
          // Returning TRUE goes on to the next control, and FALSE below ends the search at the
          // first match.
          if (text != s->first && text != u"&" + s->first) return TRUE;
          s->second = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.second)
      WinDriver::Click(search.second, 4, 4);
    else
      ADD_FAILURE() << "no button " << UTF8Encode(button) << " in " << UTF8Encode(said.back());
  };
}

// A left click on the chooser's list entry text (with Ctrl held when adding).
Step ClickEntry(std::u16string text, bool adding = false) {
  return [text, adding](HWND dlg) {
    const std::vector<std::u16string> entries = ListedEntries(dlg);
    const auto at = std::find(entries.begin(), entries.end(), text);
    // A failed assertion leaves only this step, not the test, so the click is skipped and the test
    // goes on.
    ASSERT_NE(at, entries.end()) << UTF8Encode(text);
    HWND list = GetDlgItem(dlg, 100);
    RECT r{};
    // The entry's position in the listing serves as its list box index, and the rectangle comes
    // back in the list's client coordinates. The click goes 4 pixels in from the left edge,
    // halfway down the entry.
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(at - entries.begin()),
                 reinterpret_cast<LPARAM>(&r));
    if (adding) WinDriver::Key(VK_CONTROL, true);
    WinDriver::Click(list, r.left + 4, (r.top + r.bottom) / 2);
    // The key has to be released here, or the steps that follow would run with Ctrl held.
    if (adding) WinDriver::Key(VK_CONTROL, false);
  };
}

TEST_F(UcDialogsTest, ClickingFilesInTheListNamesThemToTheSelectionEvent) {
  struct Case {
    const char* name;
    TFileDialogOptions options;
    std::vector<std::u16string> files; // the selection, in order of the list
    std::u16string typed;              // what the name box then shows
  };
  const std::vector<Case> cases = {
      {"one file", 0, {u"b.doc"}, u"b.doc"},
      {"several", fdoAllowMultiSelect, {u"b.doc", u"日本 語.txt"}, u"\"b.doc\" \"日本 語.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileOpenDialog d(nullptr);
    d.SetDefaultFolder(FFolder);
    d.SetOptions(c.options);
    std::vector<std::u16string> names, files;
    HWND dialogWindow = nullptr;
    d.OnSelectionChange = [&](TObject* sender) {
      EXPECT_EQ(sender, &d);
      names.push_back(d.GetFileName());
      files = Items(d.GetFiles());
      dialogWindow = d.GetHandle();
    };
    std::u16string typed;
    HWND shown = nullptr;
    std::vector<Step> steps;
    // The first click selects its file alone, and each later one is made with Ctrl so that it adds
    // to the selection instead of replacing it.
    for (size_t i = 0; i < c.files.size(); ++i)
      steps.push_back(ClickEntry(c.files[i], i > 0));
    // Added last, because it reads the name box and then closes the dialog with Return.
    steps.push_back([&](HWND dlg) {
      shown = dlg;
      typed = TextOf(GetDlgItem(dlg, 101)); // the file-name box
      Key(VK_RETURN)(dlg);
    });
    Script s(steps);
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(typed, c.typed);
    // One notification per click; the first file selected names the selection.
    ASSERT_EQ(names.size(), c.files.size());
    EXPECT_EQ(names.back(), In(c.files[0]));
    std::vector<std::u16string> want;
    for (const std::u16string& f : c.files)
      want.push_back(In(f));
    // While the dialog is open, the whole list is compared only for multiple selection. After
    // Execute it is compared in both cases.
    if (c.options & fdoAllowMultiSelect) {
      EXPECT_EQ(files, want);
    }
    EXPECT_EQ(dialogWindow, shown);
    EXPECT_EQ(Items(d.GetFiles()), want);
  }
}

TEST_F(UcDialogsTest, AFileInUseIsRefusedUnlessTheShareViolationEventTakesIt) {
  // b.doc is held by the program sharing no reading; c.text is held sharing reading.
  TUcFileStream held(In(u"b.doc"), fmOpenRead | fmShareExclusive);
  // Both streams are locals of the test, so the files stay held through every Execute below.
  TUcFileStream readable(In(u"c.text"), fmOpenRead | fmShareDenyWrite);
  const std::u16string inUse = u"This file is in use.";
  struct Case {
    const char* name;
    TFileDialogOptions options;
    bool handler;
    FDE_SHAREVIOLATION_RESPONSE response; // what the handler answers
    bool messageShown;                    // the dialog says the file is in use
    std::u16string chosen;
  };
  // A row's response matters only when the handler is asked. In "not checked" the handler would
  // refuse, yet b.doc is chosen, which shows that fdoNoValidate skips the question.
  const std::vector<Case> cases = {
      {"not share aware", 0, true, FDESVR_ACCEPT, true, u"日本 語.txt"},
      {"share aware without handler", fdoShareAware, false, FDESVR_ACCEPT, true, u"日本 語.txt"},
      {"taken by the handler", fdoShareAware, true, FDESVR_ACCEPT, false, u"b.doc"},
      {"refused by the handler", fdoShareAware, true, FDESVR_REFUSE, false, u"日本 語.txt"},
      {"left to the dialog", fdoShareAware, true, FDESVR_DEFAULT, true, u"日本 語.txt"},
      {"not checked", fdoShareAware | fdoNoValidate, true, FDESVR_REFUSE, false, u"b.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileOpenDialog d(nullptr);
    d.SetDefaultFolder(FFolder);
    d.SetOptions(c.options);
    std::vector<std::u16string> asked;
    if (c.handler)
      d.OnShareViolation = [&](TObject*, FDE_SHAREVIOLATION_RESPONSE& response) {
        // The response arrives preset to accept, so a handler that leaves it alone takes the file.
        EXPECT_EQ(response, FDESVR_ACCEPT);
        asked.push_back(d.GetFileName());
        response = c.response;
      };
    std::vector<std::u16string> said;
    std::vector<Step> steps = {Enter(u"b.doc")};
    // The box appears before the dialog can take another name, so its answer must stand between
    // the two entries. "left to the dialog" thus has three steps, and "taken by the handler" only
    // one.
    if (c.messageShown) steps.push_back(Answer(said, u"OK"));
    if (c.chosen != u"b.doc") steps.push_back(Enter(u"日本 語.txt"));
    Script s(steps);
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(d.GetFileName(), In(c.chosen));
    // The event needs a handler, the share-aware option and validation all together; without any
    // one of them the list of questions must stay empty.
    const bool handlerAsked =
        c.handler && (c.options & fdoShareAware) && !(c.options & fdoNoValidate);
    EXPECT_EQ(asked, handlerAsked ? std::vector<std::u16string>{In(u"b.doc")}
                                  : std::vector<std::u16string>{});
    if (c.messageShown) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(In(u"b.doc") + u"\n" + inUse), std::u16string::npos)
          << UTF8Encode(said[0]);
    }
  }
  // A file held by a handle that shares reading is not in use.
  TFileOpenDialog d(nullptr);
  d.SetDefaultFolder(FFolder);
  d.SetOptions(fdoShareAware);
  // This handler would refuse the file, so getting c.text back proves that it was not asked.
  d.OnShareViolation = [](TObject*, FDE_SHAREVIOLATION_RESPONSE& response) {
    response = FDESVR_REFUSE;
  };
  Script s({Enter(u"c.text")});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.GetFileName(), In(u"c.text"));
}

TEST_F(UcDialogsTest, ChoosingAnExistingFileAsksTheOverwriteEventOrTheUser) {
  struct Case {
    const char* name;
    bool handler;
    FDE_OVERWRITE_RESPONSE response; // what the handler answers
    std::u16string userAnswer;       // to the dialog's question, when it asks
    std::u16string chosen;
  };
  // An empty user answer means that no question may appear. In the last row the handler passes
  // b.doc on, the user answers No, and neu.doc is entered, which makes three steps. All rows share
  // one folder, so neu.doc must never be created there.
  const std::vector<Case> cases = {
      {"no handler, the user replaces", false, FDEOR_ACCEPT, u"Yes", u"b.doc"},
      {"no handler, the user keeps the file", false, FDEOR_ACCEPT, u"No", u"neu.doc"},
      {"replaced by the handler", true, FDEOR_ACCEPT, u"", u"b.doc"},
      {"refused by the handler", true, FDEOR_REFUSE, u"", u"neu.doc"},
      {"left to the user, who replaces", true, FDEOR_DEFAULT, u"Yes", u"b.doc"},
      {"left to the user, who keeps the file", true, FDEOR_DEFAULT, u"No", u"neu.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileOpenDialog d(nullptr);
    d.SetDefaultFolder(FFolder);
    d.SetTitle(u"Speichern unter");
    d.SetOptions(fdoOverWritePrompt);
    std::vector<std::u16string> asked;
    if (c.handler)
      d.OnOverwrite = [&](TObject*, FDE_OVERWRITE_RESPONSE& response) {
        // Here too the response starts as accept, which is why the rows that refuse or defer have
        // to change it.
        EXPECT_EQ(response, FDEOR_ACCEPT);
        asked.push_back(d.GetFileName());
        response = c.response;
      };
    std::vector<std::u16string> said;
    std::vector<Step> steps = {Enter(u"b.doc")};
    if (!c.userAnswer.empty()) steps.push_back(Answer(said, c.userAnswer));
    // A name that does not exist yet is taken without a question.
    if (c.chosen != u"b.doc") steps.push_back(Enter(u"neu.doc"));
    Script s(steps);
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(d.GetFileName(), In(c.chosen));
    // One entry at most: the handler hears of b.doc but not of neu.doc, which does not exist yet.
    EXPECT_EQ(asked, c.handler ? std::vector<std::u16string>{In(u"b.doc")}
                               : std::vector<std::u16string>{});
    if (!c.userAnswer.empty()) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(In(u"b.doc") + u" already exists.\nDo you want to replace it?"),
                std::u16string::npos)
          << UTF8Encode(said[0]);
    }
  }
}

} // namespace

namespace {

// The wide open dialog, through the classic way (version 5) and the item-based way.
class UcOpenDialogTest : public UcDialogsTest, public ::testing::WithParamInterface<uint32_t> {
protected:
  void SetUp() override {
    // The base has to run first, as it creates the files and sets FFolder.
    UcDialogsTest::SetUp();
    Win32MajorVersion = GetParam();
  }
  // The version is global, and tests outside this fixture expect the item-based dialog.
  void TearDown() override { Win32MajorVersion = 6; }
};

TEST_P(UcOpenDialogTest, ChoosesFilesWithWideNamesFiltersAndDefaultExtension) {
  struct Case {
    const char* name;
    TOpenOptions options;
    int32_t filterIndex;
    std::vector<Step> steps;
    bool result;
    std::vector<std::u16string> files;
  };
  std::vector<Case> cases = {
      {"one file", 0, 1, {Enter(u"日本 語.txt")}, true, {u"日本 語.txt"}},
      {"several",
       ofAllowMultiSelect,
       1,
       {Enter(u"\"日本 語.txt\" \"b.doc\"")},
       true,
       {u"日本 語.txt", u"b.doc"}},
      {"default extension", 0, 1, {Enter(u"neu")}, true, {u"neu.txt"}},
      {"must exist",
       ofFileMustExist,
       1,
       {Enter(u"zzz.txt"), Key(VK_RETURN), Enter(u"b.doc")},
       true,
       {u"b.doc"}},
      {"second file type", 0, 2, {Enter(u"b.doc")}, true, {u"b.doc"}},
      {"cancel", 0, 1, {Key(VK_ESCAPE)}, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUcOpenDialog d(nullptr);
    // Descriptions and masks alternate, and FilterIndex counts the pairs from one, so 2 selects
    // Docs.
    d.SetFilter(u"Text|*.txt;*.text|Docs|*.doc");
    d.FilterIndex = c.filterIndex;
    d.SetDefaultExt(u"txt");
    // The final slash is deliberate: the results are still compared with paths that have a single
    // delimiter before the name.
    d.SetInitialDir(FFolder + u"/");
    // An earlier name that the entered text must replace and that must survive a cancel.
    d.SetFileName(u"vorher");
    d.Options = c.options;
    // The first step also notes the way taken (only the classic dialog has the hook's
    // window) and the entries listed.
    bool classic = false;
    std::vector<std::u16string> listed;
    std::vector<Step> steps = c.steps;
    // The original step is copied into the capture, because the element it came from is being
    // replaced by this wrapper.
    steps[0] = [&, first = c.steps[0]](HWND dlg) {
      classic = d.GetHandle() != nullptr;
      listed = ListedEntries(dlg);
      first(dlg);
    };
    Script s(steps);
    EXPECT_EQ(d.Execute(), c.result);
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(classic, GetParam() < 6);
    EXPECT_EQ(listed, c.filterIndex == 1
                          ? (std::vector<std::u16string>{u"..", u"sub/", u"c.text", u"日本 語.txt"})
                          : (std::vector<std::u16string>{u"..", u"sub/", u"b.doc"}));
    std::vector<std::u16string> want;
    for (auto& f : c.files)
      want.push_back(In(f));
    EXPECT_EQ(Items(d.GetFiles()), want);
    // After a cancel the list is empty, but the name keeps its earlier value, unlike in the
    // item-based class tested above, where it is empty.
    EXPECT_EQ(d.GetFileName(), c.result ? want[0] : u"vorher");
    // The ANSI property of the base class has to follow the wide name, including characters that
    // the code page may not hold.
    EXPECT_EQ(d.FileName, WideToAnsi(d.GetFileName()));
    // The qualified call reaches the base class's own list, which must hold as many files as the
    // wide one.
    EXPECT_EQ(d.TOpenDialog::GetFiles()->GetCount(), static_cast<int32_t>(want.size()));
    EXPECT_EQ(d.FilterIndex, c.filterIndex);
  }
}

TEST_P(UcOpenDialogTest, CanCloseAnsweringFalseKeepsTheDialogOpen) {
  TUcOpenDialog d(nullptr);
  d.SetInitialDir(FFolder);
  std::vector<std::u16string> asked;
  d.OnCanClose = [&](TObject*, bool& canClose) {
    asked.push_back(d.GetFiles()->Get(0));
    // The size is 1 at the first question, which answers false, and 2 at the second, which lets
    // the dialog close.
    canClose = asked.size() > 1;
  };
  // Starts at a value the list cannot reach here, so a step that never ran is not mistaken for an
  // empty list.
  size_t filesAfterRefusal = 99;
  Script s({Enter(u"b.doc"), [&](HWND dlg) {
              filesAfterRefusal = static_cast<size_t>(d.GetFiles()->GetCount());
              Enter(u"日本 語.txt")(dlg);
            }});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(asked, (std::vector<std::u16string>{In(u"b.doc"), In(u"日本 語.txt")}));
  EXPECT_EQ(Items(d.GetFiles()), std::vector<std::u16string>{In(u"日本 語.txt")});
  // Only the classic way is held to an empty list after a refusal.
  if (GetParam() < 6) {
    EXPECT_EQ(filesAfterRefusal, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, UcOpenDialogTest, ::testing::Values(5u, 6u));

TEST_F(UcDialogsTest, OpenDialogWithATemplateTakesTheClassicWayAndTellsItsCurrentPath) {
  TUcOpenDialog d(nullptr);
  d.SetInitialDir(FFolder);
  // A template alone leads to the classic dialog, although this fixture does not lower the
  // version.
  d.Template = "CUSTOMDLG";
  std::u16string whileOpen;
  // Types without pressing Return, so the dialog is still open when the second step reads its
  // name.
  Script s({[](HWND) { WinDriver::Text(u"日本"); },
            [&](HWND dlg) {
              whileOpen = d.GetFileName();
              Enter(u"b.doc")(dlg);
            }});
  ASSERT_TRUE(d.Execute());
  // The unfinished text is reported as a full path below the folder shown. The entry that follows
  // replaces it, so the final name is b.doc alone.
  EXPECT_EQ(whileOpen, In(u"日本"));
  EXPECT_EQ(d.GetFileName(), In(u"b.doc"));
}

TEST_F(UcDialogsTest, InitialDirDropsAFinalDelimiterExceptTheRoot) {
  TUcOpenDialog d(nullptr);
  // The first pair spells out its type so that the loop can deduce it for the others. A lone "/"
  // is kept, because dropping it would leave no path at all.
  for (auto [given, kept] : {std::pair<std::u16string, std::u16string>{u"/", u"/"},
                             {u"/tmp/ЖЁ/", u"/tmp/ЖЁ"},
                             {u"/tmp/x", u"/tmp/x"}}) {
    d.SetInitialDir(given);
    EXPECT_EQ(d.GetInitialDir(), kept);
  }
  // A change made through the framework's ANSI property wins.
  d.TOpenDialog::SetInitialDir("/usr");
  // The wide value set last was "/tmp/x", so the getter must notice that the ANSI one has changed
  // since.
  EXPECT_EQ(d.GetInitialDir(), u"/usr");
}

} // namespace
