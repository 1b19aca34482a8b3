// Tests of the framework's published properties in form files: every class a form file can
// name reads each of its published properties from a form file and writes it back (a
// table, one row per class), floating-point values in text and stream, sets of flags,
// events bound to methods that answer a value, and glyphs and pictures as binary data
// (damaged data refused with the component and property named).
#include "platform/framework/FormFiles.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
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
  // The answer depends on the text alone: "four" gives 4 and "ab" gives 2. A test calling the
  // bound event can therefore tell that the argument reached the method and that the result came
  // back.
  int32_t FindData(TWinControl*, const std::string& text) {
    return static_cast<int32_t>(text.size());
  }
  // Keeps x and drops the other arguments, so a call with the position (17, 3) must leave 17 in
  // LastX. A 3 there would mean that the coordinates were passed in the wrong order.
  void ListMouseDown(TObject*, TMouseButton, TShiftState, int x, int) { LastX = x; }
  int LastX = 0;
};

// The classes are registered once, before the first test of the suite runs. The tests share no
// other state: each one makes its own forms, streams and bitmaps.
class FormFilesProperties : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterFrameworkClasses();
    // The names given to Method are the ones a form text uses on the right of an event, as in
    // "OnDataFind = FindData". Renaming a method here without changing those texts leaves the
    // events unbound.
    TClassBuilder<TEventForm>("TEventForm", ClassInfoOfType<TForm>())
        .Method("FindData", &TEventForm::FindData)
        .Method("ListMouseDown", &TEventForm::ListMouseDown)
        .Register(false);
  }
  // Handed to ExpectPropertiesRoundTrip as the maker of root forms. The caller owns what it gets,
  // so no form is shared between table rows.
  static std::unique_ptr<TComponent> NewForm() { return std::make_unique<TForm>(nullptr); }
};

// The pixels of a bitmap, and its size.
struct TPixels {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Rows;
  // Compares the size as well as the pixels. Two bitmaps of 2 by 6 and 3 by 4 could hold the same
  // twelve values in Rows and still be different pictures.
  bool operator==(const TPixels&) const = default;
};
// Takes a copy, so the result stays good after the bitmap is changed or destroyed, and the checks
// in the tables can capture it by value.
TPixels PixelsOf(const TBitmap* bitmap) {
  return {bitmap->GetWidth(), bitmap->GetHeight(), bitmap->ReadPixels()};
}

