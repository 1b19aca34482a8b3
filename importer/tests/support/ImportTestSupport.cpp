// Helpers of the importer's tests.
#include "importer/tests/support/ImportTestSupport.h"

#include "database/KySQLite3Tokenizer.h"
#include "database/KySQLite3Vfs.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"
#include "wiki/mwIs.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds the inputs of the importer's tests, runs an import on its worker thread and reads the
// resulting database back. Dump XML comes from PageXml and DumpXml, or ready compressed from
// BigPageDump; TTempFile puts it on disk, RunImport imports it, and TReadConnection and Inflate
// turn the stored rows into strings that can be compared. TFullDisk starts the test program a
// second time inside a mount namespace and passes input and result between the two processes
// through environment variables and a file.
extern char** environ;

std::string Bzip2(const std::string& Data, int BlockSize) {
  // bzip2 asks for room of the input plus 1% plus 600 bytes, so that even data that does not
  // shrink fits: 1,000,000 bytes get 1,010,600. The string is cut to the real length afterwards.
  std::string out(Data.size() + Data.size() / 100 + 600, '\0');
  unsigned length = static_cast<unsigned>(out.size());
  const int result = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(Data.data()),
                                              static_cast<unsigned>(Data.size()), BlockSize, 0, 0);
  EXPECT_EQ(result, BZ_OK);
  out.resize(length);
  return out;
}

// Slides a 48-bit window over the bytes one bit at a time, because bzip2 blocks start at any bit
// and a search by bytes would miss most of them. Overlapping matches are all reported.
std::vector<int64_t> BitPositions(const std::string& Bytes, uint64_t Pattern) {
  std::vector<int64_t> positions;
  uint64_t window = 0;
  const int64_t bits = static_cast<int64_t>(Bytes.size()) * 8;
  for (int64_t bit = 0; bit < bits; ++bit) {
    window = ((window << 1) | ((static_cast<uint8_t>(Bytes[bit / 8]) >> (7 - bit % 8)) & 1)) &
             ((uint64_t(1) << 48) - 1);
    // The window holds 48 real bits only from bit 47 on; a match there began at position 0. Before
    // that, its upper bits are still the initial zeros.
    if (bit >= 47 && window == Pattern) positions.push_back(bit - 47);
  }
  return positions;
}

// The generator starts from a fixed number, so a given Length yields the same text on every run.
// Length must be large enough for all twenty letters to turn up: a letter that is absent leaves
// its bit clear, and the maps no longer spell the magic.
std::string FalseMagicText(size_t Length) {
  // Bytes 64-79 used as 0x3141 (bit 15 - j set for byte 64 + j), 80-95 as 0x5926, 96-111 as
  // 0x5359: the three maps follow the 16-bit map of used groups (groups 4, 5 and 6 only).
  const std::string letters = "BCGIO"
                              "QSTWZ]^"
                              "acfgiklo";
  std::string text;
  uint32_t x = 12345;
  while (text.size() < Length) {
    x = x * 1103515245 + 12345;
    const char letter = letters[(x >> 16) % letters.size()];
    // No byte twice in a row: runs of four would add run lengths (other bytes) to the block.
    if (text.empty() || text.back() != letter) text += letter;
  }
  return text;
}

// FPath is built from FFolder and FName, so those two must stay declared before it in the class:
// members are initialised in the order of declaration. No file is created here.
TTempFile::TTempFile(const std::string& Suffix)
    : FName("test" + Suffix), FPath((FFolder.Path() / FName).string()) {}

std::u16string TTempFile::WidePath() const {
  return SystemNameToWide(FPath);
}

void TTempFile::Write(const std::string& Bytes) const {
  FFolder.Write(FName, Bytes);
}

std::string TTempFile::Read() const {
  return FFolder.Read(WidePath());
}

