// How the viewer answers the mouse and the keyboard and what it tells the application:
// links under the mouse (hot spots) with the hand cursor, link clicks and the viewer's own
// link following and history, image and right clicks, double clicks on words, keyboard
// and wheel scrolling, middle-button panning and the auto-scroll loop of drag selection.
#include "htmlview/HtmlControl.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Steps of the keyboard, the wheel and panning, in pixels.
constexpr int32_t WheelLinePixels = 16;
// The distance from the middle-button press that must be exceeded before panning scrolls: 20
// pixels do nothing, 21 start it.
constexpr int32_t PanDeadZone = 20;
// Milliseconds that must be exceeded between two steps of the auto-scroll loop.
constexpr DWORD AutoScrollPeriod = 100;

// The time of the auto-scroll loop's last step, shared by all viewers.
DWORD LastAutoScrollStep = 0;

// Shift, Ctrl and Alt of a shift state, without the mouse buttons.
TShiftState Modifiers(TShiftState shift) {
  // With the button bits gone, a test such as mods == 0 also holds while a mouse button is down.
  return shift & (ssShift | ssCtrl | ssAlt);
}

// ASCII digits and letters count, and so does each code unit from 192 up, which takes in accented
// letters and other scripts. An apostrophe, a hyphen or an underscore ends a word: "don't" is
// "don" and "t".
bool IsWordChar(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
         ch >= 192;
}

} // namespace

// ---------------------------------------------------------------------------
// Links under the mouse

uint8_t THtmlControl::GetLinkAt(int32_t x, int32_t y, TUrlTarget*& target, TObject*& formControl,
                                std::string& title) {
  // Both results are cleared first, so a caller that finds no link or control under the point sees
  // null and not an old pointer.
  target = nullptr;
  formControl = nullptr;
  // The point is in the panel's coordinates and the document wants its own, so the scroll offset
  // is added to y: y = 10 with ScrollY = 300 asks about 310.
  return FDocument->GetUrlAt(FPaintPanel->GetCanvas(), x, y + FDocument->ScrollY, target,
                             formControl, title);
}

// Makes the link the current one, from which FollowLink then takes its URL. The target must not be
// null, and OnHotSpotCovered is not raised here.
void THtmlControl::TakeLink(const TUrlTarget* target) {
  CurrentUrl = target->url;
  CurrentTarget = target->target;
  FLinkAttributes->SetText(target->attributes);
  FetchLinkText(target->Start(), target->Last(), CurrentLinkText);
}

// Gets the text by borrowing the document's selection: it selects the link's range, reads the
// selected text and puts the user's selection back. The two positions are source positions and are
// converted to character indexes first.
void THtmlControl::FetchLinkText(int32_t first, int32_t last, std::u16string& text) {
  text.clear();
  // A negative or empty range gives an empty text and leaves CurrentLinkOrigin as it was.
  if (first < 0 || last < 0 || first >= last) return;
  const int32_t oldStart = FDocument->SelStart, oldEnd = FDocument->SelEnd;
  FDocument->SelStart = SourceToCharIndex(first, false);
  FDocument->SelEnd = SourceToCharIndex(last, true);
  text = GetSelectedText();
  int32_t x = 0, y = 0;
  // The origin is kept relative to the visible area, hence the scroll position taken off y. It
  // must be read while the link is still selected.
  if (CharToPoint(FDocument->SelStart, x, y)) CurrentLinkOrigin = POINT{x, y - GetVScrollPos()};
  // No return may be put between the borrowing and these two lines, or the user's selection would
  // be left on the link.
  FDocument->SelStart = oldStart;
  FDocument->SelEnd = oldEnd;
}

// Ends the hover state once the cursor is over some other window than the panel. If the cursor's
// position cannot be read, the state is kept.
void THtmlControl::CheckHotSpotLeft(TObject*) {
  POINT p;
  if (!GetCursorPos(&p) || WindowFromPoint(p) == FPaintPanel->GetHandle()) return;
  FDocument->ClearHover();
  FHotSpotTimer->SetEnabled(false);
  // Without a current link there is nothing to take back, so the handler is told of a departure
  // once and not again on later calls.
  if (CurrentUrl.empty()) return;
  CurrentUrl.clear();
  CurrentTarget.clear();
  if (OnHotSpotCovered) OnHotSpotCovered(this, "");
}

