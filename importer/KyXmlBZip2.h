// The importer's compressed input: an XML parser input buffer of libxml2 whose read
// callback hands out a bzip2 file decompressed, so that the XML pull reader sees the plain
// dump while the import counts its progress in compressed bytes read. Files made of
// several bzip2 streams one after another (what parallel compressors and "multistream"
// dumps produce) are read stream after stream to the end.
//
// The decoder reads the file well ahead of the XML library: the import's progress is the
// compressed position of the data handed out (Position), not the bytes read.
//
// How this differs from a decompressor called by the read callback itself:
// - The file is not decompressed on the import worker: a decoder of its own
//   (TBZip2BlockDecoder) reads and scans it on one thread and decodes its blocks on
//   several others, ahead of the reader. The read callback, which the XML library calls
//   on the worker, only takes the decoded blocks in file order.
// - So the bytes are not decompressed straight into the XML library's buffer: each block
//   is decoded into a buffer of its own and copied from there into the buffer the read
//   callback is given. The copy costs far less than the decoding it lets run in parallel.
// - Whatever fails on the decoder's threads (a read error, damaged data, a file that ends
//   inside a stream) is kept with its text and reported by the read callback, on the
//   worker, once every byte decoded before the failure has been handed out: the callback
//   returns -1, the XML library ends the read loop with an error, and the worker ends the
//   import with "XML Parser Error -1: " and the decoder's text, rolling back its
//   transaction. No exception crosses a thread or the XML library.
#pragma once

#include "importer/BZip2Blocks.h"
#include "platform/rtl/WinTypes.h"

#include <libxml/xmlIO.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A look at the decompressed bytes before the XML library gets them: Data and Length, the
// next bytes, and Last, whether the input ends after them. Empty to hand them out; else why
// the reading fails.
using TInputInspection = std::function<std::string(const char* Data, size_t Length, bool Last)>;

// The decompressed bytes after those an inspection refused, in order: true to see more.
using TInputReadOn = std::function<bool(const char* Data, size_t Length)>;

// The state of one compressed input; the context of its callbacks, used on the worker.
struct TXmlBZip2Context {
  // The open dump file, owned from the moment the input exists.
  HANDLE FileHandle = nullptr;
  // The size of the file's reads, and the file's name for the failure texts.
  int32_t BufferSize = 0;
  std::string FileName;
  uint32_t Threads = 0;
  // The pause point of the decoder's threads (see TBZip2BlockDecoder); may be empty.
  std::function<void()> Pause;
  // Sees every byte before it is handed out; may be empty.
  TInputInspection Inspect;
  // Once Inspect has refused bytes: sees the decompressed bytes after them, in order, until
  // it returns false or the input ends (to read the rest of what was refused, say to tell
  // its length); may be empty.
  TInputReadOn ReadOn;
  // The decoder, started by the first read.
  std::unique_ptr<TBZip2BlockDecoder> Decoder;
  // The decoded block being handed out and the position in it.
  std::vector<char> Block;
  size_t BlockPos = 0;
  // Decompressed bytes handed to the XML library so far.
  int64_t BytesDelivered = 0;
  // The compressed position of what the XML library has been handed: the end of the block
  // being handed out, and the file's end once the input has ended.
  int64_t Position = 0;
  // Set when the read callback has reported the end of the input (0).
  bool InputEnded = false;
  // The last decompressed bytes handed out (at most TailSize): how the document ends.
  std::string Tail;
  static constexpr size_t TailSize = 256;
  // Why the reading failed (empty while it did not); set before -1 is returned.
  std::string ErrorText;

  // Compressed bytes read from the file so far, ahead of what has been handed out.
  int64_t BytesRead() const { return Decoder ? Decoder->BytesRead() : 0; }
};

// An XML parser input buffer reading the bzip2-compressed file Handle in reads of
// BufferSize bytes (the XML library detects the character encoding itself), or nullptr when
// it cannot be made; the handle then stays with the caller. Otherwise the input owns the
// handle and closes it when xmlFreeParserInputBuffer frees the input. FileName names the
// file in the failure texts. Threads: the decoding threads, 0 for one per processor; with
// one, the file is decoded as a single sequence (see TBZip2BlockDecoder). Pause: called by
// the decoding threads before each read and each block (see TBZip2BlockDecoder). Inspect:
// sees the decompressed bytes before they are handed out, and may make the reading fail;
// ReadOn: see TXmlBZip2Context.
xmlParserInputBufferPtr
CreateXmlBZip2Input(HANDLE Handle, int32_t BufferSize, const std::string& FileName = "the dump",
                    uint32_t Threads = 0, std::function<void()> Pause = nullptr,
                    TInputInspection Inspect = nullptr, TInputReadOn ReadOn = nullptr);

// The read callback: up to Length decompressed bytes into Destination, waiting for the
// decoder when it has none ready. Returns the bytes written (Length unless the data ends),
// 0 at the end of the file after complete streams (or of an empty file), or -1 for a read
// error, damaged data, a file that ends inside a stream or bytes the inspection refuses (with
// the reason in the context's ErrorText), once every byte decoded before the failure has been
// handed out.
int XmlBZip2Read(void* Context, char* Destination, int Length);
// The close callback: stops the decoder, closes the file and frees the context. Returns 0.
int XmlBZip2Close(void* Context);

// The context of Input when it was made by CreateXmlBZip2Input, else nullptr.
const TXmlBZip2Context* XmlBZip2ContextOf(xmlParserInputBufferPtr Input);
