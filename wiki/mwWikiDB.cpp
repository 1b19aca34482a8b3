// The article store over a database file (see mwWikiDB.h).
#include "wiki/mwWikiDB.h"

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Tokenizer.h"
#include "platform/rtl/WinBase.h"
#include "wiki/mwFullTextQuery.h"
#include "wiki/mwIs.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <new>

namespace {

// The tables every database file of this system has.
const char* const SqlWikiTables =
    "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('si','ns','o','n','t')";
// Must equal the number of names in the IN list above, as OpenStore compares the two for equality.
// A table added to the list needs this number raised with it.
constexpr int32_t WikiTableCount = 5;
const char* const SqlLanguage = "SELECT o_value FROM o WHERE o_key='lang'";
const char* const SqlSiteInfo = "SELECT si_value FROM si WHERE si_key=?";
const char* const SqlNameSpaces = "SELECT ns_id,ns_value FROM ns";
const char* const SqlById = "SELECT DocID,c0n_value,t_timestamp,t_text FROM n_content JOIN t on "
                            "n_content.docid=t.t_id WHERE DocID=?";
// The parameter is compared twice: under UNIFOLD, and then by the column's own collation, which
// narrows the folded matches to the exact title. UNIFOLD must be registered on the connection
// before this can be prepared.
const char* const SqlByTitle =
    "SELECT DocID,c0n_value,t_timestamp,t_text FROM n_content JOIN t on n_content.docid=t.t_id "
    "WHERE c0n_value=?1 COLLATE UNIFOLD AND c0n_value=?1";
const char* const SqlTitleExists =
    "SELECT DocID FROM n_content WHERE c0n_value=?1 COLLATE UNIFOLD AND c0n_value=?1";
const char* const SqlMinId = "SELECT MIN(t_id) FROM t";
const char* const SqlMaxId = "SELECT MAX(t_id) FROM t";
// Callers take just the first row, the smallest stored id not below the bound one, so gaps do not
// matter: with ids 3 and 9 stored, binding 5 gives 9.
const char* const SqlRandomWalk = "SELECT DocID,c0n_value FROM n_content WHERE DocID>=? ORDER BY 1";
const char* const SqlSearchWhole =
    "SELECT DocID, c0n_value FROM n_content WHERE c0n_value=? COLLATE UNIFOLD";
// ?1 the search text, ?2 the same as the engine's full-text query (mwFullTextQuery).
const char* const SqlSearchFullText =
    "SELECT DocID, n_value FROM n WHERE n_value MATCH ?2 AND n_Value!=?1 COLLATE UNIFOLD";
const char* const SqlSearchFrom = "SELECT DocID, c0n_value FROM n_content WHERE c0n_value >=? "
                                  "collate UNIFOLD ORDER BY c0n_value collate UNIFOLD";

// The largest number of titles a search lists before it says there are too many.
constexpr int32_t SearchLimit = 30;
// Random starting ids drawn, and pages examined from each.
constexpr int RandomPicks = 16;
// Together the two bounds cap one pick at 16 * 16 = 256 rows read, however few main-namespace
// pages there are.
constexpr int RandomWalk = 16;

// Resets a statement when the scope ends, whichever way it ends.
class TStatementReset {
public:
  explicit TStatementReset(TKySQLite3Statement& statement) : FStatement(statement) {}
  ~TStatementReset() { FStatement.Reset(); }
  TStatementReset(const TStatementReset&) = delete;
  TStatementReset& operator=(const TStatementReset&) = delete;

private:
  TKySQLite3Statement& FStatement;
};

// Binds Len bytes at Title to parameter 1 without copying them.
void BindTitle(TKySQLite3Statement& statement, const char* title, int32_t len) {
  // With SQLITE_STATIC the engine keeps the caller's pointer, so the bytes must stay put while the
  // statement runs. Both lookups step before they return, and bind anew before the next step.
  statement.BindText(1, title, std::max(len, 0), SQLITE_STATIC);
}

// The first column of the single row of SQL as a 64-bit integer; 0 without a row or for NULL.
int64_t QueryInt64(TKySQLite3Database& database, const char* sql) {
  auto statement = database.Prepare(sql);
  // MIN or MAX over an empty table still yields a row, holding NULL, so an empty table gives 0 by
  // the same path as a missing row.
  return statement->Step() == SQLITE_ROW ? statement->ColumnInt64(0) : 0;
}

// Writes every byte of Text HTML-escaped.
void AddHtmlChars(TmwWriter& writer, const std::string& text) {
  for (char c : text)
    writer.AddHtmlChar(c);
}

} // namespace