// ---------------------------------------------------------------------------
// The mouse

void THtmlControl::EndPanning() {
  // AutoScrollLoop tests Panning and ends when it is cleared. AutoScrolling is cleared as well, so
  // that a later pan can post its message again.
  Panning = false;
  FPaintPanel->SetCursor(GetCursor());
  AutoScrolling = false;
}

// The viewer's own mouse event and the focus come first; then the press ends a pan, starts one, or
// with the left button begins a selection or a click that PanelMouseUp completes.
void THtmlControl::PanelMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x,
                                  int32_t y) {
  MouseDown(button, shift, x, y);
  if (CanFocus()) SetFocus();
  LinkFollowed = false;
  // A press during panning is used up by ending it, whichever button it was, and starts no
  // selection.
  if (Panning) {
    EndPanning();
    return;
  }
  // The height of the press is kept because both the dead zone and the panning speed are measured
  // from it.
  if (button == TMouseButton::mbMiddle && !(FOptions & htNoWheelMouse)) {
    Panning = true;
    PanStartY = y;
    FPaintPanel->SetCursor(crHtmlPanUpDown);
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  LeftButtonDown = true;
  TUrlTarget* target;
  TObject* formControl;
  std::string title;
  // False just when htNoLinkHilite is set and the press lands on a link. Without that option the
  // link lookup is skipped altogether.
  DragSelecting =
      !((FOptions & htNoLinkHilite) && (GetLinkAt(x, y, target, formControl, title) & guUrl));
  SetSelectionAnchor(x, y, shift);
  FDocument->PressImage(true);
}

// Places the start of a selection at the character under the point, or extends the present
// selection when Shift is held.
void THtmlControl::SetSelectionAnchor(int32_t x, int32_t y, TShiftState shift) {
  int32_t xr, yr, caretHeight;
  bool inText = false;
  const int32_t p = FDocument->PositionAtPoint(FPaintPanel->GetCanvas(), x, y + FDocument->ScrollY,
                                               xr, yr, caretHeight, inText);
  // Recorded even when the point hits no text, in which case it is negative.
  SelectionAnchor = p;
  if (FNoSelect) {
    // Nothing is selected by the mouse: a press collapses what a find selected, so that a
    // link under it is followed on release.
    if (FDocument->SelStart < FDocument->SelEnd) FPaintPanel->Invalidate();
    if (p >= 0) {
      FDocument->SelStart = FDocument->SelEnd = p;
      CaretPosition = p;
    } else {
      // Off the text there is no new position, so the old selection collapses to its own start.
      FDocument->SelEnd = FDocument->SelStart;
    }
    return;
  }
  // A press off the text leaves both the selection and the caret alone.
  if (p < 0) return;
  // A repaint is needed when an old selection has to vanish or Shift may make a new one; a plain
  // caret move asks for none.
  if (FDocument->SelStart < FDocument->SelEnd || (shift & ssShift)) FPaintPanel->Invalidate();
  // The caret stays put here and acts as the pivot. With the caret at 50, Shift and a press at 30
  // select 30 to 50, and a further one at 70 selects 50 to 70.
  if (shift & ssShift) {
    FDocument->SelStart = std::min(CaretPosition, p);
    FDocument->SelEnd = std::max(CaretPosition, p);
  } else {
    FDocument->SelStart = FDocument->SelEnd = p;
    CaretPosition = p;
  }
}

void THtmlControl::PanelMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  MouseMove(shift, x, y);
  if (Panning) {
    // AutoScrolling is set before posting, so the moves that follow do not queue a second loop
    // while one is pending or running.
    if (!AutoScrolling && std::abs(y - PanStartY) > PanDeadZone) {
      AutoScrolling = true;
      PostMessageA(GetHandle(), WM_HTML_AUTOSCROLL, 0, 0);
    }
    // While panning, links are not tracked, because TrackHotSpot would replace the panning cursor.
    return;
  }
  TrackHotSpot(shift, x, y);
  // A drag that reaches the top or bottom edge starts the loop, which keeps scrolling while the
  // mouse is held still outside.
  if ((shift & ssLeft) && !AutoScrolling && (y <= 0 || y >= GetHeight())) {
    AutoScrolling = true;
    PostMessageA(GetHandle(), WM_HTML_AUTOSCROLL, 0, 0);
  }
  if ((shift & ssLeft) && !FNoSelect) DragSelectTo(x, y);
}