// Matches by prefix, so for "test.db" both "test.db" and "test.db-journal" are listed. The folder
// of Path must exist, or the directory iterator throws.
std::vector<std::string> FilesBeside(const std::string& Path) {
  const std::filesystem::path path(Path);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    if (entry.path().filename().string().starts_with(path.filename().string()))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The callbacks hold references to this function's locals, so it must not return before
// OnTerminate has run; the loop at the end sees to that.
TImportRun
RunImport(const std::u16string& Dump, const std::u16string& Database, uint64_t MemoryLimit,
          uint32_t ProgressInterval,
          std::function<void(TImporterThread&, const TProgressDetails&, size_t)> OnReport,
          uint32_t DecoderThreads, bool ReplaceExisting) {
  TImportRun run;
  bool done = false;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = Dump;
  thread->DatabaseFileName = Database;
  thread->SetMemoryLimit(MemoryLimit);
  thread->ProgressInterval = ProgressInterval;
  thread->DecoderThreads = DecoderThreads;
  thread->ReplaceExisting = ReplaceExisting;
  // The report is stored before OnReport is called, so its number is the new size less one: the
  // first report is number 0.
  thread->OnProgress = [&](const TProgressDetails& Details) {
    run.Reports.push_back(Details);
    if (OnReport) OnReport(*thread, Details, run.Reports.size() - 1);
  };
  // The results are copied out of the thread object here, and nothing below this callback touches
  // the object again.
  thread->OnTerminate = [&](TThread* Sender) {
    run.ErrorText = static_cast<TImporterThread*>(Sender)->ErrorText;
    run.PlacedWarning = static_cast<TImporterThread*>(Sender)->PlacedWarning;
    run.PageCount = static_cast<TImporterThread*>(Sender)->PageCount;
    done = true;
  };
  thread->Resume();
  // The worker's synchronised calls run inside CheckSynchronize, on this thread. Blocking here in
  // another way would leave the worker waiting for its first report to be served.
  while (!done)
    CheckSynchronize(50);
  return run;
}

// RootAttributes is placed straight after the closing quote of xmlns, so it must begin with a
// space unless it is empty. Pages goes in as it is, without escaping.
std::string DumpXml(const std::string& Pages, const std::string& RootAttributes) {
  return "<mediawiki xmlns=\"http://www.mediawiki.org/xml/export-0.4/\"" + RootAttributes +
         ">\n"
         "  <siteinfo>\n"
         "    <sitename>Testpedia</sitename>\n"
         "    <base>http://test.example/wiki/Main_Page</base>\n"
         "    <generator>MediaWiki 1.16</generator>\n"
         "    <case>first-letter</case>\n"
         "    <namespaces>\n"
         "      <namespace key=\"-1\">Special</namespace>\n"
         "      <namespace key=\"0\" />\n"
         "      <namespace key=\"10\">Template</namespace>\n"
         "    </namespaces>\n"
         "  </siteinfo>\n" +
         Pages + "</mediawiki>\n";
}

// Relies on bzip2 streams being allowed to follow one another in a file. One mebibyte of letters
// is compressed once and its stream appended as often as needed, so the cost grows with the
// compressed size. A Length of 2.5 MiB gives two whole pieces and 524,288 letters in the closing
// stream.
std::string BigPageDump(uint64_t Length, int Count) {
  constexpr uint64_t Piece = 1 << 20;
  std::string letters;
  // 2^20 is not a multiple of 26, so a piece ends in "v" and the next starts again at "a": the
  // alphabet is not continuous across pieces.
  for (uint64_t i = 0; i < Piece; ++i)
    letters += static_cast<char>('a' + i % 26);
  const std::string piece = Bzip2(letters, 9);
  std::string dump = Bzip2("<mediawiki><siteinfo><sitename>W</sitename></siteinfo>");
  for (int page = 1; page <= Count; ++page) {
    dump += Bzip2("<page><title>Big" + (page > 1 ? " " + std::to_string(page) : "") +
                  "</title><id>" + std::to_string(6 + page) +
                  "</id><revision><timestamp>2010-04-30T17:05:00Z</timestamp>"
                  "<text xml:space=\"preserve\">");
    for (uint64_t i = 0; i < Length / Piece; ++i)
      dump += piece;
    dump += Bzip2(letters.substr(0, Length % Piece) + "</text></revision></page>");
  }
  return dump + Bzip2("</mediawiki>\n");
}

// Title and Text are not escaped, so a caller that wants "&" or "<" in them must pass the
// entities. The revision gets ten times the page's id, so that the two cannot be mistaken for each
// other: page 7 has revision 70.
std::string PageXml(int64_t Id, const std::string& Title, const std::string& Text,
                    const std::string& Timestamp) {
  return "  <page>\n    <title>" + Title + "</title>\n    <id>" + std::to_string(Id) +
         "</id>\n    <revision>\n      <id>" + std::to_string(Id * 10) +
         "</id>\n      <timestamp>" + Timestamp +
         "</timestamp>\n      <contributor><username>A</username><id>7</id></contributor>\n"
         "      <text xml:space=\"preserve\">" +
         Text + "</text>\n    </revision>\n  </page>\n";
}

std::string RandomTextDumpXml(int Count) {
  std::string pages;
  // The state carries on from page to page, so the texts differ from one another, yet every run
  // produces the same document.
  uint32_t x = 1;
  for (int i = 1; i <= Count; ++i) {
    std::string text;
    for (int j = 0; j < 200; ++j)
      text += static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 16) % 26);
    pages += PageXml(i, "Page " + std::to_string(i), text);
  }
  return DumpXml(pages);
}

// Opens without the create flag, so a missing database is a failure and not a new empty file.
// Collations and tokenizers belong to a connection and not to the file, so they are registered
// again here before any query can need them.
TReadConnection::TReadConnection(const std::string& Path) {
  EXPECT_EQ(KySQLite3VfsRegister(), SQLITE_OK);
  EXPECT_EQ(sqlite3_open_v2(Path.c_str(), &FDb, SQLITE_OPEN_READWRITE, KySQLite3VfsName),
            SQLITE_OK);
  sqlite3_create_collation(FDb, "UNIFOLD", SQLITE_UTF8, nullptr, UnifoldCompare);
  sqlite3Fts3Init(FDb);
  RegisterFts3Tokenizer(FDb, "UNIFOLD", GetUnifoldTokenizerModule());
}