// Inflates straight into the result string, enlarging it each time it fills. The loop ends with
// the last return code and the unread input count, and the checks after it decide from these two
// whether the text is whole.
std::string InflateText(const void* data, int32_t len) {
  if (len <= 0 || !data) return std::string();
  // Rounds the compressed length up to a multiple of 256: 1 gives 256, and 300 gives (300 + 255)
  // with the low eight bits cleared, 512. Widening to size_t first keeps the addition from
  // overflowing int32_t.
  const size_t chunk = (static_cast<size_t>(len) + 255) & ~size_t(255);
  z_stream stream{};
  // Negative window bits select raw deflate, with no zlib header or trailer, and MAX_WBITS accepts
  // streams written with a smaller window too.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  // Frees zlib's state on every way out, including the exceptions below and a failed enlargement
  // of the string. It is set up only after the initialisation succeeded.
  struct TInflateEnd {
    z_stream& Stream;
    ~TInflateEnd() { inflateEnd(&Stream); }
  } end{stream};

  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = static_cast<uInt>(len);
  std::string out(std::min(chunk, mwInflateLimit), '\0');
  size_t total = 0;
  int rc = Z_OK;
  for (;;) {
    // Set again in each round because enlarging the string may move its buffer. Total is the
    // offset of the first byte not yet written.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + total);
    stream.avail_out = static_cast<uInt>(out.size() - total);
    rc = inflate(&stream, Z_NO_FLUSH);
    total = out.size() - stream.avail_out;
    // Another round is worthwhile only if inflate reports progress and has filled the buffer. Z_OK
    // with room left means the input ran out before the stream's end, which the check after the
    // loop rejects.
    if (rc != Z_OK || stream.avail_out != 0) break;
    if (out.size() == mwInflateLimit) {
      // Full at the limit: the text fits only when the stream ends without another byte.
      Bytef probe;
      // The probe byte lies outside the string and is not added to total, so a text of exactly
      // mwInflateLimit bytes still passes, while one byte more fills the probe and raises.
      stream.next_out = &probe;
      stream.avail_out = 1;
      rc = inflate(&stream, Z_NO_FLUSH);
      if (stream.avail_out == 0)
        throw EmwError("Article text longer than " + std::to_string(mwInflateLimit) + " bytes");
      break;
    }
    // Geometric growth keeps the copying linear in the text's length.
    out.resize(std::min(std::max(out.size() * 2, out.size() + chunk), mwInflateLimit));
  }
  // Room was left, so the stream either ended or stopped: at a fault, or for want of
  // input. Only an end that used up the data exactly is the whole text.
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_STREAM_END || stream.avail_in != 0) throw EmwDamagedText("Damaged page text");
  out.resize(total);
  return out;
}

// ---------------------------------------------------------------------------
// Store

TmwWikiDB::TmwWikiDB() : Database(std::make_unique<TKySQLite3Database>()) {}

TmwWikiDB::~TmwWikiDB() {
  Close();
}

void TmwWikiDB::Open(const std::u16string& fileName) {
  // Checked before the namespaces are reset, so an open store keeps its own.
  Database->CheckInactive();
  // A file cut short would be read as if its lost bytes were zeros: refused unread.
  if (const std::string damage = DbFileDamage(fileName); !damage.empty())
    throw ESQLite3(Format(SDamagedDatabaseFile, {WideToUtf8(fileName), damage}), SQLITE_CORRUPT,
                   damage);
  SetDefaultNameSpaces();
  Database->SetDatabaseName(fileName);
  try {
    // Connecting and the first reads share one handler, because SQLite may notice a bad file only
    // when it first reads from it.
    Database->SetConnected(true);
    OpenStore();
  } catch (const ESQLite3& e) {
    RaiseDatabaseFileError(fileName, e);
  }
}

