// The bzip2 input of the XML pull reader. A decoding thread reads the file in blocks of the
// buffer size and decompresses it into blocks of DecodedBlockSize bytes, at most
// BlocksAhead of them ahead of the reader; the read callback copies from those blocks into
// the XML library's buffer.
#include "importer/KyXmlBZip2.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

namespace {

constexpr size_t DecodedBlockSize = 262144;
constexpr size_t BlocksAhead = 8;

// Frees the context's buffers and ends its decompressor; the file is left alone.
void FreeContext(TXmlBZip2Context* Context) {
  BZ2_bzDecompressEnd(&Context->Stream);
  delete[] Context->ReadBuffer;
  delete Context;
}

// -1 with the failure's text kept in the context.
int Fail(TXmlBZip2Context& Context, std::string Text) {
  Context.ErrorText = std::move(Text);
  return -1;
}

} // namespace

xmlParserInputBufferPtr CreateXmlBZip2Input(HANDLE Handle, int32_t BufferSize) {
  if (BufferSize <= 0) return nullptr;
  TXmlBZip2Context* context = new (std::nothrow) TXmlBZip2Context();
  if (context == nullptr) return nullptr;
  std::memset(&context->Stream, 0, sizeof context->Stream);
  context->ReadBuffer = new (std::nothrow) char[static_cast<size_t>(BufferSize)];
  if (context->ReadBuffer == nullptr || BZ2_bzDecompressInit(&context->Stream, 0, 0) != BZ_OK) {
    delete[] context->ReadBuffer;
    delete context;
    return nullptr;
  }
  context->BufferSize = BufferSize;
  context->FileHandle = Handle;
  xmlParserInputBufferPtr input = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
  if (input == nullptr) {
    FreeContext(context);
    return nullptr;
  }
  input->context = context;
  input->readcallback = XmlBZip2Read;
  input->closecallback = XmlBZip2Close;
  return input;
}

namespace {

// Decompresses into Destination up to Length bytes, on the decoding thread. Returns Length,
// the bytes up to the end of a stream, 0 at the end of the file after a complete stream
// (or of an empty file), or -1 with the reason in ErrorText.
int Decode(TXmlBZip2Context& c, char* Destination, int Length) {
  c.Stream.next_out = Destination;
  c.Stream.avail_out = static_cast<unsigned>(Length);
  const auto written = [&] { return Length - static_cast<int>(c.Stream.avail_out); };
  bool fileEnded = false;
  for (;;) {
    if (c.Stream.avail_in == 0 && !fileEnded) {
      DWORD count = 0;
      if (!ReadFile(c.FileHandle, c.ReadBuffer, static_cast<DWORD>(c.BufferSize), &count, nullptr))
        return Fail(c, Format(SBZip2ReadError, {static_cast<int64_t>(GetLastError())}));
      if (count == 0) {
        fileEnded = true;
      } else {
        c.BytesRead += count;
        c.Stream.next_in = c.ReadBuffer;
        c.Stream.avail_in = count;
      }
    }
    if (c.StreamEnded) {
      if (c.Stream.avail_in == 0) return written();
      // More bytes after the end of a stream: the next stream of a multi-stream file. The
      // decompressor starts afresh on the bytes and the room it had.
      bz_stream next;
      std::memset(&next, 0, sizeof next);
      next.next_in = c.Stream.next_in;
      next.avail_in = c.Stream.avail_in;
      next.next_out = c.Stream.next_out;
      next.avail_out = c.Stream.avail_out;
      BZ2_bzDecompressEnd(&c.Stream);
      c.Stream = next;
      const int init = BZ2_bzDecompressInit(&c.Stream, 0, 0);
      if (init != BZ_OK)
        return Fail(c, Format(SBZip2DataError, {c.BytesRead.load(), static_cast<int64_t>(init)}));
      c.StreamEnded = false;
    }
    // An empty file, or nothing after the last stream: the end of the input.
    if (!c.InStream && c.Stream.avail_in == 0) return written();
    c.InStream = true;
    const unsigned roomBefore = c.Stream.avail_out;
    const int result = BZ2_bzDecompress(&c.Stream);
    if (result == BZ_STREAM_END) {
      c.InStream = false;
      c.StreamEnded = true;
      if (written() > 0) return written();
      continue;
    }
    if (result != BZ_OK)
      return Fail(c, Format(SBZip2DataError, {c.BytesRead - static_cast<int64_t>(c.Stream.avail_in),
                                              static_cast<int64_t>(result)}));
    if (c.Stream.avail_out == 0) return Length;
    // The file has ended, every byte of it is consumed and the decompressor has nothing
    // more to give, yet its stream has not ended.
    if (fileEnded && c.Stream.avail_in == 0 && c.Stream.avail_out == roomBefore)
      return Fail(c, Format(SBZip2Truncated, {c.BytesRead.load()}));
  }
}

// The decoding thread: blocks of the file's decompressed bytes into the queue until the
// end, a failure or a stop.
void DecodeAll(TXmlBZip2Context& c) {
  for (;;) {
    TXmlBZip2Context::TBlock block;
    {
      std::unique_lock<std::mutex> lock(c.Mutex);
      c.Changed.wait(lock, [&] { return c.Stop || c.Ready.size() < BlocksAhead; });
      if (c.Stop) return;
      if (!c.Spare.empty()) {
        block = std::move(c.Spare.back());
        c.Spare.pop_back();
      }
    }
    if (!block.Data) block.Data = std::make_unique<char[]>(DecodedBlockSize);
    const int n = Decode(c, block.Data.get(), static_cast<int>(DecodedBlockSize));
    std::lock_guard<std::mutex> lock(c.Mutex);
    if (n > 0) {
      block.Size = static_cast<size_t>(n);
      c.Ready.push_back(std::move(block));
    } else {
      c.Finished = true;
      c.FinalResult = n;
    }
    c.Changed.notify_all();
    if (n <= 0) return;
  }
}

} // namespace