// Works out the cursor and the current link for a point. A link or a link-like control gives the
// hand, an image the arrow, text the viewer's own cursor and the rest the arrow.
void THtmlControl::TrackHotSpot(TShiftState shift, int32_t x, int32_t y) {
  TCursor cursor = crArrow;
  std::string url, target;
  CurrentTitle.clear();
  TUrlTarget* link;
  TObject* formControl;
  const uint8_t flags = GetLinkAt(x, y, link, formControl, CurrentTitle);
  // The URL goes into locals, not through TakeLink, because the old CurrentUrl is still needed for
  // the comparison at the end. Attributes and link text are refreshed on each call over a link.
  if ((flags & guUrl) && link) {
    cursor = crHtmlLink;
    url = link->url;
    target = link->target;
    FLinkAttributes->SetText(link->attributes);
    FetchLinkText(link->Start(), link->Last(), CurrentLinkText);
  }
  if (flags & guControl) cursor = crHtmlLink;
  TObject* image = nullptr;
  int32_t ix = 0, iy = 0;
  // Images are looked up just when a handler wants them. Otherwise a point on an image goes on to
  // the text test below.
  if ((OnImageClick || OnImageOver) &&
      FDocument->ObjectAtPoint(x, y + FDocument->ScrollY, image, ix, iy)) {
    if (cursor != crHtmlLink) cursor = crArrow;
    if (OnImageOver) OnImageOver(this, image, shift, ix, iy);
  } else if (cursor != crHtmlLink) {
    int32_t xr, yr, caretHeight;
    bool inText = false;
    if (FDocument->PositionAtPoint(FPaintPanel->GetCanvas(), x, y + FDocument->ScrollY, xr, yr,
                                   caretHeight, inText) >= 0 &&
        inText)
      cursor = GetCursor();
  }
  FPaintPanel->SetCursor(cursor);
  // The timer runs while there is a hover state that may have to be ended after the mouse has left
  // the panel.
  FHotSpotTimer->SetEnabled(cursor == crHtmlLink || FDocument->HoverImage);
  // The handler hears of changes, not of each move. Leaving a link gives an empty URL, and the new
  // values are stored before the call so that a handler reading them sees the present link.
  if (url != CurrentUrl || target != CurrentTarget) {
    CurrentUrl = url;
    CurrentTarget = target;
    if (OnHotSpotCovered) OnHotSpotCovered(this, url);
  }
}

// Repeats the tracking at the cursor's present place without a mouse move. It holds back during
// processing and panning, and when another window lies under the cursor.
void THtmlControl::RecheckHotSpot() {
  if (Processing || Panning || !FPaintPanel->HandleAllocated()) return;
  POINT p;
  if (!GetCursorPos(&p) || WindowFromPoint(p) != FPaintPanel->GetHandle()) return;
  const POINT at = FPaintPanel->ScreenToClient(p);
  TrackHotSpot(KeyboardStateToShiftState(), at.x, at.y);
}

