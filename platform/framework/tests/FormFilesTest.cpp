// Tests of form files: text forms converted into component streams, streams read into a
// form (children made by class name and placed in their parents, nested properties,
// collections, component references), and damaged streams rejected with a read error that
// names the component and property, leaving nothing behind.
#include "platform/framework/FormFiles.h"

#include "platform/framework/ComCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A button that counts the instances alive, so that a test sees what a failed read left.
class TCountedButton : public TButton {
public:
  // Counts up here and down in the destructor, so Live is back at zero once each button made by a
  // read has been destroyed. The count is shared by all tests, and a button left over in one would
  // disturb the next.
  explicit TCountedButton(TComponent* owner) : TButton(owner) { ++Live; }
  ~TCountedButton() override { --Live; }
  static int Live;
};
int TCountedButton::Live = 0;

class FormFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterFrameworkClasses();
    // Built on the class information of TButton, so the form texts can set Caption, Default or
    // Width on it. Being creatable by name is what lets a stream with "TCountedButton" make one.
    TClassBuilder<TCountedButton>("TCountedButton", ClassInfoOfType<TButton>())
        .Creatable()
        .Register(true);
  }

  // Copies the bytes out before the stream is destroyed. Parser errors are not caught here, so
  // tests of bad text catch them around this call.
  static std::string Convert(const std::string& text) {
    TMemoryStream stream;
    ObjectTextToBinary(text, &stream);
    return std::string(static_cast<const char*>(stream.GetMemory()),
                       static_cast<size_t>(stream.GetSize()));
  }

  // Reads bytes into a new form; the read error's message, or empty when it was read.
  static std::string ReadInto(TForm& form, const std::string& bytes) {
    // Only EReadError becomes a message. Another exception leaves this function and fails the
    // test, so a non-empty answer also proves the kind of error. Whatever was created before the
    // error stays in the caller's form until that form is destroyed.
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    try {
      ReadComponentStream(&stream, &form);
    } catch (const EReadError& e) {
      return e.GetMessage();
    }
    return "";
  }
};

// The form refers to Menu1 before that object appears, so the reference can't be settled when the
// property is met. 'O''K' holds a doubled quote for a single one, and the second menu item has a
// class but no name. Tests compare the values below, so changing one here means changing them too.
const char* const SampleForm = R"(
object Form1: TForm
  Caption = 'Sample'
  Font.Name = 'Arial'
  Font.Height = -13
  Font.Style = [fsBold, fsItalic]
  ClientWidth = 300
  ClientHeight = 200
  PopupMenu = Menu1
  object Button1: TCountedButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = 'O''K'
    Default = True
  end
  object Bar: TStatusBar
    Align = alBottom
    Panels = <
      item
        Width = 120
        Text = 'one'
      end
      item
        Width = 60
      end>
  end
  object Menu1: TPopupMenu
    object File1: TMenuItem
      Caption = 'File'
      object Open1: TMenuItem
        Caption = 'Open'
        Checked = True
      end
    end
    object TMenuItem
      Caption = '-'
    end
  end
end
)";