void RaiseDatabaseFileError(const std::u16string& FileName, const ESQLite3& Error) {
  // The low byte of an extended result code is its primary code: SQLITE_IOERR_SHORT_READ is 522,
  // and 522 & 0xff is 10, SQLITE_IOERR. The full code is still passed on in the new error.
  switch (Error.ErrorCode & 0xff) {
  // The error OpenStore raises for missing tables carries this code as well, so it passes through
  // here and comes out with the same wording.
  case SQLITE_NOTADB:
    throw ESQLite3(Format(SNotAWikiDatabase, {WideToUtf8(FileName)}), Error.ErrorCode,
                   Error.ErrorMessage);
  case SQLITE_CORRUPT:
  case SQLITE_IOERR:
  case SQLITE_CANTOPEN:
  case SQLITE_PERM:
    throw ESQLite3(Format(SCannotReadDatabase, {WideToUtf8(FileName), Error.GetMessage()}),
                   Error.ErrorCode, Error.ErrorMessage);
  default:
    throw Error;
  }
}

void TmwWikiDB::OpenStore() {
  sqlite3* handle = Database->Handle;
  // Collations and tokenizers belong to one connection, so they are registered at each opening.
  // This has to precede the statements below, since SQL that names an unknown collation cannot be
  // prepared.
  sqlite3_create_collation(handle, "UNIFOLD", SQLITE_UTF8, nullptr, UnifoldCompare);
  sqlite3Fts3Init(handle);
  RegisterFts3Tokenizer(handle, "UNIFOLD", GetUnifoldTokenizerModule());

  {
    // A database without the tables of this system (an empty file is an empty database)
    // is no wiki: said so, rather than the engine's complaint about the first table missing.
    auto statement = Database->Prepare(SqlWikiTables);
    if (statement->Step() != SQLITE_ROW || statement->ColumnInt(0) != WikiTableCount)
      throw ESQLite3(Format(SNotAWikiDatabase, {WideToUtf8(Database->GetDatabaseName())}),
                     SQLITE_NOTADB, std::string());
  }
  {
    auto statement = Database->Prepare(SqlLanguage);
    SetLanguage(statement->Step() == SQLITE_ROW ? statement->ColumnStr(0) : "en");
  }
  {
    auto statement = Database->Prepare(SqlSiteInfo);
    statement->BindStr(1, "base");
    if (statement->Step() == SQLITE_ROW) BaseUrl = statement->ColumnStr(0);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // must come before the second key is bound.
    statement->Reset();
    statement->BindStr(1, "case");
    if (statement->Step() == SQLITE_ROW && statement->ColumnStr(0) == "first-letter")
      FirstLetterCase = true;
  }
  AddNameSpace(0, std::string());
  {
    auto statement = Database->Prepare(SqlNameSpaces);
    while (statement->Step() == SQLITE_ROW)
      AddNameSpace(statement->ColumnInt(0), statement->ColumnStr(1));
  }
  // These three stay prepared until Close. While they are null the lookups treat the store as
  // closed and answer from the hooks and the cache alone.
  StmtById = Database->Prepare(SqlById);
  StmtByTitle = Database->Prepare(SqlByTitle);
  StmtTitleExists = Database->Prepare(SqlTitleExists);
}

void TmwWikiDB::Close() {
  // ClearCache deletes entries whatever their count, so an article still held at this point would
  // leave its holder with a dangling pointer.
  assert(HeldArticleCount() == 0 && "an article is still held while the store closes");
  ClearCache();
  // The statements go before the connection, because SQLite cannot fully close a connection that
  // still has prepared statements.
  StmtTitleExists.reset();
  StmtByTitle.reset();
  StmtById.reset();
  Database->SetConnected(false);
  ClearNameSpaces();
}

bool TmwWikiDB::TitleExists(const char* title, int32_t len) {
  if (TmwWiki::TitleExists(title, len)) return true;
  if (CacheFindByTitle(title, len)) return true;
  if (!StmtTitleExists) return false;
  BindTitle(*StmtTitleExists, title, len);
  try {
    return StmtTitleExists->StepAndReset() == SQLITE_ROW;
  } catch (const ESQLite3& e) {
    RaiseReadError(e, std::string(title, static_cast<size_t>(std::max(len, 0))));
  }
}

