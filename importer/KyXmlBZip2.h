// The importer's compressed input: an XML parser input buffer of libxml2 whose read
// callback decompresses a bzip2 file, so that the XML pull reader sees the plain dump
// while the import counts its progress in compressed bytes read. Files made of several
// bzip2 streams one after another (what parallel compressors and "multistream" dumps
// produce) are read stream after stream to the end.
#pragma once

#include "platform/rtl/WinTypes.h"

#include <bzlib.h>
#include <libxml/xmlIO.h>

#include <cstdint>
#include <string>

// The state of one compressed input; the context of its callbacks.
struct TXmlBZip2Context {
  // The decompressor; its input points into ReadBuffer, its output into the XML library's
  // buffer during a read.
  bz_stream Stream;
  // Compressed bytes read from the file, owned.
  char* ReadBuffer = nullptr;
  int32_t BufferSize = 0;
  // The open dump file, owned from the moment the input exists.
  HANDLE FileHandle = nullptr;
  // Compressed bytes read from the file so far.
  int64_t BytesRead = 0;
  // True while a stream has begun and not yet ended: the end of the file is then a
  // truncated dump.
  bool InStream = false;
  // Set when the end of a stream has been decoded; the next input starts a new stream.
  bool StreamEnded = false;
  // Why the last read failed (empty while none did).
  std::string ErrorText;
};

// Texts of the read failures, kept in TXmlBZip2Context::ErrorText.
inline constexpr const char* SBZip2ReadError = "Cannot read the compressed dump (system error %d)";
inline constexpr const char* SBZip2DataError =
    "Damaged bzip2 data at compressed byte %d (bzip2 error %d)";
inline constexpr const char* SBZip2Truncated =
    "The compressed dump ends in the middle of a bzip2 stream (after %d bytes)";

// An XML parser input buffer reading the bzip2-compressed file Handle through a read buffer
// of BufferSize bytes (the XML library detects the character encoding itself), or nullptr
// when it cannot be made; the handle then stays with the caller. Otherwise the input owns
// the handle and closes it when xmlFreeParserInputBuffer frees the input.
xmlParserInputBufferPtr CreateXmlBZip2Input(HANDLE Handle, int32_t BufferSize);

// The read callback: decompresses into Destination up to Length bytes. Returns Length, the
// bytes up to the end of a stream, 0 at the end of the file after a complete stream (or of
// an empty file), or -1 for a read error, damaged data or a file that ends inside a stream
// (with the reason in the context's ErrorText).
int XmlBZip2Read(void* Context, char* Destination, int Length);
// The close callback: ends the decompressor, frees the read buffer, closes the file and
// frees the context. Returns 0.
int XmlBZip2Close(void* Context);

// The context of Input when it was made by CreateXmlBZip2Input, else nullptr.
const TXmlBZip2Context* XmlBZip2ContextOf(xmlParserInputBufferPtr Input);
