// The bzip2 input: what the read callback hands out for whole, multi-stream, empty,
// truncated and damaged files, read with buffers and requests of awkward sizes, and the
// count of compressed bytes read.
#include "importer/KyXmlBZip2.h"
#include "importer/tests/support/ImportTestSupport.h"

#include "platform/rtl/Classes.h"
#include "widgets/UcSysUtils.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Some text that compresses well but spans several bzip2 blocks of 100 kB when long.
std::string Text(size_t Length, char Seed) {
  std::string text;
  uint32_t x = static_cast<uint8_t>(Seed);
  while (text.size() < Length) {
    x = x * 1103515245 + 12345;
    text += static_cast<char>('a' + (x >> 16) % 26);
    if ((x >> 8) % 7 == 0) text += ' ';
  }
  text.resize(Length);
  return text;
}

struct TReadResult {
  std::string Data;
  int Last = 0; // the result of the call that ended the reading
  int Calls = 0;
  int64_t BytesRead = 0;
  std::string ErrorText;
};

// Reads File through the input's callback in requests of RequestSize bytes until a call
// gives 0 or -1.
TReadResult ReadAll(const TTempFile& File, int32_t BufferSize, int RequestSize,
                    uint32_t Threads = 0) {
  TReadResult result;
  HANDLE handle = WideFileOpen(File.WidePath(), fmOpenRead | fmShareDenyWrite);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  xmlParserInputBufferPtr input = CreateXmlBZip2Input(handle, BufferSize, "dump.bz2", Threads);
  EXPECT_NE(input, nullptr);
  const TXmlBZip2Context* context = XmlBZip2ContextOf(input);
  EXPECT_NE(context, nullptr);
  std::string chunk(static_cast<size_t>(RequestSize), '\0');
  for (;;) {
    const int n = input->readcallback(input->context, chunk.data(), RequestSize);
    ++result.Calls;
    EXPECT_LE(n, RequestSize);
    if (n <= 0) {
      result.Last = n;
      break;
    }
    result.Data.append(chunk.data(), static_cast<size_t>(n));
  }
  result.BytesRead = context->BytesRead();
  result.ErrorText = context->ErrorText;
  xmlFreeParserInputBuffer(input); // closes the file
  return result;
}

TEST(KyXmlBZip2, ReadsFilesToTheirEnd) {
  const std::string one = Text(250000, 'a'), two = Text(1000, 'b'), three = Text(77, 'c');
  // A block decoding to far more than a worker keeps (runs of one byte), between others.
  const std::string runs = Text(1000, 'd') + std::string(3000000, 'r') + Text(1000, 'e');
  // A text whose middle block holds the block magic inside it.
  const std::string falseMagic = Text(150000, 'f') + FalseMagicText(300000) + Text(150000, 'g');
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"one stream over several blocks", Bzip2(one), one},
      {"three streams", Bzip2(one) + Bzip2(two) + Bzip2(three), one + two + three},
      {"three small streams", Bzip2(two) + Bzip2(three) + Bzip2(two), two + three + two},
      {"streams of different block sizes", Bzip2(one, 9) + Bzip2(one, 1) + Bzip2(two, 5),
       one + one + two},
      {"a stream of an empty text between two", Bzip2(two) + Bzip2("") + Bzip2(three), two + three},
      {"an empty file", "", ""},
      {"a block larger than a worker keeps", Bzip2(runs), runs},
      {"the block magic inside a block", Bzip2(falseMagic), falseMagic},
  };
  for (const Case& c : cases) {
    TTempFile file(".bz2");
    file.Write(c.file);
    // Decoded in parallel (at two thread counts) and as one sequence.
    for (uint32_t threads : {0u, 3u, 1u})
      for (int32_t bufferSize : {1, 7, 4096, 524288})
        for (int requestSize : {1, 1000, 65536}) {
          // Byte-sized reads and requests on the small files only, to keep the test quick.
          if ((requestSize == 1 && c.expected.size() > 10000) ||
              (bufferSize < 4096 && c.file.size() > 10000))
            continue;
          SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(bufferSize) +
                       ", request " + std::to_string(requestSize) + ", threads " +
                       std::to_string(threads));
          const TReadResult result = ReadAll(file, bufferSize, requestSize, threads);
          EXPECT_EQ(result.Last, 0);
          EXPECT_TRUE(result.ErrorText.empty()) << result.ErrorText;
          EXPECT_EQ(result.Data.size(), c.expected.size());
          EXPECT_TRUE(result.Data == c.expected);
          EXPECT_EQ(result.BytesRead, static_cast<int64_t>(c.file.size()));
        }
  }
}