TmwArticle* TmwWikiDB::GetArticleByTitle(const char* title, int32_t len) {
  // An article supplied by the hook is returned without HandOut: it is not in the cache and gets
  // no reference here. ReleaseArticle mirrors this by asking the hook first.
  if (TmwArticle* article = TmwWiki::GetArticleByTitle(title, len)) return article;
  TmwArticleForCache* article = CacheFindByTitle(title, len);
  if (!article && StmtByTitle) {
    BindTitle(*StmtByTitle, title, len);
    try {
      article = FetchArticle(*StmtByTitle);
    } catch (const ESQLite3& e) {
      RaiseReadError(e, std::string(title, static_cast<size_t>(std::max(len, 0))));
    }
  }
  return HandOut(article);
}

TmwArticle* TmwWikiDB::GetArticleById(int64_t id) {
  TmwArticleForCache* article = CacheFindById(id);
  if (!article && StmtById) {
    StmtById->BindInt64(1, id);
    try {
      article = FetchArticle(*StmtById);
    } catch (const ESQLite3& e) {
      RaiseReadError(e, std::string());
    }
  }
  return HandOut(article);
}

bool TmwWikiDB::ReleaseArticle(TmwArticle* article) {
  const bool handled = TmwWiki::ReleaseArticle(article);
  if (handled || !article) return handled;
  auto* cached = dynamic_cast<TmwArticleForCache*>(article);
  if (!cached) return false;
  assert(cached->RefCount > 0 && "an article was handed back more often than handed out");
  // Nothing is freed here even when the count reaches 0. The entry remains available to lookups
  // until a later HandOut trims the cache.
  cached->Release();
  return true;
}

TmwArticleForCache* TmwWikiDB::FetchArticle(TKySQLite3Statement& statement) {
  TStatementReset reset(statement);
  if (statement.Step() != SQLITE_ROW) return nullptr;
  // Owned locally until complete, so an exception while inflating frees the article and leaves the
  // chain and both indexes untouched.
  auto article = std::make_unique<TmwArticleForCache>();
  article->Id = statement.ColumnInt64(0);
  article->Title = statement.ColumnStr(1);
  article->Timestamp = statement.ColumnDouble(2);
  // The blob is the engine's memory, good only until the statement is stepped or reset. It is
  // therefore inflated before the guard above resets the statement.
  const void* blob = statement.ColumnBlob(3);
  try {
    article->Text = InflateText(blob, statement.ColumnBytes(3));
  } catch (const EmwDamagedText&) {
    // InflateText knows neither page nor file, so both are added here. Its error for an overlong
    // text is of another type and passes through unchanged.
    throw EmwDamagedText(
        Format(SDamagedPageText, {article->Title, WideToUtf8(Database->GetDatabaseName())}),
        article->Title);
  }
  TmwArticleForCache* result = article.release();
  CacheAdd(result);
  return result;
}

void TmwWikiDB::RaiseReadError(const ESQLite3& error, const std::string& title) const {
  const int code = error.ErrorCode & 0xff;
  // Only these two codes can point to a shortened file, so other errors skip the file inspection.
  // If no damage is found, the engine's own error is raised.
  if (code == SQLITE_IOERR || code == SQLITE_CORRUPT) {
    const std::u16string& fileName = Database->GetDatabaseName();
    std::string why = DbFileDamage(fileName);
    // Cut below its header, the file itself no longer tells how: the file layer does.
    if (why.empty() && Database->Handle != nullptr &&
        sqlite3_extended_errcode(Database->Handle) == SQLITE_IOERR_CORRUPTFS)
      why = SDbFileCutWhileOpen;
    if (!why.empty())
      throw EmwDamagedText(Format(SDamagedDatabaseFile, {WideToUtf8(fileName), why}), title);
  }
  throw error;
}

TmwArticleForCache* TmwWikiDB::HandOut(TmwArticleForCache* article) {
  if (!article) return nullptr;
  // The reference must be taken before trimming. A freshly fetched article has a count of 0, and
  // if all the others were held, the trim could free the very article being returned.
  article->AddRef();
  CacheTrim();
  return article;
}

// ---------------------------------------------------------------------------
// Cache

int32_t TmwWikiDB::HeldArticleCount() const {
  int32_t held = 0;
  for (const TmwArticleForCache* a = CacheHead; a; a = a->Next)
    if (a->RefCount > 0) ++held;
  return held;
}

TmwArticleForCache* TmwWikiDB::CacheFindByTitle(const char* title, int32_t len) {
  const auto it = CacheByTitle.find(std::string_view(title, title ? std::max(len, 0) : 0));
  if (it == CacheByTitle.end()) return nullptr;
  // A hit becomes the most recently used entry. It must be unlinked before it is pushed, because
  // pushing overwrites the links its neighbours are joined through.
  if (it->second != CacheHead) {
    CacheUnlink(it->second);
    CachePushFront(it->second);
  }
  return it->second;
}

