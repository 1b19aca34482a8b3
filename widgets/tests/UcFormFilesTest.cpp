// Tests of wide forms read from form resources: the resources of a form class are read
// into a new form with its wide texts, collections, menu trees, published fields and
// events; a class without a resource raises EResNotFound; a damaged resource raises the
// read error, frees what was made and leaves the creating flag clear; OldCreateOrder runs
// OnCreate at the end of the construction; a form written by the framework reads back
// into an equal form.
#include "widgets/UcFormClasses.h"

#include "platform/framework/FormFiles.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One module shared by SetResourceText, which fills it, and by the registrations of both form
// classes, which read from it. Replacing an entry therefore decides what the next form constructed
// will contain. As a local static it exists from its first use, whatever the order of
// initialisation.
TResourceModule& TestResources() {
  static TResourceModule module;
  return module;
}

// The bytes behind the test module's resources, kept while the module names them.
std::map<std::string, std::string>& ResourceBytes() {
  static std::map<std::string, std::string> bytes;
  return bytes;
}

void SetResourceBytes(const std::string& className, const std::string& bytes) {
  // A reference into the map stays valid when other classes are added, since the elements of a
  // std::map do not move.
  std::string& kept = ResourceBytes()[className];
  kept = bytes;
  // Has to follow each assignment: the new text may lie at another address, and the module is
  // given a pointer to it, not a copy made here.
  TestResources().Add(className, reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
}

// The length is passed along, because form data is binary and may contain zero bytes that would
// end a plain C string.
std::string StreamBytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.GetMemory()),
                     static_cast<size_t>(stream.GetSize()));
}

// The readable text is first turned into the binary form, so the forms under test read the same
// format that a written form has.
void SetResourceText(const std::string& className, const std::string& text) {
  TMemoryStream stream;
  ObjectTextToBinary(text, &stream);
  SetResourceBytes(className, StreamBytes(stream));
}

// A wide panel that counts the instances alive.
class TCountedPanel : public TUcPanel {
public:
  // Counts each panel made, including one made in a read that fails later. A count of zero
  // afterwards thus shows that the panel was freed again.
  explicit TCountedPanel(TComponent* owner) : TUcPanel(owner) { ++Live; }
  ~TCountedPanel() override { --Live; }
  static int Live;
};
int TCountedPanel::Live = 0;

// Declared ahead, because the form constructors below call it while its body needs the finished
// classes with their members.
void RegisterTestClasses();

// A form class read from the test module.
class TSampleForm : public TUcForm {
public:
  // The reading is started here and not in the base constructor. There the object would not yet be
  // a TSampleForm, and the null initialisers of the fields below would run afterwards and wipe out
  // what had been read.
  explicit TSampleForm(TComponent* owner) : TUcForm(owner, TFromResources{}) {
    RegisterTestClasses();
    // The destructor of this local runs when ReadFormResources returns and also when it throws. In
    // both cases that is before the form itself is taken apart, so the flag can still be asked
    // for.
    struct TObserve {
      TSampleForm* Form;
      ~TObserve() { CreatingAfterRead = Form->IsCreating(); }
    } observe{this};
    ReadFormResources();
  }
  // These six are filled by the reader through the names given at registration. A field stays null
  // if the resource has no component of its name.
  TUcButton* btnOk = nullptr;
  TUcLabel* lblText = nullptr;
  TUcStatusBar* sbMain = nullptr;
  TUcPopupMenu* mnuMain = nullptr;
  TUcMenuItem* mnuFile = nullptr;
  TUcMenuItem* mnuOpen = nullptr;
  int Clicks = 0;
  int Opens = 0;
  int Creates = 0;
  void btnOkClick(TObject*) { ++Clicks; }
  void mnuOpenClick(TObject*) { ++Opens; }
  void FormCreate(TObject*) { ++Creates; }
  // Does nothing, but its parameters differ from those of a click handler. The damaged resources
  // use it to bind an event to a method of the wrong kind.
  void FormKeyDown(TObject*, WORD&, TShiftState) {}
  // Whether the creating flag was still set when the resources had been read (or failed).
  static bool CreatingAfterRead;
};
// Starts as true, the failing value, so a check passes only after the observer has written to it.
bool TSampleForm::CreatingAfterRead = true;