// Completes what PanelMouseDown began. Image and right clicks are reported first; a left release
// then ends the drag and, if nothing was selected, acts on the control or link under it.
void THtmlControl::PanelMouseUp(TObject*, TMouseButton button, TShiftState shift, int32_t x,
                                int32_t y) {
  if (Panning) {
    // Releasing the middle button at the height of its press leaves panning on until the next
    // press or key. Pressed at 200 and released at 200 it goes on; released at 230 it ends.
    if (!(button == TMouseButton::mbMiddle && y == PanStartY)) EndPanning();
    return;
  }
  MouseUp(button, shift, x, y);
  TObject* image = nullptr;
  int32_t ix = 0, iy = 0;
  const bool overImage = (OnImageClick || OnRightClick) &&
                         FDocument->ObjectAtPoint(x, y + FDocument->ScrollY, image, ix, iy);
  if (overImage && OnImageClick) OnImageClick(this, image, button, shift, ix, iy);
  if (button == TMouseButton::mbRight && OnRightClick) {
    // The parameters belong to this function, so the pointer given to the handler is good just for
    // the duration of the call.
    auto parameters = std::make_unique<TRightClickParameters>();
    if (overImage) {
      parameters->ImageObject = image;
      parameters->ImageOffsetX = ix;
      parameters->ImageOffsetY = iy;
    }
    TUrlTarget* link;
    TObject* formControl;
    if ((GetLinkAt(x, y, link, formControl, CurrentTitle) & guUrl) && link) {
      parameters->LinkUrl = link->url;
      parameters->LinkTarget = link->target;
    }
    int32_t before, after;
    GetWordAtPoint(x, y, before, after, parameters->WordUnderMouse);
    // The timer is stopped while the handler runs, which may take long if it shows a menu. The
    // guard object starts it again on leaving the block, also when the handler throws.
    FHotSpotTimer->SetEnabled(false);
    struct TRestart {
      TTimer* timer;
      ~TRestart() { timer->SetEnabled(true); }
    } restart{FHotSpotTimer};
    OnRightClick(this, parameters.get());
  }
  if (button != TMouseButton::mbLeft) return;
  // Remembered before the flag is cleared: a release whose press did not happen here must not
  // follow a link.
  const bool wasDown = LeftButtonDown;
  LeftButtonDown = false;
  // Shift extends a selection, so its release never counts as a click on a link.
  if (shift & ssShift) return;
  AutoScrolling = false;
  DragSelectTo(x, y);
  DragSelecting = false;
  FDocument->PressImage(false);
  // A drag that selected text is not a click either.
  if (!wasDown || FDocument->SelStart < FDocument->SelEnd) return;
  TUrlTarget* link;
  TObject* formControl;
  std::string title;
  // The link is looked up at the point of release, not at that of the press.
  const uint8_t flags = GetLinkAt(x, y, link, formControl, title);
  if (flags & guControl) {
    // A form control that acts as a link (an image input) takes the click: its form is
    // submitted with the point clicked.
    if (auto* input = dynamic_cast<TImageFormControlObj*>(formControl)) input->PictureClicked();
    return;
  }
  if (!(flags & guUrl) || !link) return;
  // Must come before FollowLink, which works from CurrentUrl and not from the link itself.
  TakeLink(link);
  // The link's focus window, when it has one, becomes the form's active control.
  for (int32_t i = 0; i < FDocument->Links.GetCount(); ++i) {
    auto* run = static_cast<TFontObj*>(FDocument->Links.Get(i));
    // One link can consist of several runs sharing a linkId. The search passes over those without
    // a TabControl and stops at the first that has one, even if it cannot take the focus.
    if (run->Link->linkId != link->linkId || !run->TabControl) continue;
    TCustomForm* form = GetParentForm(run->TabControl);
    if (form && run->TabControl->CanFocus()) form->SetActiveControl(run->TabControl);
    break;
  }
  // Set before following, so that the second click of a double click is ignored by
  // HandleDoubleClick. The next press clears it.
  LinkFollowed = true;
  FollowLink();
}

// Selects the word under the mouse, unless selecting is off, and then reports the double click.
// OnMouseDouble is raised even when no word was found.
void THtmlControl::HandleDoubleClick(TShiftState shift, int32_t x, int32_t y) {
  FDocument->PressImage(true);
  if (Processing || LinkFollowed) return;
  if (!FNoSelect) {
    int32_t before, after;
    std::u16string word;
    if (GetWordAtPoint(x, y, before, after, word)) {
      // The bounds lie just outside the word while the selection's end is exclusive. A word at 10
      // to 14 gives before = 9 and after = 15, so the selection runs from 10 to 15.
      FDocument->SelStart = before + 1;
      FDocument->SelEnd = after;
      CaretPosition = before + 1;
      FPaintPanel->Invalidate();
    }
  }
  if (OnMouseDouble) OnMouseDouble(this, TMouseButton::mbLeft, shift, x, y);
}

