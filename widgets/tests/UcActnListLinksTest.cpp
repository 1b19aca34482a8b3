// Wide action links of the speed button, tool button, list view and extended combo box: a
// wide action pushes its caption (outside the system code page), hint, enabled and checked
// state into each, a caption changed by hand stops following, the speed button never takes
// an image from its action, and WideActionLinkClassFor answers each kind of control in its
// order.
#include "widgets/UcActnList.h"
#include "widgets/UcControls.h"

#include "platform/framework/ImgList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

namespace {

// A control of the framework as the wide controls are built: its ActionChange takes the
// action's wide texts first and its link is the wide one; windowed controls get a Unicode
// window of the class they wrap.
template <class Base>
class TWideOf : public Base {
public:
  explicit TWideOf(TComponent* owner) : Base(owner) {}

protected:
  void ActionChange(TBasicAction* sender, bool checkDefaults) override {
    WideControlActionChange(this, sender, checkDefaults);
    Base::ActionChange(sender, checkDefaults);
  }
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};

class TWideListView : public TWideOf<TListView> {
public:
  using TWideOf::TWideOf;

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"SysListView32");
  }
};

class TWideComboBoxEx : public TWideOf<TComboBoxEx> {
public:
  using TWideOf::TWideOf;

protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    CreateUnicodeWindowHandle(this, params, u"ComboBoxEx32");
  }
};

// Text that no Western or UTF-8-less code page holds whole.
const std::u16string kCaption = u"\u0394\u03B9\u03B1\u03B2\u03AC\u03B6\u03C9 \u4E2D\u6587";
const std::u16string kHint = u"\u0416\u0443\u043A|\u0436\u0443\u043A long";

struct TKind {
  const char* name;
  std::function<TControl*(TForm*)> make;
  bool checkable;
  std::function<bool(TControl*)> checked;
};

const TKind kKinds[] = {
    {"SpeedButton",
     [](TForm* f) {
       auto* b = new TWideOf<TSpeedButton>(f);
       b->SetGroupIndex(1);
       b->SetAllowAllUp(true);
       return b;
     },
     true, [](TControl* c) { return static_cast<TSpeedButton*>(c)->GetDown(); }},
    {"ToolButton",
     [](TForm* f) {
       auto* bar = new TToolBar(f);
       bar->SetParent(f);
       auto* b = new TWideOf<TToolButton>(f);
       b->SetStyle(TToolButtonStyle::tbsCheck);
       b->SetParent(bar);
       return b;
     },
     true, [](TControl* c) { return static_cast<TToolButton*>(c)->GetDown(); }},
    {"ListView", [](TForm* f) { return new TWideListView(f); }, false, nullptr},
    {"ComboBoxEx", [](TForm* f) { return new TWideComboBoxEx(f); }, false, nullptr},
};

class WideControlLinks : public ::testing::TestWithParam<TKind> {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 400, 300);
    FControl = GetParam().make(FForm.get());
    if (!FControl->GetParent()) FControl->SetParent(FForm.get());
    FForm->Show();
    FAction = new TUcAction(FForm.get());
    FAction->SetCaption(u"first");
    // A speed button takes its group from the action; only a grouped one stays down.
    FAction->GroupIndex = 1;
  }
  void TearDown() override { FForm.reset(); }
  std::unique_ptr<TForm> FForm;
  TControl* FControl = nullptr;
  TUcAction* FAction = nullptr;
};

TEST_P(WideControlLinks, TheActionPushesItsWideTextsAndStatesUntilTheCaptionIsChangedByHand) {
  FControl->SetAction(FAction);
  EXPECT_EQ(GetControlWideText(FControl), u"first");
  FAction->SetCaption(kCaption);
  FAction->SetHint(kHint);
  EXPECT_EQ(GetControlWideText(FControl), kCaption);
  EXPECT_EQ(GetControlWideHint(FControl), kHint);
  // Another caption with the same ANSI form (question marks without UTF-8) still arrives.
  const std::u16string same = u"\u0394\u03B9\u03B1\u03B2\u03AC\u03B6\u03C9 \u6587\u4E2D";
  FAction->SetCaption(same);
  EXPECT_EQ(GetControlWideText(FControl), same);
  FAction->SetEnabled(false);
  EXPECT_FALSE(FControl->GetEnabled());
  FAction->SetEnabled(true);
  EXPECT_TRUE(FControl->GetEnabled());
  if (GetParam().checkable) {
    FAction->SetChecked(true);
    EXPECT_TRUE(GetParam().checked(FControl));
    FAction->SetChecked(false);
    EXPECT_FALSE(GetParam().checked(FControl));
  }
  // By hand: a text with the same ANSI form, which only the wide comparison tells apart.
  const std::u16string byHand = u"\u0394\u03B9\u03B1\u03B2\u03AC\u03B6\u03C9 \u4E2D\u4E2D";
  SetControlWideText(FControl, byHand);
  FAction->SetCaption(u"\u0416 later");
  EXPECT_EQ(GetControlWideText(FControl), byHand);
  FAction->SetHint(u"\u0416 hint");
  EXPECT_EQ(GetControlWideHint(FControl), u"\u0416 hint") << "the hint still follows";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WideControlLinks, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TKind>& info) {
                           return std::string(info.param.name);
                         });

TEST(WideControlLinksImages, ASpeedButtonNeverTakesAnImageIndexFromItsAction) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* images = new TImageList(form.get());
  TBitmap picture;
  picture.SetSize(16, 16);
  picture.GetCanvas()->GetBrush()->SetColor(clRed);
  picture.GetCanvas()->FillRect(RECT{0, 0, 16, 16});
  images->Add(&picture, nullptr);
  auto* list = new TActionList(form.get());
  list->SetImages(images);
  auto* action = new TUcAction(form.get());
  action->SetActionList(list);
  action->SetImageIndex(0);
  auto* wide = new TWideOf<TSpeedButton>(form.get());
  wide->SetParent(form.get());
  auto* plain = new TSpeedButton(form.get());
  plain->SetParent(form.get());
  wide->SetAction(action);
  plain->SetAction(action);
  EXPECT_TRUE(wide->GetGlyph()->Empty());
  EXPECT_FALSE(plain->GetGlyph()->Empty()) << "the framework's own link takes it";
  ASSERT_TRUE(wide->GetActionLink()->IsImageIndexLinked());
  action->SetImageIndex(-1);
  action->SetImageIndex(0);
  EXPECT_TRUE(wide->GetGlyph()->Empty());
}

TEST(WideControlLinksOrder, WideActionLinkClassForAnswersEachKindInItsOrder) {
  auto form = std::make_unique<TForm>(nullptr);
  struct TCase {
    TControl* control;
    const std::type_info& link;
  };
  const TCase cases[] = {
      {new TListView(form.get()), typeid(TUcListViewActionLink)},
      {new TComboBoxEx(form.get()), typeid(TUcComboBoxExActionLink)},
      {new TSpeedButton(form.get()), typeid(TUcSpeedButtonActionLink)},
      {new TBitBtn(form.get()), typeid(TUcBitBtnActionLink)},
      {new TToolButton(form.get()), typeid(TUcToolButtonActionLink)},
      {new TCheckBox(form.get()), typeid(TUcButtonActionLink)},
      {new TEdit(form.get()), typeid(TUcWinControlActionLink)},
      {new TLabel(form.get()), typeid(TUcControlActionLink)},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TControlActionLink> link(WideActionLinkClassFor(c.control)(c.control));
    const TControlActionLink& made = *link;
    EXPECT_EQ(typeid(made), c.link) << typeid(*c.control).name();
  }
}

} // namespace
