// The viewer's side of forms: the form events it hands to its document, the submission
// that a form queues and the message that delivers it, scrolling a control that takes
// the focus into view, and mouse moves over a control's window.
#include "htmlview/HtmlControl.h"

#include "platform/win/WinUser.h"

void THtmlControl::SetOnFormSubmit(TFormSubmitEvent value) {
  FOnFormSubmit = std::move(value);
  if (FOnFormSubmit)
    FDocument->OnSubmitForm = [this](TObject* sender, const std::string& action,
                                     const std::string& target, const std::string& encType,
                                     const std::string& method,
                                     std::unique_ptr<TStringList> results) {
      QueueFormSubmit(sender, action, target, encType, method, std::move(results));
    };
  else
    FDocument->OnSubmitForm = nullptr;
}

void THtmlControl::SetOnObjectClick(TObjectClickEvent value) {
  FDocument->OnObjectClick = std::move(value);
}
void THtmlControl::SetOnObjectFocus(ThtObjectEvent value) {
  FDocument->OnObjectFocus = std::move(value);
}
void THtmlControl::SetOnObjectBlur(ThtObjectEvent value) {
  FDocument->OnObjectBlur = std::move(value);
}
void THtmlControl::SetOnObjectChange(ThtObjectEvent value) {
  FDocument->OnObjectChange = std::move(value);
}
void THtmlControl::SetOnFileBrowse(TFileBrowseEvent value) {
  FDocument->OnFileBrowse = std::move(value);
}

void THtmlControl::QueueFormSubmit(TObject* /*sender*/, const std::string& action,
                                   const std::string& target, const std::string& encType,
                                   const std::string& method,
                                   std::unique_ptr<TStringList> results) {
  if (!FOnFormSubmit) return;
  FPendingSubmission = std::make_unique<PendingSubmission>(
      PendingSubmission{action, target, encType, method, std::move(results)});
  PostMessageW(GetHandle(), WM_USER + 100, 0, 0);
}

void THtmlControl::DeliverFormSubmit() {
  std::unique_ptr<PendingSubmission> pending = std::move(FPendingSubmission);
  if (!pending || !FOnFormSubmit) return;
  FOnFormSubmit(this, pending->action, pending->target, pending->encType, pending->method,
                std::move(pending->results));
}

void THtmlControl::ScrollIntoView(TObject* obj) {
  auto* control = dynamic_cast<TFormControlObj*>(obj);
  if (!control) return;
  const int32_t v = GetVScrollPos();
  const int32_t height = FPaintPanel->GetClientHeight();
  const int32_t y = control->YPos;
  if (v <= y && y <= v + height - 20) return;
  SetVScrollPos(y - height / 2);
  if (TWinControl* window = control->GetControl()) window->Invalidate();
}

void THtmlControl::HandleControlMouseMove(TFormControlObj* sender, TShiftState shift, int32_t x,
                                          int32_t y) {
  if (sender) {
    // The control's own TITLE; without one, the title of what lies under it on the page
    // (an enclosing link or titled element).
    CurrentTitle = sender->Title;
    TWinControl* window = sender->GetControl();
    if (CurrentTitle.empty() && window && FDocument) {
      TUrlTarget* link; // the document's own, not to be freed
      TObject* formControl;
      GetLinkAt(window->GetLeft() + x, window->GetTop() + y, link, formControl, CurrentTitle);
    }
  }
  MouseMove(shift, x, y);
}
