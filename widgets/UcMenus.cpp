// Wide menus: captions, shortcut texts and the wide menu classes.
#include "widgets/UcMenus.h"

#include "widgets/UcActnList.h"
#include "widgets/UcControls.h"
#include "widgets/UcForms.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include "platform/win/WinMenu.h"

#include <algorithm>

#include "platform/win/WinUser.h"

// ---------------------------------------------------------------------------
// Captions

int32_t HotKeyCharPos(const std::u16string& caption) {
  // 0 means no accelerator. In "&&A&B" the pair at index 0 is skipped as a literal, then the "&"
  // at index 3 gives 3 + 2 = 5, the position of "B" counted from 1.
  int32_t result = 0;
  // The bound is written as i + 1 < size because size() - 1 would wrap around for an empty
  // caption; it also leaves out a trailing "&".
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') result = static_cast<int32_t>(i) + 2;
    ++i; // the marked character, or the second "&" of a literal one
  }
  return result;
}

std::u16string HotKeyCharOf(const std::u16string& caption) {
  int32_t pos = HotKeyCharPos(caption);
  return pos == 0 ? u"" : caption.substr(static_cast<size_t>(pos) - 1, 1);
}

namespace {
// In a Far-East locale an accelerator is written after the caption in parentheses, "(&F)":
// whether the "&" at i of caption stands in such a group.
bool InParenthesisedHotKey(const std::u16string& caption, size_t i) {
  // In "Open(&O)" the "&" is at 5, "(" at 4 and ")" at 7. The range tests come first because the
  // caption is indexed on both sides of i.
  return SysLocaleFarEast() && i > 0 && i + 2 < caption.size() && caption[i - 1] == u'(' &&
         caption[i + 2] == u')';
}
} // namespace

// In a Far-East locale "Open(&O)" becomes "Open", the whole group going; elsewhere only the mark
// goes and "Open(O)" remains.
std::u16string RemoveHotKeyMarks(const std::u16string& caption) {
  std::u16string result;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        result += u'&';
        ++i;
      } else if (InParenthesisedHotKey(caption, i)) {
        // The previous pass appended that "(", so result cannot be empty here. The skip below
        // passes over the letter and the ")".
        result.pop_back(); // the "(" before it
        i += 2;
      }
      continue;
    }
    result += caption[i];
  }
  return result;
}

bool CaptionsMatch(const std::u16string& a, const std::u16string& b) {
  return RemoveHotKeyMarks(a) == RemoveHotKeyMarks(b);
}

bool CaptionsMatchIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return WideUpperCaseText(RemoveHotKeyMarks(a)) == WideUpperCaseText(RemoveHotKeyMarks(b));
}

// ---------------------------------------------------------------------------
// Shortcut texts

