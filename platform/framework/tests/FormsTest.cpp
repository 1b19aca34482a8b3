// Forms with the standard controls driven off-screen through injected input: typing,
// selection and the clipboard in edits, Tab order, default and cancel buttons, modal
// results, key preview, the close protocol and ownership.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A dialog-like form: two edits, OK (default, modal result OK), Cancel (cancel), a check
// box, a label and a list box.
class TTestForm : public TForm {
public:
  // The form owns the controls as well as being their parent, so freeing it frees them. They are
  // made in the order Name, Other, Check, Ok, Cancel, List, which is also the order Tab visits
  // them; the label takes no focus. A control added in between changes the steps the Tab test
  // counts.
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    SetBounds(50, 50, 400, 300);
    SetCaption("Test");
    Name = new TEdit(this);
    Name->SetName("NameEdit");
    Name->SetBounds(10, 10, 200, 21);
    Name->SetParent(this);
    Other = new TEdit(this);
    Other->SetBounds(10, 40, 200, 21);
    Other->SetParent(this);
    Check = new TCheckBox(this);
    Check->SetCaption("Check");
    Check->SetBounds(10, 70, 100, 17);
    Check->SetParent(this);
    Ok = new TButton(this);
    Ok->SetCaption("OK");
    Ok->SetBounds(220, 10, 75, 25);
    Ok->SetDefault(true);
    // A click, or Enter through SetDefault, hands this value to the form, and that ends ShowModal
    // with mrOk.
    Ok->ModalResult = mrOk;
    Ok->SetParent(this);
    Cancel = new TButton(this);
    Cancel->SetCaption("Cancel");
    Cancel->SetBounds(220, 40, 75, 25);
    Cancel->SetCancel(true);
    Cancel->ModalResult = mrCancel;
    Cancel->SetParent(this);
    Label = new TLabel(this);
    Label->SetCaption("A label");
    Label->SetBounds(10, 100, 100, 17);
    Label->SetParent(this);
    List = new TListBox(this);
    List->SetBounds(10, 130, 150, 100);
    List->SetParent(this);
  }
  // Plain pointers into what the form owns, valid as long as the form lives.
  TEdit* Name;
  TEdit* Other;
  TCheckBox* Check;
  TButton* Ok;
  TButton* Cancel;
  TLabel* Label;
  TListBox* List;
};

class FormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TTestForm>(nullptr);
    // make_unique runs just the constructor, so this step is made by hand. A form that skips it
    // does not run OnDestroy later, as FormDestroyTest shows.
    FForm->AfterConstruction();
  }
  void TearDown() override {
    // The form goes first, while messages can still be handled. Application outlives the test and
    // the idle handlers capture a test's locals by reference, so OnIdle is cleared before
    // HandleQueued pumps what the closing form left in the queue.
    FForm.reset();
    SetDialogHook({});
    Application->OnIdle = nullptr;
    HandleQueued();
  }
  std::unique_ptr<TTestForm> FForm;
};

TEST_F(FormsTest, TypingEditsTextAndSelectionAndTheClipboardCarriesIt) {
  FForm->Show();
  HandleQueued();
  TEdit* e = FForm->Name;
  ASSERT_TRUE(e->Focused());
  TypeAndHandle(u"Hello world");
  EXPECT_EQ(e->GetText(), "Hello world");
  EXPECT_TRUE(e->GetModified());
  // Shift+Home selects back to the start; ctrl+left moves by words.
  PressAndHandle(VK_LEFT, {VK_CONTROL});
  // The caret stood at 11 after typing and Ctrl+Left took it to 6, the start of "world".
  // Shift+Home then selects 0 to 6, which is "Hello " with its space.
  PressAndHandle(VK_HOME, {VK_SHIFT});
  EXPECT_EQ(e->GetSelStart(), 0);
  EXPECT_EQ(e->GetSelText(), "Hello ");
  PressAndHandle('C', {VK_CONTROL});
  // End drops the selection, so the paste is added at the end instead of replacing "Hello ".
  PressAndHandle(VK_END);
  PressAndHandle('V', {VK_CONTROL});
  EXPECT_EQ(e->GetText(), "Hello worldHello ");
  // The first Backspace takes the pasted trailing space, the second the "o".
  PressAndHandle(VK_BACK);
  PressAndHandle(VK_BACK);
  EXPECT_EQ(e->GetText(), "Hello worldHell");
  e->SelectAll();
  PressAndHandle('X', {VK_CONTROL});
  EXPECT_EQ(e->GetText(), "");
  FForm->Other->SetFocus();
  PressAndHandle('V', {VK_CONTROL});
  EXPECT_EQ(FForm->Other->GetText(), "Hello worldHell");
  // The paste is undone as one step, which leaves Other empty; the later paste of "from code" can
  // therefore be compared with the whole text.
  PressAndHandle('Z', {VK_CONTROL});
  EXPECT_EQ(FForm->Other->GetText(), "");
  // The framework's clipboard object sees the same text.
  EXPECT_EQ(Clipboard()->GetAsText(), "Hello worldHell");
  Clipboard()->SetAsText("from code");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  PressAndHandle('V', {VK_CONTROL});
  EXPECT_EQ(FForm->Other->GetText(), "from code");
}

