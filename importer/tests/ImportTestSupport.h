// Helpers of the importer's tests: bzip2 compression of fixtures, temporary files, a
// complete import run on a worker thread while the test thread serves its synchronised
// calls, and a reading connection with the "UNIFOLD" registrations.
#pragma once

#include "importer/ImporterThread.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// data compressed as one bzip2 stream (block size 1 = 100 kB).
std::string Bzip2(const std::string& Data, int BlockSize = 1);

// The bit positions at which the 48-bit Pattern occurs in Bytes (most significant bit of
// each byte first): 0x314159265359 opens a bzip2 block, 0x177245385090 ends a stream.
std::vector<int64_t> BitPositions(const std::string& Bytes, uint64_t Pattern);
inline constexpr uint64_t BlockMagicBits = 0x314159265359ULL;
inline constexpr uint64_t EndMagicBits = 0x177245385090ULL;
// Length characters drawn from the twenty letters whose use maps, in the header of a bzip2
// block holding nothing else, read 0x3141 0x5926 0x5359: the block magic inside the block.
std::string FalseMagicText(size_t Length);

// A file in the temporary folder, deleted with the object.
class TTempFile {
public:
  explicit TTempFile(const std::string& Suffix);
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }
  std::u16string WidePath() const;
  void Write(const std::string& Bytes) const;
  std::string Read() const;

private:
  std::string FPath;
};

// The outcome of one import.
struct TImportRun {
  std::string ErrorText;
  uint32_t PageCount = 0;
  std::vector<TProgressDetails> Reports;
};

// Runs one import of Dump into Database to its end (DecoderThreads as the thread's field). OnReport, when given, runs inside each
// progress report on the test thread with the thread, the report and its number (0-based).
TImportRun RunImport(
    const std::u16string& Dump, const std::u16string& Database, uint64_t MemoryLimit = 64 << 20,
    uint32_t ProgressInterval = 512,
    std::function<void(TImporterThread&, const TProgressDetails&, size_t)> OnReport = nullptr,
    uint32_t DecoderThreads = 0);

// A dump document with the given pages' XML after a fixed site information.
std::string DumpXml(const std::string& Pages,
                    const std::string& RootAttributes = " xml:lang=\"en\"");
// One page element.
std::string PageXml(int64_t Id, const std::string& Title, const std::string& Text,
                    const std::string& Timestamp = "2010-04-30T17:05:00Z");

// A connection to a database file of the system with "UNIFOLD" registered; closed with the
// object.
class TReadConnection {
public:
  explicit TReadConnection(const std::string& Path);
  ~TReadConnection();
  TReadConnection(const TReadConnection&) = delete;
  TReadConnection& operator=(const TReadConnection&) = delete;
  sqlite3* Handle() const { return FDb; }
  // The rows of SQL, each as its columns' texts joined by "|" (a blob as its inflated text).
  std::vector<std::string> Rows(const std::string& SQL) const;
  int64_t Int(const std::string& SQL) const;

private:
  sqlite3* FDb = nullptr;
};

// The raw inflate of a stored page text.
std::string Inflate(const void* Data, int Length);
