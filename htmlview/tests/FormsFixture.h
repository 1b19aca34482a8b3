// Pages with forms parsed into a document whose paint panel is a control on a shown
// window, laid out, with every control placed in its line the way the paragraph drawing
// places it, and the line texts painted on the panel. Submissions are recorded.
#pragma once

#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"
#include "htmlview/HtmlSelects.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A paint panel that writes the text of the laid-out lines (controls leave their room).
class TTextPanel : public TCustomControl {
public:
  explicit TTextPanel(TComponent* owner) : TCustomControl(owner) {}
  TSectionList* Document = nullptr;

protected:
  void Paint() override;
};

class FormsFixture : public ::testing::Test {
protected:
  FormsFixture();
  ~FormsFixture() override;

  // Parses Html (in a page that declares UTF-8) and lays it out at the panel's width with
  // the controls placed.
  void Load(const std::string& body);
  void LayoutAndPlace();
  // Every paragraph of the document in order.
  std::vector<TSection*> Paragraphs() const;
  // The controls of the page in document order.
  TFormControlObj* Control(int32_t index) const {
    return static_cast<TFormControlObj*>(doc->FormControls.Get(index));
  }
  ThtmlForm* Form(int32_t index) const { return static_cast<ThtmlForm*>(doc->FormList.Get(index)); }
  // Clicks the middle of Control's window.
  static void ClickOn(TWinControl* control);
  // The lines of the last submission; "(none)" when nothing was submitted.
  std::vector<std::string> LastSubmission() const;

  TObject viewer;
  std::unique_ptr<TForm> window;
  TTextPanel* panel = nullptr;
  std::unique_ptr<TSectionList> doc;
  std::vector<std::vector<std::string>> submissions;
  std::string lastMethod;
};