// Each row names a class, the property lines put into its object and a check of the resulting
// component. The same check has to hold however the component was obtained, so it looks at values
// alone and keeps no pointer to it.
TEST_F(FormFilesProperties, EveryPublishedPropertyReadsAndWritesBack) {
  TBitmap twoImages, threeImages;
  // The number of images in each pattern is the NumGlyphs its row sets: two for the TBitBtn row,
  // three for the TSpeedButton row.
  PatternGlyph(&twoImages, 2, 12);
  PatternGlyph(&threeImages, 3, 9);
  // Must come before the pixels are captured and before BitmapValue turns the bitmap into text.
  // Whatever the change to 8 bits does to the colours is then part of both the input and the
  // expectation.
  threeImages.SetPixelFormat(TPixelFormat::pf8bit);
  TPicture picture;
  PatternGlyph(picture.GetBitmap(), 1, 20);
  // Copies of the expected pixels, captured by value in the lambdas below. They are compared with
  // what the components hold after reading, not with the bitmaps that supplied the data.
  const TPixels bitBtnGlyph = PixelsOf(&twoImages), speedGlyph = PixelsOf(&threeImages),
                pictureBitmap = PixelsOf(picture.GetBitmap());
  // A row's lines are the body of one object in a form text, so each piece must bring its own line
  // break. Rows with a picture append a binary value in braces to the property name at the end of
  // their text.
  const std::vector<TPropertyCase> cases = {
      {"TButton",
       "Color = clRed\n ParentShowHint = False\n ShowHint = True\n BiDiMode = bdRightToLeft\n"
       " DragKind = dkDock\n DragMode = dmAutomatic\n DockSite = True\n"
       " UseDockManager = True\n Cancel = True\n ModalResult = 2\n Anchors = [akRight, akBottom]",
       [](TComponent* c) {
         auto* b = As<TButton>(c);
         using enum TAnchorKind;
         // The set read from the file replaces the one the control started with. The default of
         // left and top must be gone, not merged with right and bottom.
         EXPECT_EQ(b->GetAnchors(), (TAnchors{akRight, akBottom}));
         EXPECT_EQ(b->GetColor(), clRed);
         // The row does not mention ParentColor. It has to be false because a Color was given,
         // just as ParentBiDiMode is expected false below because of BiDiMode. ParentShowHint
         // differs in that the row sets it itself.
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
         // Components made from a form text are owned by the root, even when they lie inside a
         // panel, so they are looked up in the panel's owner and not in the panel.
         TComponent* root = p->GetOwner();
         EXPECT_EQ(As<TButton>(root->FindComponent("First"))->GetTabOrder(), 0);
         // Second stands first in the text but has TabOrder 1. If the order of creation decided,
         // Second would get 0 and First 1, so these two values show that the written numbers
         // count.
         EXPECT_EQ(As<TButton>(root->FindComponent("Second"))->GetTabOrder(), 1);
       }},
      {"TEdit",
       "Text = 'ABC'\n MaxLength = 12\n CharCase = ecUpperCase\n BorderStyle = bsNone\n"
       " ReadOnly = True",
       [](TComponent* c) {
         auto* e = As<TEdit>(c);
         // The text is upper case already and shorter than MaxLength, so neither CharCase nor the
         // limit of 12 can alter it, whichever property is applied first.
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
         // The items are given as b, a and Sorted comes after them in the row. Expecting a, b
         // means that turning sorting on also orders the items already in the list.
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
         // Stops this check when the panel is missing, before item 0 is asked for. An ASSERT in a
         // lambda leaves the lambda alone, so the remaining rows of the table still run.
         ASSERT_EQ(s->GetPanels()->GetCount(), 1);
         TStatusPanel* panel = s->GetPanels()->GetItem(0);
         EXPECT_EQ(panel->GetAlignment(), TAlignment::taCenter);
         EXPECT_EQ(panel->GetStyle(), TStatusPanelStyle::psOwnerDraw);
         EXPECT_EQ(panel->GetBevel(), TStatusPanelBevel::pbRaised);
       }},
      {"TImage",
       "AutoSize = True\n Center = True\n Proportional = True\n Stretch = True\n"
       " Transparent = True\n Picture.Data = " +
           PictureValue(&picture),
       [pictureBitmap](TComponent* c) {
         auto* i = As<TImage>(c);
         EXPECT_TRUE(i->GetAutoSize());
         EXPECT_TRUE(i->GetCenter());
         EXPECT_TRUE(i->GetProportional());
         EXPECT_TRUE(i->GetStretch());
         EXPECT_TRUE(i->Transparent);
         // GetGraphic answers a general graphic. The cast gives null when there is none or when it
         // is of another class, and the ASSERT then ends the check before PixelsOf uses the
         // pointer.
         auto* bitmap = dynamic_cast<TBitmap*>(i->GetPicture()->GetGraphic());
         ASSERT_NE(bitmap, nullptr);
         EXPECT_EQ(PixelsOf(bitmap), pictureBitmap);
         EXPECT_EQ(i->GetWidth(), 20); // an image of AutoSize takes the picture's size
       }},
      {"TBitBtn",
       "Kind = bkClose\n Layout = blGlyphTop\n Margin = 4\n NumGlyphs = 2\n Spacing = 6\n"
       " Glyph.Data = " +
           BitmapValue(&twoImages),
       [bitBtnGlyph](TComponent* c) {
         auto* b = As<TBitBtn>(c);
         EXPECT_EQ(b->GetKind(), TBitBtnKind::bkClose);
         EXPECT_EQ(b->GetLayout(), TButtonLayout::blGlyphTop);
         EXPECT_EQ(b->GetMargin(), 4);
         EXPECT_EQ(b->GetNumGlyphs(), 2);
         EXPECT_EQ(b->GetSpacing(), 6);
         // The row sets a Kind as well as glyph data. The glyph from the file has to be the one in
         // place at the end, pixel for pixel.
         EXPECT_EQ(PixelsOf(b->GetGlyph()), bitBtnGlyph);
       }},
      {"TSpeedButton",
       "AllowAllUp = True\n GroupIndex = 3\n Down = True\n Flat = True\n"
       " Layout = blGlyphBottom\n Margin = 2\n NumGlyphs = 3\n Spacing = 1\n Glyph.Data = " +
           BitmapValue(&threeImages),
       [speedGlyph](TComponent* c) {
         auto* b = As<TSpeedButton>(c);
         EXPECT_TRUE(b->GetAllowAllUp());
         EXPECT_EQ(b->GetGroupIndex(), 3);
         EXPECT_TRUE(b->GetDown());
         EXPECT_TRUE(b->GetFlat());
         EXPECT_EQ(b->GetLayout(), TButtonLayout::blGlyphBottom);
         EXPECT_EQ(b->GetMargin(), 2);
         EXPECT_EQ(b->GetNumGlyphs(), 3);
         EXPECT_EQ(b->GetSpacing(), 1);
         // The pixels are compared as 32-bit values, which would look alike after a silent change
         // to another format. The format therefore needs a check of its own.
         EXPECT_EQ(b->GetGlyph()->GetPixelFormat(), TPixelFormat::pf8bit);
         EXPECT_EQ(PixelsOf(b->GetGlyph()), speedGlyph);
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
         // Tests for equality and not for single bits, so exactly these three flags may be set. A
         // flag that is on by default and not named in the brackets has to be off after reading.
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
         // The action is reached through the list and not through the root, which shows that the
         // nested object was put into its list and not merely created.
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

TEST_F(FormFilesProperties, APictureKeepsTheClassOfItsGraphic) {
  TBitmap pixels;
  PatternGlyph(&pixels, 1, 14);
  TPngImage png;
  // The PNG is made from the pattern bitmap, and the expected pixels are later taken from that
  // bitmap. The comparison therefore covers the way into PNG and back, which loses nothing.
  png.Assign(&pixels);
  TMemoryStream data;
  const std::string className = png.ClassName();
  // Picture data starts with the class name of the graphic: one length byte, the letters, then the
  // graphic's own stream. For a bitmap that is 07 followed by TBitmap. The temporary string lives
  // until the call returns, so its data pointer is good for that long.
  data.WriteBuffer(std::string(1, static_cast<char>(className.size())).data(), 1);
  data.WriteBuffer(className.data(), static_cast<int64_t>(className.size()));
  png.SaveToStream(&data);
  const TPixels expected = PixelsOf(&pixels);
  ExpectPropertiesRoundTrip(
      "TForm", NewForm,
      {"TImage", "Picture.Data = " + BinaryValue(BytesOf(data)), [expected](TComponent* c) {
         // The class name in the data decides what is created. A reader that turned the image into
         // a TBitmap would show the right pixels and still fail this cast.
         auto* graphic = dynamic_cast<TPngImage*>(As<TImage>(c)->GetPicture()->GetGraphic());
         ASSERT_NE(graphic, nullptr);
         TBitmap read;
         read.Assign(graphic);
         EXPECT_EQ(PixelsOf(&read).Rows, expected.Rows);
       }});
}

TEST_F(FormFilesProperties, DamagedGlyphOrPictureDataIsRefusedByName) {
  TBitmap glyph;
  PatternGlyph(&glyph, 1, 8);
  TMemoryStream bmp;
  glyph.SaveToStream(&bmp);
  const std::string bytes = BytesOf(bmp);
  const std::string bad = "Bitmap image is not valid";
  struct Case {
    std::string Class, Lines, Message;
  };
  // Glyph data is a bare bitmap: these rows break it with a signature alone, ten bytes missing, a
  // wrong signature and no bytes. A quoted 'BM' is a string where binary data belongs, and Glyph
  // without .Data is no property. Picture data also carries a class name: 04 TFoo is whole but
  // unknown, while 07 promises seven letters that never come, so it is the stream that ends too
  // early.
  const std::vector<Case> cases = {
      {"TBitBtn", "Glyph.Data = {424D0000}", "Error reading Root.Probe.Glyph.Data: " + bad},
      {"TBitBtn", "Glyph.Data = " + BinaryValue(bytes.substr(0, bytes.size() - 10)),
       "Error reading Root.Probe.Glyph.Data: " + bad},
      {"TSpeedButton", "Glyph.Data = " + BinaryValue("XY" + bytes.substr(2)),
       "Error reading Root.Probe.Glyph.Data: " + bad},
      {"TSpeedButton", "Glyph.Data = {}", "Error reading Root.Probe.Glyph.Data: " + bad},
      {"TBitBtn", "Glyph.Data = 'BM'",
       "Error reading Root.Probe.Glyph.Data: " + std::string(SInvalidPropertyValue)},
      {"TBitBtn", "Glyph = {424D}", "Error reading Root.Probe: Property Glyph does not exist"},
      {"TImage", "Picture.Data = " + BinaryValue("\x04TFoo" + bytes),
       "Error reading Root.Probe.Picture.Data: Unknown picture class TFoo"},
      {"TImage", "Picture.Data = {07}", "Error reading Root.Probe.Picture.Data: Stream read error"},
      {"TImage", "Picture.Data = " + BinaryValue("\x07TBitmap" + bytes.substr(0, 60)),
       "Error reading Root.Probe.Picture.Data: " + bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    TMemoryStream text;
    // This conversion must succeed in every row, since it stands outside the try. The text is well
    // formed, and the damage is noticed when the value is given to the component.
    ObjectTextToBinary(
        "object Root: TForm\n object Probe: " + c.Class + "\n  " + c.Lines + "\n end\nend", &text);
    text.Seek(0, TSeekOrigin::soBeginning);
    // Declared before the try so that it outlives the exception and its components can be examined
    // afterwards.
    TForm form(nullptr);
    try {
      ReadComponentStream(&text, &form);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.GetMessage(), c.Message);
    }
    // Nothing of the damaged data was taken.
    TComponent* probe = form.FindComponent("Probe");
    // Probe was created before its property failed and still belongs to the form. Components made
    // up to the error go away with the form, not with the exception.
    ASSERT_NE(probe, nullptr);
    if (auto* b = dynamic_cast<TBitBtn*>(probe)) {
      EXPECT_TRUE(b->GetGlyph()->Empty());
    } else if (auto* s = dynamic_cast<TSpeedButton*>(probe)) {
      EXPECT_TRUE(s->GetGlyph()->Empty());
    } else {
      // A picture that took nothing has no graphic at all, whereas the glyph of a button is a
      // bitmap that is there but empty.
      EXPECT_EQ(As<TImage>(probe)->GetPicture()->GetGraphic(), nullptr);
    }
  }
  // A stream that ends inside the binary value.
  TForm glyphForm(nullptr);
  // The error message is built from component names, so both must be set for it to read Root.Probe
  // as in the rows above.
  glyphForm.SetName("Root");
  auto* button = new TBitBtn(&glyphForm);
  button->SetName("Probe");
  button->SetGlyph(&glyph);
  std::string written = ComponentStreamBytes(&glyphForm);
  // The bitmap starts with BM, which marks where the glyph's bytes begin in the component stream.
  // The check below matters: npos + 20 wraps round to 19, and the test would then cut the stream
  // somewhere in its first names.
  const size_t data = written.find("BM");
  ASSERT_NE(data, std::string::npos);
  TForm cutForm(nullptr);
  try {
    // Twenty bytes of the bitmap remain, while the length stored ahead of them still announces the
    // whole. The stream therefore runs out before the bitmap is examined, and the message is a
    // stream error and not the one about an invalid image.
    ReadComponentBytes(written.substr(0, data + 20), &cutForm);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.GetMessage(), "Error reading Root.Probe.Glyph.Data: Stream read error");
  }
}

TEST_F(FormFilesProperties, BinaryDataInTheTextIsPairsOfHexDigits) {
  // Blanks, line ends and comments may stand between the pairs, in either case of letters.
  TMemoryStream stream;
  // The digits make four bytes: 00, ff, 7E and aB. The comment stands inside the braces, so its
  // letters must not be taken for digits.
  ObjectTextToBinary("object A: TForm\n Data = {00ff 7E\n  // comment\n  aB}\nend", &stream);
  // Skips the four bytes of the signature. The class name and the object's name follow, read and
  // dropped by the next two calls, and then come the properties.
  stream.Seek(4, TSeekOrigin::soBeginning);
  TReader reader(&stream);
  reader.ReadName();
  reader.ReadName();
  EXPECT_EQ(reader.ReadName(), "Data");
  // The length is given because the first byte is zero. Without it the expected string would end
  // at once and be empty.
  EXPECT_EQ(reader.ReadBinary(), std::string("\x00\xFF\x7E\xAB", 4));
  struct Case {
    std::string Value, Message;
  };
  const std::vector<Case> cases = {
      {"{4D5}\nend", "Invalid binary value on line 2"},
      {"{4D 5G}\nend", "Invalid binary value on line 2"},
      {"{4D\n 5 D}\nend", "Invalid binary value on line 3"},
      {"{4D\n 5D\n", "'}' expected on line 4"},
  };
  for (const Case& c : cases) {
    TMemoryStream out;
    try {
      ObjectTextToBinary("object A: TForm\n Data = " + c.Value, &out);
      ADD_FAILURE() << c.Value;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.GetMessage(), c.Message) << c.Value;
    }
  }
}

TEST_F(FormFilesProperties, FloatingPointValuesKeepEveryBit) {
  // The text's numbers are read with "." whatever the locale; the stream holds the double.
  struct Case {
    std::string text;
    double value;
  };
  // The last value has no point or exponent, yet ReadFloat has to accept it too. Of the five
  // numbers, 0.0325 alone has no exact binary form, so it is the one that shows correct rounding.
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
    // Compared exactly, without a tolerance: the text must give the same double as the compiler
    // makes from the literal.
    EXPECT_EQ(reader.ReadFloat(), c.value) << c.text;
  }
  TMemoryStream stream;
  TWriter writer(&stream);
  // 0.1 is not exact in binary, so storing it in fewer bits than a double would change it. The
  // integer after it shows that ReadFloat also takes a value written as a whole number.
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
  // The root has to be a TEventForm: the handlers named inside Probe are methods of the form and
  // not of the list box.
  TEventForm form(nullptr);
  ReadComponentStream(&text, &form);
  auto* list = As<TListBox>(form.FindComponent("Probe"));
  // Ends the test when the event was left unbound, before the next line calls it.
  ASSERT_TRUE(list->OnDataFind);
  EXPECT_EQ(list->OnDataFind(list, "four"), 4);
  list->OnMouseDown(list, TMouseButton::mbLeft, 0, 17, 3);
  EXPECT_EQ(form.LastX, 17);
  // The handlers are written back by their methods' names.
  TEventForm again(nullptr);
  ReadComponentBytes(ComponentStreamBytes(&form), &again);
  // The handler does not use its sender, so null will do. The event was bound anew in the second
  // form from the name in the stream, and "ab" has to give 2.
  EXPECT_EQ(As<TListBox>(again.FindComponent("Probe"))->OnDataFind(nullptr, "ab"), 2);
}

} // namespace
