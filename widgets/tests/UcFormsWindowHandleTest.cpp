// The wide form's window handle: a new window (made again after a change that needs one)
// gets the form's layered attributes (AlphaBlend and TransparentColor), and flat scroll
// bars end before the window is destroyed. On an X server (SdlX11Layered, under Xvfb) the
// colour key cuts its pixels out of the window's shape.
#include "widgets/UcForms.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/win/FlatSB.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TLayered {
  bool Found = false;
  COLORREF Key = 0;
  BYTE Alpha = 0;
  DWORD Flags = 0;
};

TLayered LayeredOf(HWND wnd) {
  TLayered l;
  l.Found = GetLayeredWindowAttributes(wnd, &l.Key, &l.Alpha, &l.Flags);
  return l;
}

// A form that notes, as its window is being destroyed, whether flat scroll bars are still
// initialised for it.
template <class Base>
class TFlatProbe : public Base {
public:
  explicit TFlatProbe(TComponent* owner) : Base(owner) {}
  int FlatAtDestroy = -1;

protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_DESTROY) {
      int style = 0;
      FlatAtDestroy = FlatSB_GetScrollProp(this->GetHandle(), WSB_PROP_VSTYLE, &style);
    }
    Base::WndProc(message);
  }
};

TEST(UcFormsWindowHandle, ANewWindowGetsTheLayeredAttributes) {
  struct Case {
    bool alphaBlend;
    bool transparentColor;
    DWORD flags;
  };
  const std::vector<Case> cases = {{true, false, LWA_ALPHA},
                                   {false, true, LWA_COLORKEY},
                                   {true, true, LWA_ALPHA | LWA_COLORKEY}};
  for (const Case& c : cases) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(std::string(wide ? "TUcForm " : "TForm ") + std::to_string(c.flags));
      std::unique_ptr<TForm> form =
          wide ? std::make_unique<TUcForm>(nullptr) : std::make_unique<TForm>(nullptr);
      form->SetBounds(20, 20, 300, 200);
      form->SetAlphaBlendValue(100);
      form->SetTransparentColorValue(clBlue);
      form->SetAlphaBlend(c.alphaBlend);
      form->SetTransparentColor(c.transparentColor);
      form->Show();
      for (int round = 0; round < 2; ++round) {
        const TLayered l = LayeredOf(form->GetHandle());
        ASSERT_TRUE(l.Found) << round;
        EXPECT_EQ(l.Flags, c.flags);
        EXPECT_EQ(l.Alpha, 100);
        EXPECT_EQ(l.Key, RGB(0, 0, 255));
        EXPECT_TRUE(GetWindowLongPtrW(form->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED);
        const HWND before = form->GetHandle();
        form->RecreateWnd();
        EXPECT_NE(form->GetHandle(), before) << "no new window";
      }
      if (wide && c.flags == (LWA_ALPHA | LWA_COLORKEY))
        SavePictureToLookAt("layered-form", form->GetHandle());
      // Neither set: an opaque window without the layered style.
      form->SetAlphaBlend(false);
      form->SetTransparentColor(false);
      EXPECT_FALSE(GetWindowLongPtrW(form->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED);
      EXPECT_FALSE(LayeredOf(form->GetHandle()).Found);
    }
  }
}

TEST(UcFormsWindowHandle, FlatScrollBarsEndBeforeTheWindowGoes) {
  TFlatProbe<TUcForm> wide(nullptr);
  TFlatProbe<TForm> plain(nullptr);
  for (TForm* form : {static_cast<TForm*>(&wide), static_cast<TForm*>(&plain)}) {
    form->HandleNeeded();
    ASSERT_TRUE(InitializeFlatSB(form->GetHandle()));
    form->RecreateWnd();
  }
  EXPECT_EQ(wide.FlatAtDestroy, FALSE);
  // The framework's form leaves them to the window's end.
  EXPECT_EQ(plain.FlatAtDestroy, TRUE);
}

TEST(SdlX11Layered, TheColourKeyCutsItsPixelsOutOfTheWindowsShape) {
  if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
  TXScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  TUcForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(40, 40, 200, 100);
  form.SetColor(clRed);
  auto* hole = new TPanel(&form);
  hole->SetParent(&form);
  hole->SetBevelOuter(TBevelCut::bvNone);
  hole->SetBounds(80, 30, 40, 40);
  hole->SetColor(clBlue);
  form.SetTransparentColorValue(clBlue);
  form.SetTransparentColor(true);
  form.Show();
  TXScreen::Settle();
  const uintptr_t window = WinDriver::NativeWindow(form.GetHandle());
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(screen.ShapeHolds(window, 10, 10));
  EXPECT_FALSE(screen.ShapeHolds(window, 100, 50));
  // A window made again keeps the hole; without the colour key the window is whole.
  form.RecreateWnd();
  form.Show();
  TXScreen::Settle();
  const uintptr_t again = WinDriver::NativeWindow(form.GetHandle());
  ASSERT_NE(again, 0u);
  EXPECT_FALSE(screen.ShapeHolds(again, 100, 50));
  form.SetTransparentColor(false);
  TXScreen::Settle();
  EXPECT_TRUE(screen.ShapeHolds(again, 100, 50));
}

} // namespace