// A form class with no resource of its own.
class TBareForm : public TUcForm {
public:
  // Registered with the same module as the sample form, but no test puts an entry there under its
  // name.
  explicit TBareForm(TComponent* owner) : TUcForm(owner, TFromResources{}) {
    RegisterTestClasses();
    ReadFormResources();
  }
};

void RegisterTestClasses() {
  RegisterUcClasses();
  static std::once_flag once;
  // SetUp and each form constructor come through here, so the classes of this test are built just
  // once.
  std::call_once(once, [] {
    // Only the panel is marked Creatable: the reader makes it from its name in a resource, while
    // the two forms are constructed by the tests themselves.
    TClassBuilder<TCountedPanel>("TCountedPanel", ClassInfoOfType<TUcPanel>())
        .Creatable()
        .Register(true);
    // The names have to match those in the resource text exactly, as the reader connects fields
    // and events by name. Each field also brings its type, which a component of that name has to
    // fit.
    TClassBuilder<TSampleForm>("TSampleForm", ClassInfoOfType<TUcForm>())
        .Resources(&TestResources())
        .Field("btnOk", &TSampleForm::btnOk)
        .Field("lblText", &TSampleForm::lblText)
        .Field("sbMain", &TSampleForm::sbMain)
        .Field("mnuMain", &TSampleForm::mnuMain)
        .Field("mnuFile", &TSampleForm::mnuFile)
        .Field("mnuOpen", &TSampleForm::mnuOpen)
        .Method("btnOkClick", &TSampleForm::btnOkClick)
        .Method("mnuOpenClick", &TSampleForm::mnuOpenClick)
        .Method("FormCreate", &TSampleForm::FormCreate)
        .Method("FormKeyDown", &TSampleForm::FormKeyDown)
        .Register(false);
    TClassBuilder<TBareForm>("TBareForm", ClassInfoOfType<TUcForm>())
        .Resources(&TestResources())
        .Register(false);
  });
}

// Wide texts beyond any single-byte code page: Cyrillic, Chinese and a character outside
// the basic plane.
const char* const SampleText = R"(
object frmSample: TSampleForm
  Caption = 'Probe '#1050#1083#1102#1095' '#20013#25991
  ClientWidth = 320
  ClientHeight = 200
  OnCreate = FormCreate
  object pnlBox: TCountedPanel
    Align = alTop
    Height = 40
    object btnOk: TUcButton
      Left = 8
      Top = 8
      Caption = #937'k'
      Hint = 'Short|Long '#128512
      OnClick = btnOkClick
    end
  end
  object lblText: TUcLabel
    Top = 50
    Caption = 'Stra'#223'e'
  end
  object sbMain: TUcStatusBar
    Align = alBottom
    Panels = <
      item
        Width = 150
        Text = #1087#1072#1085#1077#1083#1100
      end
      item
        Width = 50
      end>
  end
  object mnuMain: TUcPopupMenu
    object mnuFile: TUcMenuItem
      Caption = '&File'
      object mnuOpen: TUcMenuItem
        Caption = #1054#1090#1082#1088#1099#1090#1100
        OnClick = mnuOpenClick
      end
    end
  end
end
)";

class UcFormFiles : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    // Set anew for each test, because several tests replace or remove this entry.
    SetResourceText("TSampleForm", SampleText);
  }
  void TearDown() override {
    Application->ProcessMessages();
    // The tests' forms are locals and gone by now, so a panel still alive here was left behind by
    // a read.
    EXPECT_EQ(TCountedPanel::Live, 0);
  }
};

