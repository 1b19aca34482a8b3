// The PDF printer.
#include "platform/framework/Printers.h"

#include "platform/rtl/SysUtils.h"

#include <memory>

namespace {

// Holds the process's current printer and runs its documents through a device context. Printer
// creates the object on first use, and SetPrinter swaps it. BeginDoc opens a context for the
// output file, NewPage moves on within it, and EndDoc or Abort closes it. The canvas shares that
// context, so it is detached before the context is deleted.
std::unique_ptr<TPrinter>& Current() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

} // namespace

TPrinter* Printer() {
  if (!Current()) Current() = std::make_unique<TPrinter>();
  return Current().get();
}

// The caller takes ownership of the returned printer, which may be null, and gives up the one
// passed in. After passing null, the next Printer call makes a new one.
TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* old = Current().release();
  Current().reset(printer);
  return old;
}

// The canvas of the printer: its handle is the printer's device context, made on first use.
class TPrinter::TPageCanvas : public TCanvas {
public:
  explicit TPageCanvas(TPrinter* printer) : FPrinter(printer) {}

protected:
  void CreateHandle() override { SetHandle(FPrinter->GetHandle()); }

private:
  TPrinter* FPrinter;
};

TPrinter::TPrinter() : FCanvas(std::make_unique<TPageCanvas>(this)) {}

// Abort already deletes the context and clears FDC, so the last line only frees one left from
// measuring.
TPrinter::~TPrinter() {
  if (FPrinting) Abort();
  FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
}

const std::vector<std::string>& TPrinter::GetPrinters() const {
  static const std::vector<std::string> printers{"PDF"};
  return printers;
}

void TPrinter::SetPrinterIndex(int32_t value) {
  if (value != 0 && value != -1) throw EPrinter("Printer index out of range");
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port,
                          TPrinterDeviceMode& mode) const {
  device = "PDF";
  driver = "Cairo";
  port = FileName;
  mode = FMode;
}

namespace {

// The page size in device pixels: A4 210 x 297 mm, Letter 8.5 x 11 inch, turned for
// landscape.
SIZE PageSize(const TPrinterDeviceMode& m) {
  // A4 is counted in tenths of a millimetre, 254 to the inch, and MulDiv rounds: at 600 pixels per
  // inch it is 4961 x 7016. Letter is then 5100 x 6600.
  int w = m.PaperSize == TPaperSize::psA4 ? MulDiv(2100, m.PixelsPerInch, 254)
                                          : m.PixelsPerInch * 17 / 2;
  int h =
      m.PaperSize == TPaperSize::psA4 ? MulDiv(2970, m.PixelsPerInch, 254) : m.PixelsPerInch * 11;
  return m.Orientation == TPrinterOrientation::poPortrait ? SIZE{w, h} : SIZE{h, w};
}

} // namespace

std::string TPrinter::GetDocumentFileName() const {
  if (!FileName.empty()) return FileName;
  return (FTitle.empty() ? std::string("Document") : FTitle) + ".pdf";
}

int32_t TPrinter::GetPageWidth() const {
  return PageSize(FMode).cx;
}

int32_t TPrinter::GetPageHeight() const {
  return PageSize(FMode).cy;
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
  CheckPrinting(false);
  FMode.Orientation = value;
}

void TPrinter::SetPaperSize(TPaperSize value) {
  CheckPrinting(false);
  FMode.PaperSize = value;
}

// Throws unless the printing state equals value: pass true where an open document is needed, false
// where none may be open.
void TPrinter::CheckPrinting(bool value) const {
  if (FPrinting != value)
    throw EPrinter(value ? "Printer is not currently printing" : "Printing in progress");
}

HDC TPrinter::CreatePrinterDC(const std::string& fileName) const {
  std::u16string wide = UTF8Decode(fileName);
  return CreatePdfPrinterDC(wide.c_str(), GetPageWidth(), GetPageHeight(), FMode.PixelsPerInch);
}

HDC TPrinter::GetHandle() {
  if (!FDC) {
    // Outside a document: a context for measuring with the printer's metrics.
    FDC = CreatePrinterDC(FileName.empty() ? "print.pdf" : FileName);
    if (!FDC) throw EPrinter("Printer selected is not valid");
  }
  return FDC;
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  std::string file = GetDocumentFileName();
  // Drops any measuring context, since the document needs one made for its own file name and the
  // current page size.
  FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  FDC = CreatePrinterDC(file);
  std::u16string title = UTF8Decode(FTitle);
  DOCINFOW info{sizeof(DOCINFOW), title.c_str(), nullptr, nullptr, 0};
  // On failure FDC is null and FPrinting still false, so BeginDoc can be tried again.
  if (!FDC || StartDocW(FDC, &info) <= 0) {
    if (FDC) DeleteDC(FDC);
    FDC = nullptr;
    throw EPrinter("Printer selected is not valid");
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  StartPage(FDC);
  FCanvas->SetHandle(FDC);
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  EndPage(FDC);
  StartPage(FDC);
  ++FPageNumber;
  // The new page starts with the canvas's objects selected again.
  FCanvas->SetHandle(nullptr);
  FCanvas->SetHandle(FDC);
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  FCanvas->SetHandle(nullptr);
  EndPage(FDC);
  // The result is kept and thrown on last, so that even a failed document leaves the context freed
  // and the printer ready for another BeginDoc.
  bool ok = ::EndDoc(FDC) > 0;
  DeleteDC(FDC);
  FDC = nullptr;
  FPrinting = false;
  FPageNumber = 0;
  if (!ok) throw EPrinter("Printer selected is not valid");
}

void TPrinter::Abort() {
  CheckPrinting(true);
  FCanvas->SetHandle(nullptr);
  AbortDoc(FDC);
  DeleteDC(FDC);
  FDC = nullptr;
  // Stays set until the next BeginDoc succeeds, so callers can still tell afterwards that the
  // document was aborted.
  FAborted = true;
  FPrinting = false;
  FPageNumber = 0;
}