TReadConnection::~TReadConnection() {
  // sqlite3_close refuses while statements are open. Rows finalizes its own; a test that prepares
  // some through Handle must do the same before this object goes.
  sqlite3_close(FDb);
}

// Runs the first statement of SQL only. A row of 1, NULL and a deflated "abc" comes back as
// "1|NULL|abc". If the statement cannot be prepared, the test is marked as failed and the result
// is empty.
std::vector<std::string> TReadConnection::Rows(const std::string& SQL) const {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(FDb, SQL.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(FDb) << " in " << SQL;
  if (statement == nullptr) return rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) row += "|";
      // The type is asked before the text is fetched, since fetching may convert the value and
      // SQLite leaves the type undefined after that.
      switch (sqlite3_column_type(statement, i)) {
      case SQLITE_NULL:
        row += "NULL";
        break;
      case SQLITE_BLOB:
        row += Inflate(sqlite3_column_blob(statement, i), sqlite3_column_bytes(statement, i));
        break;
      default:
        row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

int64_t TReadConnection::Int(const std::string& SQL) const {
  const std::vector<std::string> rows = Rows(SQL);
  // The number is read from the start of the first row and stops at the "|", so further columns do
  // no harm. No row gives -1; a NULL in the first column makes stoll throw.
  return rows.empty() ? -1 : std::stoll(rows[0]);
}

std::string Inflate(const void* Data, int Length) {
  z_stream stream{};
  // Negative window bits select raw deflate data, without zlib header or checksum, with a window
  // of 2^15 bytes.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
  stream.avail_in = static_cast<uInt>(Length);
  std::string out;
  char chunk[65536];
  int result = Z_OK;
  // Each turn empties one chunk: 150,000 bytes come out as 65,536, 65,536 and 18,928. Truncated
  // data ends the loop with an error code other than Z_STREAM_END, which the check below reports.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (result == Z_OK);
  // Zero bytes of input are the stored form of an empty text and hold no end of stream, so only
  // other lengths must reach one.
  if (Length > 0) {
    EXPECT_EQ(result, Z_STREAM_END);
  }
  inflateEnd(&stream);
  return out;
}

namespace {

// How the run outside hands the folder, the input and the result file to the run inside.
constexpr const char* FullDiskFolderVar = "VELLUMOR_FULL_DISK_FOLDER";
constexpr const char* FullDiskInputVar = "VELLUMOR_FULL_DISK_INPUT";
// Its presence is also what tells the inner run from the outer one.
constexpr const char* FullDiskResultVar = "VELLUMOR_FULL_DISK_RESULT";

} // namespace

// A test must ask this first: calling Run in the inner process would start yet another one.
bool TFullDisk::Inside() {
  return std::getenv(FullDiskResultVar) != nullptr;
}

std::string TFullDisk::Folder() {
  if (const char* folder = std::getenv(FullDiskFolderVar)) return folder;
  // Outside, an empty folder of this test program's: the run inside mounts on it.
  static const TempFolder mountPoint;
  return mountPoint.Path().string();
}

void TFullDisk::Serve(int SizeKiB, const TBody& Body, int Inodes) {
  const std::string folder = Folder();
  std::string options = "size=" + std::to_string(SizeKiB) + "k";
  if (Inodes != 0) options += ",nr_inodes=" + std::to_string(Inodes);
  // The mount exists only in the private namespace, so it vanishes with the inner process and
  // needs no unmounting.
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    // No result: the run outside skips the test.
    std::fprintf(stderr, "Cannot mount a tmpfs on %s: %s\n", folder.c_str(), std::strerror(errno));
    return;
  }
  const std::string result = Body(std::getenv(FullDiskInputVar), folder);
  // Written outside the small file system, so a full disk there cannot stop it. An empty result
  // still creates the file and so differs from a skipped test.
  std::ofstream(std::getenv(FullDiskResultVar), std::ios::binary) << result;
}

std::optional<std::string> TFullDisk::Run(const std::string& Input) {
  const std::string folder = Folder();
  // Only the path is made here. The file must not exist yet, because its existence afterwards is
  // the sign that Serve got as far as a result.
  TTempFile result(".result");
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  EXPECT_GT(length, 0);
  // readlink does not terminate the string, hence the byte kept free above; a failure (-1) gives
  // an empty path.
  self[std::max<ssize_t>(length, 0)] = '\0';

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry)
    variables.emplace_back(*entry);
  variables.push_back(std::string(FullDiskFolderVar) + "=" + folder);
  variables.push_back(std::string(FullDiskInputVar) + "=" + Input);
  variables.push_back(std::string(FullDiskResultVar) + "=" + result.Path());
  // Pointers are taken only once the list of strings is complete, as growing it could move them.
  std::vector<char*> envp;
  for (std::string& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  // A user namespace mapping the caller to root gives the right to mount in the new mount
  // namespace, for root and for other users alike.
  std::string args[] = {"unshare", "--map-root-user", "--mount", "--", self, filter};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &status, 0);
  // The exit status is not looked at: whether unshare is absent, refused or the mount failed,
  // there is no file and the caller gets nothing.
  if (!std::filesystem::exists(result.Path())) return std::nullopt;
  return result.Read();
}
