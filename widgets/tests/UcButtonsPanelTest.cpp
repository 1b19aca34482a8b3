// The wide bit button and panel off-screen: glyph and caption placement for each layout,
// the first paint made by the framework, accelerators, the panel's bevels and centred
// caption, a form holding each wide control compared with its stored picture, and buttons
// and an image drawn with the glyphs and the picture a form file holds.
#include "platform/win/tests/support/StoredPicture.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcFormClasses.h"
#include "widgets/UcForms.h"
#include "widgets/UcStdCtrls.h"

#include "platform/framework/FormFiles.h"
#include "platform/win/WinDriver.h"

#include "platform/framework/tests/FormFixture.h"
#include "platform/framework/tests/HandledInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

class UcButtonsPanel : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 420, 300);
  }
};

TEST_F(UcButtonsPanel, GlyphAndCaptionArePlacedForEachLayout) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT measured{0, 0, 100, 0};
  DrawTextW(dc, u"\u0416", 1, &measured, DT_CALCRECT);
  const int tw = measured.right, th = measured.bottom;
  struct Case {
    const char* name;
    std::u16string caption;
    TButtonLayout layout;
    int margin, spacing;
    SIZE glyph;
    RECT area;
    POINT glyphPos;
    POINT textTopLeft;
  };
  const RECT button{0, 0, 75, 25};
  const Case cases[] = {
      // Without caption the spacing is 0 and an automatic margin centres the glyph.
      {"left alone", u"", TButtonLayout::blGlyphLeft, -1, -1, {16, 16}, button, {30, 5}, {46, 13}},
      {"right alone",
       u"",
       TButtonLayout::blGlyphRight,
       -1,
       -1,
       {16, 16},
       button,
       {29, 5},
       {29, 13}},
      {"top alone", u"", TButtonLayout::blGlyphTop, -1, -1, {16, 16}, button, {30, 5}, {38, 21}},
      {"bottom alone",
       u"",
       TButtonLayout::blGlyphBottom,
       -1,
       -1,
       {16, 16},
       button,
       {30, 4},
       {38, 4}},
      // Automatic margin and spacing with a caption: a third of the free room each.
      {"thirds",
       u"\u0416",
       TButtonLayout::blGlyphLeft,
       -1,
       -1,
       {16, 16},
       button,
       {(75 - 16 - tw) / 3, 5},
       {(75 - 16 - tw) / 3 * 2 + 16, (25 - th + 1) / 2}},
      // The reader's button: four images, no caption, margin and spacing 0.
      {"reader", u"", TButtonLayout::blGlyphLeft, 0, 0, {18, 18}, {0, 0, 24, 24}, {0, 3}, {18, 12}},
      // Given margin and spacing with a caption.
      {"left",
       u"\u0416",
       TButtonLayout::blGlyphLeft,
       0,
       4,
       {16, 16},
       button,
       {0, 5},
       {20, (25 - th + 1) / 2}},
      {"right",
       u"\u0416",
       TButtonLayout::blGlyphRight,
       0,
       4,
       {16, 16},
       button,
       {59, 5},
       {55 - tw, (25 - th + 1) / 2}},
      {"top",
       u"\u0416",
       TButtonLayout::blGlyphTop,
       0,
       4,
       {16, 16},
       {0, 0, 75, 60},
       {30, 0},
       {(75 - tw + 1) / 2, 20}},
      {"bottom",
       u"\u0416",
       TButtonLayout::blGlyphBottom,
       0,
       4,
       {16, 16},
       {0, 0, 75, 60},
       {30, 44},
       {(75 - tw + 1) / 2, 40 - th}},
      // The area's origin moves both.
      {"moved",
       u"\u0416",
       TButtonLayout::blGlyphLeft,
       0,
       4,
       {16, 16},
       {10, 20, 85, 45},
       {10, 25},
       {30, 20 + (25 - th + 1) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUcButtonPlacement p = CalcButtonLayout(dc, c.area, POINT{0, 0}, c.caption, c.layout, c.margin,
                                            c.spacing, c.glyph, false, 0, true);
    EXPECT_EQ(p.GlyphPos.x, c.glyphPos.x);
    EXPECT_EQ(p.GlyphPos.y, c.glyphPos.y);
    EXPECT_EQ(p.TextBounds.left, c.textTopLeft.x);
    EXPECT_EQ(p.TextBounds.top, c.textTopLeft.y);
  }
  // An offset moves the glyph, and the text only when asked; right-to-left reading swaps
  // left and right.
  TUcButtonPlacement moved =
      CalcButtonLayout(dc, button, POINT{1, 1}, u"\u0416", TButtonLayout::blGlyphLeft, 0, 4,
                       SIZE{16, 16}, false, 0, false);
  EXPECT_EQ(moved.GlyphPos.x, 1);
  EXPECT_EQ(moved.TextBounds.left, 20);
  TUcButtonPlacement rtl =
      CalcButtonLayout(dc, button, POINT{0, 0}, u"\u0416", TButtonLayout::blGlyphLeft, 0, 4,
                       SIZE{16, 16}, false, DT_RTLREADING, true);
  EXPECT_EQ(rtl.GlyphPos.x, 59);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// A glyph of four images, each 12 by 12: a square of 8 by 8 in red, green, blue and grey
// on olive, the transparent colour (the bottom-left pixel).
void FourImageGlyph(TBitmap* glyph) {
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  std::vector<uint32_t> pixels(48 * 12, 0x808000);
  for (int i = 0; i < 4; ++i)
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x)
        pixels[static_cast<size_t>(y * 48 + i * 12 + x)] = colours[i];
  glyph->SetPixels(48, 12, pixels.data());
}

TEST_F(UcButtonsPanel,
       BitButtonPaintsItsGlyphAfterTheFrameworkMadeTheImagesAndClicksByAccelerator) {
  auto* button = Add<TUcBitBtn>(10, 10, 100, 30);
  FourImageGlyph(button->GetGlyph());
  button->SetNumGlyphs(4);
  button->SetCaption(u"&\u0416\u0443\u043A");
  EXPECT_EQ(button->GetButtonGlyph()->GetIndex(TButtonState::bsUp), -1);
  auto* edit = Add<TUcEdit>(10, 60, 100, 24);
  FForm->SetActiveControl(edit);
  FForm->Show();
  HandleQueued();
  HandleQueued();
  EXPECT_NE(button->GetButtonGlyph()->GetIndex(TButtonState::bsUp), -1);
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(FForm->GetHandle(), w, h);
  // The up image (red) is drawn, at margin -1 and spacing 4 left of the caption.
  int red = 0;
  for (uint32_t p : pixels)
    if ((p & 0xFFFFFF) == 0xFF0000) ++red;
  EXPECT_EQ(red, 64);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  // Alt with the accelerator clicks it although the edit has the focus.
  WinDriver::Key(VK_MENU, true);
  WinDriver::Text(u"\u0436");
  WinDriver::Key(VK_MENU, false);
  HandleQueued();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->GetWideText(), u"");
  EXPECT_EQ(GetUcGlyphButton(button), static_cast<IUcGlyphButton*>(button));
  EXPECT_THROW(GetUcGlyphButton(FForm.get()), EUcInternalError);
}