TmwArticleForCache* TmwWikiDB::CacheFindById(int64_t id) {
  const auto it = CacheById.find(id);
  if (it == CacheById.end()) return nullptr;
  if (it->second != CacheHead) {
    CacheUnlink(it->second);
    CachePushFront(it->second);
  }
  return it->second;
}

void TmwWikiDB::CachePushFront(TmwArticleForCache* article) {
  article->Prev = nullptr;
  article->Next = CacheHead;
  if (CacheHead) CacheHead->Prev = article;
  CacheHead = article;
  if (!CacheTail) CacheTail = article;
}

// A missing neighbour means the entry is at that end, so the head or tail moves instead; for a
// sole entry both become null. The count and the indexes are left to the caller.
void TmwWikiDB::CacheUnlink(TmwArticleForCache* article) {
  if (article->Prev)
    article->Prev->Next = article->Next;
  else
    CacheHead = article->Next;
  if (article->Next)
    article->Next->Prev = article->Prev;
  else
    CacheTail = article->Prev;
  article->Next = article->Prev = nullptr;
}

void TmwWikiDB::CacheAdd(TmwArticleForCache* article) {
  CachePushFront(article);
  ++CacheCount;
  // If another cached article has the same title, the index now leads to the newer one, while the
  // older stays in the chain and is still found by id.
  CacheByTitle[article->Title] = article;
  CacheById[article->Id] = article;
}

void TmwWikiDB::CacheRemove(TmwArticleForCache* article) {
  CacheUnlink(article);
  const auto byTitle = CacheByTitle.find(article->Title);
  // Erases the index entry only if it leads to this article. With ids 5 and 9 under one title and
  // 9 added last, evicting 5 must leave the title leading to 9.
  if (byTitle != CacheByTitle.end() && byTitle->second == article) CacheByTitle.erase(byTitle);
  const auto byId = CacheById.find(article->Id);
  if (byId != CacheById.end() && byId->second == article) CacheById.erase(byId);
  delete article;
  --CacheCount;
}

void TmwWikiDB::CacheTrim() {
  TmwArticleForCache* article = CacheTail;
  while (article && CacheCount > CacheCapacity) {
    // Read before the entry may be deleted. Held entries are passed over, so the cache can stay
    // above its capacity: with 258 entries, a capacity of 256 and the tail held, the next two
    // unheld ones go.
    TmwArticleForCache* prev = article->Prev;
    if (article->RefCount == 0) CacheRemove(article);
    article = prev;
  }
}

void TmwWikiDB::ClearCache() {
  while (CacheHead) {
    TmwArticleForCache* next = CacheHead->Next;
    delete CacheHead;
    CacheHead = next;
  }
  CacheTail = nullptr;
  CacheCount = 0;
  CacheByTitle.clear();
  CacheById.clear();
}

// ---------------------------------------------------------------------------
// Random pages and search

int64_t TmwWikiDB::RandomArticleId() {
  try {
    return PickRandomArticleId();
  } catch (const ESQLite3& e) {
    RaiseReadError(e, std::string());
  }
}

