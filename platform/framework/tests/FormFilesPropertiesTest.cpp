// Tests of the framework's published properties in form files: every class a form file can
// name reads each of its published properties from a form file and writes it back (a
// table, one row per class), floating-point values in text and stream, sets of flags, and
// events bound to methods that answer a value.
#include "platform/framework/FormFiles.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormPropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A form whose published methods answer the events of a list box and of the mouse.
class TEventForm : public TForm {
public:
  explicit TEventForm(TComponent* owner) : TForm(owner) {}
  int32_t FindData(TWinControl*, const std::string& text) {
    return static_cast<int32_t>(text.size());
  }
  void ListMouseDown(TObject*, TMouseButton, TShiftState, int x, int) { LastX = x; }
  int LastX = 0;
};

class FormFilesProperties : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterFrameworkClasses();
    TClassBuilder<TEventForm>("TEventForm", ClassInfoOfType<TForm>())
        .Method("FindData", &TEventForm::FindData)
        .Method("ListMouseDown", &TEventForm::ListMouseDown)
        .Register(false);
  }
  static std::unique_ptr<TComponent> NewForm() { return std::make_unique<TForm>(nullptr); }
};

TEST_F(FormFilesProperties, EveryPublishedPropertyReadsAndWritesBack) {
  const std::vector<TPropertyCase> cases = {
      {"TButton",
       "Color = clRed\n ParentShowHint = False\n ShowHint = True\n BiDiMode = bdRightToLeft\n"
       " DragKind = dkDock\n DragMode = dmAutomatic\n DockSite = True\n"
       " UseDockManager = True\n Cancel = True\n ModalResult = 2",
       [](TComponent* c) {
         auto* b = As<TButton>(c);
         EXPECT_EQ(b->GetColor(), clRed);
         EXPECT_FALSE(b->GetParentColor());
         EXPECT_FALSE(b->GetParentShowHint());
         EXPECT_TRUE(b->GetShowHint());
         EXPECT_EQ(b->GetBiDiMode(), TBiDiMode::bdRightToLeft);
         EXPECT_FALSE(b->GetParentBiDiMode());
         EXPECT_EQ(b->GetDragKind(), TDragKind::dkDock);
         EXPECT_EQ(b->GetDragMode(), TDragMode::dmAutomatic);
         EXPECT_TRUE(b->GetDockSite());
         EXPECT_TRUE(b->GetUseDockManager());
         EXPECT_TRUE(b->GetCancel());
         EXPECT_EQ(b->ModalResult, 2);
       }},
      {"TPanel",
       "Alignment = taRightJustify\n BevelInner = bvLowered\n BevelOuter = bvNone\n"
       " BevelWidth = 2\n BorderWidth = 3\n BorderStyle = bsSingle\n"
       " object Second: TButton\n  TabOrder = 1\n end\n object First: TButton\n  TabOrder = 0\n "
       "end",
       [](TComponent* c) {
         auto* p = As<TPanel>(c);
         EXPECT_EQ(p->GetAlignment(), TAlignment::taRightJustify);
         EXPECT_EQ(p->GetBevelInner(), TBevelCut::bvLowered);
         EXPECT_EQ(p->GetBevelOuter(), TBevelCut::bvNone);
         EXPECT_EQ(p->GetBevelWidth(), 2);
         EXPECT_EQ(p->GetBorderWidth(), 3);
         EXPECT_EQ(p->GetBorderStyle(), TBorderStyle::bsSingle);
         TComponent* root = p->GetOwner();
         EXPECT_EQ(As<TButton>(root->FindComponent("First"))->GetTabOrder(), 0);
         EXPECT_EQ(As<TButton>(root->FindComponent("Second"))->GetTabOrder(), 1);
       }},
      {"TEdit",
       "Text = 'ABC'\n MaxLength = 12\n CharCase = ecUpperCase\n BorderStyle = bsNone\n"
       " ReadOnly = True",
       [](TComponent* c) {
         auto* e = As<TEdit>(c);
         EXPECT_EQ(e->GetText(), "ABC");
         EXPECT_EQ(e->GetMaxLength(), 12);
         EXPECT_EQ(e->GetCharCase(), TEditCharCase::ecUpperCase);
         EXPECT_EQ(e->GetBorderStyle(), TBorderStyle::bsNone);
         EXPECT_TRUE(e->GetReadOnly());
       }},
      {"TMemo", "Lines.Strings = (\n 'one'\n 'two')\n ScrollBars = ssBoth",
       [](TComponent* c) {
         auto* m = As<TMemo>(c);
         EXPECT_EQ(ListItems(m->GetLines()), (std::vector<std::string>{"one", "two"}));
         EXPECT_EQ(m->GetScrollBars(), TScrollStyle::ssBoth);
       }},
      {"TLabel",
       "Alignment = taCenter\n AutoSize = False\n WordWrap = True\n ShowAccelChar = False\n"
       " Transparent = True\n Layout = tlCenter",
       [](TComponent* c) {
         auto* l = As<TLabel>(c);
         EXPECT_EQ(l->GetAlignment(), TAlignment::taCenter);
         EXPECT_FALSE(l->GetAutoSize());
         EXPECT_TRUE(l->GetWordWrap());
         EXPECT_FALSE(l->ShowAccelChar);
         EXPECT_TRUE(l->Transparent);
         EXPECT_EQ(l->Layout, TTextLayout::tlCenter);
       }},
      {"TRadioButton", "Checked = True",
       [](TComponent* c) { EXPECT_TRUE(As<TRadioButton>(c)->GetChecked()); }},
      {"TListBox",
       "Items.Strings = ('b' 'a')\n Style = lbOwnerDrawFixed\n MultiSelect = True\n"
       " Sorted = True",
       [](TComponent* c) {
         auto* l = As<TListBox>(c);
         EXPECT_EQ(ListItems(l->GetItems()), (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(l->GetStyle(), TListBoxStyle::lbOwnerDrawFixed);
         EXPECT_TRUE(l->GetMultiSelect());
         EXPECT_TRUE(l->GetSorted());
       }},
      {"TComboBox", "Items.Strings = ('x' 'y')\n Text = 'y'\n MaxLength = 5",
       [](TComponent* c) {
         auto* b = As<TComboBox>(c);
         EXPECT_EQ(ListItems(b->GetItems()), (std::vector<std::string>{"x", "y"}));
         EXPECT_EQ(b->GetText(), "y");
         EXPECT_EQ(b->GetMaxLength(), 5);
       }},
      {"TStatusBar",
       "SimpleText = 'Ready'\n SimplePanel = True\n AutoHint = True\n SizeGrip = False\n"
       " Panels = <\n item\n Alignment = taCenter\n Style = psOwnerDraw\n Bevel = pbRaised\n"
       " end>",
       [](TComponent* c) {
         auto* s = As<TStatusBar>(c);
         EXPECT_EQ(s->GetSimpleText(), "Ready");
         EXPECT_TRUE(s->GetSimplePanel());
         EXPECT_TRUE(s->AutoHint);
         EXPECT_FALSE(s->GetSizeGrip());
         ASSERT_EQ(s->GetPanels()->GetCount(), 1);
         TStatusPanel* panel = s->GetPanels()->GetItem(0);
         EXPECT_EQ(panel->GetAlignment(), TAlignment::taCenter);
         EXPECT_EQ(panel->GetStyle(), TStatusPanelStyle::psOwnerDraw);
         EXPECT_EQ(panel->GetBevel(), TStatusPanelBevel::pbRaised);
       }},
      {"TImage",
       "AutoSize = True\n Center = True\n Proportional = True\n Stretch = True\n"
       " Transparent = True",
       [](TComponent* c) {
         auto* i = As<TImage>(c);
         EXPECT_TRUE(i->GetAutoSize());
         EXPECT_TRUE(i->GetCenter());
         EXPECT_TRUE(i->GetProportional());
         EXPECT_TRUE(i->GetStretch());
         EXPECT_TRUE(i->Transparent);
       }},
      {"TBitBtn", "Kind = bkClose\n Layout = blGlyphTop\n Margin = 4\n NumGlyphs = 2\n Spacing = 6",
       [](TComponent* c) {
         auto* b = As<TBitBtn>(c);
         EXPECT_EQ(b->GetKind(), TBitBtnKind::bkClose);
         EXPECT_EQ(b->GetLayout(), TButtonLayout::blGlyphTop);
         EXPECT_EQ(b->GetMargin(), 4);
         EXPECT_EQ(b->GetNumGlyphs(), 2);
         EXPECT_EQ(b->GetSpacing(), 6);
       }},
      {"TOpenDialog",
       "DefaultExt = 'txt'\n FileName = 'a.txt'\n Filter = 'Text|*.txt'\n FilterIndex = 2\n"
       " InitialDir = '/tmp'\n Options = [ofReadOnly, ofAllowMultiSelect, ofOldStyleDialog]\n"
       " OptionsEx = [ofExNoPlacesBar]\n Template = 'T'\n Title = 'Open'",
       [](TComponent* c) {
         auto* d = As<TOpenDialog>(c);
         EXPECT_EQ(d->DefaultExt, "txt");
         EXPECT_EQ(d->FileName, "a.txt");
         EXPECT_EQ(d->Filter, "Text|*.txt");
         EXPECT_EQ(d->FilterIndex, 2);
         EXPECT_EQ(d->GetInitialDir(), "/tmp");
         EXPECT_EQ(d->Options, ofReadOnly | ofAllowMultiSelect | ofOldStyleDialog);
         EXPECT_EQ(d->OptionsEx, ofExNoPlacesBar);
         EXPECT_EQ(d->Template, "T");
         EXPECT_EQ(d->Title, "Open");
       }},
      {"TActionList",
       " object Act: TAction\n  Caption = 'Go'\n  Hint = 'Go on'\n  Checked = True\n"
       "  Enabled = False\n  Visible = False\n  ShortCut = 16455\n  ImageIndex = 3\n end",
       [](TComponent* c) {
         auto* list = As<TActionList>(c);
         ASSERT_EQ(list->GetActionCount(), 1);
         TCustomAction* a = list->GetAction(0);
         EXPECT_EQ(a->GetName(), "Act");
         EXPECT_EQ(a->GetCaption(), "Go");
         EXPECT_EQ(a->GetHint(), "Go on");
         EXPECT_TRUE(a->GetChecked());
         EXPECT_FALSE(a->GetEnabled());
         EXPECT_FALSE(a->GetVisible());
         EXPECT_EQ(a->GetShortCut(), 16455);
         EXPECT_EQ(a->GetImageIndex(), 3);
       }},
  };
  for (const TPropertyCase& c : cases)
    ExpectPropertiesRoundTrip("TForm", NewForm, c);
}

TEST_F(FormFilesProperties, FloatingPointValuesKeepEveryBit) {
  // The text's numbers are read with "." whatever the locale; the stream holds the double.
  struct Case {
    std::string text;
    double value;
  };
  const std::vector<Case> cases = {
      {"2.5", 2.5}, {"-0.125", -0.125}, {"1.0e3", 1000.0}, {"+3.25E-2", 0.0325}, {"7", 7.0}};
  for (const Case& c : cases) {
    TMemoryStream stream;
    ObjectTextToBinary("object A: TForm\n Tag = " + c.text + "\nend", &stream);
    stream.Seek(0, TSeekOrigin::soBeginning);
    char signature[4];
    stream.Read(signature, 4);
    TReader reader(&stream);
    reader.ReadName();
    reader.ReadName();
    EXPECT_EQ(reader.ReadName(), "Tag");
    EXPECT_EQ(reader.ReadFloat(), c.value) << c.text;
  }
  TMemoryStream stream;
  TWriter writer(&stream);
  writer.WriteFloat(0.1);
  writer.WriteInteger(7);
  stream.Seek(0, TSeekOrigin::soBeginning);
  TReader reader(&stream);
  EXPECT_EQ(reader.ReadFloat(), 0.1);
  EXPECT_EQ(reader.ReadFloat(), 7.0);
  // A fraction without digits, or a second point, is a syntax error.
  for (const char* bad : {"1.5.2", "2.5e", "1.5x"}) {
    TMemoryStream out;
    EXPECT_THROW(ObjectTextToBinary(std::string("object A: TForm\n Tag = ") + bad + "\nend", &out),
                 EParserError)
        << bad;
  }
}

TEST_F(FormFilesProperties, EventsBindToMethodsThatAnswerAValue) {
  TMemoryStream text;
  ObjectTextToBinary("object Root: TEventForm\n object Probe: TListBox\n OnDataFind = FindData\n"
                     " OnMouseDown = ListMouseDown\n end\nend",
                     &text);
  text.Seek(0, TSeekOrigin::soBeginning);
  TEventForm form(nullptr);
  ReadComponentStream(&text, &form);
  auto* list = As<TListBox>(form.FindComponent("Probe"));
  ASSERT_TRUE(list->OnDataFind);
  EXPECT_EQ(list->OnDataFind(list, "four"), 4);
  list->OnMouseDown(list, TMouseButton::mbLeft, 0, 17, 3);
  EXPECT_EQ(form.LastX, 17);
  // The handlers are written back by their methods' names.
  TEventForm again(nullptr);
  ReadComponentBytes(ComponentStreamBytes(&form), &again);
  EXPECT_EQ(As<TListBox>(again.FindComponent("Probe"))->OnDataFind(nullptr, "ab"), 2);
}

} // namespace