TEST_F(UcButtonsPanel, PanelBevelsAndCentredWideCaption) {
  auto* panel = Add<TUcPanel>(10, 10, 200, 60);
  panel->SetCaption(u"\u4E2D\u6587 \u0416");
  FForm->Show();
  HandleQueued();
  int w = 0, h = 0;
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) {
    return px[static_cast<size_t>(y * w + x)] & 0xFFFFFF;
  };
  std::vector<uint32_t> raised = WinDriver::Capture(FForm->GetHandle(), w, h);
  panel->SetBevelOuter(TBevelCut::bvLowered);
  HandleQueued();
  std::vector<uint32_t> lowered = WinDriver::Capture(FForm->GetHandle(), w, h);
  POINT o = panel->ClientToScreen(POINT{0, 0}), f = FForm->ClientToScreen(POINT{0, 0});
  int x0 = o.x - f.x, y0 = o.y - f.y;
  EXPECT_EQ(at(raised, x0, y0), 0xFFFFFFu);            // highlight top-left
  EXPECT_EQ(at(raised, x0 + 199, y0 + 59), 0x808080u); // shadow bottom-right
  EXPECT_EQ(at(lowered, x0, y0), 0x808080u);
  EXPECT_EQ(at(lowered, x0 + 199, y0 + 59), 0xFFFFFFu);
  // The caption's ink is centred both ways (within a pixel).
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = y0 + 2; y < y0 + 58; ++y)
    for (int x = x0 + 2; x < x0 + 198; ++x)
      if (at(lowered, x, y) < 0x606060) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left);
  EXPECT_NEAR((left - x0) - (x0 + 199 - right), 0, 2);
  EXPECT_NEAR((top - y0) - (y0 + 59 - bottom), 0, 4);
}

