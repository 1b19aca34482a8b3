// The wide status bar and page control.
#include "widgets/UcComCtrls.h"

#include "platform/win/CommCtrl.h"
#include "widgets/UcActnList.h"
#include "widgets/UcForms.h"
#include "widgets/UcStdActns.h"
#include "widgets/UcSysUtils.h"

namespace {

size_t LeadingTabs(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] == u'\t')
    ++n;
  return n;
}

// text with exactly count leading tabs.
std::u16string WithLeadingTabs(std::u16string text, size_t count) {
  // Only the difference is inserted or erased: "\tReady" with count 2 gains one tab, with count 0
  // it loses its one.
  size_t have = LeadingTabs(text);
  if (have < count)
    text.insert(0, count - have, u'\t');
  else
    text.erase(0, have - count);
  return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Status panels

std::u16string TUcStatusPanel::GetText() {
  return GetSyncedWideString(FWideText, TStatusPanel::GetText());
}

// The lambda names the base class because this class's own SetText hides the framework's ANSI
// setter.
void TUcStatusPanel::SetText(const std::u16string& value) {
  SetSyncedWideString(value, FWideText, TStatusPanel::GetText(),
                      [this](const std::string& v) { TStatusPanel::SetText(v); });
}

// The framework's assignment goes first; the wide text is set after it, so characters that the
// ANSI text cannot hold survive the copy.
void TUcStatusPanel::Assign(TPersistent* source) {
  TStatusPanel::Assign(source);
  if (auto* wide = dynamic_cast<TUcStatusPanel*>(source)) SetText(wide->GetText());
}

TUcStatusPanel* TUcStatusPanels::GetItem(int32_t index) const {
  auto* panel = dynamic_cast<TUcStatusPanel*>(TStatusPanels::GetItem(index));
  if (!panel) throw EInvalidCast("Invalid class typecast");
  return panel;
}

// ---------------------------------------------------------------------------
// TUcCustomStatusBar

TStatusPanelClass TUcCustomStatusBar::GetPanelClass() {
  // Returns a factory, so that panels the framework creates are wide ones too; GetItem raises for
  // a panel of another class.
  return [](TStatusPanels* collection) -> TStatusPanel* { return new TUcStatusPanel(collection); };
}

std::u16string TUcCustomStatusBar::GetSimpleText() {
  // The tabs are matched before the comparison. Otherwise "Ready" beside an ANSI "\tReady" would
  // look like a change from outside, and the widened ANSI text would replace the wide copy and
  // lose characters outside the code page.
  FWideSimpleText =
      WithLeadingTabs(FWideSimpleText, LeadingTabs(AnsiToWide(TStatusBar::GetSimpleText())));
  return GetSyncedWideString(FWideSimpleText, TStatusBar::GetSimpleText());
}

void TUcCustomStatusBar::SetSimpleText(const std::u16string& value) {
  FWideSimpleText =
      WithLeadingTabs(FWideSimpleText, LeadingTabs(AnsiToWide(TStatusBar::GetSimpleText())));
  SetSyncedWideString(value, FWideSimpleText, TStatusBar::GetSimpleText(),
                      [this](const std::string& v) { TStatusBar::SetSimpleText(v); });
}

void TUcCustomStatusBar::WndProc(TMessage& message) {
  // Owner-drawn parts are left to the framework, since their LParam is the owner's data and not a
  // string.
  if (WideApiAvailable && message.Msg == SB_SETTEXTA && !(message.WParam & SBT_OWNERDRAW)) {
    // The low byte is the part; the drawing style in the higher bits goes on unchanged in WParam.
    auto part = static_cast<int32_t>(message.WParam & 0xFF);
    std::string ansi = message.LParam ? reinterpret_cast<const char*>(message.LParam) : "";
    std::u16string wide;
    if (part == static_cast<int32_t>(SB_SIMPLEID))
      wide = FWideSimpleText;
    else if (part >= GetPanels()->GetCount())
      wide = AnsiToWide(ansi);
    else
      wide = GetPanels()->GetItem(part)->GetText();
    // The ANSI text decides the alignment tabs: for "\t\tPage 1" a wide "Page 1" is sent with two
    // tabs in front.
    wide = WithLeadingTabs(wide, LeadingTabs(AnsiToWide(ansi)));
    message.Result = SendMessageW(GetHandle(), SB_SETTEXTW, message.WParam,
                                  reinterpret_cast<LPARAM>(wide.c_str()));
    return;
  }
  // DoHint is asked only for a wide hint action. When it returns true, or the action is of another
  // class, the message goes on to the base class.
  if (message.Msg == CM_ACTIONEXECUTE && AutoHint) {
    // The wide hint of the application: the first panel's text, or the simple text.
    if (auto* hint = dynamic_cast<TUcHintAction*>(reinterpret_cast<TBasicAction*>(message.LParam));
        hint && !DoHint()) {
      if (!GetSimplePanel() && GetPanels()->GetCount() > 0)
        GetPanels()->GetItem(0)->SetText(hint->GetHint());
      else
        SetSimpleText(hint->GetHint());
      message.Result = 1;
      return;
    }
  }
  if (WideApiAvailable && message.Msg == WM_GETTEXTLENGTH) {
    // Counted in UTF-16 units without the terminating zero, and taken from the simple text even
    // while panels are shown.
    message.Result = static_cast<LRESULT>(FWideSimpleText.size());
    return;
  }
  TStatusBar::WndProc(message);
}

std::vector<TWidePropInfo> TUcCustomStatusBar::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}, {"SimpleText", TWidePropKind::tkWString, {}}};
}

