// The framework's dock manager: a tree of zones that splits a dock site among its
// clients. A split zone lays its children out side by side (left to right) or one above
// the other, by their shares of its room; a leaf zone holds one client under a grabber
// that shows the client's caption and a close button. Between two zones side by side lies
// a splitter: dragged, it moves the border between them, sharing their room anew (the
// shares are kept, so the zones keep their proportions when the site is resized).
// Dropping a client near an edge of a zone splits that zone on that side; a press on a
// grabber begins a dock drag of its client (which undocks it), a click on the close button
// hides the client.
#pragma once

#include "platform/framework/Controls.h"

#include <memory>
#include <string>
#include <vector>

// The caption a docked client shows on its grabber or floating window: the text of its
// Unicode window as it is, else its caption widened.
std::u16string DockClientCaption(TControl* control);

class TDockTree : public TDockManager {
public:
  explicit TDockTree(TWinControl* site);
  ~TDockTree() override;

  void InsertControl(TControl* control, TAlign align, TControl* dropOnControl) override;
  void RemoveControl(TControl* control) override;
  void PositionDockRect(TControl* client, POINT mousePos, RECT& dockRect, TControl*& dropOnControl,
                        TAlign& align) override;
  void ResetBounds(bool force) override;
  void PaintSite(HDC dc) override;
  bool MouseMessage(TMessage& message) override;
  bool CursorAt(POINT p, TCursor& cursor) override;

  // The height of a grabber above its client.
  static constexpr int kGrabberSize = 18;
  // The thickness of a splitter between two zones.
  static constexpr int kSplitterSize = 4;
  // The least length a zone shows along an axis, while it is open: one above another, its
  // grabber and under it a line of text (a client's caption whole); side by side, its
  // grabber's caption whole beside the close button. A split zone needs what its children
  // need. A splitter dragged to give a zone less closes that zone (its length 0, the
  // splitter at its edge, from where it is dragged open again), as a desktop's splitter
  // snaps. The least length of control's zone; 0 when control is no client of the site.
  int MinZoneLength(TControl* control, bool vertical) const;
  // The zone rectangle of control (site client coordinates), its grabber's and its close
  // button's; false when control is not a shown client of the site.
  bool ZoneRect(TControl* control, RECT& zone) const;
  bool GrabberRect(TControl* control, RECT& grabber) const;
  bool CloseButtonRect(TControl* control, RECT& button) const;
  // The splitter between control's zone and the zone that follows it (right of it or below
  // it) in the split that holds both; false when none follows.
  bool SplitterRect(TControl* control, RECT& splitter) const;

private:
  struct TZone;
  TZone* FindZone(TZone* zone, TControl* control) const;
  TZone* LeafAt(TZone* zone, POINT p) const;
  void Layout(TZone* zone, RECT r);
  bool Shows(const TZone* zone) const;
  // A splitter: the split zone, the shown child before it and the shown child after it.
  struct TSplitter {
    TZone* Split = nullptr;
    TZone* Before = nullptr;
    TZone* After = nullptr;
  };
  TSplitter SplitterAt(TZone* zone, POINT p) const;
  static RECT SplitterBounds(const TSplitter& splitter);
  void MoveSplitter(POINT p);
  void EndSizing();
  void PaintSplitters(HDC dc, TZone* zone, HBRUSH face);
  // The room a split zone shares among its shown children: where it begins along its axis,
  // its length less the splitters between them, and the sum of their shares.
  struct TRoom {
    int Origin = 0;
    int Length = 0;
    double Total = 0;
  };
  TRoom RoomOf(const TZone* split) const;
  int MinLength(const TZone* zone, bool vertical) const;

  TWinControl* FSite;
  std::unique_ptr<TZone> FRoot;
  TControl* FPressedClose = nullptr;
  TSplitter FSizing;         // the splitter being dragged
  int FSizingGrab = 0;       // where along the splitter's axis it was grabbed, from its start
  double FSizingShares[2]{}; // the shares of the zones beside it when it was grabbed
  friend bool CancelSplitterOnEscape(WPARAM key);
  bool FResetting = false;
};
