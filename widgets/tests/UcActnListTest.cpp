// Tests of wide actions and their wide texts reaching linked controls.
#include "widgets/UcActnList.h"
#include "widgets/UcButtons.h"
#include "widgets/UcControls.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"

#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include <typeinfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A wide push button as the wide controls are built: a Unicode BUTTON window whose
// ActionChange takes the action's wide texts first.
class TTestWideButton : public TButton {
public:
  explicit TTestWideButton(TComponent* owner) : TButton(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"BUTTON");
  }
  void ActionChange(TBasicAction* sender, bool checkDefaults) override {
    WideControlActionChange(this, sender, checkDefaults);
    TButton::ActionChange(sender, checkDefaults);
  }
  // SetAction builds its link from this class. Without the override the button would get the
  // framework's TButtonActionLink, as the plain TButton does in
  // EveryWideControlKindGetsItsWideLink.
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};

// The form owns the button, label and action, so the raw pointers stay valid until FForm goes with
// the fixture. Actions that tests put on the stack are destroyed before that.
class WideActions : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 300, 200);
    FButton = new TTestWideButton(FForm.get());
    FButton->SetBounds(10, 10, 120, 25);
    FButton->SetParent(FForm.get());
    FLabel = new TLabel(FForm.get());
    FLabel->SetParent(FForm.get());
    FAction = new TUcAction(FForm.get());
  }
  std::unique_ptr<TForm> FForm;
  TTestWideButton* FButton;
  TLabel* FLabel;
  TUcAction* FAction;
};

TEST_F(WideActions, WideKeepsActionTextsFollowingIntoLinkedControls) {
  FButton->SetAction(FAction);
  // The form is not shown in these tests, so the window is asked for here; the texts checked below
  // then belong to a button with a real window.
  FButton->HandleNeeded();
  // Each value with the one before differing only where ANSI has no character: the
  // framework must still see a change.
  const std::u16string captions[] = {u"\u4E2D\u6587", u"\u0416\u0443\u043A", u"\u6587\u4E2D",
                                     u"plain"};
  for (const auto& caption : captions) {
    FAction->SetCaption(caption);
    FAction->SetHint(caption + u"|long " + caption);
    EXPECT_EQ(FAction->GetCaption(), caption);
    EXPECT_EQ(GetControlWideText(FButton), caption);
    // The hint arrives whole, with both the short part before the bar and the long part after it.
    EXPECT_EQ(GetControlWideHint(FButton), caption + u"|long " + caption);
    // The caption counts as the action's own while the two agree. The next test sees this turn
    // true once the caption is changed by hand.
    EXPECT_FALSE(ControlStoresCaption(FButton));
  }
}

// The texts are set before linking, so SetAction alone must carry them over. A control and a menu
// item are followed side by side because their links are of different classes.
TEST_F(WideActions, ACaptionChangedByHandNoLongerFollowsTheAction) {
  FAction->SetCaption(u"\u4E2D one");
  FAction->SetHint(u"\u4E2D hint");
  FButton->SetAction(FAction);
  FButton->HandleNeeded();
  auto* item = new TUcMenuItem(FForm.get());
  item->SetAction(FAction);
  EXPECT_EQ(item->GetCaption(), u"\u4E2D one");
  // By hand: another text with the same ANSI form, so only the wide comparison sees it.
  SetControlWideText(FButton, u"\u6587 one");
  item->SetCaption(u"\u6587 one");
  EXPECT_TRUE(ControlStoresCaption(FButton));
  FAction->SetCaption(u"\u4E2D two");
  EXPECT_EQ(GetControlWideText(FButton), u"\u6587 one");
  EXPECT_EQ(item->GetCaption(), u"\u6587 one");
  // The hint is still linked and follows; the enabled state too.
  FAction->SetHint(u"\u0416 hint");
  FAction->SetEnabled(false);
  EXPECT_EQ(GetControlWideHint(FButton), u"\u0416 hint");
  EXPECT_EQ(item->GetHint(), u"\u0416 hint");
  EXPECT_FALSE(FButton->GetEnabled());
  EXPECT_FALSE(item->GetEnabled());
  // A menu item stays linked when its caption differs only in case and "&" marks.
  FAction->SetCaption(u"\u0436\u0443\u043A");
  // The caption set by hand has ended the following, so the action is taken off and set again to
  // start from a linked item.
  item->SetAction(nullptr);
  item->SetAction(FAction);
  item->SetCaption(u"&\u0416\u0443\u043A");
  FAction->SetCaption(u"\u4E2D three");
  EXPECT_EQ(item->GetCaption(), u"\u4E2D three");
}