// Finds the character at the point and widens from it in both directions. False means no word,
// with an empty text and both bounds unset.
bool THtmlControl::GetWordAtPoint(int32_t x, int32_t y, int32_t& beforeStart, int32_t& afterEnd,
                                  std::u16string& word) {
  word.clear();
  int32_t xr, yr, caretHeight;
  bool inText = false;
  const int32_t p = FDocument->PositionAtPoint(FPaintPanel->GetCanvas(), x, y + FDocument->ScrollY,
                                               xr, yr, caretHeight, inText);
  if (p < 0) return false;
  // The caret moves as soon as the point hits a position, even if no word is found there; a right
  // click with a handler therefore moves it too.
  CaretPosition = p;
  char16_t ch;
  TObject* owner = nullptr;
  if (!inText || !FDocument->CharAt(p, ch, owner) || !IsWordChar(ch)) return false;
  // The word grows while its characters are word characters of the same object.
  auto wordCharAt = [&](int32_t i, char16_t& c) {
    TObject* o = nullptr;
    return FDocument->CharAt(i, c, o) && o == owner && IsWordChar(c);
  };
  int32_t last = p;
  for (char16_t c; wordCharAt(last + 1, c);)
    ++last;
  int32_t first = p;
  // The test on first keeps the search from asking for a character before position 0.
  for (char16_t c; first > 0 && wordCharAt(first - 1, c);)
    --first;
  for (int32_t i = first; i <= last; ++i) {
    char16_t c;
    TObject* o;
    FDocument->CharAt(i, c, o);
    word += c;
  }
  // For a word at the very start of the document this is -1.
  beforeStart = first - 1;
  afterEnd = last + 1;
  return true;
}

// ---------------------------------------------------------------------------
// Dragging onto the viewer

void THtmlControl::SetOnDragOver(TDragOverEvent value) {
  // The panel receives the drag, so it gets a forwarder just while the application has a handler.
  // Setting an empty handler takes the forwarder away again.
  OnDragOver = std::move(value);
  if (OnDragOver)
    FPaintPanel->OnDragOver = [this](TObject* sender, TObject* source, int x, int y,
                                     TDragState state, bool& accept) {
      PanelDragOver(sender, source, x, y, state, accept);
    };
  else
    FPaintPanel->OnDragOver = nullptr;
}

// Installed and removed in the same way as the drag-over handler, and independently of it.
void THtmlControl::SetOnDragDrop(TDragDropEvent value) {
  OnDragDrop = std::move(value);
  if (OnDragDrop)
    FPaintPanel->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
      PanelDragDrop(sender, source, x, y);
    };
  else
    FPaintPanel->OnDragDrop = nullptr;
}

