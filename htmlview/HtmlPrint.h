// The viewer's printing devices. THtmlPrinter is a small wrapper of the framework's
// current printer that owns its own device context (an information context for measuring,
// or the device context of a document) and a canvas on it; the program has one instance
// (HtmlPrinterInstance). TPrintRecorder is the page recorder THtmlControl::PrintPages
// prints onto: it records each page as one page object and writes the pages that were
// used through a THtmlPrinter into the printer's PDF file.
#pragma once

#include "platform/framework/Printers.h"

#include <memory>
#include <string>
#include <vector>

class THtmlPrinter;

// The canvas of a THtmlPrinter: its handle is the printer's context (an information
// context when none is there yet), and it may be drawn on only while a document prints.
class TPrinterCanvas : public TCanvas {
public:
  explicit TPrinterCanvas(THtmlPrinter* printer) : HtmlPrinter(printer) {}

  THtmlPrinter* HtmlPrinter;
  // EPrinter "Printer is not currently printing" outside a document, then the canvas's own
  // notice.
  void Changing() override;

protected:
  void CreateHandle() override;
};

class THtmlPrinter : public TObject {
public:
  THtmlPrinter();
  // Ends a document still printing.
  ~THtmlPrinter() override;

  // The kind of context held: 0 none, 1 information context, 2 device context. Asking
  // for 1 while holding 2 keeps 2; 0 requires that no document prints. A new context
  // comes from the framework's current printer (its device mode copied); EPrinter
  // "Printer selected is not valid" when none can be made.
  void SetHandleState(int32_t state);
  // EPrinter "Printer is not currently printing" (Value true) or "Printing in progress"
  // (Value false) when the printing flag differs from Value.
  void CheckPrinting(bool value) const;
  // Starts a document on a fresh device context (the file of the framework's printer,
  // the job named by Title) and its first page; EPrinter as SetHandleState.
  void BeginDoc();
  // Ends the current page and starts the next.
  void NewPage();
  // Requires printing: drops the document (no file), then ends it.
  void Abort();
  // Requires printing: ends the page and, unless aborted, writes the document.
  void EndDoc();
  TPrinterCanvas* GetCanvas();
  // The context (an information context unless a document prints).
  HDC GetHandle();
  bool GetPrinting() const { return FPrinting; }
  bool GetAborted() const { return FAborted; }
  int32_t GetPageNumber() const { return FPageNumber; }
  int32_t GetHandleState() const { return FHandleState; }

  std::string Title;

private:
  std::unique_ptr<TPrinterCanvas> FCanvas;
  HDC FDC = nullptr;
  std::unique_ptr<TPrinterDeviceMode> FDevMode;
  int32_t FHandleState = 0;
  bool FPrinting = false;
  bool FAborted = false;
  int32_t FPageNumber = 0;
};

// The program's viewer printer, made on first request and freed at program end.
THtmlPrinter* HtmlPrinterInstance();
// Makes Printer the program's viewer printer; answers the previous one (the caller frees it).
THtmlPrinter* SetVwPrinter(THtmlPrinter* printer);

// One page of a recording.
struct TPrintedPage {
  int32_t Number = 0;   // 1-based
  bool Used = false;    // its canvas was taken
  bool Started = false; // the page exists on the printer
};

class TPrintRecorder : public TObject {
public:
  // Records onto Printer (not owned), the program's viewer printer when none is given.
  explicit TPrintRecorder(THtmlPrinter* printer = nullptr);
  // Drops a recording that was not finished.
  ~TPrintRecorder() override;

  // The start of the document: the printer's document with Title as the job name, and
  // the first page.
  void BeginDoc();
  // The start of a new page; it reaches the printer when its canvas is taken.
  void NewPage();
  // The current page's canvas, marking the page used.
  TCanvas* TakeCanvas();
  // The printer's device context: its resolution and physical sizes.
  HDC GetHandle();
  // The page in device pixels.
  int32_t GetPageWidth();
  int32_t GetPageHeight();
  // Ends recording: a last page never used is removed, the printer's document is written
  // (dropped when no page was used), the canvas and the context are forgotten.
  void Finish();
  TPrintedPage* GetPage(int32_t index) { return FPages.at(static_cast<size_t>(index)).get(); }
  int32_t GetPageCount() const { return static_cast<int32_t>(FPages.size()); }
  bool GetPrinting() const { return FPrinting; }

  std::string Title;

private:
  THtmlPrinter* FPrinter;
  std::vector<std::unique_ptr<TPrintedPage>> FPages;
  TCanvas* FCanvas = nullptr;
  bool FPrinting = false;
};