TEST_F(FormsTest, EditLimitsReadOnlyAndPasswordAndNonAsciiSelection) {
  FForm->Show();
  TEdit* e = FForm->Name;
  e->SetMaxLength(5);
  e->SetFocus();
  TypeAndHandle(u"abcdefgh");
  EXPECT_EQ(e->GetText(), "abcde");
  // Zero lifts the limit, so the refusals that follow come from the read-only state and not from a
  // full edit.
  e->SetMaxLength(0);
  e->SetReadOnly(true);
  TypeAndHandle(u"x");
  PressAndHandle(VK_BACK);
  EXPECT_EQ(e->GetText(), "abcde");
  e->SetReadOnly(false);
  e->SetPasswordChar('*');
  e->SelectAll();
  PressAndHandle('C', {VK_CONTROL});
  PressAndHandle('X', {VK_CONTROL});
  EXPECT_EQ(e->GetText(), "abcde"); // a password is neither copied nor cut
  e->SetPasswordChar(0);
  // Positions count ANSI characters (UTF-8 bytes here).
  e->SetText("\xC3\xA9t\xC3\xA9");
  // The first letter takes two bytes, C3 A9, so "t" is at offset 2 and has length 1 in a text of
  // five bytes.
  e->SetSelStart(2);
  e->SetSelLength(1);
  EXPECT_EQ(e->GetSelText(), "t");
  // Typing replaces the selected "t" with a letter of two bytes, C3 A0, and the text grows from
  // five bytes to six.
  TypeAndHandle(u"\u00E0");
  EXPECT_EQ(e->GetText(), "\xC3\xA9\xC3\xA0\xC3\xA9");
}