TEST_F(UcFormFiles, FormIsReadFromItsResource) {
  // make_unique runs just the constructor. The step after construction is called by hand further
  // down, which lets the test look at the state in between.
  auto form = std::make_unique<TSampleForm>(nullptr);
  EXPECT_FALSE(TSampleForm::CreatingAfterRead);
  EXPECT_FALSE(form->IsCreating());
  EXPECT_EQ(form->GetName(), "frmSample");
  EXPECT_EQ(form->GetCaption(), u"Probe \u041a\u043b\u044e\u0447 \u4e2d\u6587");
  EXPECT_EQ(form->GetClientWidth(), 320);
  ASSERT_NE(form->btnOk, nullptr);
  EXPECT_EQ(form->btnOk->GetCaption(), u"\u03a9k");
  // The code 128512 is hexadecimal 1F600, beyond 16 bits, so one number in the resource becomes
  // two units in the wide string.
  EXPECT_EQ(form->btnOk->GetHint(), u"Short|Long \U0001F600");
  // The parent follows the nesting in the resource, which puts the button inside the panel; the
  // owner is the form for nested components too.
  EXPECT_EQ(form->btnOk->GetParent(), form->FindComponent("pnlBox"));
  EXPECT_EQ(form->btnOk->GetOwner(), form.get());
  form->btnOk->Click();
  EXPECT_EQ(form->Clicks, 1);
  ASSERT_NE(form->lblText, nullptr);
  EXPECT_EQ(form->lblText->GetCaption(), u"Stra\u00dfe");
  ASSERT_NE(form->sbMain, nullptr);
  ASSERT_EQ(form->sbMain->GetPanels()->GetCount(), 2);
  // The collection has to hold items of the wide layer's own class, not just of the framework's.
  auto* panel = dynamic_cast<TUcStatusPanel*>(form->sbMain->GetPanels()->GetItem(0));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetText(), u"\u043f\u0430\u043d\u0435\u043b\u044c");
  EXPECT_EQ(panel->GetWidth(), 150);
  ASSERT_NE(form->mnuOpen, nullptr);
  EXPECT_EQ(form->mnuOpen->GetParent(), form->mnuFile);
  EXPECT_EQ(form->mnuFile->GetParent(), form->mnuMain->GetItems());
  EXPECT_EQ(form->mnuOpen->GetCaption(), u"\u041e\u0442\u043a\u0440\u044b\u0442\u044c");
  form->mnuOpen->Click();
  EXPECT_EQ(form->Opens, 1);
  // OnCreate waits for the construction to end (OldCreateOrder is off).
  EXPECT_EQ(form->Creates, 0);
  form->AfterConstruction();
  EXPECT_EQ(form->Creates, 1);
}

TEST_F(UcFormFiles, OldCreateOrderRunsOnCreateInTheConstruction) {
  SetResourceText("TSampleForm", "object frmSample: TSampleForm\n OldCreateOrder = True\n"
                                 " OnCreate = FormCreate\nend");
  // With the option on, OnCreate has run once by the time the constructor is done. The call of
  // AfterConstruction below must then not run it a second time.
  auto form = std::make_unique<TSampleForm>(nullptr);
  EXPECT_EQ(form->Creates, 1);
  form->AfterConstruction();
  EXPECT_EQ(form->Creates, 1);
}

TEST_F(UcFormFiles, ClassWithoutResourceRaisesResNotFound) {
  // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too;
  // ADD_FAILURE covers the case that nothing is thrown.
  try {
    TBareForm form(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.GetMessage(), "Resource TBareForm not found");
  }
  // Now a class that had a resource until here, so the lookup must go by the module's present
  // content.
  TestResources().Remove("TSampleForm");
  try {
    TSampleForm form(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.GetMessage(), "Resource TSampleForm not found");
  }
  EXPECT_FALSE(TSampleForm::CreatingAfterRead);
  // The name-space lock was released: another thread can take it.
  std::thread other([] { std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace()); });
  other.join();
}

