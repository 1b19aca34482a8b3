// Helpers of the importer's tests: bzip2 compression of fixtures, temporary files, a
// complete import run on a worker thread while the test thread serves its synchronised
// calls, and a reading connection with the "UNIFOLD" registrations.
#pragma once

#include "importer/ImporterThread.h"
#include "platform/rtl/tests/TempFolder.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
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

// A file named "test" + Suffix, not yet written, alone in a fresh temporary folder; the
// folder goes with the object, and with it whatever an import wrote beside the file.
class TTempFile {
public:
  explicit TTempFile(const std::string& Suffix);
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }
  std::u16string WidePath() const;
  void Write(const std::string& Bytes) const;
  std::string Read() const;

private:
  TempFolder FFolder;
  std::string FName;
  std::string FPath;
};

// The files beside Path whose names begin with Path's, sorted: the database itself and
// what an import into it may have written next to it.
std::vector<std::string> FilesBeside(const std::string& Path);

// The outcome of one import.
struct TImportRun {
  std::string ErrorText;
  std::string PlacedWarning;
  uint32_t PageCount = 0;
  std::vector<TProgressDetails> Reports;
};

// Runs one import of Dump into Database to its end (DecoderThreads and ReplaceExisting as
// the thread's fields: by default an existing database is replaced, as after the user's
// consent). OnReport, when given, runs inside each progress report on the test thread with
// the thread, the report and its number (0-based).
TImportRun
RunImport(const std::u16string& Dump, const std::u16string& Database,
          uint64_t MemoryLimit = 64 << 20, uint32_t ProgressInterval = 512,
          std::function<void(TImporterThread&, const TProgressDetails&, size_t)> OnReport = nullptr,
          uint32_t DecoderThreads = 0, bool ReplaceExisting = true);

// A dump document with the given pages' XML after a fixed site information.
std::string DumpXml(const std::string& Pages,
                    const std::string& RootAttributes = " xml:lang=\"en\"");
// A dump document of Count pages whose texts are 200 letters drawn at random, which
// deflate to more than half their size.
std::string RandomTextDumpXml(int Count);
// A dump of Count pages, "Big", "Big 2" and so on (ids from 7 on), whose texts are Length
// letters each, as bzip2 streams one after another (a stream of a mebibyte of letters
// repeated), so that texts of gigabytes are made in a moment.
std::string BigPageDump(uint64_t Length, int Count = 1);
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

// A test body run on a file system that is full after a few KiB: this test program runs
// the current test once more in a private mount namespace (made by `unshare`, as root or
// in a user namespace), where a tmpfs of SizeKiB (and of Inodes files and folders, its
// root included, when not 0) is mounted on an empty folder. In that
// run, Body gets Input and the folder, and what it returns comes back from Run. Run gives
// nothing when no such namespace can be made here (the test is then skipped).
class TFullDisk {
public:
  using TBody = std::function<std::string(const std::string& Input, const std::string& Folder)>;
  // True in the run inside the namespace: the test hands its body to Serve and ends.
  static bool Inside();
  // Inside the namespace: mounts the small file system, runs Body and passes its result out.
  static void Serve(int SizeKiB, const TBody& Body, int Inodes = 0);
  // Outside: runs the current test inside a namespace with Input; the body's result.
  static std::optional<std::string> Run(const std::string& Input);
  // The folder the small file system is mounted on (the same inside and outside).
  static std::string Folder();
};
