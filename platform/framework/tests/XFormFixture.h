// A form for tests with real input on an X server (the SdlX11 tests, which CTest runs on the
// SDL2 backend under Xvfb, without and with a window manager): FX reaches the X server, the
// form is made at (100, 100), 420 x 300, with the caption given; the test is skipped on
// any other backend.
#pragma once

#include "platform/framework/tests/FormFixture.h"

#include "platform/win/tests/support/XScreen.h"

#include <memory>

class TXFormFixture : public TFormFixture {
protected:
  explicit TXFormFixture(const char* caption) : FCaption(caption) {}
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    FX = std::make_unique<TXScreen>();
    if (!FX->IsOpen()) GTEST_SKIP() << "the X server has no XFIXES";
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetCaption(FCaption);
    FForm->SetBounds(100, 100, 420, 300);
  }
  // Shows the form and lets the X server show it.
  void Show() {
    FForm->Show();
    FForm->Update();
    TXScreen::Settle();
  }
  std::unique_ptr<TXScreen> FX;

private:
  const char* FCaption;
};