TEST_F(UcFormFiles, DamagedResourceRaisesReadErrorAndLeavesNothing) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Leaves both the form and the panel open; each row below closes them itself. The panel
  // therefore exists already when the error comes, and it has to be freed.
  const std::string head = "object frmSample: TSampleForm\n object pnlBox: TCountedPanel\n";
  // Each row breaks one thing: an unknown class, an unknown property, a number for a text, a
  // handler with the wrong parameters in either direction, and a label under a name whose field is
  // a button.
  const std::vector<Case> cases = {
      {head + " end\n object X: TUcNothing\n end\nend", "Class TUcNothing not found"},
      {head + "  Bevel = 1\n end\nend",
       "Error reading frmSample.pnlBox: Property Bevel does not exist"},
      {head + "  Caption = 12\n end\nend",
       "Error reading frmSample.pnlBox.Caption: Invalid property value"},
      {head + "  OnKeyDown = btnOkClick\n end\nend",
       "Error reading frmSample.pnlBox.OnKeyDown: Invalid property value"},
      {head + "  OnClick = FormKeyDown\n end\nend",
       "Error reading frmSample.pnlBox.OnClick: Invalid property value"},
      {head + " end\n object btnOk: TUcLabel\n end\nend",
       "Error reading btnOk: Invalid property value"},
  };
  for (const Case& c : cases) {
    SetResourceText("TSampleForm", c.text);
    // Set back to the failing value, so each row has to prove for itself that the flag was
    // cleared.
    TSampleForm::CreatingAfterRead = true;
    try {
      TSampleForm form(nullptr);
      ADD_FAILURE() << c.text;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
    }
    EXPECT_FALSE(TSampleForm::CreatingAfterRead) << c.text;
    EXPECT_EQ(TCountedPanel::Live, 0) << c.text;
  }
  // Every cut of a good resource is a read error.
  TMemoryStream whole;
  ObjectTextToBinary(SampleText, &whole);
  const std::string bytes = StreamBytes(whole);
  // Takes lengths 0, 7, 14 and so on, each shorter than the whole. Length 0 belongs to it: an
  // entry without bytes is a read error, not a missing resource.
  for (size_t length = 0; length < bytes.size(); length += 7) {
    SetResourceBytes("TSampleForm", bytes.substr(0, length));
    EXPECT_THROW(TSampleForm form(nullptr), EReadError) << length;
    EXPECT_EQ(TCountedPanel::Live, 0) << length;
  }
}

// Reads a form, writes it, reads a second form from those bytes and writes that one as well. The
// first form stays alive for the comparison.
TEST_F(UcFormFiles, WrittenFormReadsBackEqual) {
  auto form = std::make_unique<TSampleForm>(nullptr);
  TMemoryStream written;
  WriteComponentStream(&written, form.get());
  const std::string first = StreamBytes(written);
  // Takes the place of the sample text, so the next form constructed reads what the first one has
  // written.
  SetResourceBytes("TSampleForm", first);
  auto again = std::make_unique<TSampleForm>(nullptr);
  EXPECT_EQ(again->GetCaption(), form->GetCaption());
  ASSERT_NE(again->btnOk, nullptr);
  EXPECT_EQ(again->btnOk->GetCaption(), form->btnOk->GetCaption());
  EXPECT_EQ(again->btnOk->GetHint(), form->btnOk->GetHint());
  EXPECT_EQ(again->btnOk->GetBoundsRect().left, form->btnOk->GetBoundsRect().left);
  EXPECT_EQ(again->lblText->GetCaption(), form->lblText->GetCaption());
  auto* panel = dynamic_cast<TUcStatusPanel*>(again->sbMain->GetPanels()->GetItem(0));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetText(), u"\u043f\u0430\u043d\u0435\u043b\u044c");
  ASSERT_NE(again->mnuOpen, nullptr);
  EXPECT_EQ(again->mnuOpen->GetParent(), again->mnuFile);
  EXPECT_EQ(again->mnuOpen->GetCaption(), form->mnuOpen->GetCaption());
  // The counters belong to the second form, so its events must be bound to its own methods and not
  // to those of the first.
  again->btnOk->Click();
  again->mnuOpen->Click();
  EXPECT_EQ(again->Clicks, 1);
  EXPECT_EQ(again->Opens, 1);
  again->AfterConstruction();
  // OnCreate has come through as well, and is still held back until this call.
  EXPECT_EQ(again->Creates, 1);
  TMemoryStream rewritten;
  WriteComponentStream(&rewritten, again.get());
  // Equal bytes also cover the properties not compared one by one above, and the order in which
  // components are written.
  EXPECT_EQ(StreamBytes(rewritten), first);
}

} // namespace