TEST_F(FormFiles, TextFormReadsIntoTheForm) {
  TForm form(nullptr);
  ASSERT_EQ(ReadInto(form, Convert(SampleForm)), "");
  EXPECT_EQ(form.GetName(), "Form1");
  EXPECT_EQ(form.GetCaption(), "Sample");
  EXPECT_EQ(form.GetFont()->GetName(), "Arial");
  EXPECT_EQ(form.GetFont()->GetHeight(), -13);
  EXPECT_EQ(form.GetFont()->GetStyle(), fsBold | fsItalic);
  EXPECT_EQ(form.GetClientWidth(), 300);
  // Finding the button by name shows that the form owns it. The cast also checks that the class
  // named in the text was made and not the TButton it derives from.
  auto* button = dynamic_cast<TCountedButton*>(form.FindComponent("Button1"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetParent(), &form);
  EXPECT_EQ(button->GetCaption(), "O'K");
  EXPECT_TRUE(button->GetDefault());
  // Left 8 and Width 75 give 83, so both values must have been applied.
  EXPECT_EQ(button->GetBoundsRect().right, 83);
  auto* bar = dynamic_cast<TStatusBar*>(form.FindComponent("Bar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetPanels()->GetCount(), 2);
  EXPECT_EQ(bar->GetPanels()->GetItem(0)->GetText(), "one");
  EXPECT_EQ(bar->GetPanels()->GetItem(1)->GetWidth(), 60);
  auto* menu = dynamic_cast<TPopupMenu*>(form.FindComponent("Menu1"));
  ASSERT_NE(menu, nullptr);
  // The menu is declared at the end of the text, long after the property that names it. The form
  // must hold the very object that was created later.
  EXPECT_EQ(form.GetPopupMenu(), menu);
  ASSERT_EQ(menu->GetItems()->GetCount(), 2);
  TMenuItem* file = menu->GetItems()->GetItem(0);
  EXPECT_EQ(file->GetName(), "File1");
  ASSERT_EQ(file->GetCount(), 1);
  // Objects nested in the text become nested menu items: Open1 lies inside File1, so it is an item
  // of File1 and not of the menu.
  EXPECT_EQ(file->GetItem(0)->GetCaption(), "Open");
  EXPECT_TRUE(file->GetItem(0)->GetChecked());
  EXPECT_TRUE(menu->GetItems()->GetItem(1)->IsLine());
}

TEST_F(FormFiles, WrittenFormReadsBackTheSame) {
  TForm form(nullptr);
  ASSERT_EQ(ReadInto(form, Convert(SampleForm)), "");
  TMemoryStream written;
  WriteComponentStream(&written, &form);
  // The comparison starts from the first written stream and not from the converted text. The
  // writer may leave out or order things differently from the text, but writing what it wrote must
  // give the same bytes again.
  const std::string first(static_cast<const char*>(written.GetMemory()),
                          static_cast<size_t>(written.GetSize()));
  TForm again(nullptr);
  ASSERT_EQ(ReadInto(again, first), "");
  TMemoryStream rewritten;
  WriteComponentStream(&rewritten, &again);
  EXPECT_EQ(std::string(static_cast<const char*>(rewritten.GetMemory()),
                        static_cast<size_t>(rewritten.GetSize())),
            first);
  // The reference has to lead to the menu of the second form. A pointer carried over from the
  // first would fail here.
  EXPECT_EQ(again.GetPopupMenu(), again.FindComponent("Menu1"));
  auto* bar = dynamic_cast<TStatusBar*>(again.FindComponent("Bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetPanels()->GetItem(0)->GetWidth(), 120);
}

// Anchors in a form file: read into the controls (before or after the alignment), kept as
// the form resizes, and written back only where they differ from those of the alignment.
TEST_F(FormFiles, AnchorsReadAndWriteBackWhereTheyAreNotTheAlignments) {
  // Bar and Tall name their anchors before the alignment, so applying Align afterwards must not
  // overwrite them. Bar's anchors are those of its alignment, whereas Tall adds akBottom to what
  // alTop gives. Middle has an empty set, which differs from a control like Plain that names no
  // anchors.
  const char* const text = R"(
object Form1: TForm
  ClientWidth = 300
  ClientHeight = 200
  object Stretch: TEdit
    Left = 10
    Top = 10
    Width = 200
    Height = 21
    Anchors = [akLeft, akTop, akRight]
  end
  object Corner: TButton
    Left = 210
    Top = 160
    Width = 80
    Height = 30
    Anchors = [akRight, akBottom]
  end
  object Plain: TButton
    Left = 10
    Top = 40
    Width = 80
    Height = 30
  end
  object Bar: TPanel
    Anchors = [akLeft, akRight, akBottom]
    Align = alBottom
    Height = 20
  end
  object Tall: TPanel
    Anchors = [akLeft, akTop, akRight, akBottom]
    Align = alTop
    Height = 50
  end
  object Middle: TLabel
    Left = 140
    Top = 90
    Width = 20
    Height = 20
    Anchors = []
  end
end
)";
  using enum TAnchorKind;
  const std::vector<std::pair<const char*, TAnchors>> expected = {
      {"Stretch", {akLeft, akTop, akRight}},
      {"Corner", {akRight, akBottom}},
      {"Plain", {akLeft, akTop}},
      {"Bar", {akLeft, akRight, akBottom}},
      {"Tall", {akLeft, akTop, akRight, akBottom}},
      {"Middle", {}},
  };
  TForm form(nullptr);
  ASSERT_EQ(ReadInto(form, Convert(text)), "");
  for (const auto& [name, anchors] : expected) {
    auto* control = dynamic_cast<TControl*>(form.FindComponent(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(static_cast<uint32_t>(control->GetAnchors()), static_cast<uint32_t>(anchors)) << name;
  }
  // Both sides grow by 100, and each expected place follows from that. Stretch keeps its distance
  // to the right edge, 210 to 310. Corner moves whole, from (210, 160) to (310, 260). Tall keeps
  // its top and stretches down, 50 to 150. Middle is tied to no side and moves by half the growth,
  // from (140, 90) to (190, 140).
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto place = [&form](const char* name) {
    return dynamic_cast<TControl*>(form.FindComponent(name))->GetBoundsRect();
  };
  EXPECT_EQ(place("Stretch").right, 310);
  EXPECT_EQ(place("Corner").left, 310);
  EXPECT_EQ(place("Corner").top, 260);
  EXPECT_EQ(place("Plain").left, 10);
  EXPECT_EQ(place("Tall").bottom, 150);
  EXPECT_EQ(place("Middle").left, 190);
  EXPECT_EQ(place("Middle").top, 140);
  // Goes back to the size in the text before writing, so the stream holds the form as it was read
  // and not as it was stretched.
  form.SetClientWidth(300);
  form.SetClientHeight(200);

  TMemoryStream written;
  WriteComponentStream(&written, &form);
  const std::string bytes(static_cast<const char*>(written.GetMemory()),
                          static_cast<size_t>(written.GetSize()));
  // Stretch, Corner, Tall and Middle; not Plain (the default) nor Bar (its alignment's).
  const std::string name = std::string(1, '\x07') + "Anchors";
  // The searched name carries its length byte, 7, so a longer name that merely ends in Anchors is
  // not counted.
  size_t count = 0;
  for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1))
    ++count;
  EXPECT_EQ(count, 4u);
  TForm again(nullptr);
  ASSERT_EQ(ReadInto(again, bytes), "");
  for (const auto& [name, anchors] : expected)
    EXPECT_EQ(
        static_cast<uint32_t>(dynamic_cast<TControl*>(again.FindComponent(name))->GetAnchors()),
        static_cast<uint32_t>(anchors))
        << name;
  // The second form was read from a stream in which Plain and Bar have no anchors. Equal bytes
  // show that leaving them out loses nothing.
  TMemoryStream rewritten;
  WriteComponentStream(&rewritten, &again);
  EXPECT_EQ(std::string(static_cast<const char*>(rewritten.GetMemory()),
                        static_cast<size_t>(rewritten.GetSize())),
            bytes);
}

TEST_F(FormFiles, TextErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"object F: TForm\n  Caption 'x'\nend", "'=' expected on line 2"},
      {"object F: TForm\n  Caption = 'x\nend", "Unterminated string on line 2"},
      {"object F: TForm\n  Width = 99999999999\nend", "Number out of range on line 2"},
      {"object F: TForm\n  Caption = #55296\nend", "Invalid character code on line 2"},
      {"object F: TForm\n  Caption = #57343\nend", "Invalid character code on line 2"},
      {"object F: TForm\n  Caption = #1114112\nend", "Number out of range on line 2"},
      {"object F: TForm\n  Width = 1\n", "'end' expected on line 3"},
      {"form F: TForm\nend", "'object' expected on line 1"},
      {"object F: TForm\nend\nend", "End of text expected on line 3"},
      {"object F: TForm\n  Tabs = <\n  thing\n  >\nend", "'item' expected on line 3"},
      {"object F: TForm\n  Caption = ?\nend", "Unexpected character '?' on line 2"},
  };
  for (const Case& c : cases) {
    try {
      Convert(c.text);
      // Reached only when the conversion accepted the text. Without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.GetMessage(), c.message) << c.text;
    }
  }
}

// Every identifier of a text form goes into the stream as a name of at most 255 bytes: one
// byte longer is a text error naming the line and the limit; at the limit it converts.
TEST_F(FormFiles, IdentifiersLongerThanAStreamNameAreTextErrors) {
  struct Case {
    const char* text; // "@" stands for the identifier
    int line;
  };
  // One row for each kind of place where an identifier may stand. The line is that of the
  // identifier itself, which matters in the sets, lists and items that span several lines.
  const std::vector<Case> cases = {
      {"object @: TForm\nend", 1},                               // object name
      {"object F: @\nend", 1},                                   // class name
      {"object @\nend", 1},                                      // class, no name
      {"object F: TForm\n  object @: TButton\n  end\nend", 2},   // child name
      {"object F: TForm\n  object B: @\n  end\nend", 2},         // child class
      {"object F: TForm\n  Left = 1\n  @ = 1\nend", 3},          // property name
      {"object F: TForm\n  Font.@ = 1\nend", 2},                 // nested property
      {"object F: TForm\n  Align = @\nend", 2},                  // identifier value
      {"object F: TForm\n  Anchors = [akLeft,\n    @]\nend", 3}, // set member
      {"object F: TForm\n  Tabs = (\n    @)\nend", 3},           // list element
      {"object F: TForm\n  Panels = <\n    item\n      @ = 1\n    end>\nend", 4}, // item property
  };
  // The case's text with its identifier count bytes long (a nested property's name counts
  // the object's name before the dot).
  auto place = [](const std::string& text, size_t count) {
    std::string placed = text;
    const size_t at = placed.find('@');
    // A nested property is recognised by the five characters before the "@". The lookup needs at
    // least five characters there, which each row has, since they all start with "object ".
    const bool nested = placed.compare(at - 5, 5, "Font.") == 0;
    // A nested name already has the five bytes of "Font.", so for 256 bytes it gets 251 more. The
    // others get one X and 255 y. The second half of the pair is the whole identifier, from
    // "Font." on when nested.
    placed.replace(at, 1, nested ? std::string(count - 5, 'x') : "X" + std::string(count - 1, 'y'));
    return std::pair(placed, placed.substr(nested ? at - 5 : at, count));
  };
  for (const Case& c : cases) {
    try {
      // One byte over the limit, 256 in all. The text is otherwise the same as the one converted
      // further down, so the length alone makes the difference.
      Convert(place(c.text, MaxStreamNameLength + 1).first);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.GetMessage(),
                "Identifier longer than 255 bytes on line " + std::to_string(c.line))
          << c.text;
    }
    // At the limit the whole identifier is in the stream, its length byte 255.
    const auto [text, ident] = place(c.text, MaxStreamNameLength);
    // Only the conversion is tested here, so it doesn't matter that no class has such names.
    // Looking for the length byte together with the identifier shows that the name was neither
    // shortened nor stored in another form.
    EXPECT_NE(Convert(text).find('\xFF' + ident), std::string::npos) << c.text;
  }

  // A form and a child named with 255 bytes are read into a form, written and read back; a
  // string value longer than a name is a long string, read back whole.
  const std::string formName = "F" + std::string(MaxStreamNameLength - 1, 'o');
  // One letter and 254 more make 255 bytes, the longest name that fits. The caption has 765, more
  // than a single length byte can count.
  const std::string childName = "B" + std::string(MaxStreamNameLength - 1, 'u');
  const std::string caption(3 * MaxStreamNameLength, 'c');
  const std::string text = "object " + formName + ": TForm\n  Caption = '" + caption +
                           "'\n  object " + childName + ": TCountedButton\n  end\nend";
  TForm form(nullptr);
  ASSERT_EQ(ReadInto(form, Convert(text)), "");
  EXPECT_EQ(form.GetName(), formName);
  EXPECT_EQ(form.GetCaption(), caption);
  ASSERT_NE(form.FindComponent(childName), nullptr);
  TMemoryStream written;
  WriteComponentStream(&written, &form);
  const std::string bytes(static_cast<const char*>(written.GetMemory()),
                          static_cast<size_t>(written.GetSize()));
  TForm again(nullptr);
  ASSERT_EQ(ReadInto(again, bytes), "");
  EXPECT_EQ(again.GetName(), formName);
  EXPECT_EQ(again.GetCaption(), caption);
  EXPECT_NE(again.FindComponent(childName), nullptr);
}

TEST_F(FormFiles, CharacterCodesReadAsTheirCharacters) {
  struct Case {
    const char* value;
    const char* caption; // UTF-8, the ANSI code page of the tests
  };
  // The numbers are Unicode code points, and the captions are their UTF-8 bytes: 233 becomes C3
  // A9, and 128512 takes four bytes. 55295 and 57344 are the nearest neighbours of the surrogate
  // range, and 1114111 is the highest code point. A quoted part and a code that touch form one
  // string.
  const std::vector<Case> cases = {
      {"'x'#233", "x\xC3\xA9"},
      {"#55295#57344", "\xED\x9F\xBF\xEE\x80\x80"}, // either side of the surrogates
      {"#128512'!'", "\xF0\x9F\x98\x80!"},
      {"#1114111", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    TForm form(nullptr);
    ASSERT_EQ(
        ReadInto(form, Convert("object F: TForm\n  Caption = " + std::string(c.value) + "\nend")),
        "")
        << c.value;
    EXPECT_EQ(form.GetCaption(), c.caption) << c.value;
  }
}

TEST_F(FormFiles, DeepNestingIsRefused) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "object A" + std::to_string(i) + ": TButton\n";
  EXPECT_THROW(Convert(text), EParserError);
  // The second text nests lists within a single value in place of objects, so depth is tried in
  // both forms.
  std::string values = "object F: TForm\n  X = " + std::string(200, '(');
  EXPECT_THROW(Convert(values), EParserError);
}

TEST_F(FormFiles, DamagedStreamsNameTheComponentAndProperty) {
  struct Case {
    std::string text;
    std::string message;
  };
  // These texts all convert, since the converter does not know the classes, and each error arises
  // on reading. An unknown property is reported on its component, a bad value with the full path
  // down to Font.Style. PopupMenu fails both for a missing name and for B, which exists but is no
  // menu. TStatusBar is a registered class, yet it does not fit as the root of a TForm.
  const std::vector<Case> cases = {
      {"object Form1: TForm\n object B: TNoSuchButton\n end\nend", "Class TNoSuchButton not found"},
      {"object Form1: TForm\n object B: TCountedButton\n  Colour = 1\n end\nend",
       "Error reading Form1.B: Property Colour does not exist"},
      {"object Form1: TForm\n object B: TCountedButton\n  Width = 'wide'\n end\nend",
       "Error reading Form1.B.Width: Invalid property value"},
      {"object Form1: TForm\n object B: TCountedButton\n  Align = alSideways\n end\nend",
       "Error reading Form1.B.Align: Invalid property value"},
      {"object Form1: TForm\n object B: TCountedButton\n  Font.Style = [fsWavy]\n end\nend",
       "Error reading Form1.B.Font.Style: Invalid property value"},
      {"object Form1: TForm\n object B: TCountedButton\n  OnClick = NoMethod\n end\nend",
       "Error reading Form1.B.OnClick: Invalid property value"},
      {"object Form1: TForm\n  PopupMenu = Missing\n object B: TCountedButton\n end\nend",
       "Error reading Form1.PopupMenu: Invalid property value"},
      {"object Form1: TForm\n  PopupMenu = B\n object B: TCountedButton\n end\nend",
       "Error reading Form1.PopupMenu: Invalid property value"},
      {"object Form1: TStatusBar\nend", "Class TStatusBar not found"},
  };
  for (const Case& c : cases) {
    {
      // The inner braces destroy the form before the count is checked. Without them the buttons it
      // owns would still be alive and counted.
      TForm form(nullptr);
      EXPECT_EQ(ReadInto(form, Convert(c.text)), c.message) << c.text;
    }
    EXPECT_EQ(TCountedButton::Live, 0) << c.text;
  }
  TForm form(nullptr);
  // The signature of a valid stream is TPF0, so one wrong byte is enough, and the error comes
  // before any component is named.
  EXPECT_EQ(ReadInto(form, "TPF1"), "Invalid stream format");
  // A root name that no component may have (a text form cannot hold it, a binary one can).
  EXPECT_EQ(ReadInto(form, std::string("TPF0\x05TForm\x02"
                                       "1x\0\0",
                                       14)),
            "Error reading 1x: ''1x'' is not a valid component name");
}

// A component whose name is longer than a stream name is refused by the writer with the limit.
TEST_F(FormFiles, WritingANameLongerThanAStreamNameIsAWriteError) {
  TForm form(nullptr);
  auto* button = new TButton(&form);
  // One letter and 255 more make 256 bytes. The component itself accepts such a name, so the limit
  // shows up only when the form is written.
  button->SetName("B" + std::string(MaxStreamNameLength, 'u'));
  TMemoryStream stream;
  try {
    WriteComponentStream(&stream, &form);
    ADD_FAILURE() << "written";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.GetMessage(), "Name longer than 255 bytes");
  }
}

