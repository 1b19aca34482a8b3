// The bzip2 input of the XML pull reader: the read callback copies the decoder's blocks,
// in file order, into the XML library's buffer.
#include "importer/KyXmlBZip2.h"

#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace {

// The most bytes handed out at a time. The XML pull reader hands its parser what it reads in
// pieces of this size, and lets go of the bytes parsed only when no more than one piece is
// left over after a read: reads of larger sizes leave more over most of the time, and after
// pages of many megabytes the reader would keep every byte of the dump read since.
constexpr int ReaderChunk = 512;

// The decoder's workers for a thread count of the input (0: one per processor, since the
// worker mostly parses while they decode); 0 workers for one thread: decoding as one
// sequence is faster than scanning for blocks when nothing can run beside it.
unsigned DecoderWorkers(uint32_t Threads) {
  const unsigned threads =
      Threads != 0 ? Threads : std::max(1u, std::thread::hardware_concurrency());
  return threads > 1 ? threads : 0;
}

// Hands the bytes after those the inspection refused to the context's ReadOn, as long as it
// asks for them; a failure of the decoder ends it quietly (the refusal is what is told).
void ReadOn(TXmlBZip2Context& C) {
  if (!C.ReadOn) return;
  for (;;) {
    if (C.BlockPos < C.Block.size() &&
        !C.ReadOn(C.Block.data() + C.BlockPos, C.Block.size() - C.BlockPos))
      return;
    C.BlockPos = C.Block.size();
    std::string error;
    if (!C.Decoder->Next(C.Block, error)) return;
    C.BlockPos = 0;
  }
}

} // namespace

xmlParserInputBufferPtr CreateXmlBZip2Input(HANDLE Handle, int32_t BufferSize,
                                            const std::string& FileName, uint32_t Threads,
                                            std::function<void()> Pause, TInputInspection Inspect,
                                            TInputReadOn ReadOn) {
  if (BufferSize <= 0) return nullptr;
  TXmlBZip2Context* context = new (std::nothrow) TXmlBZip2Context();
  if (context == nullptr) return nullptr;
  context->FileHandle = Handle;
  context->BufferSize = BufferSize;
  context->Threads = Threads;
  xmlParserInputBufferPtr input = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
  if (input == nullptr) {
    delete context;
    return nullptr;
  }
  try {
    context->FileName = FileName;
    context->Pause = std::move(Pause);
    context->Inspect = std::move(Inspect);
    context->ReadOn = std::move(ReadOn);
  } catch (...) {
    xmlFreeParserInputBuffer(input);
    delete context;
    return nullptr;
  }
  input->context = context;
  input->readcallback = XmlBZip2Read;
  input->closecallback = XmlBZip2Close;
  return input;
}

int XmlBZip2Read(void* Context, char* Destination, int Length) {
  TXmlBZip2Context& c = *static_cast<TXmlBZip2Context*>(Context);
  if (Length <= 0) return 0;
  Length = std::min(Length, ReaderChunk);
  if (!c.ErrorText.empty()) return -1;
  try {
    if (!c.Decoder)
      c.Decoder = std::make_unique<TBZip2BlockDecoder>(
          c.FileHandle, size_t(c.BufferSize), DecoderWorkers(c.Threads), c.FileName, c.Pause);
    int written = 0;
    while (written < Length) {
      if (c.BlockPos == c.Block.size()) {
        c.BlockPos = 0;
        std::string error;
        if (!c.Decoder->Next(c.Block, error)) {
          c.Block.clear();
          if (written > 0) break;
          if (!error.empty()) {
            c.ErrorText = error;
            return -1;
          }
          if (c.Inspect) c.ErrorText = c.Inspect(nullptr, 0, true);
          if (!c.ErrorText.empty()) return -1;
          c.InputEnded = true;
          c.Position = c.Decoder->BytesRead();
          return 0;
        }
        c.Position = c.Decoder->HandedOutEnd();
      }
      const size_t count = std::min(c.Block.size() - c.BlockPos, size_t(Length - written));
      std::memcpy(Destination + written, c.Block.data() + c.BlockPos, count);
      c.BlockPos += count;
      written += int(count);
    }
    if (c.Inspect) c.ErrorText = c.Inspect(Destination, size_t(written), false);
    if (!c.ErrorText.empty()) {
      ReadOn(c);
      return -1;
    }
    c.BytesDelivered += written;
    const size_t kept = std::min<size_t>(size_t(written), TXmlBZip2Context::TailSize);
    c.Tail.append(Destination + written - kept, kept);
    if (c.Tail.size() > TXmlBZip2Context::TailSize)
      c.Tail.erase(0, c.Tail.size() - TXmlBZip2Context::TailSize);
    return written;
  } catch (const std::exception& e) {
    // Threads that cannot be started, or memory that cannot be had.
    c.ErrorText = e.what();
    return -1;
  }
}

int XmlBZip2Close(void* Context) {
  TXmlBZip2Context* context = static_cast<TXmlBZip2Context*>(Context);
  context->Decoder.reset();
  CloseHandle(context->FileHandle);
  delete context;
  return 0;
}

const TXmlBZip2Context* XmlBZip2ContextOf(xmlParserInputBufferPtr Input) {
  // The XML library replaces the read callback once the input has ended; the close callback
  // stays until the input is freed.
  if (Input == nullptr || Input->closecallback != XmlBZip2Close) return nullptr;
  return static_cast<const TXmlBZip2Context*>(Input->context);
}
