// Docking into the wide page control: a docked client gets a wide sheet of its own; a
// docked form's wide caption (its first line) shows on the tab; and the wide form's dock
// manager, made once the form has its window.
#include "widgets/UcComCtrls.h"
#include "widgets/UcForms.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Text up to its first line break (CR or LF).
std::u16string FirstLine(std::u16string text) {
  const size_t end = text.find_first_of(u"\r\n");
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

} // namespace

void TUcPageControl::DockMessage(TMessage& message) {
  if (message.Msg == CM_DOCKCLIENT) {
    auto* source = reinterpret_cast<TDragDockObject*>(message.WParam);
    struct TClearNewSheet {
      TUcTabSheet*& Slot;
      ~TClearNewSheet() { Slot = nullptr; }
    } clear{FNewDockSheet};
    FNewDockSheet = new TUcTabSheet(this);
    // A docked form names its tab; any other control's tab takes the text a caption
    // change of the control sends later (CM_DOCKNOTIFICATION).
    if (auto* form = dynamic_cast<TCustomForm*>(source->GetControl()))
      FNewDockSheet->SetCaption(FirstLine(GetControlWideText(form)));
    DockClientOnNewSheet(source, FNewDockSheet);
    message.Result = 0;
    return;
  }
  if (message.Msg == CM_DOCKNOTIFICATION) {
    auto* client = reinterpret_cast<TControl*>(message.WParam);
    const auto* rec = reinterpret_cast<const TDockNotifyRec*>(message.LParam);
    auto* sheet = dynamic_cast<TUcTabSheet*>(DockClientSheet(client));
    if (rec->ClientMsg == WM_SETTEXT && sheet) {
      auto* windowed = dynamic_cast<TWinControl*>(client);
      std::u16string text;
      if (rec->MsgLParam && windowed && windowed->HandleAllocated() &&
          IsWindowUnicode(windowed->GetHandle()))
        text = reinterpret_cast<const char16_t*>(rec->MsgLParam);
      else if (rec->MsgLParam)
        text = AnsiToWide(reinterpret_cast<const char*>(rec->MsgLParam));
      sheet->SetCaption(FirstLine(text));
      return;
    }
  }
  TPageControl::DockMessage(message);
}

void TUcPageControl::DoAddDockClient(TControl* client, const RECT& rect) {
  if (FNewDockSheet) {
    client->SetParent(FNewDockSheet);
    return;
  }
  TPageControl::DoAddDockClient(client, rect);
}

TDockManager* TUcForm::CreateDockManager() {
  if (!GetDockManager() && GetDockSite() && GetUseDockManager()) HandleNeeded();
  return TForm::CreateDockManager();
}
