// A form for tests of controls, shared by the test folders: each test's SetUp makes FForm
// with the bounds it needs, places controls on it with Add, and the form is freed with its
// controls after the test.
#pragma once

#include "platform/framework/Forms.h"

#include <gtest/gtest.h>

#include <memory>

class TFormFixture : public ::testing::Test {
protected:
  void TearDown() override {
    FForm.reset();
    Application->ProcessMessages();
  }
  // A control of class T owned by and placed on the form at (x, y), w x h.
  template <class T>
  T* Add(int x, int y, int w, int h) {
    auto* c = new T(FForm.get());
    c->SetBounds(x, y, w, h);
    c->SetParent(FForm.get());
    return c;
  }
  std::unique_ptr<TForm> FForm;
};
