// Block-parallel bzip2 decoding: the scanning thread, the workers and the reader.
#include "importer/BZip2Blocks.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

namespace {

constexpr uint64_t BlockMagic = 0x314159265359ULL;
constexpr uint64_t EndMagic = 0x177245385090ULL;
constexpr uint64_t Mask48 = (uint64_t(1) << 48) - 1;
// Bits of a block's magic and CRC, and of the end magic and combined CRC.
constexpr int64_t MagicAndCrcBits = 80;

// The most compressed bits a block of the given level can take: each of its at most
// level x 100000 symbols in at most 20 bits, and generously for the tables before them.
int64_t MaxBlockBits(int Level) {
  return int64_t(Level) * 100000 * 20 + 1000000;
}
// A segment longer than the largest block cannot be part of a valid file: the scan stops
// there.
constexpr int64_t MaxSegmentBits = int64_t(9) * 100000 * 20 + 1000000;
// A block whose decoding failed is tried again over at most this many further magics.
constexpr int MaxExtensions = 64;
// Read-ahead bounds of the scan, in segments per worker and in compressed bytes.
constexpr size_t SegmentsPerWorker = 2;
constexpr size_t MaxRawAhead = 64 << 20;

enum TSegmentKind : uint8_t { skHead, skBlock, skEnd };
enum TSegmentState : uint8_t { ssWaiting, ssRunning, ssDone, ssCancelled };
enum TDecodeResult : uint8_t { drOk, drDamaged, drCrc, drTooLarge };

// For each value of the second byte of a 64-bit window: the shifts (bits 0-7 for the block
// magic, 8-15 for the end magic) at which a magic would hold that byte there.
const std::array<uint16_t, 256> MagicFilter = [] {
  std::array<uint16_t, 256> table{};
  for (int k = 0; k < 8; ++k) {
    table[(BlockMagic >> (32 + k)) & 0xFF] |= uint16_t(1 << k);
    table[(EndMagic >> (32 + k)) & 0xFF] |= uint16_t(1 << (8 + k));
  }
  return table;
}();

// N bits (at most 57) of Bytes from bit Bit on, most significant first.
uint64_t BitsAt(const uint8_t* Bytes, int64_t Bit, int N) {
  uint64_t value = 0;
  for (int i = 0; i < N; ++i, ++Bit)
    value = (value << 1) | ((Bytes[Bit >> 3] >> (7 - (Bit & 7))) & 1);
  return value;
}

// Calls Found(K, Block) for each bit K (0 to 7) of the byte at P at which the block magic
// (Block true) or the end magic begins, in order; P[0] to P[7] must be readable.
template <class TFound>
void MagicsAt(const uint8_t* P, TFound&& Found) {
  uint16_t shifts = MagicFilter[P[1]];
  if (shifts == 0) return;
  uint64_t word;
  std::memcpy(&word, P, 8);
  word = __builtin_bswap64(word);
  for (int k = 0; k < 8 && shifts != 0; ++k) {
    const bool block = shifts & (1 << k), end = shifts & (1 << (8 + k));
    if (!block && !end) continue;
    shifts &= uint16_t(~((1 << k) | (1 << (8 + k))));
    const uint64_t value = (word >> (16 - k)) & Mask48;
    if (value == BlockMagic || value == EndMagic) Found(k, value == BlockMagic);
  }
}

// Appends bits to a byte vector, most significant first.
class TBitWriter {
public:
  explicit TBitWriter(std::vector<uint8_t>& Out) : FOut(Out) {}
  void Put(uint64_t Value, int N) {
    for (int i = N - 1; i >= 0; --i) {
      FAcc = uint8_t((FAcc << 1) | ((Value >> i) & 1));
      if (++FBits == 8) {
        FOut.push_back(FAcc);
        FAcc = 0;
        FBits = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  void Finish() {
    if (FBits > 0) FOut.push_back(uint8_t(FAcc << (8 - FBits)));
    FBits = 0;
  }

private:
  std::vector<uint8_t>& FOut;
  uint8_t FAcc = 0;
  int FBits = 0;
};

// The memory of one worker's decompressors: libbz2 asks for the same few large areas for
// every block (its state and its block-sized tables); they are kept and handed out again
// instead of being taken from and given back to the system each time.
class TBlockMemory {
public:
  TBlockMemory() = default;
  TBlockMemory(const TBlockMemory&) = delete;
  TBlockMemory& operator=(const TBlockMemory&) = delete;
  ~TBlockMemory() {
    for (const TArea& area : FFree)
      std::free(area.Data);
  }
  static void* Allocate(void* Memory, int Items, int Size) {
    return static_cast<TBlockMemory*>(Memory)->Take(size_t(Items) * size_t(Size));
  }
  static void Free(void* Memory, void* Data) { static_cast<TBlockMemory*>(Memory)->Give(Data); }

private:
  struct TArea {
    void* Data;
    size_t Size;
  };
  void* Take(size_t Size) {
    for (size_t i = 0; i < FFree.size(); ++i)
      if (FFree[i].Size >= Size) {
        const TArea area = FFree[i];
        FFree.erase(FFree.begin() + long(i));
        FUsed.push_back(area);
        return area.Data;
      }
    void* data = std::malloc(Size);
    if (data != nullptr) FUsed.push_back({data, Size});
    return data;
  }
  void Give(void* Data) {
    for (size_t i = 0; i < FUsed.size(); ++i)
      if (FUsed[i].Data == Data) {
        FFree.push_back(FUsed[i]);
        FUsed.erase(FUsed.begin() + long(i));
        return;
      }
  }
  // Areas handed out, and areas kept for the next block (a handful of each).
  std::vector<TArea> FUsed, FFree;
};

// Decodes the block of Bits bits that starts at bit Offset (0-7) of Raw, re-framed as a
// stream of its own at block size Level, into Out (Cap decoded bytes at most, 0: no cap).
// Framed is scratch space; Memory serves libbz2's allocations.
TDecodeResult DecodeBlock(const uint8_t* Raw, int Offset, int64_t Bits, int Level, size_t Cap,
                          std::vector<char>& Out, std::vector<uint8_t>& Framed,
                          TBlockMemory& Memory) {
  Out.clear();
  if (Bits < MagicAndCrcBits) return drDamaged;
  const uint32_t crc = uint32_t(BitsAt(Raw, Offset + 48, 32));
  Framed.assign({'B', 'Z', 'h', uint8_t('0' + Level)});
  Framed.reserve(size_t(Bits / 8) + 16);
  // The block's bits moved to the byte boundary after the header, a byte at a time.
  const int64_t whole = Bits / 8;
  if (Offset == 0) {
    Framed.insert(Framed.end(), Raw, Raw + whole);
  } else {
    for (int64_t i = 0; i < whole; ++i)
      Framed.push_back(uint8_t((Raw[i] << Offset) | (Raw[i + 1] >> (8 - Offset))));
  }
  TBitWriter writer(Framed);
  writer.Put(BitsAt(Raw, Offset + whole * 8, int(Bits % 8)), int(Bits % 8));
  // A one-block stream's combined CRC is the block's CRC.
  writer.Put(EndMagic, 48);
  writer.Put(crc, 32);
  writer.Finish();

  bz_stream stream;
  std::memset(&stream, 0, sizeof stream);
  stream.bzalloc = TBlockMemory::Allocate;
  stream.bzfree = TBlockMemory::Free;
  stream.opaque = &Memory;
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return drDamaged;
  stream.next_in = reinterpret_cast<char*>(Framed.data());
  stream.avail_in = unsigned(Framed.size());
  TDecodeResult result = drDamaged;
  size_t produced = 0;
  for (;;) {
    if (Out.size() - produced < 65536) {
      if (Cap != 0 && Out.size() >= Cap) {
        result = drTooLarge;
        break;
      }
      const size_t grown = std::max<size_t>(Out.size() * 2, 1 << 20);
      Out.resize(Cap != 0 ? std::min(grown, Cap) : grown);
    }
    stream.next_out = Out.data() + produced;
    stream.avail_out = unsigned(Out.size() - produced);
    const int code = BZ2_bzDecompress(&stream);
    produced = Out.size() - stream.avail_out;
    if (code == BZ_STREAM_END) {
      result = drOk;
      break;
    }
    // libbz2 writes a block's bytes only once its coded data has been read whole: a failure
    // after output is the check of the block's CRC.
    if (code != BZ_OK) {
      result = produced > 0 ? drCrc : drDamaged;
      break;
    }
    // All input taken and room left, yet no end: the block goes on past the segment.
    if (stream.avail_in == 0 && stream.avail_out > 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  Out.resize(result == drOk ? produced : 0);
  return result;
}

} // namespace

// A piece of the file between two magics (or before the first, or after the last).
struct TBZip2BlockDecoder::TSegment {
  TSegmentKind Kind = skHead;
  // Bits [Start, End) of the file (a piece of the sequential decoding: End only, the bits
  // the decompressor had taken when it made the piece).
  int64_t Start = 0;
  int64_t End = 0;
  // The file's bytes from the one holding bit Start to the one holding bit End - 1.
  int64_t FirstByte = 0;
  std::vector<uint8_t> Raw;
  // Set when the segment is longer than any block: Raw holds its beginning only and the
  // scan stopped after it.
  bool Oversized = false;
  // The block size the scan took for a block segment, from the stream header before it.
  int Level = 9;
  // The worker's decoding of a block segment.
  TSegmentState State = ssWaiting;
  TDecodeResult Result = drDamaged;
  std::vector<char> Output;
};

TBZip2BlockDecoder::TBZip2BlockDecoder(HANDLE File, size_t ReadSize, unsigned Workers,
                                       std::string FileName, std::function<void()> Pause)
    : FFile(File), FReadSize(std::max<size_t>(ReadSize, 1)), FFileName(std::move(FileName)),
      FPause(std::move(Pause)), FSequential(Workers == 0),
      FMaxAhead(SegmentsPerWorker * std::max(Workers, 1u) + 2) {
  try {
    if (FSequential) {
      FScanner = std::thread([this] { DecodeSequentially(); });
      return;
    }
    for (unsigned i = 0; i < Workers; ++i)
      FWorkers.emplace_back([this] { Work(); });
    FScanner = std::thread([this] { Scan(); });
  } catch (...) {
    Stop();
    throw;
  }
}

TBZip2BlockDecoder::~TBZip2BlockDecoder() {
  Stop();
}

void TBZip2BlockDecoder::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  if (FScanner.joinable()) FScanner.join();
  for (std::thread& worker : FWorkers)
    if (worker.joinable()) worker.join();
}

// ---------------------------------------------------------------------------
// The scanning thread

bool TBZip2BlockDecoder::Queue(TSegmentPtr Segment) {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [&] {
    return FStop || FSegments.size() < FReaderNeeds ||
           (FSegments.size() < FMaxAhead && FRawQueued < MaxRawAhead);
  });
  if (FStop) return false;
  FRawQueued += Segment->Raw.size();
  if (Segment->Kind == skBlock && Segment->State == ssWaiting && !Segment->Oversized)
    FJobs.push_back(Segment);
  FSegments.push_back(std::move(Segment));
  FChanged.notify_all();
  return true;
}

void TBZip2BlockDecoder::Scan() {
  std::vector<uint8_t> window; // the file's bytes from WindowBase on
  int64_t windowBase = 0;
  int64_t scanByte = 0;       // the next byte at which a magic may begin
  int64_t fileBits = -1;      // known at the end of the file
  TSegmentKind kind = skHead; // the open segment
  int64_t start = 0;
  int level = 9;
  std::vector<uint8_t> chunk(FReadSize);

  // Closes the open segment at bit End and queues it; false when the decoder stops.
  const auto emit = [&](int64_t End, bool Oversized) {
    auto segment = std::make_shared<TSegment>();
    segment->Kind = kind;
    segment->Start = start;
    segment->End = End;
    segment->FirstByte = start / 8;
    const int64_t lastByte = std::min<int64_t>((End + 7) / 8, windowBase + int64_t(window.size()));
    segment->Raw.assign(window.begin() + (segment->FirstByte - windowBase),
                        window.begin() + (lastByte - windowBase));
    segment->Oversized = Oversized;
    // The block size of the stream the next blocks belong to: from the file's header, or
    // from a stream header right after an end magic and right before the next magic.
    const auto headerAt = [&](int64_t Byte) {
      const int64_t i = Byte - segment->FirstByte;
      if (i < 0 || i + 4 > int64_t(segment->Raw.size())) return;
      const uint8_t* h = segment->Raw.data() + i;
      if (h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' && h[3] >= '1' && h[3] <= '9')
        level = h[3] - '0';
    };
    if (kind == skHead) headerAt(0);
    if (kind == skEnd && End == ((start + MagicAndCrcBits + 7) / 8 + 4) * 8)
      headerAt((start + MagicAndCrcBits + 7) / 8);
    segment->Level = level;
    return Queue(std::move(segment));
  };

  bool ended = false;
  while (!ended) {
    PausePoint();
    DWORD count = 0;
    if (!ReadFile(FFile, chunk.data(), DWORD(chunk.size()), &count, nullptr)) {
      std::lock_guard<std::mutex> lock(FMutex);
      FScanError = Format(SBZip2ReadError, {FFileName, int64_t(GetLastError())});
      break;
    }
    FBytesRead += count;
    window.insert(window.end(), chunk.begin(), chunk.begin() + count);
    const int64_t windowEnd = windowBase + int64_t(window.size());
    if (count == 0) {
      ended = true;
      fileBits = windowEnd * 8;
    }
    // Every byte with eight bytes after it, and at the end of the file the last ones too
    // (zero bytes stand in for the bytes beyond it).
    const int64_t lastScan = ended ? windowEnd : windowEnd - 7;
    if (ended) window.resize(window.size() + 8, 0);
    bool stopped = false;
    for (; scanByte < lastScan && !stopped; ++scanByte) {
      bool queued = true;
      MagicsAt(window.data() + (scanByte - windowBase), [&](int K, bool Block) {
        const int64_t bit = scanByte * 8 + K;
        if (!queued || (ended && bit + 48 > fileBits)) return;
        queued = emit(bit, false);
        kind = Block ? skBlock : skEnd;
        start = bit;
      });
      if (!queued) return;
      if (scanByte * 8 - start > MaxSegmentBits) {
        emit(start + MaxSegmentBits, true);
        stopped = true;
      }
    }
    if (stopped) {
      std::lock_guard<std::mutex> lock(FMutex);
      FScanEnded = true;
      FChanged.notify_all();
      return;
    }
    if (ended) window.resize(window.size() - 8);
    // The bytes before the open segment are no longer needed.
    const int64_t keepFrom = start / 8;
    if (keepFrom - windowBase > int64_t(window.size() / 2)) {
      window.erase(window.begin(), window.begin() + (keepFrom - windowBase));
      windowBase = keepFrom;
    }
  }
  if (ended && !emit(fileBits, false)) return;
  std::lock_guard<std::mutex> lock(FMutex);
  FFileBits = fileBits;
  FScanEnded = true;
  FChanged.notify_all();
}

// ---------------------------------------------------------------------------
// The sequential decoding

void TBZip2BlockDecoder::DecodeSequentially() {
  // The file is read and scanned for magics as it goes, and the decompressor is given the
  // bytes up to the first magic after the start of the unit it stands in (a stream header,
  // a block, or a stream's end). When it has taken them all, has room for output left and
  // has made output since the unit began, it has made the block whole and checked its CRC
  // (it stands in the next unit's magic now): only then does the output go to the reader.
  // A magic that lies inside a block (no output yet) only moves the end of what it is given
  // to the next magic. Failures are told by the unit they happen in, as the block decoding
  // tells them.
  enum TUnit { uHeader, uBlock, uEnd };
  std::vector<uint8_t> window; // the file's bytes from windowBase on
  int64_t windowBase = 0;
  std::vector<uint8_t> chunk(FReadSize);
  bool fileEnded = false;
  int64_t scanByte = 0;                        // the next byte at which a magic may begin
  std::deque<std::pair<int64_t, bool>> magics; // magics after the unit: bit, block magic
  bz_stream stream;
  std::memset(&stream, 0, sizeof stream);
  bool inStream = false;
  int64_t inPos = 0;       // the next byte the decompressor has not taken
  int64_t streamStart = 0; // the byte at which the current stream begins
  int64_t unit = 0;        // the bit at which the current unit begins
  TUnit unitKind = uHeader;
  auto output = std::make_shared<TSegment>();
  size_t produced = 0; // output made since the unit began
  std::string error;

  const auto windowEnd = [&] { return windowBase + int64_t(window.size()); };
  // Reads and scans the next piece of the file; false at a read error (error set).
  const auto readMore = [&] {
    PausePoint();
    DWORD count = 0;
    if (!ReadFile(FFile, chunk.data(), DWORD(chunk.size()), &count, nullptr)) {
      error = Format(SBZip2ReadError, {FFileName, int64_t(GetLastError())});
      return false;
    }
    FBytesRead += count;
    // The bytes the decompressor has taken are no longer needed.
    if (inPos - windowBase > int64_t(window.size() / 2) && scanByte - 8 > inPos) {
      window.erase(window.begin(), window.begin() + (inPos - windowBase));
      windowBase = inPos;
    }
    window.insert(window.end(), chunk.begin(), chunk.begin() + count);
    fileEnded = count == 0;
    const int64_t end = windowEnd();
    // At the end of the file zero bytes stand in for the bytes beyond it.
    const int64_t lastScan = fileEnded ? end : end - 7;
    if (fileEnded) window.resize(window.size() + 8, 0);
    for (; scanByte < lastScan; ++scanByte)
      MagicsAt(window.data() + (scanByte - windowBase), [&](int K, bool Block) {
        const int64_t bit = scanByte * 8 + K;
        if (!fileEnded || bit + 48 <= end * 8) magics.emplace_back(bit, Block);
      });
    if (fileEnded) window.resize(window.size() - 8);
    return true;
  };
  // Reads until a magic after the unit is known, the file has ended, or the unit has grown
  // longer than any block; false at a read error.
  const auto findNextMagic = [&] {
    while (!magics.empty() && magics.front().first <= unit)
      magics.pop_front();
    while (magics.empty() && !fileEnded && windowEnd() * 8 - unit <= MaxSegmentBits)
      if (!readMore()) return false;
    return true;
  };
  // The text of a failure in the current unit (Code: the decompressor's result, BZ_OK when
  // the data ended or grew too long).
  const auto failure = [&](int Code) -> std::string {
    if (Code == BZ_DATA_ERROR_MAGIC ||
        (unitKind == uHeader && Code == BZ_OK && windowEnd() - streamStart < 4))
      return streamStart == 0 ? Format(SBZip2NotBZip2, {FFileName})
                              : Format(SBZip2Trailing, {streamStart, FFileName});
    if (Code == BZ_OK) {
      if (fileEnded && magics.empty())
        return Format(SBZip2Truncated, {FFileName, FBytesRead.load()});
      return Format(SBZip2BlockDamaged, {unit / 8, unit % 8, FFileName});
    }
    switch (unitKind) {
    case uHeader:
      // The stream header was read; what follows it is no block.
      return Format(SBZip2BlockDamaged, {streamStart + 4, int64_t(0), FFileName});
    case uEnd:
      return Format(SBZip2StreamCrc, {(unit + MagicAndCrcBits + 7) / 8, FFileName});
    case uBlock:
      break;
    }
    if (!findNextMagic()) return error;
    if (fileEnded && magics.empty()) return Format(SBZip2Truncated, {FFileName, FBytesRead.load()});
    return Format(produced > 0 ? SBZip2BlockCrc : SBZip2BlockDamaged,
                  {unit / 8, unit % 8, FFileName});
  };
  // Hands the verified output to the reader; its compressed end is the byte that holds the
  // next unit's first bit. False when the decoder stops.
  const auto handOut = [&](int64_t NextUnit) {
    output->Kind = skBlock;
    output->State = ssDone;
    output->Result = drOk;
    output->Output.resize(produced);
    output->End = (NextUnit + 7) / 8 * 8;
    produced = 0;
    if (!Queue(std::exchange(output, std::make_shared<TSegment>()))) return false;
    return true;
  };

  for (;;) {
    if (!inStream) {
      // A stream begins here, or the file ends.
      while (inPos >= windowEnd() && !fileEnded)
        if (!readMore()) break;
      if (!error.empty()) break;
      if (inPos >= windowEnd()) break;
      std::memset(&stream, 0, sizeof stream);
      if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        error = Format(SBZip2DataError, {inPos, FFileName});
        break;
      }
      inStream = true;
      streamStart = inPos;
      unit = inPos * 8;
      unitKind = uHeader;
    }
    if (!findNextMagic()) break;
    const int64_t limit = magics.empty() ? windowEnd() : magics.front().first / 8 + 1;
    if (produced == output->Output.size())
      output->Output.resize(std::max<size_t>(produced * 2, 1 << 20));
    PausePoint();
    stream.next_in = reinterpret_cast<char*>(window.data() + (inPos - windowBase));
    stream.avail_in = unsigned(limit - inPos);
    stream.next_out = output->Output.data() + produced;
    stream.avail_out = unsigned(output->Output.size() - produced);
    const unsigned inBefore = stream.avail_in, outBefore = stream.avail_out;
    const int code = BZ2_bzDecompress(&stream);
    inPos += inBefore - stream.avail_in;
    produced += outBefore - stream.avail_out;
    if (code == BZ_STREAM_END) {
      // The stream's combined CRC holds: every block in it is sound.
      BZ2_bzDecompressEnd(&stream);
      inStream = false;
      if (produced > 0 && !handOut(inPos * 8)) break;
      continue;
    }
    if (code != BZ_OK) {
      error = failure(code);
      break;
    }
    // Output full: more room, the block's bytes are kept until its CRC is checked.
    if (stream.avail_out == 0) continue;
    if (magics.empty()) {
      // Given everything up to the end of the file, or of what any block could take.
      error = failure(BZ_OK);
      break;
    }
    const auto [bit, block] = magics.front();
    if (produced > 0) {
      // The block is whole and its CRC checked.
      if (!handOut(bit)) break;
    } else if (unitKind != uHeader) {
      // A magic inside the block: it is given up to the next one.
      magics.pop_front();
      continue;
    }
    unit = bit;
    unitKind = block ? uBlock : uEnd;
  }
  if (inStream) BZ2_bzDecompressEnd(&stream);
  std::lock_guard<std::mutex> lock(FMutex);
  FScanError = error;
  FScanEnded = true;
  FChanged.notify_all();
}

// ---------------------------------------------------------------------------
// The workers

void TBZip2BlockDecoder::Work() {
  std::vector<uint8_t> framed;
  TBlockMemory memory;
  for (;;) {
    TSegmentPtr segment;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FChanged.wait(lock, [&] { return FStop || !FJobs.empty(); });
      if (FStop) return;
      segment = std::move(FJobs.front());
      FJobs.pop_front();
      if (segment->State == ssCancelled) continue;
      segment->State = ssRunning;
      // A buffer the reader has given back, when there is one.
      if (!FSpareOutputs.empty()) {
        segment->Output.swap(FSpareOutputs.back());
        FSpareOutputs.pop_back();
      }
    }
    PausePoint();
    const TDecodeResult result =
        DecodeBlock(segment->Raw.data(), int(segment->Start % 8), segment->End - segment->Start,
                    segment->Level, DecodedBlockCap, segment->Output, framed, memory);
    std::lock_guard<std::mutex> lock(FMutex);
    segment->Result = result;
    segment->State = ssDone;
    FChanged.notify_all();
  }
}

// ---------------------------------------------------------------------------
// The reader

TBZip2BlockDecoder::TSegmentPtr TBZip2BlockDecoder::WaitSegment(size_t Index) {
  std::unique_lock<std::mutex> lock(FMutex);
  if (FReaderNeeds < Index + 1) {
    FReaderNeeds = Index + 1;
    FChanged.notify_all();
  }
  FChanged.wait(lock, [&] { return FSegments.size() > Index || FScanEnded; });
  return FSegments.size() > Index ? FSegments[Index] : nullptr;
}

bool TBZip2BlockDecoder::GatherBits(int64_t FromBit, int64_t ToBit, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  int64_t next = FromBit / 8;
  const int64_t last = (ToBit + 7) / 8;
  for (size_t i = 0; next < last; ++i) {
    const TSegmentPtr segment = WaitSegment(i);
    if (!segment) return false;
    const int64_t segmentEnd = segment->FirstByte + int64_t(segment->Raw.size());
    if (segmentEnd <= next) continue;
    if (segment->FirstByte > next) return false;
    const int64_t take = std::min(last, segmentEnd) - next;
    const auto from = segment->Raw.begin() + (next - segment->FirstByte);
    Bytes.insert(Bytes.end(), from, from + take);
    next += take;
    if (segment->Oversized && next < last) return false;
  }
  return true;
}

void TBZip2BlockDecoder::DropBefore(int64_t Bit) {
  std::lock_guard<std::mutex> lock(FMutex);
  while (!FSegments.empty() && FSegments.front()->End <= Bit) {
    TSegment& segment = *FSegments.front();
    FRawQueued -= segment.Raw.size();
    if (segment.State == ssWaiting) segment.State = ssCancelled;
    FSegments.pop_front();
    FReaderNeeds = 0;
  }
  FChanged.notify_all();
}

bool TBZip2BlockDecoder::Fail(std::string Text) {
  {
    // A read error of the file explains any missing data.
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FScanError.empty()) Text = FScanError;
  }
  FError = std::move(Text);
  FState = rsFailed;
  return false;
}

bool TBZip2BlockDecoder::ScanEndedAt(int64_t Bit) {
  std::lock_guard<std::mutex> lock(FMutex);
  return FScanEnded && FScanError.empty() && FFileBits == Bit;
}

bool TBZip2BlockDecoder::ReadHeader(int64_t Byte, bool First) {
  std::vector<uint8_t> header;
  if (!GatherBits(Byte * 8, Byte * 8 + 32, header)) {
    // Nothing at all after a complete stream (or in the file): the end.
    if (header.empty() && ScanEndedAt(Byte * 8)) {
      FState = rsDone;
      return true;
    }
    if (First) return Fail(Format(SBZip2NotBZip2, {FFileName}));
    return Fail(Format(SBZip2Trailing, {Byte, FFileName}));
  }
  if (header[0] != 'B' || header[1] != 'Z' || header[2] != 'h' || header[3] < '1' ||
      header[3] > '9') {
    if (First) return Fail(Format(SBZip2NotBZip2, {FFileName}));
    return Fail(Format(SBZip2Trailing, {Byte, FFileName}));
  }
  FLevel = header[3] - '0';
  FCombinedCrc = 0;
  FPosition = Byte * 8 + 32;
  FState = rsInStream;
  return true;
}

bool TBZip2BlockDecoder::Truncated() {
  return Fail(Format(SBZip2Truncated, {FFileName, BytesRead()}));
}

bool TBZip2BlockDecoder::Next(std::vector<char>& Data, std::string& Error) {
  if (Data.capacity() > 0 && Data.capacity() <= DecodedBlockCap) {
    // The block handed out before goes back to the workers.
    // Spares and queued blocks together stay within the read-ahead bound (and two more).
    std::lock_guard<std::mutex> lock(FMutex);
    if (FSpareOutputs.size() + FSegments.size() < FMaxAhead + 2) {
      FSpareOutputs.emplace_back();
      FSpareOutputs.back().swap(Data);
    }
  }
  Data.clear();
  if (FSequential) {
    const TSegmentPtr segment = WaitSegment(0);
    if (segment) {
      Data.swap(segment->Output);
      FHandedOutEnd = segment->End / 8;
      std::lock_guard<std::mutex> lock(FMutex);
      FSegments.pop_front();
      FReaderNeeds = 0;
      FChanged.notify_all();
      return true;
    }
    std::lock_guard<std::mutex> lock(FMutex);
    Error = FScanError;
    return false;
  }
  for (;;) {
    switch (FState) {
    case rsDone:
      Error.clear();
      return false;
    case rsFailed:
      Error = FError;
      return false;
    case rsFileStart:
      ReadHeader(0, true);
      break;
    case rsInStream: {
      DropBefore(FPosition);
      const TSegmentPtr segment = WaitSegment(0);
      if (!segment) {
        Truncated();
        break;
      }
      if (segment->Start != FPosition) {
        // No magic where the next block or the stream's end must begin.
        Fail(Format(SBZip2BlockDamaged, {FPosition / 8, FPosition % 8, FFileName}));
        break;
      }
      if (segment->Kind == skEnd) {
        EndStream();
        break;
      }
      if (NextBlock(*segment, Data) && !Data.empty()) {
        FHandedOutEnd = (FPosition + 7) / 8;
        return true;
      }
      break;
    }
    }
  }
}

bool TBZip2BlockDecoder::EndStream() {
  std::vector<uint8_t> bits;
  if (!GatherBits(FPosition, FPosition + MagicAndCrcBits, bits)) return Truncated();
  const uint32_t stored = uint32_t(BitsAt(bits.data(), FPosition % 8 + 48, 32));
  const int64_t endByte = (FPosition + MagicAndCrcBits + 7) / 8;
  if (stored != FCombinedCrc) return Fail(Format(SBZip2StreamCrc, {endByte, FFileName}));
  return ReadHeader(endByte, false);
}

bool TBZip2BlockDecoder::NextBlock(TSegment& Segment, std::vector<char>& Data) {
  const int64_t start = FPosition;
  TBlockMemory memory;
  if (Segment.Oversized) return Fail(Format(SBZip2BlockDamaged, {start / 8, start % 8, FFileName}));
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [&] { return Segment.State == ssDone; });
  }
  std::vector<uint8_t> raw;
  std::vector<uint8_t> framed;
  TDecodeResult result = Segment.Result;
  int64_t end = Segment.End;
  if (result == drOk && Segment.Level == FLevel) {
    Data.swap(Segment.Output);
  } else {
    // Too large for a worker, or decoded at another block size than the stream's: decoded
    // here; a failure is tried again over the next magics.
    if (!GatherBits(start, end, raw)) return Truncated();
    result = DecodeBlock(raw.data(), int(start % 8), end - start, FLevel, 0, Data, framed, memory);
  }
  // A block that decoded whole in any attempt failed its CRC check; otherwise its data is
  // damaged. (The single-thread decoding tells the two apart the same way.)
  bool decodedWhole = result == drCrc;
  bool lastSegment = false;
  for (size_t next = 1; result != drOk; ++next) {
    const TSegmentPtr following = WaitSegment(next);
    if (!following) {
      lastSegment = next == 1;
      break;
    }
    end = following->End;
    if (next > MaxExtensions || end - start > MaxBlockBits(FLevel) || following->Oversized) break;
    if (!GatherBits(start, end, raw)) break;
    result = DecodeBlock(raw.data(), int(start % 8), end - start, FLevel, 0, Data, framed, memory);
    decodedWhole = decodedWhole || result == drCrc;
  }
  if (result != drOk) {
    if (lastSegment) return Truncated();
    return Fail(Format(decodedWhole ? SBZip2BlockCrc : SBZip2BlockDamaged,
                       {start / 8, start % 8, FFileName}));
  }
  // Both hold the file's bytes from the block's first byte on.
  const uint8_t* bytes = raw.empty() ? Segment.Raw.data() : raw.data();
  const uint32_t crc = uint32_t(BitsAt(bytes, start % 8 + 48, 32));
  FCombinedCrc = ((FCombinedCrc << 1) | (FCombinedCrc >> 31)) ^ crc;
  FPosition = end;
  return true;
}
