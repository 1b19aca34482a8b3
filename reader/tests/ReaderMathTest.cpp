// Formula images in the reader's window: the renderer found in the program's folder (a
// recording stand-in) and the real one on the sample's formula page, the options menu's
// switch, and the process runner the images come from.
#include "reader/ReaderDriver.h"

#include "importer/tests/support/ImportTestSupport.h"
#include "platform/rtl/tests/TempFolder.h"
#include "reader/RunProcess.h"
#include "widgets/UcSysUtils.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A renderer that records each call ("argument count|first|second" per line in calls.log
// beside it) and writes a 1 x 1 GIF; the formula "fail" ends with exit code 3 and "quiet"
// writes nothing.
constexpr const char* FakeRenderer =
    "#!/bin/sh\n"
    "printf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> \"$(dirname \"$0\")/calls.log\"\n"
    "[ \"$2\" = fail ] && exit 3\n"
    "[ \"$2\" = quiet ] && exit 0\n"
    "printf 'GIF89a\\001\\000\\001\\000\\200\\000\\000\\000\\000\\000\\377\\377\\377"
    "!\\371\\004\\001\\000\\000\\000\\000,\\000\\000\\000\\000\\001\\000\\001\\000\\000"
    "\\002\\002D\\001\\000;'\n"
    "exit 0\n";

class ReaderMath : public ::testing::Test {
protected:
  void TearDown() override { FReader.reset(); }
  std::string Folder() const { return FFolder.string() + "/"; }
  void PlaceFakeRenderer() {
    const std::string path = Folder() + "mimetex";
    std::ofstream(path) << FakeRenderer;
    chmod(path.c_str(), 0755);
  }
  // The renderer's calls so far, one line each.
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::ifstream in(Folder() + "calls.log");
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  void Start(const std::string& database) {
    FReader = std::make_unique<TReaderDriver>(std::vector<std::u16string>{
        SystemNameToWide(Folder() + "Vellumor"), SystemNameToWide(database)});
  }
  // A database of one page with the given wiki text, opened at that page.
  void StartOnPage(const std::string& text) {
    const std::string database = Folder() + "math.dorv";
    WriteTestWikiFile(database, TestWikiSite(), {{1, "Formulas", text}});
    Start(database);
    Form().Navigate("/wiki/Formulas", -1, false);
  }
  Vellumor_Form_Main::TfrmMain& Form() { return FReader->Form(); }
  TProgramDriver& Driver() { return FReader->Driver(); }
  // The viewer holds an image for the formula's address.
  bool HasImage(const std::string& src) {
    return Form().HtmlControl->GetDocument()->ImageCache->IndexOf(src) >= 0;
  }
  void SwitchMath() {
    Form().mnuPopup_Popup(Form().mnuPopup);
    Form().mnuShowMath->Click();
    Driver().Pump();
  }

  TempFolder FTemp;
  const fs::path& FFolder = FTemp.Path();
  std::unique_ptr<TReaderDriver> FReader;
};

TEST_F(ReaderMath, EachDistinctFormulaIsRenderedOnceWithItsOwnArguments) {
  PlaceFakeRenderer();
  StartOnPage("<math>a+b</math> <math>a+b</math> <math>A+B</math> <math>x y</math> "
              "<math>-x</math> <math>fail</math> <math>quiet</math> <math>\"q\" \\\\</math>");
  // Switched off: the renderer is not asked and the images are missing.
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(HasImage("/math/a%2Bb"));
  EXPECT_FALSE(Form().ShowMath);
  SwitchMath();
  EXPECT_TRUE(Form().ShowMath);
  EXPECT_TRUE(Form().mnuShowMath->GetChecked());
  const std::vector<std::string> expected = {
      "2|-d|a+b", "2|-d|A+B", "2|-d|x y", "2|-d| -x", "2|-d|fail", "2|-d|quiet", "2|-d|\"q\" \\\\"};
  EXPECT_EQ(Calls(), expected);
  struct Case {
    const char* Src;
    bool Image;
  };
  for (const Case& c :
       {Case{"/math/a%2Bb", true}, Case{"/math/A%2BB", true}, Case{"/math/x%20y", true},
        Case{"/math/-x", true}, Case{"/math/fail", false}, Case{"/math/quiet", false}})
    EXPECT_EQ(HasImage(c.Src), c.Image) << c.Src;
  // Switching off neither renders nor reloads; switching on again renders the page anew,
  // where the viewer asks again for the images it could not get.
  SwitchMath();
  EXPECT_FALSE(Form().ShowMath);
  EXPECT_EQ(Calls(), expected);
  SwitchMath();
  std::vector<std::string> again = expected;
  again.insert(again.end(), {"2|-d|fail", "2|-d|quiet"});
  EXPECT_EQ(Calls(), again);
}

