// The framework's dock manager: a tree of zones that splits a dock site among its
// clients. A split zone lays its children out side by side (left to right) or one above
// the other, by their shares of its room; a leaf zone holds one client under a grabber
// that shows the client's caption and a close button. Dropping a client near an edge of a
// zone splits that zone on that side; a press on a grabber begins a dock drag of its
// client (which undocks it), a click on the close button hides the client.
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

  // The height of a grabber above its client.
  static constexpr int kGrabberSize = 18;
  // The zone rectangle of control (site client coordinates), its grabber's and its close
  // button's; false when control is not a shown client of the site.
  bool ZoneRect(TControl* control, RECT& zone) const;
  bool GrabberRect(TControl* control, RECT& grabber) const;
  bool CloseButtonRect(TControl* control, RECT& button) const;

private:
  struct TZone;
  TZone* FindZone(TZone* zone, TControl* control) const;
  TZone* LeafAt(TZone* zone, POINT p) const;
  void Layout(TZone* zone, RECT r);
  bool Shows(const TZone* zone) const;

  TWinControl* FSite;
  std::unique_ptr<TZone> FRoot;
  TControl* FPressedClose = nullptr;
  bool FResetting = false;
};
