// The importer's compressed input: an XML parser input buffer of libxml2 whose read
// callback hands out a bzip2 file decompressed, so that the XML pull reader sees the plain
// dump while the import counts its progress in compressed bytes read. Files made of
// several bzip2 streams one after another (what parallel compressors and "multistream"
// dumps produce) are read stream after stream to the end. Decompression runs on a thread
// of the input's own, a few blocks ahead of the reader, so that it overlaps the parsing
// and the database writes instead of adding to them.
#pragma once

#include "platform/rtl/WinTypes.h"

#include <bzlib.h>
#include <libxml/xmlIO.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The state of one compressed input; the context of its callbacks. The decompressor, the
// read buffer and the file belong to the decoding thread while it runs; the blocks pass
// to the reader under Mutex.
struct TXmlBZip2Context {
  // The decompressor; its input points into ReadBuffer, its output into a block.
  bz_stream Stream;
  // Compressed bytes read from the file, owned.
  char* ReadBuffer = nullptr;
  int32_t BufferSize = 0;
  // The open dump file, owned from the moment the input exists.
  HANDLE FileHandle = nullptr;
  // Compressed bytes read from the file so far (readable from any thread).
  std::atomic<int64_t> BytesRead{0};
  // True while a stream has begun and not yet ended: the end of the file is then a
  // truncated dump.
  bool InStream = false;
  // Set when the end of a stream has been decoded; the next input starts a new stream.
  bool StreamEnded = false;
  // Why the reading failed (empty while it did not); set before the failure is handed on.
  std::string ErrorText;

  // The decoding thread, started by the first read.
  std::thread Decoder;
  std::mutex Mutex;
  std::condition_variable Changed;
  // A block of decompressed bytes: Size of them at Data.
  struct TBlock {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
  };
  // Decompressed blocks in file order, waiting for the reader; and emptied ones to reuse.
  std::deque<TBlock> Ready;
  std::vector<TBlock> Spare;
  // Set by the decoder after its last block: the end (0) or a failure (-1).
  bool Finished = false;
  int FinalResult = 0;
  // Set by the close callback: the decoder stops at once.
  bool Stop = false;
  // The block the reader is handing out and its position in it.
  TBlock Current;
  size_t CurrentPos = 0;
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

// The read callback: up to Length decompressed bytes into Destination, waiting for the
// decoder when it has none ready. Returns the bytes written (Length unless the data ends),
// 0 at the end of the file after a complete stream (or of an empty file), or -1 for a read
// error, damaged data or a file that ends inside a stream (with the reason in the
// context's ErrorText), once every byte decoded before the failure has been handed out.
int XmlBZip2Read(void* Context, char* Destination, int Length);
// The close callback: stops and joins the decoder, ends the decompressor, frees the read
// buffer, closes the file and frees the context. Returns 0.
int XmlBZip2Close(void* Context);

// The context of Input when it was made by CreateXmlBZip2Input, else nullptr.
const TXmlBZip2Context* XmlBZip2ContextOf(xmlParserInputBufferPtr Input);