TEST_F(FormsTest, TabMovesInTabOrderAndEnterEscapeClickDefaultAndCancel) {
  std::vector<std::string> enters;
  // The log names a control by its text. The edits are given "n" and "o" below, the check box and
  // buttons have captions, and the list box logs an empty string.
  for (TWinControl* c : std::vector<TWinControl*>{FForm->Name, FForm->Other, FForm->Check,
                                                  FForm->Ok, FForm->Cancel, FForm->List})
    c->OnEnter = [&enters](TObject* s) { enters.push_back(static_cast<TControl*>(s)->GetText()); };
  FForm->Name->SetText("n");
  FForm->Other->SetText("o");
  FForm->Show();
  HandleQueued();
  EXPECT_EQ(FForm->GetActiveControl(), FForm->Name);
  PressAndHandle(VK_TAB);
  EXPECT_EQ(FForm->GetActiveControl(), FForm->Other);
  PressAndHandle(VK_TAB);
  EXPECT_EQ(FForm->GetActiveControl(), FForm->Check);
  PressAndHandle(VK_SPACE);
  EXPECT_TRUE(FForm->Check->GetChecked());
  PressAndHandle(VK_TAB, {VK_SHIFT});
  PressAndHandle(VK_TAB, {VK_SHIFT});
  PressAndHandle(VK_TAB, {VK_SHIFT}); // round to the last
  EXPECT_EQ(FForm->GetActiveControl(), FForm->List);
  // Showing the form logs "n", the two Tabs "o" and "Check", and the three Shift+Tabs "o", "n" and
  // the list's empty string. Space toggles the check box without entering it again.
  EXPECT_EQ(enters, (std::vector<std::string>{"n", "o", "Check", "o", "n", ""}));

  int okClicks = 0, cancelClicks = 0;
  FForm->Ok->OnClick = [&](TObject*) { ++okClicks; };
  FForm->Cancel->OnClick = [&](TObject*) { ++cancelClicks; };
  // Focus must be on a control that is not a button, so that Enter goes to the default button and
  // Escape to the cancel button.
  FForm->Name->SetFocus();
  PressAndHandle(VK_RETURN);
  PressAndHandle(VK_ESCAPE);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(cancelClicks, 1);
  // With the Cancel button focused, Enter clicks it, not the default button.
  FForm->Cancel->SetFocus();
  PressAndHandle(VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(cancelClicks, 2);
}

TEST_F(FormsTest, ShowModalEndsWithTheModalResultOfTheButtonOrClose) {
  struct Case {
    const char* name;
    std::function<void(TTestForm*)> answer;
    TModalResult expected;
  };
  std::vector<Case> cases = {
      {"enter", [](TTestForm*) { PressAndHandle(VK_RETURN); }, mrOk},
      {"escape", [](TTestForm*) { PressAndHandle(VK_ESCAPE); }, mrCancel},
      {"click", [](TTestForm* f) { WinDriver::Click(f->Ok->GetHandle(), 5, 5); }, mrOk},
      {"close", [](TTestForm* f) { PostMessageA(f->GetHandle(), WM_CLOSE, 0, 0); }, mrCancel},
  };
  // The same form serves each case in turn, which works because ShowModal leaves it hidden again.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool answered = false;
    // ShowModal does not return until the form is answered, so the input has to come from inside
    // its message loop. Setting done to false asks for further idle calls, and answered lets the
    // input through once; it is set before the answer runs, so an idle call during the answer
    // cannot repeat it.
    Application->OnIdle = [&](TObject*, bool& done) {
      done = false;
      if (answered) return;
      answered = true;
      c.answer(FForm.get());
    };
    EXPECT_EQ(FForm->ShowModal(), c.expected);
    // Both the framework's own flag and the real window are checked, since either could be left
    // behind.
    EXPECT_FALSE(FForm->GetVisible());
    EXPECT_FALSE(IsWindowVisible(FForm->GetHandle()));
  }
  // OnCloseQuery can refuse: the form stays until it agrees.
  int asked = 0;
  // The first Escape makes asked 1 and is refused, the second makes it 2 and is accepted. The idle
  // handler below sends two, so the loop ends with asked at 2.
  FForm->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
  int round = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    done = false;
    if (round++ < 2) PressAndHandle(VK_ESCAPE);
  };
  EXPECT_EQ(FForm->ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
  FForm->Show();
  // A form that is already visible cannot be shown modally.
  EXPECT_THROW(FForm->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
  FForm->SetKeyPreview(true);
  std::string seen;
  FForm->OnKeyPress = [&](TObject*, char& key) {
    seen += key;
    // The key is passed by reference, so clearing it here keeps it from the edit. It was added to
    // seen first, which is why "x" is in seen but not in the text.
    if (key == 'x') key = 0;
  };
  FForm->Show();
  FForm->Name->SetFocus();
  TypeAndHandle(u"axb");
  EXPECT_EQ(seen, "axb");
  EXPECT_EQ(FForm->Name->GetText(), "ab");
}

TEST_F(FormsTest, ClicksReachButtonsCheckBoxesLabelsAndListItems) {
  FForm->List->GetItems()->Add("one");
  FForm->List->GetItems()->Add("two");
  FForm->List->GetItems()->Add("three");
  FForm->Show();
  HandleQueued();
  std::vector<std::string> log;
  FForm->Ok->OnClick = [&](TObject*) { log.push_back("ok"); };
  FForm->Label->OnClick = [&](TObject*) { log.push_back("label"); };
  FForm->List->OnClick = [&](TObject*) { log.push_back("list"); };
  WinDriver::Click(FForm->Ok->GetHandle(), 10, 10);
  // The label covers 10 to 110 across and 100 to 117 down, so the point lies inside it; the form
  // receives the click and passes it to the label.
  WinDriver::Click(FForm->GetHandle(), 15, 105); // on the label (no window of its own)
  WinDriver::Click(FForm->Check->GetHandle(), 5, 5);
  int h = FForm->List->GetItemHeight();
  // Rows are h pixels high, so h + 2 falls just inside the second row, index 1.
  WinDriver::Click(FForm->List->GetHandle(), 10, h + 2);
  HandleQueued();
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "label", "list"}));
  EXPECT_TRUE(FForm->Check->GetChecked());
  EXPECT_EQ(FForm->List->GetItemIndex(), 1);
  EXPECT_EQ(FForm->List->GetItems()->Get(FForm->List->GetItemIndex()), "two");
  // The click gave the list the focus, so Down moves its selection from 1 to 2, and that also
  // calls the list's OnClick.
  PressAndHandle(VK_DOWN);
  EXPECT_EQ(FForm->List->GetItemIndex(), 2);
  // A click that leaves the button before release does not click.
  WinDriver::MouseButton(FForm->Ok->GetHandle(), 10, 10, 0, true);
  // The button is 75 pixels wide, so x = 200 is well outside it when the mouse button is released.
  WinDriver::MouseMove(FForm->Ok->GetHandle(), 200, 10);
  WinDriver::MouseButton(FForm->Ok->GetHandle(), 200, 10, 0, false);
  HandleQueued();
  EXPECT_EQ(log.size(), 4u); // "list" once more from the key, no "ok"
}

