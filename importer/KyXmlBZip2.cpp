// The bzip2 input of the XML pull reader. The decompressor writes straight into the XML
// library's own buffer; the file is read in blocks of the buffer size.
#include "importer/KyXmlBZip2.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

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

int XmlBZip2Read(void* Context, char* Destination, int Length) {
  TXmlBZip2Context& c = *static_cast<TXmlBZip2Context*>(Context);
  if (Length <= 0) return 0;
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
        return Fail(c, Format(SBZip2DataError, {c.BytesRead, static_cast<int64_t>(init)}));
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
      return Fail(c, Format(SBZip2Truncated, {c.BytesRead}));
  }
}

int XmlBZip2Close(void* Context) {
  TXmlBZip2Context* context = static_cast<TXmlBZip2Context*>(Context);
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