void THtmlControl::PanelDragOver(TObject*, TObject* source, int32_t x, int32_t y, TDragState state,
                                 bool& accept) {
  // The application sees the viewer as the sender in place of the panel, with the coordinates
  // still those of the panel.
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void THtmlControl::PanelDragDrop(TObject*, TObject* source, int32_t x, int32_t y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

// ---------------------------------------------------------------------------
// Panning and auto-scrolling

void THtmlControl::AutoScrollLoop() {
  // The cursor is asked for directly, since a mouse held still sends no moves. The point starts at
  // zero in case the call fails.
  auto cursorPoint = [this] {
    POINT p{0, 0};
    GetCursorPos(&p);
    return FPaintPanel->ScreenToClient(p);
  };
  POINT p = cursorPoint();
  // With the last step at 0, the first pass scrolls at once instead of waiting out a period.
  LastAutoScrollStep = 0;
  // The loop lives as long as a left drag stays outside the panel's height or a pan stays beyond
  // its dead zone. Moving back inside ends it, and the next move outside posts a new message.
  auto running = [&] {
    return (AutoScrolling && LeftButtonDown && (p.y <= 0 || p.y > GetHeight())) ||
           (Panning && std::abs(p.y - PanStartY) > PanDeadZone);
  };
  while (running()) {
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps the interval right when the tick count wraps to zero.
    if (now - LastAutoScrollStep > AutoScrollPeriod) {
      LastAutoScrollStep = now;
      const int32_t v = FVScrollBar->Position, small = FVScrollBar->SmallChange;
      int32_t n;
      if (LeftButtonDown) {
        // More than 15 pixels outside scrolls eight times as fast. With SmallChange = 16 and v =
        // 400, a cursor at -20 asks for 272 and one at -5 for 384.
        if (p.y < -15)
          n = v - 8 * small;
        else if (p.y <= 0)
          n = v - small;
        else if (p.y > GetHeight() + 15)
          n = v + 8 * small;
        else
          n = v + small;
      } else {
        const int32_t d = p.y - PanStartY;
        // Panning steps by 8 pixels, or by 32 beyond a distance of 60: d = -45 gives v - 8 and d =
        // 75 gives v + 32. The last case covers 21 to 60, since the loop has ruled out the dead
        // zone.
        n = d < -60 ? v - 32 : d < -PanDeadZone ? v - 8 : d > 60 ? v + 32 : v + 8;
        // Chosen before n is limited, so the cursor shows the direction even at the end of the
        // document.
        FPaintPanel->SetCursor(n < v ? crHtmlPanUp : crHtmlPanDown);
      }
      // The outer max matters for a short document: 300 high in a panel of 500 gives a limit of
      // -200, which becomes 0.
      n = std::max(std::min(n, DocHeight - FPaintPanel->GetHeight()), 0);
      FVScrollBar->MoveTo(n);
      FDocument->SetScrollY(n);
      // Comes after the scroll, because the same point now lies over other text.
      DragSelectTo(p.x, p.y);
      FPaintPanel->Invalidate();
      p = cursorPoint();
    }
    // Messages are handled inside the loop; without this the release or key that clears the flags
    // tested by running() would not arrive.
    for (int i = 0; i < 4; ++i)
      Application->ProcessMessages();
    p = cursorPoint();
  }
  // Cleared so that the next move can start the loop again. A pan that is still on, back in its
  // dead zone, gets its neutral cursor.
  AutoScrolling = false;
  if (Panning) FPaintPanel->SetCursor(crHtmlPanUpDown);
}

// ---------------------------------------------------------------------------
// Keys and the wheel

void THtmlControl::KeyDown(WORD& key, TShiftState shift) {
  // The key is passed by reference, so the base class may change it, and the switch below works
  // with what it leaves.
  TWinControl::KeyDown(key, shift);
  // A key pressed while panning ends the pan and does not scroll.
  if (Panning) {
    EndPanning();
    return;
  }
  const int32_t v = FVScrollBar->Position;
  const int32_t small = FVScrollBar->SmallChange;
  // A page is one small step less than the visible height, so some of the old text stays in view:
  // 600 high with a step of 16 moves 584.
  const int32_t large = FPaintPanel->GetHeight() - small;
  const TShiftState mods = Modifiers(shift);
  int32_t n = v;
  switch (key) {
  case VK_SPACE:
    if (mods == 0)
      n = v + large;
    else if (mods == ssShift)
      n = v - large;
    break;
  case VK_PRIOR:
    if (mods == 0) n = v - large;
    break;
  case VK_NEXT:
    if (mods == 0) n = v + large;
    break;
  case VK_END:
    // Past the last valid position on purpose; the limit below brings it back to the last page.
    if (mods == 0 || mods == ssCtrl) n = DocHeight;
    break;
  case VK_HOME:
    if (mods == 0 || mods == ssCtrl) n = 0;
    break;
  case VK_UP:
    if (mods == 0) n = v - small;
    break;
  case VK_DOWN:
    if (mods == 0) n = v + small;
    break;
  default:
    break;
  }
  if (n != v) {
    // Limited as in AutoScrollLoop, with 0 winning when the document is shorter than the panel.
    // The last argument of VScrollTo tells a single small step from a larger jump and is judged
    // before the limit.
    const int32_t y = std::max(std::min(n, DocHeight - FPaintPanel->GetHeight()), 0);
    VScrollTo(y, v, n - v == small || v - n == small);
  }
  // Sideways scrolling ignores Shift, Ctrl and Alt, unlike the vertical keys.
  if (key == VK_LEFT || key == VK_RIGHT)
    SetHScrollPos(GetHScrollPos() + (key == VK_LEFT ? -1 : 1) * FHScrollBar->SmallChange);
}

bool THtmlControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
  const bool handled = TWinControl::DoMouseWheel(shift, wheelDelta, mousePos);
  // The base class goes first, and the viewer scrolls just what it left unhandled. With
  // htNoWheelMouse the message is reported as unhandled.
  if (handled || (FOptions & htNoWheelMouse)) return handled;
  WheelScroll(wheelDelta);
  return true;
}

void THtmlControl::WheelScroll(int32_t wheelDelta) {
  UINT lines = 3;
  if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
  // The system's "one page at a time" setting is the largest UINT and turns into -1 here, which
  // leads to the second branch below.
  const auto l = static_cast<int32_t>(lines);
  const int32_t v = GetVScrollPos();
  // With a line count, just the sign of the delta matters: 3 lines move 48 pixels. Otherwise half
  // the delta is used, so 120 scrolls up by 60.
  if (l > 0)
    SetVScrollPos(wheelDelta > 0 ? v - WheelLinePixels * l : v + WheelLinePixels * l);
  else
    SetVScrollPos(v - wheelDelta / 2);
}

// ---------------------------------------------------------------------------
// Following links and the viewer's own history

bool THtmlControl::DoHotSpotClick() {
  // Stays false without a handler, and FollowLink then follows the link itself.
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(this, CurrentUrl, handled);
  return handled;
}

// The application has the first say. After that an anchor scrolls, an HTML file or image is
// loaded, and a name with another extension is left alone.
void THtmlControl::FollowLink() {
  if (DoHotSpotClick()) return;
  // Read before anything scrolls, since the history must store the place being left.
  const int64_t position = GetDocPosition();
  const std::string s = CurrentUrl;
  if (!s.empty() && s[0] == '#') {
    // An anchor that is not found changes neither the history nor the visited links.
    if (ScrollToAnchor(s)) {
      AddToHistory(CurrentFileName, DocumentTitle, position, nullptr, LoadKind);
      MarkVisited(CurrentFileName + s);
    }
    return;
  }
  const size_t hash = s.find('#');
  // The fragment keeps its '#': "a.htm#top" splits into "a.htm", which is then expanded, and
  // "#top".
  const std::string fragment = hash == std::string::npos ? std::string() : s.substr(hash);
  const std::string name = ExpandUrlName(s.substr(0, hash));
  const std::string ext = UpperCase(ExtractFileExt(name));
  if (ext == ".HTM" || ext == ".HTML") {
    // A link into the file already shown scrolls to its anchor instead of loading the file again.
    if (name != CurrentFileName) {
      OpenHtmlFile(name + fragment);
      MarkVisited(name + fragment);
    } else if (ScrollToAnchor(fragment)) {
      AddToHistory(CurrentFileName, DocumentTitle, position, nullptr, 0);
      MarkVisited(name + fragment);
    }
  } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
    OpenImageFile(name);
  }
}

