// Block-parallel decoding of bzip2 files. A bzip2 stream is a 4-byte header ("BZh" and the
// block size digit) followed by blocks, each opening with the 48-bit block magic at any bit
// position and carrying the CRC of its decoded bytes, and closed by the 48-bit end magic
// with the combined CRC of all blocks, padded to a byte; a file may hold several streams.
// Blocks depend on nothing before them, so they can be decoded at once on several threads:
//
// - a scanning thread reads the file and finds every bit position where one of the two
//   magics occurs; the file is cut at these positions into segments;
// - worker threads decode each segment that opens with a block magic with libbz2, re-framed
//   as a stream of its own: the header, the segment's bits moved to a byte boundary, and an
//   end magic whose combined CRC is the block's own CRC (what the CRC of a one-block stream
//   is), so that libbz2 checks the block's CRC and that it ends exactly where the segment
//   does;
// - the reader takes the segments in file order: it hands on the decoded blocks, checks the
//   combined CRC at each stream's end and the header of the next stream.
//
// A magic can also occur by chance inside a block's compressed bits. The segment before it
// then fails to decode; the reader decodes again from the same block start to the next
// magic, and the next, until the block decodes (the false magic was inside it) or the
// block would be larger than a block can be (the data is damaged).
//
// Memory: with W workers at most 2W + 2 segments are read ahead of the reader (2W + 4
// decoded-block buffers with the ones given back for reuse), each with its compressed bytes
// (at most about 2.4 MB, a block's largest size) and at most DecodedBlockCap decoded bytes;
// a block that decodes to more (runs of equal bytes can decode to about 46 MB) is decoded
// by the reader itself, one at a time. Each worker keeps libbz2's tables (about 3.7 MB).
// For text blocks of 900 kB that is about 7 MB per worker; the bound whatever the data is
// about W x 13 MB + 60 MB.
#pragma once

#include "platform/rtl/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Failure texts; the first %s is the file's name.
inline constexpr const char* SBZip2NotBZip2 = "%s is not a bzip2 file";
inline constexpr const char* SBZip2ReadError = "Cannot read %s (system error %d)";
inline constexpr const char* SBZip2Truncated =
    "%s ends in the middle of a bzip2 stream (after %d bytes)";
inline constexpr const char* SBZip2BlockCrc =
    "CRC error in the bzip2 block at byte %d (bit %d) of %s";
inline constexpr const char* SBZip2BlockDamaged = "Damaged bzip2 block at byte %d (bit %d) of %s";
inline constexpr const char* SBZip2StreamCrc =
    "CRC error in the bzip2 stream ending at byte %d of %s";
inline constexpr const char* SBZip2Trailing =
    "Damaged bzip2 data at byte %d of %s: no stream header";
inline constexpr const char* SBZip2DataError = "Damaged bzip2 data before byte %d of %s";

class TBZip2BlockDecoder {
public:
  // Decodes File (not owned), read from its current position in reads of ReadSize bytes, on
  // Workers threads; FileName names it in the failure texts. The threads start at once.
  // Workers 0: the file is decoded as one sequence by libbz2 on a single thread (the path
  // whose output the parallel one must match); it finds the magics only to hand out each
  // block once its CRC has been checked, and to name a failing block as the parallel
  // decoding does, so that both hand out the same bytes and fail with the same text. Pause, when
  // given, is called by the decoder's threads before each read of the file and each block
  // they decode; it returns when they may go on (it waits while the import is paused).
  TBZip2BlockDecoder(HANDLE File, size_t ReadSize, unsigned Workers, std::string FileName,
                     std::function<void()> Pause = nullptr);
  // Stops the threads and waits for them.
  ~TBZip2BlockDecoder();
  TBZip2BlockDecoder(const TBZip2BlockDecoder&) = delete;
  TBZip2BlockDecoder& operator=(const TBZip2BlockDecoder&) = delete;

  // The next decoded block in file order into Data (its former buffer is reused): true.
  // False at the end of the file after complete streams (Error empty) or for a failure
  // (Error set); every later call gives the same.
  bool Next(std::vector<char>& Data, std::string& Error);
  // Compressed bytes read from the file so far (any thread).
  int64_t BytesRead() const { return FBytesRead; }
  // The compressed end of the data Next handed out last: the byte after its block (in the
  // single-thread decoding, the bytes the decompressor had taken when it made the data).
  // On the reader's thread; 0 before the first block.
  int64_t HandedOutEnd() const { return FHandedOutEnd; }

  // Decoded bytes a worker keeps of one block; larger blocks are decoded by the reader.
  static constexpr size_t DecodedBlockCap = 2 << 20;

  struct TSegment;

private:
  using TSegmentPtr = std::shared_ptr<TSegment>;

  void Stop();
  void Scan();
  // The thread of the sequential decoding: each block, once decoded and its CRC checked,
  // goes into the segment queue.
  void DecodeSequentially();
  // Queues a segment for the reader, within the read-ahead bound; false when stopped.
  bool Queue(TSegmentPtr Segment);
  void Work();
  // Waits until segment Index (counted from the front of the queue) exists, or the scan
  // has ended without it; the segment or nullptr. The scan reads ahead past its bound for
  // the segments the reader waits for.
  TSegmentPtr WaitSegment(size_t Index);
  // The reader's steps; each returns false with the failure recorded.
  bool ReadHeader(int64_t Byte, bool First);
  bool NextBlock(TSegment& Segment, std::vector<char>& Data);
  bool EndStream();
  // The file's bytes from the byte holding bit FromBit to the one holding bit ToBit - 1,
  // gathered from the queued segments (the front one holds FromBit); false when the file
  // ends before ToBit.
  bool GatherBits(int64_t FromBit, int64_t ToBit, std::vector<uint8_t>& Bytes);
  // Drops the front segments that end at or before Bit.
  void DropBefore(int64_t Bit);
  // Whether the scan has ended without a read error, with the file's end at Bit.
  bool ScanEndedAt(int64_t Bit);
  bool Fail(std::string Text);
  bool Truncated();

  // The pause point of the decoder's threads (a no-op when none was given).
  void PausePoint() const {
    if (FPause) FPause();
  }

  HANDLE FFile;
  size_t FReadSize;
  std::string FFileName;
  std::function<void()> FPause;
  bool FSequential;
  size_t FMaxAhead;
  std::atomic<int64_t> FBytesRead{0};

  std::mutex FMutex;
  std::condition_variable FChanged;
  // Segments in file order, from the one the reader stands in; jobs waiting for a worker.
  std::deque<TSegmentPtr> FSegments;
  std::deque<TSegmentPtr> FJobs;
  // Decoded-block buffers the reader has given back, for the workers to reuse.
  std::vector<std::vector<char>> FSpareOutputs;
  size_t FRawQueued = 0;
  // Segments the reader waits for: the scan goes on past its read-ahead bound for them.
  size_t FReaderNeeds = 0;
  bool FScanEnded = false;
  // The file's length in bits, once the scan has reached its end.
  int64_t FFileBits = -1;
  std::string FScanError;
  bool FStop = false;

  // Reader state.
  enum TReaderState { rsFileStart, rsInStream, rsDone, rsFailed } FState = rsFileStart;
  int64_t FPosition = 0; // bit position of the next block or end magic
  int64_t FHandedOutEnd = 0;
  int FLevel = 9;
  uint32_t FCombinedCrc = 0;
  std::string FError;

  std::thread FScanner;
  std::vector<std::thread> FWorkers;
};