int64_t TmwWikiDB::PickRandomArticleId() {
  if (!Database->GetConnected()) return 0;
  const int64_t minId = QueryInt64(*Database, SqlMinId);
  const int64_t maxId = QueryInt64(*Database, SqlMaxId);
  // Ids must be positive because 0 is the answer for no page; an empty table also ends here, as
  // both queries give 0.
  if (minId <= 0 || maxId < minId) return 0;

  auto walk = Database->Prepare(SqlRandomWalk);
  const uint64_t span = static_cast<uint64_t>(maxId - minId);
  for (int pick = 0; pick < RandomPicks; ++pick) {
    uint64_t random = 0;
    sqlite3_randomness(sizeof random, &random);
    // With ids from 10 to 13 the span is 3 and starts fall on 10 to 12; the last id is reached by
    // walking on. A span of 0, a single page, must bypass the remainder, which would divide by
    // zero.
    int64_t id = span ? minId + static_cast<int64_t>(random % span) : minId;
    for (int step = 0; step < RandomWalk; ++step) {
      // Declared inside the loop so that each round ends with a reset, which the next binding
      // needs. The id is copied out of the row before that happens.
      TStatementReset reset(*walk);
      walk->BindInt64(1, id);
      if (walk->Step() != SQLITE_ROW) break;
      id = walk->ColumnInt64(0);
      // The title is parsed where the engine holds it: the slices live until the reset.
      const auto* title = reinterpret_cast<const char*>(walk->ColumnText(1));
      const auto bytes = static_cast<uint32_t>(walk->ColumnBytes(1));
      mwTitleRec parsed;
      if (ParseTitleBuf(title, bytes, parsed) > 0 &&
          (!parsed.NameSpace || parsed.NameSpace->Id == 0))
        return id;
      // Stepping past the largest value would overflow a signed integer, which is undefined
      // behaviour. Otherwise the increment keeps the next query from finding the same row again.
      if (id == INT64_MAX) break;
      ++id;
    }
  }
  // No page of the main namespace was met: the reader then shows nothing rather than a
  // page of another namespace or an id that names no page.
  return 0;
}

int32_t TmwWikiDB::Search(const std::string& text, int64_t& firstId, std::string& html,
                          bool fullText, uint32_t timeoutMs) {
  // The engine and the page get valid UTF-8 only.
  const std::string query = UTF8Encode(UTF8Decode(text));
  firstId = 0;
  int32_t count = 0;
  TmwWriter writer;
  writer.AddStr("<p><b>Search results for: ");
  AddHtmlChars(writer, query);
  writer.AddStr("</b><p>");

  auto addItem = [&](TKySQLite3Statement& statement) {
    // The count runs through both phases, so firstId is set once, by whichever phase lists the
    // first title, and SearchLimit applies to the two lists together.
    if (++count == 1) firstId = statement.ColumnInt64(0);
    const std::string title = statement.ColumnStr(1);
    writer.AddStr("<li><a href=\"/wiki/");
    writer.AddEncodedStr(title, '_', '%');
    writer.AddStr("\">");
    AddHtmlChars(writer, title);
    writer.AddStr("</a></li>");
  };

  try {
    if (Database->GetConnected()) {
      {
        auto statement = Database->Prepare(SqlSearchWhole);
        statement->BindStr(1, query);
        // The heading waits for a first row, so no empty list is written. The loop tests the count
        // before stepping, and stops once the 31st title is listed.
        if (statement->Step() == SQLITE_ROW) {
          writer.AddStr("<p><b>Full Matches</b></p><ul>");
          do
            addItem(*statement);
          while (count <= SearchLimit && statement->Step() == SQLITE_ROW);
          writer.AddStr("</ul>");
        }
      }
      // A plain search with exactly one whole match is finished. With none or several it goes on
      // to the titles that sort from the text on.
      if (fullText || count != 1) {
        const uint32_t start = GetTickCount();
        auto statement = Database->Prepare(fullText ? SqlSearchFullText : SqlSearchFrom);
        statement->BindStr(1, query);
        // Here the first parameter only leaves out titles already listed as full matches, and the
        // second holds the actual query. The other statement has a single parameter.
        if (fullText) statement->BindStr(2, mwFullTextQuery(query));
        if (statement->Step() == SQLITE_ROW) {
          writer.AddStr("<p><b>Partial Matches</b></p><ul>");
          uint32_t elapsed = 0;
          do {
            addItem(*statement);
            // The clock is checked between rows only: the first row is listed whatever the
            // timeout, and a single slow step is not interrupted.
            elapsed = TickDiff(start, GetTickCount());
          } while (count <= SearchLimit && elapsed <= timeoutMs && statement->Step() == SQLITE_ROW);
          if (count > SearchLimit)
            writer.AddStr(
                "<li>Too many results. Narrow down your search by adding more terms.</li>");
          else if (elapsed > timeoutMs)
            writer.AddStr("<li>Search aborted due to timeout ...</li>");
          writer.AddStr("</ul>");
        }
      }
    }
  } catch (const ESQLite3& e) {
    // After a failure html keeps what the caller had in it, as it is assigned only at the end, but
    // firstId may already be set.
    RaiseReadError(e, std::string());
  }
  if (count == 0) writer.AddStr("<b>No Matches Found</b>");
  html = writer.GetAsString();
  return count;
}
