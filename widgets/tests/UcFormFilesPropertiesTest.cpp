// Tests of the widget layer's published properties in form files: every wide class reads
// each of its published properties (wide texts beyond any single-byte code page, the wide
// password character, wide line and item lists, events bound to the form's methods, glyphs
// and pictures, the framework's properties it publishes unchanged) from a form file and
// writes it back; one row per class.
#include "widgets/UcFormClasses.h"

#include "platform/framework/FormFiles.h"
#include "platform/framework/tests/FormPropertiesTestSupport.h"
#include "widgets/UcActnList.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcComCtrlsProgressBar.h"
#include "widgets/UcDialogs.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcExtCtrlsImage.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdActns.h"
#include "widgets/UcStdCtrls.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// "Ключ" and "中文" as form-file strings, and as wide strings.
const std::string Key = "#1050#1083#1102#1095";
const std::u16string WideKey = u"\u041a\u043b\u044e\u0447";
// Like the string before it, this one carries no quotes, so it can be put directly behind a quoted
// part to form a single literal: 'Text|*.' followed by it reads as one text. Two list entries need
// a blank or a line break between them.
const std::string Chinese = "#20013#25991";
const std::u16string WideChinese = u"\u4e2d\u6587";

// A wide form whose published method gives a virtual list box its items.
class TUcListForm : public TUcForm {
public:
  explicit TUcListForm(TComponent* owner) : TUcForm(owner) {}
  // The parameters have to match the list box's OnData event, as the form file binds this method
  // to it by name.
  void ListData(TWinControl*, int32_t index, std::u16string& data) {
    // Index 3 gives the word, a blank and "3". The digit is made by adding to '0', so it is a
    // digit for 0 to 9 only.
    data = WideKey + u" " + static_cast<char16_t>(u'0' + index);
  }
};

// Makes the derived form, although the rows are run under the name TUcForm: the list box row names
// the method ListData, and the form being read has to have it.
std::unique_ptr<TComponent> NewForm() {
  return std::make_unique<TUcListForm>(nullptr);
}