// ---------------------------------------------------------------------------
// TUcTabSheet

void TUcTabSheet::WndProc(TMessage& message) {
  // A wide caption set on the window reaches the tab too.
  if (message.Msg == CM_TEXTCHANGED) TextChanged();
  // FForceSetText lets a WM_SETTEXT that arrives during SetCaption through to the base class, so
  // the caption is not set again from inside itself.
  if (message.Msg == WM_SETTEXT && WideApiAvailable && !HandleAllocated() && !FForceSetText) {
    std::string text = message.LParam ? reinterpret_cast<const char*>(message.LParam) : "";
    if (WideToAnsi(GetCaption()) != text) {
      FForceSetText = true;
      try {
        SetCaption(AnsiToWide(text));
      } catch (...) {
        FForceSetText = false;
        throw;
      }
      FForceSetText = false;
      message.Result = 1;
      return;
    }
  }
  TTabSheet::WndProc(message);
}

// ---------------------------------------------------------------------------
// TUcPageControl

std::u16string TUcPageControl::SheetCaption(TTabSheet* sheet) {
  if (auto* wide = dynamic_cast<TUcTabSheet*>(sheet)) return wide->GetCaption();
  return AnsiToWide(sheet->GetText());
}

// Tab and page numbers can differ, as a sheet without a tab has a negative tab index: if page 1 of
// three has none, tab 1 belongs to page 2.
TTabSheet* TUcPageControl::SheetOfTab(int32_t tab) const {
  for (int32_t i = 0; i < GetPageCount(); ++i)
    if (GetPage(i)->GetTabIndex() == tab) return GetPage(i);
  return nullptr;
}

void TUcPageControl::WndProc(TMessage& message) {
  if (message.Msg == CM_DIALOGCHAR) {
    DialogChar(message);
    return;
  }
  if (WideApiAvailable && (message.Msg == TCM_SETITEMA || message.Msg == TCM_INSERTITEMA)) {
    auto* item = reinterpret_cast<TCITEMA*>(message.LParam);
    auto tab = static_cast<int32_t>(message.WParam);
    TTabSheet* sheet = nullptr;
    // The item's lParam holds the sheet. The search by tab number serves only TCM_SETITEMA,
    // because an item being inserted has no tab yet.
    if (item->mask & TCIF_PARAM)
      sheet = reinterpret_cast<TTabSheet*>(item->lParam);
    else if (message.Msg == TCM_SETITEMA && (item->mask & TCIF_TEXT) && tab >= 0)
      sheet = SheetOfTab(tab);
    if (!sheet) {
      // Without a sheet the item is set (or inserted) without text.
      item->mask &= ~TCIF_TEXT;
      TPageControl::WndProc(message);
      return;
    }
    // The item with the sheet's wide caption, as the Unicode message, read in the
    // control's order.
    std::u16string caption = SheetCaption(sheet);
    // The text flag is added even when the message set only an image, so the caption is sent along
    // each time.
    UINT mask = item->mask | TCIF_TEXT;
    if (UseRightToLeftReading()) mask |= TCIF_RTLREADING;
    TCITEMW wide{mask,         item->dwState, item->dwStateMask, caption.data(), item->cchTextMax,
                 item->iImage, item->lParam};
    // The item points into the local caption, which stays valid because SendMessageW returns only
    // after the message is handled.
    message.Result =
        SendMessageW(GetHandle(), message.Msg == TCM_SETITEMA ? TCM_SETITEMW : TCM_INSERTITEMW,
                     message.WParam, reinterpret_cast<LPARAM>(&wide));
    return;
  }
  TPageControl::WndProc(message);
}

void TUcPageControl::DialogChar(TMessage& message) {
  char16_t key = GetCharMessageWideChar(message);
  for (int32_t i = 0; i < GetPageCount(); ++i) {
    TTabSheet* page = GetPage(i);
    // Sheets without a tab are passed over, and among equal accelerators the first page in page
    // order wins.
    if (!WideAccelCharMatches(key, SheetCaption(page)) || page->GetTabIndex() < 0 || !CanFocus())
      continue;
    message.Result = 1;
    // The key counts as handled even when CanChange refuses, since Result is already 1 and the
    // loop ends here.
    if (CanChange()) {
      SetTabIndex(page->GetTabIndex());
      Change();
    }
    return;
  }
  // No caption matched, so the controls inside the page control get their chance at the key.
  Broadcast(message);
}

std::vector<TWidePropInfo> TUcPageControl::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