void THtmlControl::OpenHtmlFile(const std::string& fileName) {
  LoadWithHistory(fileName, 0);
}

void THtmlControl::OpenImageFile(const std::string& fileName) {
  LoadWithHistory(fileName, 2);
}

// Loads a file and records the one being left. It does nothing while another document is being
// processed.
void THtmlControl::LoadWithHistory(const std::string& fileName, uint8_t kind) {
  if (Processing || fileName.empty()) return;
  const std::string oldFile = CurrentFileName, oldTitle = DocumentTitle;
  const int64_t oldPos = GetDocPosition();
  const uint8_t oldKind = LoadKind;
  // Name, title, position, kind and form contents are gathered before the load, which replaces
  // them.
  std::unique_ptr<TFreeList> formState = GetFormState();
  LoadHtmlFile(fileName, kind);
  // If the load left file and kind as they were, no entry is made and the saved form contents are
  // dropped.
  if (CurrentFileName != oldFile || LoadKind != oldKind)
    AddToHistory(oldFile, oldTitle, oldPos, std::move(formState), oldKind);
}

// Goes to another entry of the history without adding or removing one. An index out of range or
// equal to the present one is ignored.
void THtmlControl::SetHistoryIndex(int32_t value) {
  if (Processing || value == FHistoryIndex || value < 0 || value >= FHistory->GetCount()) return;
  PositionObj* left = GetHistoryPosition(FHistoryIndex);
  PositionObj* entry = GetHistoryPosition(value);
  const std::string file = FHistory->Get(value);
  left->ScrollPos = GetDocPosition();
  // Entries for the same file and kind differ just in position, so nothing is loaded between them
  // and the form contents stay as they are.
  if (file != CurrentFileName || entry->LoadKind != LoadKind) {
    left->FormState = GetFormState();
    LoadHtmlFile(file, entry->LoadKind);
    if (entry->FormState) SetFormState(*entry->FormState);
    // The saved contents are used once; they are gathered afresh when this entry is left for
    // another file or kind.
    entry->FormState.reset();
  }
  // The position is set after the load, when the new document is there to scroll.
  SetDocPosition(entry->ScrollPos);
  FHistoryIndex = value;
  if (OnHistoryChange) OnHistoryChange(this);
}