namespace {

// The key's name as the keyboard gives it for scan code, capitalised: the first character
// kept, the rest lower case, and the first character after a "(" upper case.
std::u16string FormattedKeyName(UINT scanCode) {
  // GetKeyNameTextW takes the scan code in bits 16 to 23 and the extended-key flag in bit 24, so
  // nine bits are kept: 0x153 becomes 0x1530000. A failed call returns 0 and gives an empty name.
  char16_t buffer[32];
  int n = GetKeyNameTextW(static_cast<LONG>((scanCode & 0x1FF) << 16), buffer, 32);
  std::u16string name(buffer, static_cast<size_t>(std::max(n, 0)));
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  size_t paren = name.find(u'(');
  if (paren != std::u16string::npos && paren + 1 < name.size())
    CharUpperBuffW(name.data() + paren + 1, 1);
  return name;
}

std::u16string KeyName(WORD key) {
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC) & 0xFF;
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
      (key >= VK_F1 && key <= VK_F24))
    return FormattedKeyName(scan);
  // The navigation keys share their scan codes with the numeric pad; adding 0x100 sets the
  // extended flag, which selects the name of the separate key.
  if ((key >= VK_SPACE && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE)
    return FormattedKeyName(scan + 0x100);
  // A key without a scan code has no name, so a shortcut of 0 gives an empty text in
  // ShortCutToWideText.
  if (scan == 0) return u"";
  char16_t buffer[256];
  int n = GetKeyNameTextW(static_cast<LONG>(scan << 16), buffer, 256);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

std::u16string ModifierName(WORD key) {
  return FormattedKeyName(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
}

} // namespace

std::u16string ShortCutToWideText(TShortCut shortCut) {
  std::u16string text;
  if (shortCut & scCtrl) text += ModifierName(VK_CONTROL) + u"+";
  if (shortCut & scAlt) text += ModifierName(VK_MENU) + u"+";
  if (shortCut & scShift) text += ModifierName(VK_SHIFT) + u"+";
  // The low byte is the virtual key code, and the modifier flags lie above it.
  return text + KeyName(static_cast<WORD>(shortCut & 0xFF));
}

// ---------------------------------------------------------------------------
// Menu items

std::u16string TUcMenuItem::GetCaption() {
  const std::string& ansi = TMenuItem::GetCaption();
  std::string wideAnsi = WideToAnsi(FWideCaption);
  // Both sides pass through the ANSI form, so characters the code page cannot hold are lost alike
  // and do not count as a difference. Captions differing in more than their marks are left to
  // GetSyncedWideString.
  if (ansi != wideAnsi && CaptionsMatch(AnsiToWide(ansi), AnsiToWide(wideAnsi)))
    SyncHotKeyPosition(AnsiToWide(ansi), FWideCaption);
  return GetSyncedWideString(FWideCaption, TMenuItem::GetCaption());
}

void TUcMenuItem::SetCaption(const std::u16string& value) {
  // Called only for its side effect: it aligns the marks in FWideCaption with the ANSI caption
  // before both are handed to SetSyncedWideString.
  GetCaption();
  SetSyncedWideString(value, FWideCaption, TMenuItem::GetCaption(),
                      [this](const std::string& s) { TMenuItem::SetCaption(s); });
}

std::u16string TUcMenuItem::GetHint() {
  return GetSyncedWideString(FWideHint, TMenuItem::GetHint());
}

void TUcMenuItem::SetHint(const std::u16string& value) {
  SetSyncedWideString(value, FWideHint, TMenuItem::GetHint(),
                      [this](const std::string& s) { TMenuItem::SetHint(s); });
}

void TUcMenuItem::ActionChange(TBasicAction* action, bool checkDefaults) {
  if (dynamic_cast<TCustomAction*>(action) && dynamic_cast<IWideAction*>(action)) {
    // The wide texts are set before the framework's handling, so they are already in place if that
    // handling leads to MenuChanged. With checkDefaults, a text that is already filled is kept.
    if (!checkDefaults || FWideCaption.empty()) FWideCaption = GetActionWideCaption(action);
    if (!checkDefaults || FWideHint.empty()) FWideHint = GetActionWideHint(action);
  }
  TMenuItem::ActionChange(action, checkDefaults);
}

TMenuActionLinkClass TUcMenuItem::GetActionLinkClass() {
  return [](TMenuItem* client) -> TMenuActionLink* { return new TUcMenuActionLink(client); };
}

// Strips the wide caption and then walks the ANSI one from left to right, inserting each mark at
// the same index. This works because everything before i already corresponds: for "A&&B&C" the
// stripped "A&BC" becomes "A&&BC" at index 1 and "A&&B&C" at index 4.
void SyncHotKeyPosition(const std::u16string& ansiCaption, std::u16string& wideCaption) {
  const std::u16string& s = ansiCaption;
  std::u16string& w = wideCaption;
  // Captions that differ beyond their marks return unchanged and raise nothing; the exception
  // below is for a failed alignment of matching captions.
  if (WideToAnsi(s) == WideToAnsi(w) ||
      !CaptionsMatch(AnsiToWide(WideToAnsi(s)), AnsiToWide(WideToAnsi(w))))
    return;
  w = RemoveHotKeyMarks(w);
  // w grows with each insertion, so its size is read again on every pass. The + 1 admits a
  // trailing group: for "Open(&O)" the stripped "Open" has size 4 and the "&" is at 5.
  for (size_t i = 0; i < s.size() && i <= w.size() + 1; ++i) {
    if (s[i] != u'&') continue;
    if (InParenthesisedHotKey(s, i)) {
      // The stripped wide caption lost the whole group: it goes back in as it stands.
      w.insert(i - 1, s, i - 1, 4);
      i += 2;
      continue;
    }
    // Inserting beyond the end would throw std::out_of_range; leaving the loop lets the comparison
    // below report the mismatch instead.
    if (i > w.size()) break;
    w.insert(i, 1, u'&');
    ++i; // the marked character (or the second "&") is the same in both
  }
  if (WideToAnsi(s) != WideToAnsi(w))
    throw EUcInternalError(Format("Internal Error: SyncHotKeyPosition Failed (\"%s\" <> \"%s\").",
                                  {WideToAnsi(s), WideToAnsi(w)}));
}

std::u16string GetMenuItemWideHint(TMenuItem* item) {
  // The wide GetHint hides the framework's and does not override it, so a call through TMenuItem
  // would give the ANSI hint; hence the cast.
  if (auto* wide = dynamic_cast<TUcMenuItem*>(item)) return wide->GetHint();
  return AnsiToWide(item->GetHint());
}

namespace {
// The main menu item is a top-level item of, and the form showing it, or nullptr.
TCustomForm* MenuBarFormOf(TMenuItem* item) {
  // A merged menu's top-level item shows in the bar of the menu it is merged into.
  TMenuItem* parent = item->GetParent();
  if (parent && parent->GetMergedWith()) parent = parent->GetMergedWith();
  auto* menu = dynamic_cast<TMainMenu*>(parent ? parent->GetMenu() : nullptr);
  if (!menu || parent != menu->GetItems()) return nullptr;
  auto* form = dynamic_cast<TCustomForm*>(menu->GetOwner());
  // The form must be showing this very menu and already have a window, so asking for its handle to
  // redraw the bar does not create one.
  return form && form->GetMenu() == menu && form->HandleAllocated() ? form : nullptr;
}
} // namespace

void UpdateMenuItemWideText(TUcMenuItem* item) {
  // Recorded before the early returns, so that an item skipped below, such as a hidden one, does
  // not look out of date to InitiateAction each time.
  item->FKeyboardLayout = GetKeyboardLayout(0);
  TMenuItem* parent = item->GetParent();
  if (!WideApiAvailable || !parent || !item->GetMenu() || item->IsReading() ||
      item->IsDestroying() || !item->GetVisible())
    return;
  // The entry of a merged menu's item is in the menu it is merged into.
  HMENU menu = (parent->GetMergedWith() ? parent->GetMergedWith() : parent)->GetHandle();
  // This buffer only accompanies the query for the entry's type. A longer text cut off here does
  // no harm, as the full text is read separately below.
  char16_t buffer[80];
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = buffer;
  info.cch = 80;
  if (!GetMenuItemInfoW(menu, item->GetCommand(), FALSE, &info)) return;
  // Such entries hold no text to replace, and writing one would change their type.
  if (info.fType & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) return;
  std::u16string text = item->GetCaption();
  bool topOfBar =
      dynamic_cast<TMainMenu*>(item->GetMenu()) && parent == item->GetMenu()->GetItems();
  // The tab puts the shortcut into the menu's separate right-hand column. Items with a sub-menu
  // and those at the top of a menu bar get none.
  if (item->GetCount() == 0 && item->GetShortCut() && !topOfBar)
    text += u"\t" + ShortCutToWideText(item->GetShortCut());
  // The first call only asks for the length. One unit more is reserved for the terminating zero
  // and cut off again: "&Open" needs a buffer of 6 and is resized to 5.
  int length = GetMenuStringW(menu, item->GetCommand(), nullptr, 0, MF_BYCOMMAND);
  std::u16string shown(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  shown.resize(static_cast<size_t>(std::max(
      0, GetMenuStringW(menu, item->GetCommand(), shown.data(), length + 1, MF_BYCOMMAND))));
  // An entry that is already right is not written again, which also saves redrawing the menu bar.
  if (shown == text) return;
  // MIIM_TYPE writes type and text together; fType still holds the flags read above, so they are
  // preserved.
  info.fMask = MIIM_TYPE;
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  if (!SetMenuItemInfoW(menu, item->GetCommand(), FALSE, &info)) RaiseLastOSError();
  // Windows does not repaint a menu bar by itself when an entry changes.
  if (TCustomForm* form = MenuBarFormOf(item)) DrawMenuBar(form->GetHandle());
}

void RefreshFirstTopLevelItem(TMenu* menu) {
  if (!SysLocaleMiddleEast() || !menu) return;
  TMenuItem* items = menu->GetItems();
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    TMenuItem* item = items->GetItem(i);
    if (!item->GetVisible()) continue;
    if (auto* wide = dynamic_cast<TUcMenuItem*>(item)) UpdateMenuItemWideText(wide);
    return;
  }
}

void UpdateWideTexts(TMenuItem* item) {
  // This leaves out the whole subtree, not just the item.
  if (item->IsReading() || item->IsDestroying()) return;
  // The recursion comes before the cast below, so wide items beneath an ordinary framework item
  // are reached too.
  for (int32_t i = item->GetCount() - 1; i >= 0; --i)
    UpdateWideTexts(item->GetItem(i));
  if (auto* wide = dynamic_cast<TUcMenuItem*>(item)) UpdateMenuItemWideText(wide);
}

// ---------------------------------------------------------------------------
// Owner-drawn items

void TUcMenuItem::Loaded() {
  TMenuItem::Loaded();
  // UpdateMenuItemWideText writes nothing while the item is being read, so the text is caught up
  // here.
  UpdateMenuItemWideText(this);
}

void TUcMenuItem::MenuChanged(bool rebuild) {
  if (FIgnoreMenuChanged) return;
  TMenuItem::MenuChanged(rebuild);
  // Must follow the framework's handling, which may put ANSI text back into the entries.
  UpdateWideTexts(this);
  RefreshFirstTopLevelItem(GetMenu());
}

void TUcMenuItem::InitiateAction() {
  // Rewriting the texts also stores the new layout in FKeyboardLayout, so the next call finds them
  // equal.
  if (GetKeyboardLayout(0) != FKeyboardLayout) MenuChanged(false);
  TMenuItem::InitiateAction();
}

bool TUcMenuItem::ReadProperty(TReader& reader, const std::string& name) {
  // The setters keep the ANSI text in step with the wide one; returning false tells the caller
  // that the property is not handled here.
  if (SameText(name, "Caption"))
    SetCaption(reader.ReadWideString());
  else if (SameText(name, "Hint"))
    SetHint(reader.ReadWideString());
  else
    return false;
  return true;
}

void TUcMenuItem::WriteProperties(TWriter& writer) {
  TActionLink* link = GetActionLink();
  if (!link || !link->IsCaptionLinked()) {
    writer.WriteName("Caption");
    writer.WriteWideString(GetCaption());
  }
  if (!link || !link->IsHintLinked()) {
    writer.WriteName("Hint");
    writer.WriteWideString(GetHint());
  }
}

std::vector<TWidePropInfo> TUcMenuItem::GetWidePublishedProperties() {
  return {{"Caption", TWidePropKind::tkWString, {}}, {"Hint", TWidePropKind::tkWString, {}}};
}

// ---------------------------------------------------------------------------
// Owner-drawn items

namespace {

// The width of text as DrawText measures it on dc (DT_CALCRECT on an empty rectangle).
int DrawnTextWidth(HDC dc, const std::u16string& text, UINT flags) {
  RECT r{0, 0, 0, 0};
  WideDrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
  return r.right - r.left;
}

constexpr int kShortCutMargin = 10; // between the shortcut text and the item's far edge
constexpr int kShortCutGap = 8;     // between the caption's area and the shortcut text

} // namespace

void TUcMenuItem::DoDrawText(TCanvas* canvas, const std::u16string& text, RECT& rect, bool selected,
                             UINT flags) {
  HDC dc = canvas->GetHandle();
  if (TMenu* menu = GetMenu(); menu && menu->IsRightToLeft()) flags |= DT_RIGHT | DT_RTLREADING;
  // A space is appended so that an empty caption still measures one line high.
  if ((flags & DT_CALCRECT) && (text.empty() || text == u"&")) {
    std::u16string blank = text + u" ";
    WideDrawText(dc, blank.c_str(), -1, &rect, flags);
    return;
  }
  // A disabled item looks embossed: a highlight copy one pixel down and to the right, then the
  // shadow-coloured text over it. A selected one gets no copy, and changes to the highlight colour
  // when the selection background equals the shadow colour, where the text would vanish.
  if (!GetEnabled()) {
    if (!selected) {
      RECT shifted = rect;
      OffsetRect(&shifted, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      WideDrawText(dc, text.c_str(), static_cast<int>(text.size()), &shifted, flags);
    }
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    SetTextColor(dc, selected && GetSysColor(COLOR_HIGHLIGHT) == shadow
                         ? GetSysColor(COLOR_BTNHIGHLIGHT)
                         : shadow);
  } else {
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
  // An opaque background would wipe out the embossed copy and what the framework has painted
  // beneath.
  SetBkMode(dc, TRANSPARENT);
  WideDrawText(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

void TUcMenuItem::AdvancedDrawItem(TCanvas* canvas, const RECT& rect, TOwnerDrawState state,
                                   bool topLevel) {
  TMenu* menu = GetMenu();
  // The handlers count only when the menu itself is owner-drawn.
  bool ownHandler = menu && menu->IsOwnerDraw() && (OnAdvancedDrawItem || OnDrawItem);
  if (!WideApiAvailable || IsLine() || ownHandler) {
    TMenuItem::AdvancedDrawItem(canvas, rect, state, topLevel);
    return;
  }
  // The framework draws background, check mark and image of the item without its texts:
  // caption and shortcut are taken away meanwhile, unseen by the menu.
  std::string ansiCaption = TMenuItem::GetCaption();
  // The texts are saved as copies, not references, because the fields behind them are emptied
  // before drawing.
  std::u16string wideCaption = FWideCaption;
  TShortCut shortCut = GetShortCut();
  // Used after both success and failure. The flag is raised again while the fields go back, since
  // the setters would otherwise reach the menu through MenuChanged.
  auto restore = [&] {
    FIgnoreMenuChanged = true;
    TMenuItem::SetCaption(ansiCaption);
    FWideCaption = wideCaption;
    SetShortCut(shortCut);
    FIgnoreMenuChanged = false;
  };
  FIgnoreMenuChanged = true;
  try {
    TMenuItem::SetCaption("");
    FWideCaption.clear();
    SetShortCut(0);
    TMenuItem::AdvancedDrawItem(canvas, rect, state, topLevel);
  } catch (...) {
    restore();
    throw;
  }
  restore();

  const bool selected = state & odSelected;
  const bool rtl = menu && menu->IsRightToLeft();
  // Bold has to be set before the font is selected and anything is measured, or the widths would
  // be those of the regular font.
  if (Default) canvas->GetFont()->SetStyle(canvas->GetFont()->GetStyle() | fsBold);
  canvas->RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas->GetHandle();
  UINT align = DT_LEFT;
  if (auto* popup = dynamic_cast<TPopupMenu*>(menu)) {
    if (popup->Alignment == TPopupAlignment::paRight)
      align = DT_RIGHT;
    else if (popup->Alignment == TPopupAlignment::paCenter)
      align = DT_CENTER;
  }
  UINT flags = DT_SINGLELINE | DT_EXPANDTABS | align;
  if (state & odNoAccel) flags |= DT_HIDEPREFIX;
  // The texts begin after the glyph column (in a right-to-left menu: end before it); the
  // shortcut text keeps its place at the far edge, and the caption stays clear of it.
  const int column = MenuGlyphColumnWidth(menu);
  std::u16string shortCutText = shortCut ? ShortCutToWideText(shortCut) : std::u16string();
  int shortCutWidth = shortCut ? DrawnTextWidth(dc, shortCutText, DT_SINGLELINE | DT_NOPREFIX) : 0;
  // With a shortcut 40 wide, 10 + 40 + 8 = 58 is reserved. In a rectangle from 0 to 200 with a
  // glyph column of 24, the caption gets 24 to 142 and the shortcut 150 to 190; right to left, the
  // caption gets 58 to 176 and the shortcut 10 to 50.
  int reserved = kShortCutMargin + (shortCut ? shortCutWidth + kShortCutGap : 0);
  RECT text = rtl ? RECT{rect.left + reserved, rect.top, rect.right - column, rect.bottom}
                  : RECT{rect.left + column, rect.top, rect.right - reserved, rect.bottom};
  std::u16string caption = GetCaption();
  // Measuring changes the rectangle, so it works on a copy and the caption keeps its full width
  // for alignment.
  RECT measured = text;
  DoDrawText(canvas, caption, measured, selected, flags | DT_CALCRECT | DT_NOCLIP);
  int height = measured.bottom - measured.top;
  // Centres the line: a height of 16 in an item from 0 to 22 gives 3 to 19.
  text.top = rect.top + (rect.bottom - rect.top - height) / 2;
  text.bottom = text.top + height;
  DoDrawText(canvas, caption, text, selected, flags);
  if (shortCut) {
    RECT sc = rtl ? RECT{rect.left + kShortCutMargin, text.top,
                         rect.left + kShortCutMargin + shortCutWidth, text.bottom}
                  : RECT{rect.right - kShortCutMargin - shortCutWidth, text.top,
                         rect.right - kShortCutMargin, text.bottom};
    // DT_NOPREFIX matches the measurement above and shows an "&" in a key name as it is.
    DoDrawText(canvas, shortCutText, sc, selected, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
  }
}

void TUcMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  // The framework measures the ANSI texts; its own call of OnMeasureItem waits until the
  // width is that of the wide texts.
  TMenuMeasureItemEvent handler = std::move(OnMeasureItem);
  // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly.
  OnMeasureItem = nullptr;
  try {
    TMenuItem::MeasureItem(canvas, width, height);
    canvas->RequiredState(csHandleValid | csFontValid);
    HDC dc = canvas->GetHandle();
    // Adds only the difference, keeping the framework's own margins: a width of 120 with an ANSI
    // caption of 30 and a wide one of 42 becomes 132.
    width += DrawnTextWidth(dc, GetCaption(), DT_SINGLELINE) -
             DrawnTextWidth(dc, AnsiToWide(TMenuItem::GetCaption()), DT_SINGLELINE);
    if (TShortCut sc = GetShortCut())
      width += DrawnTextWidth(dc, ShortCutToWideText(sc), DT_SINGLELINE | DT_NOPREFIX) -
               DrawnTextWidth(dc, AnsiToWide(ShortCutToText(sc)), DT_SINGLELINE | DT_NOPREFIX);
  } catch (...) {
    // The handler must also return when measuring fails, or the item would lose it for good.
    OnMeasureItem = std::move(handler);
    throw;
  }
  OnMeasureItem = std::move(handler);
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

// ---------------------------------------------------------------------------
// Menus

void TUcMainMenu::MenuChanged() {
  TMainMenu::MenuChanged();
  UpdateWideTexts(GetItems());
  // Items of a menu merged into this one hang under their own root, so the walk above does not
  // reach them; their texts still go into this menu's handle.
  if (TMenuItem* merged = GetItems()->GetMerged()) UpdateWideTexts(merged);
}

TUcPopupList* UcPopupList() {
  // The first call takes whatever PopupList names at that moment as the framework's list, so it
  // must come before Popup swaps the global; the TUcPopupMenu constructor sees to that. The list
  // is never deleted, so destructors can still use it late in the program.
  static TUcPopupList* list = new TUcPopupList(PopupList);
  return list;
}

TUcPopupMenu::TUcPopupMenu(TComponent* owner) : TPopupMenu(owner) {
  // A menu belongs to one list at a time. The destructor makes the opposite move, so the
  // framework's list holds the menu again when the base destructor runs.
  UcPopupList()->GetFrameworkList()->Remove(this);
  UcPopupList()->Add(this);
}

TUcPopupMenu::~TUcPopupMenu() {
  UcPopupList()->Remove(this);
  UcPopupList()->GetFrameworkList()->Add(this);
}

void TUcPopupMenu::MenuChanged() {
  TPopupMenu::MenuChanged();
  UpdateWideTexts(GetItems());
}

void TUcPopupMenu::Popup(int x, int y) {
  // The menu loop reports to the list in place while the framework opens the menu.
  PopupList = UcPopupList();
  try {
    TPopupMenu::Popup(x, y);
  } catch (...) {
    // Without this, a failed opening would leave the global naming the layer's list for ordinary
    // popup menus as well.
    PopupList = UcPopupList()->GetFrameworkList();
    throw;
  }
  PopupList = UcPopupList()->GetFrameworkList();
}

void TUcPopupList::WndProc(TMessage& m) {
  if (m.Msg == WM_MENUSELECT) {
    // The low word is a command id, or for an entry that opens a sub-menu its position, which is
    // why GetSubMenu must first turn it into a handle.
    WORD flags = HIWORD(m.WParam), id = LOWORD(m.WParam);
    auto menu = reinterpret_cast<HMENU>(m.LParam);
    for (int32_t i = 0; i < GetCount(); ++i) {
      TMenuItem* item = nullptr;
      if (flags & MF_POPUP)
        item = menu ? GetItem(i)->FindItem(GetSubMenu(menu, id)) : nullptr;
      else
        item = GetItem(i)->FindItem(id, TFindItemKind::fkCommand);
      if (item) {
        UnicodeApplication()->SetHint(WideLongHint(GetMenuItemWideHint(item)));
        // A match ends the message here, so the framework's own handling does not see it; without
        // a match the hint is cleared and the message passed on.
        return;
      }
    }
    UnicodeApplication()->SetHint(u"");
  } else if (m.Msg == WM_ENTERMENULOOP) {
    // Popup swapped the layer's list in just for the start of the loop; the global is put back
    // now, well before Popup returns.
    PopupList = FFrameworkList;
    for (int32_t i = 0; i < GetCount(); ++i)
      RefreshFirstTopLevelItem(GetItem(i));
  }
  TPopupList::WndProc(m);
}
