// Tests of the viewer control in form files: each of its published properties (fonts,
// colours, margins, options, print margins and scale, the text cursor, the anchors) reads
// from a form file and writes back.
#include "htmlview/HtmlControlFormClass.h"

#include "htmlview/HtmlControl.h"
#include "platform/framework/Forms.h"
#include "platform/framework/tests/FormPropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds one case from the viewer's class name, a block of form-file text and a checking function,
// then hands it to the shared round-trip helper with a factory for the enclosing form. The class
// is registered first, since the form text refers to it only by name.
TEST(HtmlControlFormClass, EveryPublishedPropertyReadsAndWritesBack) {
  RegisterHtmlControlClass();
  // The adjacent literals join into one string, so each property needs its own \n before the next
  // one begins.
  const TPropertyCase viewer = {
      "THtmlControl",
      "DefFontName = 'Arial'\n DefPreFontName = 'Courier'\n DefFontSize = 14\n"
      " DefFontColor = clMaroon\n DefHotSpotColor = clRed\n DefVisitedLinkColor = clTeal\n"
      " DefOverLinkColor = clLime\n DefBackground = clWindow\n CharSet = 204\n"
      " MarginWidth = 7\n MarginHeight = 9\n ScrollBars = ssVertical\n BorderStyle = htSingle\n"
      " htOptions = [htOverLinksActive, htNoLinkUnderline, htNoFocusRect]\n ViewImages = False\n"
      " NoSelect = True\n HistoryMaxCount = 6\n VisitedMaxCount = 30\n ImageCacheCount = 12\n"
      " ServerRoot = '/srv/www'\n PrintMarginLeft = 1.5\n PrintMarginRight = 2.25\n"
      " PrintMarginTop = 0.5\n PrintMarginBottom = 3.0\n PrintScale = 0.75\n"
      " Cursor = crDefault\n TabStop = True\n TabOrder = 0\n"
      " Anchors = [akLeft, akTop, akRight, akBottom]",
      [](TComponent* c) {
        auto* h = dynamic_cast<THtmlControl*>(c);
        // A failed ASSERT returns from this lambda at once, so the checks below never dereference
        // a null pointer.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->DefFontName, "Arial");
        EXPECT_EQ(h->GetDefPreFontName(), "Courier");
        EXPECT_EQ(h->GetDefFontSize(), 14);
        EXPECT_EQ(h->DefFontColor, clMaroon);
        EXPECT_EQ(h->GetDefHotSpotColor(), clRed);
        EXPECT_EQ(h->GetDefVisitedLinkColor(), clTeal);
        EXPECT_EQ(h->GetDefOverLinkColor(), clLime);
        EXPECT_EQ(h->GetDefBackground(), clWindow);
        EXPECT_EQ(h->CharSet, 204);
        EXPECT_EQ(h->MarginWidth, 7);
        EXPECT_EQ(h->MarginHeight, 9);
        EXPECT_EQ(h->GetScrollBars(), TScrollStyle::ssVertical);
        EXPECT_EQ(h->GetBorderStyle(), THTMLBorderStyle::htSingle);
        // The bracketed names become one bit mask. Comparing the whole mask catches an extra
        // option as well as a lost one.
        EXPECT_EQ(h->GethtOptions(), htOverLinksActive | htNoLinkUnderline | htNoFocusRect);
        EXPECT_FALSE(h->GetViewImages());
        EXPECT_TRUE(h->GetNoSelect());
        EXPECT_EQ(h->GetHistoryMaxCount(), 6);
        EXPECT_EQ(h->GetVisitedMaxCount(), 30);
        EXPECT_EQ(h->GetImageCacheCount(), 12);
        EXPECT_EQ(h->GetServerRoot(), "/srv/www");
        // The margins and the scale are sums of powers of two, such as 2.25 = 2 + 1/4, so exact
        // comparison works without a tolerance.
        EXPECT_EQ(h->PrintMarginLeft, 1.5);
        EXPECT_EQ(h->PrintMarginRight, 2.25);
        EXPECT_EQ(h->PrintMarginTop, 0.5);
        EXPECT_EQ(h->PrintMarginBottom, 3.0);
        EXPECT_EQ(h->GetPrintScale(), 0.75);
        EXPECT_EQ(h->GetCursor(), crDefault);
        EXPECT_TRUE(h->GetTabStop());
        using enum TAnchorKind;
        // The parentheses around the braced set keep the macro from splitting its arguments at the
        // commas.
        EXPECT_EQ(h->GetAnchors(), (TAnchors{akLeft, akTop, akRight, akBottom}));
      }};
  // The factory returns a form without an owner, so the unique_ptr alone decides its lifetime.
  ExpectPropertiesRoundTrip(
      "TForm", [] { return std::make_unique<TForm>(nullptr); }, viewer);
}

} // namespace