// typeid compares the exact class of each link, so a link of a base or derived class fails too.
// The plain TButton row shows that a control without wide support keeps the framework's link.
TEST_F(WideActions, EveryWideControlKindGetsItsWideLink) {
  struct Case {
    TControl* control;
    const std::type_info& link;
  } cases[] = {
      {new TUcLabel(FForm.get()), typeid(TUcControlActionLink)},
      {new TUcEdit(FForm.get()), typeid(TUcWinControlActionLink)},
      {new TUcButton(FForm.get()), typeid(TUcButtonActionLink)},
      {new TUcCheckBox(FForm.get()), typeid(TUcButtonActionLink)},
      {new TUcBitBtn(FForm.get()), typeid(TUcBitBtnActionLink)},
      {new TButton(FForm.get()), typeid(TButtonActionLink)},
  };
  for (const auto& c : cases) {
    c.control->SetAction(FAction);
    // The link is dereferenced into a reference because typeid gives the dynamic type of an
    // object, but only the declared type of a pointer.
    const TActionLink& link = *c.control->GetActionLink();
    EXPECT_EQ(typeid(link), c.link) << typeid(*c.control).name();
  }
  // A menu item is no TControl and does not fit the table, so its link is checked apart.
  auto* item = new TUcMenuItem(FForm.get());
  item->SetAction(FAction);
  const TActionLink& itemLink = *item->GetActionLink();
  EXPECT_EQ(typeid(itemLink), typeid(TUcMenuActionLink));
}

TEST_F(WideActions, AWideBitButtonKeepsItsGlyphWhenTheActionsImageChanges) {
  auto* list = new TActionList(FForm.get());
  auto* images = new TImageList(FForm.get());
  images->SetSize(4, 4);
  // The order of the colours fixes the indexes used below: image 0 is red and image 1 is blue.
  for (TColor colour : {clRed, clBlue}) {
    TBitmap image;
    image.SetSize(4, 4);
    image.GetCanvas()->GetBrush()->SetColor(colour);
    RECT r{0, 0, 4, 4};
    image.GetCanvas()->FillRect(r);
    images->Add(&image, nullptr);
  }
  list->SetImages(images);
  FAction->SetActionList(list);
  FAction->SetImageIndex(0);
  auto* plain = new TBitBtn(FForm.get());
  auto* wide = new TUcBitBtn(FForm.get());
  plain->SetAction(FAction);
  wide->SetAction(FAction);
  // Both links report the image index as linked, so the different glyphs below come from how each
  // link handles a change, not from a lost link.
  EXPECT_TRUE(plain->GetActionLink()->IsImageIndexLinked());
  EXPECT_TRUE(wide->GetActionLink()->IsImageIndexLinked());
  FAction->SetImageIndex(1);
  ASSERT_FALSE(plain->GetGlyph()->Empty());
  EXPECT_EQ(plain->GetGlyph()->GetCanvas()->GetPixel(1, 1), clBlue);
  // The wide button took image 0 as its glyph when it was linked, and keeps it.
  ASSERT_FALSE(wide->GetGlyph()->Empty());
  EXPECT_EQ(wide->GetGlyph()->GetCanvas()->GetPixel(1, 1), clRed);
}

TEST_F(WideActions, ActionChangeWithDefaultsKeepsACaptionOfItsOwn) {
  FAction->SetCaption(u"\u4E2D action");
  FAction->SetHint(u"\u4E2D hint");
  // With checkDefaults true only a default text is replaced. An empty text is a default, and so is
  // a caption equal to the control's name: "Button1" gives way to the action's caption, while
  // "own" and "own hint" stay.
  struct Case {
    std::u16string before, hintBefore;
    std::u16string after, hintAfter;
  } cases[] = {
      {u"", u"", u"\u4E2D action", u"\u4E2D hint"},
      {u"Button1", u"own hint", u"\u4E2D action", u"own hint"},
      {u"own", u"", u"own", u"\u4E2D hint"},
  };
  FButton->SetName("Button1");
  for (const auto& c : cases) {
    SetControlWideText(FButton, c.before);
    SetControlWideHint(FButton, c.hintBefore);
    // The function is called directly, with no action set on the button, so no link can alter the
    // texts between the cases.
    WideControlActionChange(FButton, FAction, true);
    EXPECT_EQ(GetControlWideText(FButton), c.after);
    EXPECT_EQ(GetControlWideHint(FButton), c.hintAfter);
  }
  // An action without wide texts changes nothing.
  TAction plain(nullptr);
  plain.SetCaption("plain");
  // Even with checkDefaults false the button keeps "own", the caption left by the last case.
  WideControlActionChange(FButton, &plain, false);
  EXPECT_EQ(GetControlWideText(FButton), u"own");
}

