// The printer: documents drawn page by page on a canvas and written as a PDF file. The
// one printer, "PDF", prints at 300 pixels per inch on A4 or Letter paper in either
// orientation; the file goes to FileName (by default the document title with ".pdf" in
// the current folder).
#pragma once

#include "platform/framework/Graphics.h"

#include <memory>
#include <string>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EPrinter, Exception);

enum class TPrinterOrientation { poPortrait, poLandscape };
enum class TPaperSize { psA4, psLetter };

// The printer's device mode: what a device context for it is made with.
struct TPrinterDeviceMode {
  TPrinterOrientation Orientation;
  TPaperSize PaperSize;
  int32_t PixelsPerInch;
};

class TPrinter : public TObject {
public:
  TPrinter();
  ~TPrinter() override;

  // Starts a document (EPrinter "Printing in progress" while one is printing; "Printer
  // selected is not valid" when the file cannot be made) and its first page.
  void BeginDoc();
  // Ends the last page and writes the file (EPrinter "Printer is not currently printing"
  // when no document is open).
  void EndDoc();
  void NewPage();
  // Stops the document; the file is not written.
  void Abort();
  bool GetPrinting() const { return FPrinting; }
  bool GetAborted() const { return FAborted; }
  int32_t GetPageNumber() const { return FPageNumber; }
  // The canvas of the current page (outside a document, of the information context).
  TCanvas* GetCanvas() { return FCanvas.get(); }
  // The device context of the document (while printing) or of an information context.
  HDC GetHandle();
  int32_t GetPageWidth() const;
  int32_t GetPageHeight() const;
  TPrinterOrientation GetOrientation() const { return FMode.Orientation; }
  void SetOrientation(TPrinterOrientation value);
  TPaperSize GetPaperSize() const { return FMode.PaperSize; }
  void SetPaperSize(TPaperSize value);
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  // The file a document goes to: FileName, or the title (else "Document") with ".pdf".
  std::string FileName;
  std::string GetDocumentFileName() const;
  // The printers there are ("PDF"), and the one in use.
  const std::vector<std::string>& GetPrinters() const;
  int32_t GetPrinterIndex() const { return 0; }
  void SetPrinterIndex(int32_t value);
  // The device, driver and port names and the device mode of the printer in use.
  void GetPrinter(std::string& device, std::string& driver, std::string& port,
                  TPrinterDeviceMode& mode) const;
  // A device context for the printer's paper (the caller deletes it with DeleteDC).
  HDC CreatePrinterDC(const std::string& fileName) const;

private:
  class TPageCanvas;
  void CheckPrinting(bool value) const;
  std::unique_ptr<TCanvas> FCanvas;
  TPrinterDeviceMode FMode{TPrinterOrientation::poPortrait, TPaperSize::psA4, 300};
  std::string FTitle;
  HDC FDC = nullptr;
  bool FPrinting = false, FAborted = false;
  int32_t FPageNumber = 0;
};

// The printer of the program (made on first use).
TPrinter* Printer();
// Makes printer the program's printer; returns the previous one (the caller frees it).
TPrinter* SetPrinter(TPrinter* printer);
