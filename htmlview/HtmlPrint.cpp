// The viewer's printer wrapper and the page recorder.
#include "htmlview/HtmlPrint.h"

#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// TPrinterCanvas

void TPrinterCanvas::CreateHandle() {
  // This asks for state 1 only, so a canvas used while a document prints keeps the device context
  // already held. Outside a document it gets an information context, made here if there is none.
  HtmlPrinter->SetHandleState(1);
  SetHandle(HtmlPrinter->GetHandle());
}

void TPrinterCanvas::Changing() {
  HtmlPrinter->CheckPrinting(true);
  TCanvas::Changing();
}

// ---------------------------------------------------------------------------
// THtmlPrinter

THtmlPrinter::THtmlPrinter() = default;

THtmlPrinter::~THtmlPrinter() {
  // The document has to end first, because SetHandleState(0) throws while FPrinting is set.
  if (FPrinting) EndDoc();
  SetHandleState(0);
}

void THtmlPrinter::CheckPrinting(bool value) const {
  if (FPrinting != value)
    throw EPrinter(value ? "Printer is not currently printing" : "Printing in progress");
}

void THtmlPrinter::SetHandleState(int32_t state) {
  // Nothing happens when the state already matches, or when a measuring context is asked for while
  // the stronger device context is held. Going from 1 to 2 does continue, replacing the
  // information context.
  if (state == FHandleState || (state == 1 && FHandleState == 2)) return;
  if (state == 0) {
    CheckPrinting(false);
    if (FCanvas) FCanvas->SetHandle(nullptr);
    if (FDC) DeleteDC(FDC);
    FDC = nullptr;
    FHandleState = 0;
    return;
  }
  // The canvas lets go of the context before it is deleted, so it never holds a dead handle.
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
  // The state is 0 while the new context is being made, so an exception below leaves the printer
  // with no context rather than a state that promises one.
  FHandleState = 0;
  std::string device, driver, port;
  TPrinterDeviceMode mode{};
  TPrinter* printer = Printer();
  printer->GetPrinter(device, driver, port, mode);
  FDevMode = std::make_unique<TPrinterDeviceMode>(mode);
  FDC = printer->CreatePrinterDC(printer->GetDocumentFileName());
  if (!FDC) throw EPrinter("Printer selected is not valid");
  FHandleState = state;
  if (FCanvas) FCanvas->SetHandle(FDC);
}

TPrinterCanvas* THtmlPrinter::GetCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TPrinterCanvas>(this);
  return FCanvas.get();
}

HDC THtmlPrinter::GetHandle() {
  SetHandleState(1);
  return FDC;
}

void THtmlPrinter::BeginDoc() {
  CheckPrinting(false);
  // A fresh context: the printer's file name and paper may have changed since the last.
  SetHandleState(0);
  SetHandleState(2);
  std::u16string title = UTF8Decode(Title);
  DOCINFOW info{sizeof(DOCINFOW), title.c_str(), nullptr, nullptr, 0};
  // FPrinting is still false here, which is what lets SetHandleState(0) release the context after
  // a failed start.
  if (StartDocW(FDC, &info) <= 0) {
    SetHandleState(0);
    throw EPrinter("Printer selected is not valid");
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  StartPage(FDC);
  // Clearing the handle and setting it again makes the canvas select its font, pen and brush into
  // the context anew.
  GetCanvas()->SetHandle(nullptr);
  GetCanvas()->SetHandle(FDC);
}

void THtmlPrinter::NewPage() {
  CheckPrinting(true);
  EndPage(FDC);
  StartPage(FDC);
  ++FPageNumber;
  // The page starts with the canvas's font, pen and brush selected again.
  GetCanvas()->SetHandle(nullptr);
  GetCanvas()->SetHandle(FDC);
}

void THtmlPrinter::Abort() {
  CheckPrinting(true);
  AbortDoc(GetCanvas()->GetHandle());
  FAborted = true;
  EndDoc();
}

void THtmlPrinter::EndDoc() {
  CheckPrinting(true);
  EndPage(FDC);
  // FAborted is tested first, so a document dropped by Abort is not ended a second time on the
  // device. The flags are cleared before the throw, so a failed write does not block the next
  // BeginDoc. The handle state stays 2, and GetHandle keeps answering this context until it is
  // replaced.
  const bool written = FAborted || ::EndDoc(FDC) > 0;
  FPrinting = false;
  FAborted = false;
  FPageNumber = 0;
  FDevMode.reset();
  if (!written) throw EPrinter("Printer selected is not valid");
}

namespace {

std::unique_ptr<THtmlPrinter>& Instance() {
  static std::unique_ptr<THtmlPrinter> printer;
  return printer;
}

} // namespace

THtmlPrinter* HtmlPrinterInstance() {
  if (!Instance()) Instance() = std::make_unique<THtmlPrinter>();
  return Instance().get();
}

THtmlPrinter* SetVwPrinter(THtmlPrinter* printer) {
  // The old printer is released before reset, which would otherwise delete the object being handed
  // back.
  THtmlPrinter* old = Instance().release();
  Instance().reset(printer);
  return old;
}

// ---------------------------------------------------------------------------
// TPrintRecorder

TPrintRecorder::TPrintRecorder(THtmlPrinter* printer)
    : FPrinter(printer ? printer : HtmlPrinterInstance()) {}

TPrintRecorder::~TPrintRecorder() {
  // This tests the printer's own flag, which Finish leaves false, so only an unfinished recording
  // is aborted. The printer must outlive the recorder.
  if (FPrinter->GetPrinting()) FPrinter->Abort();
}

void TPrintRecorder::BeginDoc() {
  FPages.clear();
  FPrinter->Title = Title;
  FPrinter->BeginDoc();
  FPrinting = true;
  auto first = std::make_unique<TPrintedPage>();
  first->Number = 1;
  first->Started = true;
  FPages.push_back(std::move(first));
}

void TPrintRecorder::NewPage() {
  auto page = std::make_unique<TPrintedPage>();
  page->Number = GetPageCount() + 1;
  FPages.push_back(std::move(page));
}

TCanvas* TPrintRecorder::TakeCanvas() {
  if (!FPrinting || FPages.empty()) throw EPrinter("Printer is not currently printing");
  TPrintedPage* page = FPages.back().get();
  // BeginDoc has already started page 1, so its first canvas brings no page change. A later page
  // calls the printer's NewPage on its first take, and further takes on that page add nothing.
  if (!page->Started) {
    FPrinter->NewPage();
    page->Started = true;
  }
  page->Used = true;
  FCanvas = FPrinter->GetCanvas();
  return FCanvas;
}

HDC TPrintRecorder::GetHandle() {
  return FPrinter->GetHandle();
}

int32_t TPrintRecorder::GetPageWidth() {
  return GetDeviceCaps(GetHandle(), HORZRES);
}

int32_t TPrintRecorder::GetPageHeight() {
  return GetDeviceCaps(GetHandle(), VERTRES);
}

void TPrintRecorder::Finish() {
  FPrinting = false;
  FCanvas = nullptr;
  // With page 1 used and page 2 untouched, page 2 is dropped here without having reached the
  // printer, and one page is written. With only an untouched page 1 the list becomes empty and the
  // document is aborted.
  if (!FPages.empty() && !FPages.back()->Used) FPages.pop_back();
  if (!FPrinter->GetPrinting()) return;
  if (FPages.empty())
    FPrinter->Abort();
  else
    FPrinter->EndDoc();
}