// Each row holds a class name, the property lines to put into a form file, and a function that
// checks the component read from them. ExpectPropertiesRoundTrip at the end runs the rows one by
// one.
TEST(UcFormFilesProperties, EveryPublishedPropertyReadsAndWritesBack) {
  // The widget classes are registered first, because the class built next takes the class info of
  // TUcForm as its parent.
  RegisterUcClasses();
  TClassBuilder<TUcListForm>("TUcListForm", ClassInfoOfType<TUcForm>())
      .Method("ListData", &TUcListForm::ListData)
      .Register(false);
  TBitmap glyph;
  // Four pictures of 10 pixels side by side, to fit NumGlyphs = 4 in the button row, where a width
  // of 40 is expected.
  PatternGlyph(&glyph, 4, 10);
  // Stands alone without owner or parent; it is here to supply a picture from which the image
  // row's text is made.
  TUcImage image(nullptr);
  PatternGlyph(image.GetPicture()->GetBitmap(), 1, 16);
  // The expected pixels are read once and copied into the checks that need them, so those do not
  // refer to the bitmaps here.
  const std::vector<uint32_t> glyphPixels = glyph.ReadPixels(),
                              picturePixels = image.GetPicture()->GetBitmap()->ReadPixels();
  // The texts are put together while this table is built, with the property lines separated by
  // line breaks. Where a value has a well-known default, a row tends to use another one, so that a
  // property skipped by the reader does not pass unnoticed.
  const std::vector<TPropertyCase> cases = {
      {"TUcEdit",
       "Text = " + Key + "\n PasswordChar = #9679\n MaxLength = 8\n Hint = " + Chinese +
           "\n Anchors = [akLeft, akTop, akRight]",
       [](TComponent* c) {
         auto* e = As<TUcEdit>(c);
         using enum TAnchorKind;
         // Three of the four anchors. The usual default is left and top, so akRight shows that the
         // set was read.
         EXPECT_EQ(e->GetAnchors(), (TAnchors{akLeft, akTop, akRight}));
         EXPECT_EQ(GetControlWideText(e), WideKey);
         // The character is given by its decimal code: 9679 is hexadecimal 25CF. It does not fit
         // into one byte, so a narrow password character could not hold it.
         EXPECT_EQ(e->GetPasswordChar(), u'\u25cf');
         // The limit of 8 is above the length of the four-letter text, so it does not cut the
         // value checked above.
         EXPECT_EQ(e->GetMaxLength(), 8);
         EXPECT_EQ(e->GetHint(), WideChinese);
       }},
      {"TUcMemo", "Lines.Strings = (\n " + Key + "\n 'two')\n ScrollBars = ssVertical",
       [](TComponent* c) {
         auto* m = As<TUcMemo>(c);
         // One line is given by character codes and one in quotes; both notations must end up as
         // plain entries in the same list.
         EXPECT_EQ(ListItems(m->GetLines()), (std::vector<std::u16string>{WideKey, u"two"}));
         EXPECT_EQ(m->GetScrollBars(), TScrollStyle::ssVertical);
       }},
      {"TUcComboBox",
       "Items.Strings = (" + Chinese + " 'b')\n Text = " + Chinese +
           "\n AutoComplete = False\n AutoDropDown = True\n AutoCloseUp = True\n Sorted = True",
       [](TComponent* c) {
         auto* b = As<TUcComboBox>(c);
         // The file gives the Chinese entry first and 'b' second, and Sorted comes after the
         // items. The expected order is the reverse, so turning Sorted on has to sort entries that
         // are already there.
         EXPECT_EQ(ListItems(b->GetItems()), (std::vector<std::u16string>{u"b", WideChinese}));
         // The text must survive the sorting, which moves the entry with the same text from the
         // first place to the second.
         EXPECT_EQ(b->GetWideText(), WideChinese);
         EXPECT_FALSE(b->AutoComplete);
         EXPECT_TRUE(b->AutoDropDown);
         EXPECT_TRUE(b->AutoCloseUp);
         EXPECT_TRUE(b->GetSorted());
       }},
      {"TUcListBox",
       "Items.Strings = (" + Key + " " + Chinese + ")\n MultiSelect = True\n OnData = ListData",
       [](TComponent* c) {
         auto* l = As<TUcListBox>(c);
         EXPECT_EQ(ListItems(l->GetItems()), (std::vector<std::u16string>{WideKey, WideChinese}));
         EXPECT_TRUE(l->GetMultiSelect());
         // ASSERT, because the event is called below and must be bound for that.
         ASSERT_TRUE(l->OnData);
         std::u16string data;
         // Calls the event as a list box would. The answer proves that the name in the file was
         // resolved to the method of the form that was read.
         l->OnData(l, 3, data);
         EXPECT_EQ(data, WideKey + u" 3");
       }},
      {"TUcLabel",
       "Caption = " + Key +
           "\n WordWrap = True\n ShowAccelChar = False\n EllipsisPosition = epEndEllipsis\n"
           " AutoSize = False",
       [](TComponent* c) {
         auto* l = As<TUcLabel>(c);
         EXPECT_EQ(l->GetCaption(), WideKey);
         EXPECT_TRUE(l->GetWordWrap());
         // Accelerator display and AutoSize are normally on and word wrap is off, so the row sets
         // each of them the other way round.
         EXPECT_FALSE(l->ShowAccelChar);
         EXPECT_EQ(l->GetEllipsisPosition(), TEllipsisPosition::epEndEllipsis);
         EXPECT_FALSE(l->GetAutoSize());
       }},
      {"TUcButton", "Caption = " + Key + "\n Hint = " + Chinese + "\n Default = True",
       [](TComponent* c) {
         auto* b = As<TUcButton>(c);
         EXPECT_EQ(b->GetCaption(), WideKey);
         EXPECT_EQ(b->GetHint(), WideChinese);
         EXPECT_TRUE(b->GetDefault());
       }},
      {"TUcBitBtn",
       "Caption = " + Key + "\n Layout = blGlyphRight\n Spacing = 9\n NumGlyphs = 4\n" +
           " Glyph.Data = " + BitmapValue(&glyph),
       [glyphPixels](TComponent* c) {
         auto* b = As<TUcBitBtn>(c);
         EXPECT_EQ(b->GetCaption(), WideKey);
         EXPECT_EQ(b->GetLayout(), TButtonLayout::blGlyphRight);
         EXPECT_EQ(b->GetSpacing(), 9);
         // NumGlyphs stands before Glyph.Data in the text, so this also shows that reading the
         // bitmap afterwards leaves the count at 4.
         EXPECT_EQ(b->GetNumGlyphs(), 4);
         EXPECT_EQ(b->GetGlyph()->GetWidth(), 40);
         // Compares pixels, not the stored bytes, so the bitmap may be encoded differently as long
         // as it looks the same.
         EXPECT_EQ(b->GetGlyph()->ReadPixels(), glyphPixels);
       }},
      {"TUcCheckBox", "Caption = " + Chinese + "\n Checked = True",
       [](TComponent* c) {
         auto* b = As<TUcCheckBox>(c);
         EXPECT_EQ(b->GetCaption(), WideChinese);
         EXPECT_TRUE(b->GetChecked());
       }},
      {"TUcRadioButton", "Caption = " + Key + "\n Hint = " + Chinese + "\n Checked = True",
       [](TComponent* c) {
         auto* b = As<TUcRadioButton>(c);
         EXPECT_EQ(b->GetCaption(), WideKey);
         EXPECT_EQ(b->GetHint(), WideChinese);
         EXPECT_TRUE(b->GetChecked());
       }},
      {"TUcGroupBox", "Caption = " + Key,
       [](TComponent* c) { EXPECT_EQ(As<TUcGroupBox>(c)->GetCaption(), WideKey); }},
      {"TUcPanel", "Caption = " + Chinese + "\n BevelOuter = bvLowered\n Anchors = []",
       [](TComponent* c) {
         auto* p = As<TUcPanel>(c);
         // An empty set is a value of its own. If it were treated like a missing property, the
         // default anchors would remain.
         EXPECT_EQ(p->GetAnchors(), TAnchors{});
         EXPECT_EQ(p->GetCaption(), WideChinese);
         EXPECT_EQ(p->GetBevelOuter(), TBevelCut::bvLowered);
       }},
      {"TUcProgressBar", "Hint = " + Key + "\n Max = 40",
       [](TComponent* c) {
         auto* p = As<TUcProgressBar>(c);
         EXPECT_EQ(p->GetHint(), WideKey);
         EXPECT_EQ(p->GetMax(), 40);
       }},
      {"TUcImage",
       "Hint = " + Chinese +
           "\n Stretch = True\n Picture.Data = " + PictureValue(image.GetPicture()),
       [picturePixels](TComponent* c) {
         auto* i = As<TUcImage>(c);
         EXPECT_EQ(i->GetHint(), WideChinese);
         EXPECT_TRUE(i->GetStretch());
         // The layer's own picture holds what was read.
         ASSERT_NE(dynamic_cast<TUcPicture*>(i->GetPicture()), nullptr);
         // The kind of graphic comes from the picture data, not from the class of the image, so it
         // is checked before the pixels are read.
         auto* bitmap = dynamic_cast<TBitmap*>(i->GetPicture()->GetGraphic());
         ASSERT_NE(bitmap, nullptr);
         EXPECT_EQ(bitmap->ReadPixels(), picturePixels);
       }},
      {"TUcStatusBar",
       "SimpleText = " + Key + "\n AutoHint = True\n SimplePanel = True\n Panels = <\n item\n" +
           " Text = " + Chinese + "\n Width = 90\n end>",
       [](TComponent* c) {
         auto* s = As<TUcStatusBar>(c);
         EXPECT_EQ(s->GetSimpleText(), WideKey);
         EXPECT_TRUE(s->AutoHint);
         EXPECT_TRUE(s->GetSimplePanel());
         // The panels are kept even though SimplePanel is on, which makes the bar show the simple
         // text instead of them.
         ASSERT_EQ(s->GetPanels()->GetCount(), 1);
         EXPECT_EQ(s->GetPanels()->GetItem(0)->GetText(), WideChinese);
         EXPECT_EQ(s->GetPanels()->GetItem(0)->GetWidth(), 90);
       }},
      {"TUcPageControl",
       "Hint = " + Key + "\n object Sheet: TUcTabSheet\n  Caption = " + Chinese +
           "\n  Hint = " + Key + "\n end",
       [](TComponent* c) {
         auto* p = As<TUcPageControl>(c);
         EXPECT_EQ(p->GetHint(), WideKey);
         // The text names no page control for the sheet. Standing inside the page control's object
         // is what makes it a page.
         ASSERT_EQ(p->GetPageCount(), 1);
         auto* sheet = As<TUcTabSheet>(p->GetPage(0));
         EXPECT_EQ(sheet->GetCaption(), WideChinese);
         EXPECT_EQ(sheet->GetHint(), WideKey);
       }},
      {"TUcPopupMenu",
       " object Item: TUcMenuItem\n  Caption = " + Key + "\n  Hint = " + Chinese + "\n end",
       [](TComponent* c) {
         auto* m = As<TUcPopupMenu>(c);
         // The item is nested directly in the menu object, yet it has to arrive below the menu's
         // root item, which GetItems returns.
         ASSERT_EQ(m->GetItems()->GetCount(), 1);
         auto* item = As<TUcMenuItem>(m->GetItems()->GetItem(0));
         EXPECT_EQ(item->GetCaption(), WideKey);
         EXPECT_EQ(item->GetHint(), WideChinese);
       }},
      {"TActionList",
       " object Act: TUcAction\n  Caption = " + Key + "\n  Hint = " + Chinese +
           "\n end\n object HintAct: TUcHintAction\n  Hint = " + Key + "\n end",
       [](TComponent* c) {
         auto* list = As<TActionList>(c);
         // The list is the framework's own class, while the actions in it are wide ones. Their
         // order in the file decides their index: Act is 0, HintAct is 1.
         ASSERT_EQ(list->GetActionCount(), 2);
         auto* act = As<TUcAction>(list->GetAction(0));
         EXPECT_EQ(act->GetCaption(), WideKey);
         EXPECT_EQ(act->GetHint(), WideChinese);
         EXPECT_EQ(As<TUcHintAction>(list->GetAction(1))->GetHint(), WideKey);
       }},
      {"TUcOpenDialog",
       "DefaultExt = " + Key + "\n FileName = " + Chinese + "\n Filter = 'Text|*.'" + Key +
           "\n InitialDir = '/tmp/'" + Chinese + "\n Title = " + Key +
           "\n Options = [ofAllowMultiSelect]\n FilterIndex = 3",
       [](TComponent* c) {
         auto* d = As<TUcOpenDialog>(c);
         EXPECT_EQ(d->GetDefaultExt(), WideKey);
         EXPECT_EQ(d->GetFileName(), WideChinese);
         // A quoted part and character codes without a gap between them form one text, here and in
         // InitialDir below.
         EXPECT_EQ(d->GetFilter(), u"Text|*." + WideKey);
         EXPECT_EQ(d->GetInitialDir(), u"/tmp/" + WideChinese);
         EXPECT_EQ(d->GetTitle(), WideKey);
         // Compared for equality, not for a single bit: the set in the file replaces the dialog's
         // default options instead of being added to them.
         EXPECT_EQ(d->Options, ofAllowMultiSelect);
         // The filter has a single entry, so 3 is beyond it. The number is kept as read and not
         // brought into range.
         EXPECT_EQ(d->FilterIndex, 3);
       }},
      {"TFileOpenDialog",
       "ClientGuid = '{C1801F41-51E9-4DB5-8DB8-58AC86698C2E}'\n DefaultExtension = 'txt'\n"
       " DefaultFolder = '/tmp'\n FileName = " +
           Key + "\n FileNameLabel = " + Chinese + "\n FileTypeIndex = 2\n OkButtonLabel = " + Key +
           "\n Options = [fdoPickFolders, fdoForceShowHidden]\n Title = " + Chinese +
           "\n FileTypes = <\n item\n DisplayName = " + Key +
           "\n FileMask = '*.txt'\n end>\n FavoriteLinks = <\n item\n Location = '/srv/'" +
           Chinese + "\n end>",
       [](TComponent* c) {
         auto* d = As<TFileOpenDialog>(c);
         // The identifier is kept as text and comes back with its braces and capitals unchanged.
         EXPECT_EQ(d->GetClientGuid(), "{C1801F41-51E9-4DB5-8DB8-58AC86698C2E}");
         EXPECT_EQ(d->GetDefaultExtension(), u"txt");
         EXPECT_EQ(d->GetDefaultFolder(), u"/tmp");
         EXPECT_EQ(d->GetFileName(), WideKey);
         EXPECT_EQ(d->GetFileNameLabel(), WideChinese);
         // As with the other dialog, the index is not limited by the list: it is 2 with one file
         // type, which in this text even follows later.
         EXPECT_EQ(d->GetFileTypeIndex(), 2u);
         EXPECT_EQ(d->GetOkButtonLabel(), WideKey);
         // The two names in the set become two flags, and the comparison allows no others.
         EXPECT_EQ(d->GetOptions(), fdoPickFolders | fdoForceShowHidden);
         EXPECT_EQ(d->GetTitle(), WideChinese);
         ASSERT_EQ(d->GetFileTypes()->GetCount(), 1);
         EXPECT_EQ(d->GetFileTypes()->GetItem(0)->DisplayName, WideKey);
         EXPECT_EQ(d->GetFileTypes()->GetItem(0)->FileMask, u"*.txt");
         // A second collection in the same object, so the end of the first one must be recognised
         // and reading must go on after it.
         ASSERT_EQ(d->GetFavoriteLinks()->GetCount(), 1);
         EXPECT_EQ(d->GetFavoriteLinks()->GetItem(0)->Location, u"/srv/" + WideChinese);
       }},
  };
  // The helper gets the function NewForm, not a form, so it can make a fresh form whenever it
  // needs one and no row sees components of another.
  for (const TPropertyCase& c : cases)
    ExpectPropertiesRoundTrip("TUcForm", NewForm, c);
}

TEST(UcFormFilesProperties, AStatusBarsSimpleTextIsAPropertyOfItsOwn) {
  // The form file that once gave "Property SimpleText does not exist".
  RegisterUcClasses();
  // Goes through the stream functions directly, without the table's helper, and only reads.
  TMemoryStream text;
  ObjectTextToBinary("object Root: TUcForm\n object Bar: TUcStatusBar\n  SimpleText = 'x'\n"
                     " end\nend",
                     &text);
  // Writing has left the position at the end. Without going back, the reader would find no data.
  text.Seek(0, TSeekOrigin::soBeginning);
  TUcForm form(nullptr);
  // Fills the form that exists already; just the status bar is created by the reader. It is then
  // found by its name through the form.
  ReadComponentStream(&text, &form);
  EXPECT_EQ(As<TUcStatusBar>(form.FindComponent("Bar"))->GetSimpleText(), u"x");
}

} // namespace
