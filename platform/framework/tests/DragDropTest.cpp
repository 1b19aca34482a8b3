// Dragging inside the program with injected mouse input: where a drag begins (at once or
// past the threshold, by hand or automatically), what the controls under the mouse are
// asked and shown, the cursor the screen shows, the drop, and the ways a drag ends
// without one.
#include "platform/framework/tests/FormFixture.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDriver.h"

#include <string>
#include <vector>

namespace {

class DragDrop : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 400, 300);
    source = Add<TPanel>(10, 10, 100, 100);
    target = Add<TPanel>(200, 10, 100, 100);
    other = Add<TPanel>(10, 150, 100, 100);
    source->SetName("source");
    target->SetName("target");
    source->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      log.push_back("down");
      if (beginOnPress) source->BeginDrag(false);
    };
    source->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
      log.push_back("up");
    };
    source->OnStartDrag = [this](TObject* sender, TDragObject*& object) {
      EXPECT_EQ(sender, source);
      log.push_back("start");
      object = given;
    };
    source->OnEndDrag = [this](TObject* sender, TObject* where, int x, int y) {
      EXPECT_EQ(sender, source);
      log.push_back("end " + Name(where) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    target->OnDragOver = [this](TObject* sender, TObject* src, int x, int y, TDragState state,
                                bool& accept) {
      EXPECT_EQ(sender, target);
      static const char* const states[] = {"enter", "leave", "move"};
      log.push_back(std::string(states[static_cast<int>(state)]) + " " + Name(src) + " " +
                    std::to_string(x) + "," + std::to_string(y));
      accept = accepting;
    };
    target->OnDragDrop = [this](TObject* sender, TObject* src, int x, int y) {
      EXPECT_EQ(sender, target);
      log.push_back("drop " + Name(src) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    FForm->Show();
    HandleQueued(3);
  }

  std::string Name(TObject* object) {
    if (!object) return "none";
    if (object == given) return "object";
    auto* component = dynamic_cast<TComponent*>(object);
    return component ? component->GetName() : "?";
  }

  // The mouse over Control's point (x, y); Button pressed or released.
  void Move(TWinControl* control, int x, int y) {
    WinDriver::MouseMove(control->GetHandle(), x, y);
    HandleQueued(3);
  }
  void Press(TWinControl* control, int x, int y, bool down, int button = 0) {
    WinDriver::MouseButton(control->GetHandle(), x, y, button, down);
    HandleQueued(3);
  }

  TPanel* source = nullptr;
  TPanel* target = nullptr;
  TPanel* other = nullptr;
  std::vector<std::string> log;
  bool beginOnPress = true;
  bool accepting = true;
  TDragObject* given = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(DragDrop, ADropOnAControlThatAcceptsReachesIt) {
  Press(source, 20, 20, true);
  EXPECT_EQ(log, (Log{"down", "start"}));
  EXPECT_TRUE(source->Dragging());
  // Within the threshold nothing is asked yet.
  Move(source, 24, 25);
  EXPECT_EQ(log.size(), 2u);
  Move(target, 30, 40);
  EXPECT_EQ(log.back(), "enter source 30,40");
  EXPECT_EQ(GetCursor(), CursorHandle(crDrag));
  Move(target, 31, 42);
  EXPECT_EQ(log.back(), "move source 31,42");
  // Over a control without OnDragOver: the target hears the leave; no drop there.
  Move(other, 5, 5);
  EXPECT_EQ(log.back(), "leave source -185,145");
  EXPECT_EQ(GetCursor(), CursorHandle(crNoDrop));
  Move(target, 50, 60);
  Press(target, 50, 60, false);
  EXPECT_EQ(log, (Log{"down", "start", "enter source 30,40", "move source 31,42",
                      "leave source -185,145", "enter source 50,60", "move source 50,60",
                      "leave source 50,60", "drop source 50,60", "end target 50,60"}));
  // The source never saw its button come up; the drag is over.
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDrop, ATargetThatRefusesGetsNoDropAndTheCursorSaysSo) {
  accepting = false;
  Press(source, 20, 20, true);
  Move(target, 30, 40);
  EXPECT_EQ(GetCursor(), CursorHandle(crNoDrop));
  Press(target, 30, 40, false);
  EXPECT_EQ(log, (Log{"down", "start", "enter source 30,40", "move source 30,40",
                      "leave source 30,40", "end none 220,40"}));
}

TEST_F(DragDrop, ReleasedWithinTheThresholdTheDragEndsWithoutAsking) {
  Press(source, 20, 20, true);
  Move(source, 23, 22);
  Press(source, 23, 22, false);
  EXPECT_EQ(log, (Log{"down", "start", "end none 23,22"}));
  // A later press and release are plain clicks again.
  beginOnPress = false;
  log.clear();
  Press(source, 23, 22, true);
  Press(source, 23, 22, false);
  EXPECT_EQ(log, (Log{"down", "up"}));
}

TEST_F(DragDrop, EscapeOrEndDragEndTheDragWithoutADrop) {
  source->SetTabStop(true);
  Press(source, 20, 20, true);
  Move(target, 30, 40);
  PressKey(VK_ESCAPE);
  HandleQueued(3);
  EXPECT_EQ(log,
            (Log{"down", "start", "enter source 30,40", "leave source 30,40", "end none 220,40"}));
  EXPECT_FALSE(source->Dragging());
  // By the program: EndDrag(true) drops where the mouse is, EndDrag(false) never.
  log.clear();
  Press(source, 20, 20, true);
  Move(target, 10, 10);
  source->EndDrag(true);
  EXPECT_EQ(log, (Log{"down", "start", "enter source 10,10", "leave source 10,10",
                      "drop source 10,10", "end target 10,10"}));
  log.clear();
  Press(source, 20, 20, true);
  Move(target, 10, 10);
  source->EndDrag(false);
  EXPECT_EQ(log.back(), "end none 200,10");
  Press(target, 10, 10, false); // the release after the drag is an ordinary one
  EXPECT_EQ(log.back(), "end none 200,10");
}

TEST_F(DragDrop, AnAutomaticDragBeginsWithThePressInsteadOfAMouseDown) {
  beginOnPress = false;
  source->SetDragMode(TDragMode::dmAutomatic);
  TDragObject object;
  given = &object;
  Mouse->DragImmediate = false;
  Press(source, 20, 20, true);
  EXPECT_EQ(log, (Log{"start"}));
  Move(source, 26, 20); // past the threshold of 5 pixels, over the source itself
  Move(target, 5, 6);
  EXPECT_EQ(log.back(), "enter object 5,6"); // the targets see the source's drag object
  Press(target, 5, 6, false);
  EXPECT_EQ(log.back(), "end target 5,6");
  EXPECT_EQ(log[log.size() - 2], "drop object 5,6");
  Mouse->DragImmediate = true;
  // Immediate: the control under the press is asked at once.
  log.clear();
  Press(source, 20, 20, true);
  ASSERT_EQ(log.size(), 1u);
  Press(source, 20, 20, false);
  EXPECT_EQ(log, (Log{"start", "end none 20,20"}));
}

TEST_F(DragDrop, TheSourceOrTheTargetMayGoWhileTheDragRuns) {
  Press(source, 20, 20, true);
  Move(target, 30, 40);
  delete target;
  target = nullptr;
  Move(other, 30, 40);
  Press(other, 30, 40, false);
  EXPECT_EQ(log.back(), "end none 30,180");
  log.clear();
  Press(source, 20, 20, true);
  Move(other, 30, 40);
  delete source;
  source = nullptr;
  EXPECT_EQ(GetCapture(), nullptr);
  Press(other, 30, 40, false);
  EXPECT_EQ(log, (Log{"down", "start"}));
}

} // namespace
