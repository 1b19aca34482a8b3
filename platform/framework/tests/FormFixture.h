// A form for tests of controls, shared by the test folders: each test's SetUp makes FForm
// with the bounds it needs, places controls on it with Add, and the form is freed with its
// controls after the test. Also where the framework's stored pictures lie.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/Menus.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Adds one size x size image per colour to list: a square of the colour inset by inset
// pixels on a transparent (fuchsia) ground, with a centre of centre colour when given.
inline void AddSquareImages(TCustomImageList* list, int size, int inset,
                            std::initializer_list<TColor> colours, TColor centre = clNone) {
  list->SetSize(size, size);
  for (TColor colour : colours) {
    TBitmap b;
    b.SetSize(size, size);
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(RECT{0, 0, size, size});
    c->GetBrush()->SetColor(colour);
    c->FillRect(RECT{inset, inset, size - inset, size - inset});
    if (centre != clNone) {
      c->GetBrush()->SetColor(centre);
      c->FillRect(RECT{size / 2 - 2, size / 2 - 2, size / 2 + 2, size / 2 + 2});
    }
    list->AddMasked(&b, clFuchsia);
  }
}

// The stored picture Name of the framework's tests (in platform/framework/tests/data), for
// MatchesStoredPicture.
inline std::string FrameworkPicture(const std::string& name) {
  return std::string(VELLUMOR_SOURCE_DIR) + "/platform/framework/tests/data/" + name;
}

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
  // A pop-up menu owned by the form with one item, "Item", whose choice sets chosen.
  TPopupMenu* AddOneItemMenu(bool& chosen) {
    auto* menu = new TPopupMenu(FForm.get());
    auto* item = new TMenuItem(FForm.get());
    item->SetCaption("Item");
    item->OnClick = [&chosen](TObject*) { chosen = true; };
    menu->GetItems()->Add(item);
    return menu;
  }
  std::unique_ptr<TForm> FForm;
};