int XmlBZip2Read(void* Context, char* Destination, int Length) {
  TXmlBZip2Context& c = *static_cast<TXmlBZip2Context*>(Context);
  if (Length <= 0) return 0;
  if (!c.Decoder.joinable()) {
    try {
      c.Decoder = std::thread(DecodeAll, std::ref(c));
    } catch (const std::system_error& e) {
      return Fail(c, e.what());
    }
  }
  int written = 0;
  while (written < Length) {
    if (c.CurrentPos == c.Current.Size) {
      std::unique_lock<std::mutex> lock(c.Mutex);
      if (c.Current.Data) c.Spare.push_back(std::move(c.Current));
      c.Current = {};
      c.CurrentPos = 0;
      c.Changed.wait(lock, [&] { return !c.Ready.empty() || c.Finished; });
      if (c.Ready.empty()) return written > 0 ? written : c.FinalResult;
      c.Current = std::move(c.Ready.front());
      c.Ready.pop_front();
      c.Changed.notify_all();
    }
    const size_t count =
        std::min(c.Current.Size - c.CurrentPos, static_cast<size_t>(Length - written));
    std::memcpy(Destination + written, c.Current.Data.get() + c.CurrentPos, count);
    c.CurrentPos += count;
    written += static_cast<int>(count);
  }
  return written;
}

int XmlBZip2Close(void* Context) {
  TXmlBZip2Context* context = static_cast<TXmlBZip2Context*>(Context);
  if (context->Decoder.joinable()) {
    {
      std::lock_guard<std::mutex> lock(context->Mutex);
      context->Stop = true;
    }
    context->Changed.notify_all();
    context->Decoder.join();
  }
  const HANDLE file = context->FileHandle;
  FreeContext(context);
  CloseHandle(file);
  return 0;
}

const TXmlBZip2Context* XmlBZip2ContextOf(xmlParserInputBufferPtr Input) {
  // The XML library replaces the read callback once the input has ended; the close callback
  // stays until the input is freed.
  if (Input == nullptr || Input->closecallback != XmlBZip2Close) return nullptr;
  return static_cast<const TXmlBZip2Context*>(Input->context);
}