TEST_F(ReaderMath, RequestsTheRendererDoesNotServeLeaveTheStreamEmpty) {
  PlaceFakeRenderer();
  StartOnPage("text");
  struct Case {
    const char* Src;
    bool ShowMath;
  };
  for (const Case& c : {Case{"/math/a", false}, Case{"/math/", true}, Case{"/math/fail", true},
                        Case{"/images/a.gif", true}, Case{"/Math/a", true}}) {
    Form().ShowMath = c.ShowMath;
    TMemoryStream* stream = nullptr;
    Form().HtmlControl_ImageRequest(nullptr, c.Src, stream);
    EXPECT_EQ(stream, nullptr) << c.Src;
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{"2|-d|fail"});
}

TEST_F(ReaderMath, AMissingRendererLeavesTheAlternativeText) {
  // No renderer in the program's folder, and none on the search path.
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", Folder().c_str(), 1);
  StartOnPage("<math>E = mc^2</math>");
  SwitchMath();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(HasImage("/math/E%20%3D%20mc%5E2"));
  EXPECT_NE(FReader->ViewerHtml().find("<img alt=\"E = mc^2\""), std::string::npos);
}

TEST_F(ReaderMath, TheRealRendererDrawsTheSamplesFormulas) {
  const std::string database = Folder() + "sample.dorv";
  const TImportRun run =
      RunImport(SystemNameToWide(VELLUMOR_TESTDATA_DIR "/sample-pages-articles.xml.bz2"),
                SystemNameToWide(database));
  ASSERT_EQ(run.ErrorText, "");
  Start(database);
  Form().Navigate("/wiki/Mathematics", -1, false);
  const std::string html = FReader->ViewerHtml();
  const size_t at = html.find("src=\"/math/");
  ASSERT_NE(at, std::string::npos);
  const std::string src = html.substr(at + 5, html.find('"', at + 5) - at - 5);
  SwitchMath();
  TStringBitmapList* cache = Form().HtmlControl->GetDocument()->ImageCache;
  const int32_t index = cache->IndexOf(src);
  ASSERT_GE(index, 0) << src;
  TPersistent* image = cache->GetImage(index);
  EXPECT_NE(image, nullptr) << src;
}

TEST(RunProcessToStream, CapturesTheOutputAndReturnsTheExitCode) {
  struct Case {
    std::vector<std::u16string> Args;
    std::string Output;
    int32_t Result;
  };
  const std::vector<Case> cases = {
      {{u"printf", u"%s", u"a \"b\" c"}, "a \"b\" c", 0},
      // Standard error is not captured; the exit code comes back.
      {{u"ls", u"/no-such-folder-here"}, "", 2},
      // More output than the pipe's buffer holds does not block the child.
      {{u"head", u"-c", u"100000", u"/dev/zero"}, std::string(100000, '\0'), 0},
      {{u"true"}, "", 0},
      {{u"no-such-program-here"}, "", -1},
      {{}, "", -1},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    bool abort = true;
    EXPECT_EQ(RunProcessToStream(c.Args, stream, &abort), c.Result);
    // The abort flag is cleared once the program runs.
    EXPECT_EQ(abort, c.Result == -1);
    std::string output(static_cast<size_t>(stream.GetSize()), '\0');
    stream.SetPosition(0);
    stream.Read(output.data(), static_cast<int32_t>(output.size()));
    EXPECT_EQ(output, c.Output);
  }
}

} // namespace
