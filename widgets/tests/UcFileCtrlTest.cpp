// The wide folder browser answered through the dialog hook: a preselected start folder
// with a name beyond the ANSI code page and with blanks, a start folder that does not
// exist, a root that bounds the browser, and cancel.
#include "widgets/UcFileCtrl.h"

#include "platform/framework/tests/DialogScript.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(UcFileCtrl, ChoosesAFolderFromThePreselectedStartFolder) {
  TempFolder dir;
  std::u16string root = dir.Wide() + u"Wurzel ЖЁ";
  std::filesystem::create_directories(UTF8Encode(root + u"/unter 日本/tiefer"));
  struct Case {
    const char* name;
    std::u16string start;
    std::vector<Step> steps;
    bool result;
    std::u16string directory; // afterwards
  };
  std::vector<Case> cases = {
      {"preselected", root + u"/unter 日本", {Key(VK_RETURN)}, true, root + u"/unter 日本"},
      {"typed below the start",
       root + u"/unter 日本",
       {Enter(u"tiefer"), Key(VK_RETURN)},
       true,
       root + u"/unter 日本/tiefer"},
      // Without a start folder the browser opens at the root; it refuses to leave it.
      {"missing start",
       root + u"/fehlt",
       {Enter(u".."), Enter(u"unter 日本"), Key(VK_RETURN)},
       true,
       root + u"/unter 日本"},
      {"cancel keeps the start",
       root + u"/unter 日本",
       {Key(VK_ESCAPE)},
       false,
       root + u"/unter 日本"},
      {"cancel clears a missing start", root + u"/fehlt", {Key(VK_ESCAPE)}, false, u""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string directory = c.start;
    Script s(c.steps);
    EXPECT_EQ(WideSelectDirectory(u"Ordner wählen", root, directory), c.result);
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(directory, c.directory);
  }
  // An empty root browses the whole file system: ".." leaves the start folder.
  std::u16string directory = root;
  Script s({Enter(u".."), Key(VK_RETURN)});
  ASSERT_TRUE(WideSelectDirectory(u"", u"", directory));
  EXPECT_EQ(directory + u"/", dir.Wide());
}

} // namespace