TEST_F(FormFiles, EveryCutOfAStreamIsAReadError) {
  const std::string whole = Convert(SampleForm);
  // Runs from the empty stream to the whole without its last byte. The full length is left out
  // because it reads without error. Cuts fall inside names, values, lists and between objects, and
  // each must end in a read error and not in a form that seems complete.
  for (size_t length = 0; length < whole.size(); ++length) {
    {
      TForm form(nullptr);
      EXPECT_NE(ReadInto(form, whole.substr(0, length)), "") << length;
    }
    // Checked after the form of this cut is gone. Many cuts come after Button1 was created, and
    // those must not leave it behind.
    EXPECT_EQ(TCountedButton::Live, 0) << length;
  }
}

TEST_F(FormFiles, ResourcesAreFoundByNameWithoutCase) {
  // Static, so the bytes outlive the module that is given a pointer to them.
  static const uint8_t bytes[] = {1, 2, 3};
  TResourceModule module;
  module.Add("TfrmMain", bytes, sizeof bytes);
  // Added in mixed case, then looked up in capitals and in small letters. The size of 3 shows that
  // the second lookup finds the same entry.
  EXPECT_TRUE(module.Find("TFRMMAIN").Found);
  EXPECT_EQ(module.Find("tfrmmain").Size, 3u);
  EXPECT_FALSE(module.Find("TfrmOther").Found);
  // Answers true because the entry was there. The next lookup confirms that it is gone.
  EXPECT_TRUE(module.Remove("TfrmMain"));
  EXPECT_FALSE(module.Find("TfrmMain").Found);
}

} // namespace