TEST_F(FormsTest, ListBoxItemsSurviveTheWindowAndSortWithoutCase) {
  TListBox* l = FForm->List;
  l->SetSorted(true);
  for (const char* s : {"pear", "Apple", "banana"})
    l->GetItems()->Add(s);
  EXPECT_EQ(l->GetItems()->GetText(), "Apple\r\nbanana\r\npear\r\n");
  FForm->Show();
  l->SetItemIndex(2);
  // Asks the window itself, to show that items added before the form was shown have reached it.
  EXPECT_EQ(SendMessageA(l->GetHandle(), LB_GETCOUNT, 0, 0), 3);
  l->SetMultiSelect(true); // a new window with the same items
  EXPECT_EQ(SendMessageA(l->GetHandle(), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(l->GetItems()->IndexOf("BANANA"), 1);
  l->SetSelected(0, true);
  l->SetSelected(2, true);
  EXPECT_EQ(l->GetSelCount(), 2);
  // Items 0 and 2 were selected. Deleting 0 takes its selection with it, and "pear" stays selected
  // at its new index 1.
  l->GetItems()->Delete(0);
  EXPECT_EQ(l->GetSelCount(), 1);
  EXPECT_THROW(l->GetItems()->Get(5), EStringListError);
}

TEST_F(FormsTest, MemosWrapWordsAndTheirLinesAreTheWrappedOnes) {
  auto* memo = new TMemo(FForm.get());
  memo->SetBounds(10, 240, 90, 50);
  memo->SetParent(FForm.get());
  FForm->Show();
  memo->SetText("alpha beta gamma delta\r\nshort\r\nsupercalifragilistic");
  int32_t n = memo->GetLines()->GetCount();
  // The text has three lines of its own, so a count above 4 can only come from wrapping in the
  // memo's narrow width.
  EXPECT_GT(n, 4); // the long words wrap
  std::string joined;
  for (int32_t i = 0; i < n; ++i)
    joined += memo->GetLines()->Get(i);
  // A wrapped line keeps the space it was broken after, so joining the lines gives back the text
  // without its two line breaks, hence "deltashort".
  EXPECT_EQ(joined, "alpha beta gamma deltashortsupercalifragilistic");
  EXPECT_EQ(memo->GetLines()->Get(0).substr(0, 6), "alpha ");
  // Without word wrap the lines are the text's.
  memo->WordWrap = false;
  memo->RecreateWnd(); // the style follows
  EXPECT_EQ(memo->GetLines()->GetCount(), 3);
  EXPECT_EQ(memo->GetLines()->Get(2), "supercalifragilistic");
  // Typing Enter in a memo makes a line break; Tab moves on (WantTabs is off).
  memo->SetFocus();
  // Ctrl+End puts the caret after the last of the three lines, so Enter opens line index 3 and "x"
  // lands there.
  PressAndHandle(VK_END, {VK_CONTROL});
  TypeAndHandle(u"\rx");
  EXPECT_EQ(memo->GetLines()->Get(3), "x");
  PressAndHandle(VK_TAB);
  EXPECT_NE(FForm->GetActiveControl(), memo);
}

// A form whose OnDestroy reads its own members calls DoDestroy from its destructor: the
// handler runs there, once, and the base destructor does not run it again; a form whose
// OnCreate never ran does not run it at all.
TEST(FormDestroyTest, OnDestroyRunsOnceFromTheFormsOwnDestructor) {
  struct TSavingForm : public TForm {
    explicit TSavingForm(std::vector<std::string>& saved) : TForm(nullptr), Saved(saved) {
      Field = new TEdit(this);
      Field->SetParent(this);
      Field->SetText("kept");
      OnDestroy = [this](TObject*) { Saved.push_back(Field->GetText()); };
    }
    // Called here because Saved and Field still exist in this destructor's body; by the time the
    // base destructor runs they are gone.
    ~TSavingForm() override { DoDestroy(); }
    std::vector<std::string>& Saved;
    TEdit* Field;
  };
  std::vector<std::string> saved;
  auto form = std::make_unique<TSavingForm>(saved);
  form->AfterConstruction();
  form.reset();
  EXPECT_EQ(saved, std::vector<std::string>{"kept"});

  saved.clear();
  form = std::make_unique<TSavingForm>(saved);
  // AfterConstruction was left out this time, so DoDestroy finds nothing to run and saved stays
  // empty.
  form.reset();
  EXPECT_TRUE(saved.empty());
}

TEST(ComponentTest, OwnerFreesNamesAreUniqueAndFreeNotificationArrives) {
  struct TWatcher : public TComponent {
    using TComponent::TComponent;
    TComponent* Watched = nullptr;
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      // Clears the pointer while the component is going, so the watcher is not left with a
      // dangling one.
      if (op == TOperation::opRemove && c == Watched) Watched = nullptr;
    }
  };
  auto* owner = new TComponent(nullptr);
  auto* a = new TComponent(owner);
  a->SetName("First");
  auto* b = new TComponent(owner);
  // Names are compared without case among the components of one owner, so "first" collides with
  // "First". The next name fails because a name cannot begin with a digit.
  EXPECT_THROW(b->SetName("first"), EComponentError);
  EXPECT_THROW(b->SetName("9x"), EComponentError);
  b->SetName("Second");
  EXPECT_EQ(owner->FindComponent("SECOND"), b);
  TWatcher watcher(nullptr);
  watcher.Watched = a;
  // The watcher has no owner in common with a, so it must ask to be told when a is freed.
  a->FreeNotification(&watcher);
  delete a;
  EXPECT_EQ(watcher.Watched, nullptr);
  // A component that is deleted directly takes itself off its owner's list, so the owner does not
  // free it a second time.
  EXPECT_EQ(owner->GetComponentCount(), 1);
  watcher.Watched = b;
  b->FreeNotification(&watcher);
  delete owner; // frees b too
  EXPECT_EQ(watcher.Watched, nullptr);
}

TEST(ComponentTest, CollectionsOwnTheirItemsAndComponentListsForgetFreedOnes) {
  struct TItem : public TCollectionItem {
    using TCollectionItem::TCollectionItem;
    std::string Text;
    // Copies Text alone and expects the source to be a TItem as well; copy.Assign relies on it to
    // carry the items' values over.
    void Assign(TPersistent* s) override { Text = static_cast<TItem*>(s)->Text; }
  };
  int updates = 0;
  // The collection makes its items through this function, so Add and Insert return objects that
  // really are TItem and the casts below hold.
  TCollection c(nullptr, [](TCollection* owner) { return new TItem(owner); });
  c.OnUpdate = [&](TObject*) { ++updates; };
  static_cast<TItem*>(c.Add())->Text = "a";
  static_cast<TItem*>(c.Add())->Text = "b";
  static_cast<TItem*>(c.Insert(0))->Text = "first";
  EXPECT_EQ(c.GetCount(), 3);
  EXPECT_EQ(static_cast<TItem*>(c.GetItem(0))->Text, "first");
  EXPECT_EQ(c.GetItem(2)->GetIndex(), 2);
  // IDs follow the order of creation and not the position: "a" has 0, "b" 1 and "first" 2. With
  // "first" inserted in front, ID 1 is found at index 2.
  EXPECT_EQ(c.FindItemID(1), c.GetItem(2));
  c.Delete(1);
  EXPECT_EQ(static_cast<TItem*>(c.GetItem(1))->Text, "b");
  EXPECT_THROW(c.GetItem(2), EListError);
  TCollection copy(nullptr, [](TCollection* owner) { return new TItem(owner); });
  copy.Assign(&c);
  EXPECT_EQ(static_cast<TItem*>(copy.GetItem(1))->Text, "b");
  // Three additions and a deletion make at least four changes; the bound leaves room for more than
  // one update per change.
  EXPECT_GT(updates, 3);

  // With false the list does not own its components, so the test deletes a itself, and the list
  // drops the entry on its own.
  TComponentList list(false);
  auto* a = new TComponent(nullptr);
  auto* b = new TComponent(nullptr);
  list.Add(a);
  list.Add(b);
  delete a;
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItem(0), b);
  // Ownership is switched on before Clear, since nothing else here frees b.
  list.OwnsObjects = true;
  list.Clear(); // frees b
  EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