// Index 0 is the newest entry. The entry being left is brought up to date, those newer than it are
// dropped and the present document is put in front.
void THtmlControl::AddToHistory(const std::string& oldFile, const std::string& oldTitle,
                                int64_t oldPos, std::unique_ptr<TFreeList> formState,
                                uint8_t oldKind) {
  // Nothing is recorded when the history is off, no file is shown, or file, kind and position are
  // all unchanged.
  if (FHistoryMaxCount < 1 || CurrentFileName.empty() ||
      (oldFile == CurrentFileName && oldKind == LoadKind && oldPos == GetDocPosition()))
    return;
  if (FHistory->GetCount() > 0 && !oldFile.empty()) {
    FHistory->Put(FHistoryIndex, oldFile);
    FHistoryTitles->Put(FHistoryIndex, oldTitle);
    PositionObj* entry = GetHistoryPosition(FHistoryIndex);
    entry->ScrollPos = oldPos;
    entry->LoadKind = oldKind;
    // A jump within one file keeps its form on the page, so contents are stored just when the file
    // changes.
    if (oldFile != CurrentFileName) entry->FormState = std::move(formState);
    // Following a link after going back discards the way forward. From D, C, B, A at index 2, D
    // and C go, and a new E gives E, B, A.
    for (int32_t i = 0; i < FHistoryIndex; ++i) {
      FHistory->Delete(0);
      FHistoryTitles->Delete(0);
      FHistoryPositions->Delete(0);
    }
  }
  FHistoryIndex = 0;
  auto* entry = new PositionObj;
  entry->ScrollPos = GetDocPosition();
  entry->LoadKind = LoadKind;
  // The three lists run in parallel by index, so an insertion or deletion in one must be matched
  // in the others.
  FHistory->Insert(0, CurrentFileName);
  FHistoryPositions->Insert(0, entry);
  FHistoryTitles->Insert(0, DocumentTitle);
  // One entry is added per call, so removing the single one past the limit is enough: with a limit
  // of 3, the entry at index 3, the oldest, goes.
  if (FHistory->GetCount() > FHistoryMaxCount) {
    FHistory->Delete(FHistoryMaxCount);
    FHistoryTitles->Delete(FHistoryMaxCount);
    FHistoryPositions->Delete(FHistoryMaxCount);
  }
  if (OnHistoryChange) OnHistoryChange(this);
}

void THtmlControl::ClearHistory() {
  const bool had = FHistory->GetCount() > 0;
  FHistory->Clear();
  FHistoryTitles->Clear();
  FHistoryPositions->Clear();
  FHistoryIndex = 0;
  // With the name forgotten, the next load passes AddToHistory an empty old file, and it starts a
  // new list with no entry to update.
  CurrentFileName.clear();
  if (had && OnHistoryChange) OnHistoryChange(this);
}

void THtmlControl::SetHistoryMaxCount(int32_t value) {
  if (value < 0 || value == FHistoryMaxCount) return;
  // Lowering the limit empties the history instead of trimming it: from 10 to 5 clears it, from 5
  // to 10 keeps it.
  if (value < FHistoryMaxCount) ClearHistory();
  FHistoryMaxCount = value;
}