TEST_F(WideActions, AssignTakesTheWideTextsOfAnActionOrAControl) {
  FAction->SetCaption(u"\u4E2D caption");
  FAction->SetHint(u"\u4E2D hint");
  TUcAction copy(nullptr);
  copy.Assign(FAction);
  EXPECT_EQ(copy.GetCaption(), u"\u4E2D caption");
  EXPECT_EQ(copy.GetHint(), u"\u4E2D hint");
  SetControlWideText(FLabel, u"\u0416 label");
  SetControlWideHint(FLabel, u"\u0416 hint");
  // A control serves as a source as well: its wide caption and hint replace those just taken from
  // the action.
  copy.Assign(FLabel);
  EXPECT_EQ(copy.GetCaption(), u"\u0416 label");
  EXPECT_EQ(copy.GetHint(), u"\u0416 hint");
  // A plain action gets the ANSI forms.
  TAction plain(nullptr);
  CopyWideActionTexts(&plain, FAction);
  EXPECT_EQ(plain.GetCaption(), WideToAnsi(u"\u4E2D caption"));
  TStringList notAnAction;
  // A string list is neither an action nor a control, so the assignment is refused with an
  // exception.
  EXPECT_THROW(copy.Assign(&notAnAction), EConvertError);
}

TEST_F(WideActions, AssignCopiesEveryPropertyOfAnActionAndItsClientsFollow) {
  TActionList list(nullptr);
  int executed = 0, updated = 0;
  FAction->SetCaption(u"\u4E2D source");
  FAction->SetHint(u"\u4E2D hint");
  FAction->Category = "Edit";
  FAction->AutoCheck = true;
  FAction->GroupIndex = 3;
  FAction->SetChecked(true);
  FAction->SetEnabled(false);
  FAction->SetVisible(false);
  // These values differ from those of a new action, so a property that Assign left out would show
  // up below.
  FAction->SetShortCut(ShortCut('K', ssCtrl));
  FAction->SetImageIndex(4);
  FAction->OnExecute = [&](TObject*) { ++executed; };
  FAction->OnUpdate = [&](TObject*) { ++updated; };
  // A wide copy and a plain one, each with a linked button and a grouped neighbour.
  TUcAction wide(nullptr);
  TAction plain(nullptr);
  for (TCustomAction* copy :
       {static_cast<TCustomAction*>(&wide), static_cast<TCustomAction*>(&plain)}) {
    SCOPED_TRACE(copy == &wide ? "TUcAction" : "TAction");
    TAction neighbour(nullptr);
    // The neighbour shares group 3 and the action list with the copy, so copying the checked state
    // must also uncheck it. FAction is in no list here and stays checked for the second pass.
    neighbour.GroupIndex = 3;
    neighbour.SetChecked(true);
    neighbour.SetActionList(&list);
    copy->SetActionList(&list);
    TButton client(nullptr);
    client.SetParent(FForm.get());
    // The client is linked before Assign, so it can only learn of the new states through its link.
    client.SetAction(copy);
    copy->Assign(FAction);
    EXPECT_EQ(copy->Category, "Edit");
    EXPECT_TRUE(copy->AutoCheck);
    EXPECT_EQ(copy->GroupIndex, 3);
    EXPECT_TRUE(copy->GetChecked());
    EXPECT_FALSE(neighbour.GetChecked()) << "checking a copy in the group unchecks the others";
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_FALSE(copy->GetVisible());
    EXPECT_EQ(copy->GetShortCut(), ShortCut('K', ssCtrl));
    EXPECT_EQ(copy->GetImageIndex(), 4);
    // Through the TCustomAction pointer the hint reads in its ANSI form for both copies; the wide
    // one is read from the TUcAction after the loop.
    EXPECT_EQ(copy->GetHint(), WideToAnsi(u"\u4E2D hint"));
    EXPECT_FALSE(client.GetEnabled()) << "the linked client follows";
    EXPECT_FALSE(client.GetVisible());
    // The counters start again in each pass, so the ones expected below come from these two calls
    // alone.
    executed = updated = 0;
    copy->OnExecute(copy);
    copy->OnUpdate(copy);
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(updated, 1);
    // Leaving the list keeps the first copy, checked and in group 3, out of the second pass.
    copy->SetActionList(nullptr);
  }
  // The wide copy keeps the wide texts whole.
  EXPECT_EQ(wide.GetCaption(), u"\u4E2D source");
  EXPECT_EQ(wide.GetHint(), u"\u4E2D hint");
}

TEST_F(WideActions, ANonWideActionGivesItsAnsiTextsWidened) {
  TAction plain(nullptr);
  plain.SetCaption("Open");
  // No helper marks an action without wide texts; the calls below then work on its ANSI caption
  // and hint.
  EXPECT_EQ(GetActionHelper(&plain), nullptr);
  EXPECT_EQ(GetActionWideCaption(&plain), u"Open");
  SetActionWideHint(&plain, u"Opens");
  EXPECT_EQ(plain.GetHint(), "Opens");
  // For such an action the client's given text comes back unchanged, not the action's caption
  // "Open".
  EXPECT_EQ(WideCaptionForClient(&plain, u"given"), u"given");
}

} // namespace