TEST(KyXmlBZip2, TheFalseMagicFixtureHoldsOne) {
  // Blocks of 100 kB: the second and third hold only the twenty letters, and the magic of
  // each is followed 121 bits later (after its CRC, the randomised bit, the origin pointer
  // and the map of used groups) by the magic the maps spell.
  const std::string file = Bzip2(Text(150000, 'f') + FalseMagicText(300000) + Text(150000, 'g'));
  const std::vector<int64_t> magics = BitPositions(file, BlockMagicBits);
  int falseOnes = 0;
  for (size_t i = 1; i < magics.size(); ++i)
    if (magics[i] - magics[i - 1] == 121) ++falseOnes;
  EXPECT_GE(falseOnes, 1);
}

// The file with the bit at Bit inverted.
std::string FlipBit(std::string File, int64_t Bit) {
  File[static_cast<size_t>(Bit / 8)] ^= static_cast<char>(0x80 >> (Bit % 8));
  return File;
}

TEST(KyXmlBZip2, DamagedFilesFailAlikeOnEveryPath) {
  const std::string whole = Bzip2(Text(50000, 'd'));
  std::string flipped = whole;
  flipped[whole.size() / 2] ^= 0x55;
  // Three blocks; the stored CRC of the second one altered (it starts at some bit of a
  // byte, found by its magic).
  const std::string blocks = Bzip2(Text(250000, 'h'));
  const std::vector<int64_t> magics = BitPositions(blocks, BlockMagicBits);
  EXPECT_EQ(magics.size(), 3u);
  const std::string badCrc = FlipBit(blocks, magics[1] + 48 + 5);
  const int64_t endMagic = BitPositions(blocks, EndMagicBits)[0];
  // A block holding the block magic inside it, damaged after that magic.
  const std::string falseMagic =
      Bzip2(Text(150000, 'f') + FalseMagicText(300000) + Text(150000, 'g'));
  const std::vector<int64_t> falseMagics = BitPositions(falseMagic, BlockMagicBits);
  int64_t inside = -1, insideBlock = -1;
  for (size_t i = 1; i < falseMagics.size(); ++i)
    if (falseMagics[i] - falseMagics[i - 1] == 121) {
      inside = falseMagics[i];
      insideBlock = falseMagics[i - 1];
    }
  ASSERT_GT(inside, 0);
  // The stream's combined CRC altered.
  std::string badCombined = whole;
  badCombined[BitPositions(whole, EndMagicBits)[0] / 8 + 8] ^= 0x01;
  const auto at = [](int64_t Bit) {
    return "at byte " + std::to_string(Bit / 8) + " (bit " + std::to_string(Bit % 8) +
           ") of dump.bz2";
  };
  struct Case {
    const char* name;
    std::string file;
    std::string reason;
  } cases[] = {
      {"cut in the middle", whole.substr(0, whole.size() / 2),
       "dump.bz2 ends in the middle of a bzip2 stream (after " + std::to_string(whole.size() / 2) +
           " bytes)"},
      {"cut before its last byte", whole.substr(0, whole.size() - 1),
       "dump.bz2 ends in the middle of a bzip2 stream"},
      {"cut after the stream header", whole.substr(0, 4),
       "dump.bz2 ends in the middle of a bzip2 stream"},
      {"cut after the second stream's header", whole + whole.substr(0, 4),
       "dump.bz2 ends in the middle of a bzip2 stream"},
      {"cut inside the second block", blocks.substr(0, static_cast<size_t>(magics[1] / 8 + 1000)),
       "dump.bz2 ends in the middle of a bzip2 stream"},
      {"a damaged byte", flipped, "CRC error in the bzip2 block at byte 4 (bit 0) of dump.bz2"},
      {"a damaged byte in the second stream", whole + flipped,
       "CRC error in the bzip2 block " + at(int64_t(whole.size()) * 8 + 32)},
      {"a block with a wrong CRC", badCrc, "CRC error in the bzip2 block " + at(magics[1])},
      {"a damaged byte after a magic inside the block", FlipBit(falseMagic, inside + 4000),
       "Damaged bzip2 block " + at(insideBlock)},
      {"the tables of a block damaged", FlipBit(blocks, magics[1] + 130),
       "bzip2 block " + at(magics[1])},
      {"the first block's magic damaged", FlipBit(blocks, magics[0] + 9),
       "Damaged bzip2 block at byte 4 (bit 0) of dump.bz2"},
      {"the second block's magic damaged", FlipBit(blocks, magics[1] + 9),
       "CRC error in the bzip2 block " + at(magics[0])},
      {"the end magic damaged", FlipBit(blocks, endMagic + 9),
       "dump.bz2 ends in the middle of a bzip2 stream"},
      {"the end magic damaged before a second stream", FlipBit(blocks, endMagic + 9) + whole,
       "CRC error in the bzip2 block " + at(magics[2])},
      {"a stream with a wrong combined CRC", badCombined,
       "CRC error in the bzip2 stream ending at byte " + std::to_string(whole.size()) +
           " of dump.bz2"},
      {"not bzip2 at all", "<mediawiki></mediawiki>", "dump.bz2 is not a bzip2 file"},
      {"two bytes", "BZ", "dump.bz2 is not a bzip2 file"},
      {"a header of block size 0", "BZh0" + whole.substr(4), "dump.bz2 is not a bzip2 file"},
      {"garbage after a stream", whole + "garbage!",
       "Damaged bzip2 data at byte " + std::to_string(whole.size()) +
           " of dump.bz2: no stream header"},
      {"two bytes after a stream", whole + "BZ",
       "Damaged bzip2 data at byte " + std::to_string(whole.size()) +
           " of dump.bz2: no stream header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile file(".bz2");
    file.Write(c.file);
    // Decoded in parallel and as one sequence: the same data handed out before the same
    // failure, with the same text. No byte of a damaged block is handed out.
    const TReadResult parallel = ReadAll(file, 4096, 8192, 3);
    EXPECT_EQ(parallel.Last, -1);
    EXPECT_NE(parallel.ErrorText.find(c.reason), std::string::npos) << parallel.ErrorText;
    for (const uint32_t threads : {0u, 1u}) {
      SCOPED_TRACE(threads);
      const TReadResult result = ReadAll(file, 4096, 8192, threads);
      EXPECT_EQ(result.Last, -1);
      EXPECT_EQ(result.ErrorText, parallel.ErrorText);
      EXPECT_TRUE(result.Data == parallel.Data)
          << result.Data.size() << " " << parallel.Data.size();
    }
  }
}

TEST(KyXmlBZip2, ADecoderStartedPausedReadsNothingUntilItGoesOn) {
  const std::string text = Text(600000, 'p');
  TTempFile file(".bz2");
  file.Write(Bzip2(text));
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    const auto pause = [&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++waiting;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
    };
    HANDLE handle = WideFileOpen(file.WidePath(), fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
      TBZip2BlockDecoder decoder(handle, 4096, workers, "dump.bz2", pause);
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting > 0; });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(decoder.BytesRead(), 0);
      {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
      }
      changed.notify_all();
      std::vector<char> block;
      std::string decoded, error;
      while (decoder.Next(block, error))
        decoded.append(block.begin(), block.end());
      EXPECT_EQ(error, "");
      EXPECT_TRUE(decoded == text);
    }
    CloseHandle(handle);
  }
}

TEST(KyXmlBZip2, CreationFailureLeavesTheHandleWithTheCaller) {
  TTempFile file(".bz2");
  file.Write(Bzip2("x"));
  HANDLE handle = WideFileOpen(file.WidePath(), fmOpenRead);
  EXPECT_EQ(CreateXmlBZip2Input(handle, 0), nullptr);
  // The handle is still open and usable.
  char byte = 0;
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(handle, &byte, 1, &count, nullptr));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(byte, 'B');
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(XmlBZip2ContextOf(nullptr), nullptr);
}

} // namespace