// A form with one of each wide control, drawn off-screen, matches the stored picture.
// With VELLUMOR_UPDATE_PICTURES set the picture is written instead.
TEST_F(UcButtonsPanel, FormOfWideControlsMatchesTheStoredPicture) {
  auto* panel = Add<TUcPanel>(0, 0, 420, 30);
  panel->SetAlign(TAlign::alTop);
  panel->SetCaption(u"Panel \u0416\u03A9");
  auto* label = Add<TUcLabel>(10, 40, 60, 17);
  label->SetCaption(u"&\u0418\u043C\u044F:");
  auto* edit = Add<TUcEdit>(80, 38, 150, 21);
  edit->SetWideText(
      u"\u0412\u0435\u043B\u043B\u0443\u043C\u043E\u0440 \u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
  auto* check = Add<TUcCheckBox>(10, 70, 100, 17);
  check->SetCaption(u"\u0414\u0430 \u2713");
  check->SetChecked(true);
  auto* radio = Add<TUcRadioButton>(120, 70, 110, 17);
  radio->SetCaption(u"\u0420\u0430\u0434\u0438\u043E");
  radio->SetChecked(true);
  auto* list = Add<TUcListBox>(10, 95, 120, 70);
  for (auto s : {u"\u0410\u043B\u044C\u0444\u0430", u"\u0411\u0435\u0442\u0430",
                 u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"})
    list->GetItems()->Add(s);
  list->SetItemIndex(1);
  auto* combo = Add<TUcComboBox>(140, 95, 120, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->GetItems()->Add(u"\u0412\u044B\u0431\u043E\u0440");
  combo->SetItemIndex(0);
  auto* memo = Add<TUcMemo>(270, 40, 140, 60);
  memo->GetLines()->Add(u"\u0417\u0430\u043C\u0435\u0442\u043A\u0430");
  memo->GetLines()->Add(u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
  auto* ok = Add<TUcButton>(140, 130, 75, 25);
  ok->SetCaption(u"\u041E\u041A");
  ok->SetDefault(true);
  auto* bitBtn = Add<TUcBitBtn>(230, 130, 90, 25);
  FourImageGlyph(bitBtn->GetGlyph());
  bitBtn->SetNumGlyphs(4);
  bitBtn->SetCaption(u"\u0413\u043B\u0438\u0444");
  auto* pages = Add<TUcPageControl>(10, 170, 250, 70);
  for (auto c :
       {u"&\u041F\u0435\u0440\u0432\u0430\u044F", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"}) {
    auto* sheet = new TUcTabSheet(FForm.get());
    sheet->SetCaption(c);
    sheet->SetPageControl(pages);
  }
  auto* status = Add<TUcStatusBar>(0, 0, 0, 19);
  status->GetPanels()->Add()->SetText(u"\u0421\u0442\u0430\u0442\u0443\u0441");
  TUcStatusPanel* second = status->GetPanels()->Add();
  second->SetAlignment(TAlignment::taCenter);
  second->SetWidth(200);
  status->GetPanels()->GetItem(0)->SetWidth(120);
  second->SetText(u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
  FForm->Show();
  ok->SetFocus();
  HandleQueued();
  HandleQueued();
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), std::string(VELLUMOR_SOURCE_DIR) +
                                                           "/widgets/tests/data/ucform.png"));
}

// The form file's buttons show the images of their glyphs for their states (the enabled
// globe button the first, the disabled one the second, the speed button staying down the
// fourth), with the glyph's ground transparent, and the image its picture.
TEST_F(UcButtonsPanel, GlyphsAndPictureReadFromAFormFileAreDrawn) {
  RegisterUcClasses();
  std::ifstream file(std::string(VELLUMOR_SOURCE_DIR) + "/widgets/tests/data/glyphform.vfm",
                     std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  TMemoryStream stream;
  ObjectTextToBinary(text.str(), &stream);
  stream.Seek(0, TSeekOrigin::soBeginning);
  FForm = std::make_unique<TUcForm>(nullptr);
  ReadComponentStream(&stream, FForm.get());
  FForm->Show();
  HandleQueued();
  HandleQueued();
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = WinDriver::Capture(FForm->GetHandle(), w, h);
  ASSERT_EQ(w, 260);
  ASSERT_EQ(h, 48);
  // How many pixels of colour the control named shows.
  auto count = [&](const char* name, uint32_t colour) {
    auto* c = dynamic_cast<TControl*>(FForm->FindComponent(name));
    EXPECT_NE(c, nullptr);
    int n = 0;
    for (int y = c->GetTop(); y < c->GetTop() + c->GetHeight(); ++y)
      for (int x = c->GetLeft(); x < c->GetLeft() + c->GetWidth(); ++x)
        n += pixels[static_cast<size_t>(y * w + x)] == colour;
    return n;
  };
  const uint32_t up = 0x2060D0, disabled = 0xA0A8B0, exclusive = 0x20A040, ground = 0xFF00FF,
                 walls = 0xE0A020;
  EXPECT_GT(count("Globe", up), 40);
  EXPECT_EQ(count("Globe", ground), 0);
  EXPECT_GT(count("GlobeOff", disabled), 40);
  EXPECT_EQ(count("GlobeOff", up), 0);
  EXPECT_GT(count("Open", up), 40);
  EXPECT_GT(count("Pinned", exclusive), 40);
  EXPECT_EQ(count("Pinned", up), 0);
  EXPECT_GT(count("House", walls), 200);
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), std::string(VELLUMOR_SOURCE_DIR) +
                                                           "/widgets/tests/data/ucglyphform.png"));
}

} // namespace
