// The article store: the wiki model reading its site settings, namespaces and articles
// from a database file written by the importer. TmwWikiDB opens a file (registering the
// UNIFOLD collation and tokenizer on the connection), answers the wiki model's article
// operations from three prepared statements, keeps the 256 most recently used articles in
// a reference-counted cache, picks random main-namespace pages and searches titles.
//
// Articles handed out by GetArticleByTitle and GetArticleById must be handed back with
// ReleaseArticle before the store is closed; the cache frees only articles nobody holds.
#pragma once

#include "database/KySQLite3Database.h"
#include "wiki/mwWiki.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// The largest text InflateText produces: 64 MiB.
inline constexpr size_t mwInflateLimit = size_t(64) << 20;

// The number of articles the store keeps cached while nobody holds them.
inline constexpr int32_t mwArticleCacheCapacity = 256;

// A page text that does not inflate whole: the stream fails to decode, is cut before its
// end or has bytes after it. Raised by InflateText with a bare message and no title, and
// by the store with SDamagedPageText and the page's title.
class EmwDamagedText : public EmwError {
public:
  explicit EmwDamagedText(std::string message, std::string title = std::string())
      : EmwError(std::move(message)), Title(std::move(title)) {}
  // The title of the page whose text is damaged.
  std::string Title;
};

// Inflates Len bytes of raw deflate data (no header). Len <= 0 gives the empty string.
// Page texts carry no check sum, so damage is what the stream itself shows: raises
// EmwDamagedText for data that fails to decode, ends before the stream's end or goes on
// after it, and EmwError when the text would pass mwInflateLimit. Never returns part of
// a text.
std::string InflateText(const void* data, int32_t len);

// An article of the store's cache: a link in the most-recently-used chain and the number
// of holders that have not handed it back.
class TmwArticleForCache : public TmwArticle {
public:
  TmwArticleForCache* Next = nullptr; // toward the least recently used end
  TmwArticleForCache* Prev = nullptr; // toward the most recently used end
  int32_t RefCount = 0;

  void AddRef() { ++RefCount; }
  void Release() { --RefCount; }
};

// Failure texts that name the database file.
inline constexpr const char* SNotAWikiDatabase = "The file %s is not a Vellumor database";
inline constexpr const char* SCannotReadDatabase = "Cannot read the database file %s: %s";
// The database file, then why (DbFileDamage).
inline constexpr const char* SDamagedDatabaseFile = "The database file %s is damaged: %s";
// The page title, then the database file.
inline constexpr const char* SDamagedPageText = "The text of page %s in %s is damaged";

// Raises Error again, naming FileName when it is a fault of the file itself (damaged, not
// a database, unreadable): ESQLite3 with SNotAWikiDatabase or SCannotReadDatabase and the
// same code. Other engine errors (a rejected full-text query) are raised as they are.
[[noreturn]] void RaiseDatabaseFileError(const std::u16string& FileName, const ESQLite3& Error);

class TmwWikiDB : public TmwWiki {
public:
  // A closed store with the default namespaces and an unconnected database object.
  TmwWikiDB();
  // Closes the store.
  ~TmwWikiDB() override;

  // Opens FileName (which must exist) as the wiki: registers UNIFOLD, reads the language
  // ("en" without one), the base address, the case rule and the namespaces, and prepares
  // the article statements. Raises SDatabaseOpen while open, EFOpenError for a file that
  // cannot be opened, and ESQLite3 naming the file for a file that is no database of this
  // system (SNotAWikiDatabase) or cannot be read (see RaiseDatabaseFileError). A file cut
  // short (DbFileDamage) raises ESQLite3 with SDamagedDatabaseFile and SQLITE_CORRUPT before
  // anything is read or opened. After a failure the caller closes the store.
  void Open(const std::u16string& fileName);
  // Frees the cache and the statements, disconnects and clears the namespaces. Every
  // article must have been handed back (checked by assertion). Harmless when closed.
  void Close();

  // Exact lookups: the title's bytes must equal the stored title. The hooks of TmwWiki
  // are asked first. A returned article holds one more reference; hand it back with
  // ReleaseArticle. None when the title or id is not stored or the store is closed.
  // Raises EmwDamagedText with SDamagedPageText (the title and the database file) for a
  // stored text that does not inflate whole; nothing is cached then. A file cut while it
  // is open raises EmwDamagedText with SDamagedDatabaseFile (the file and why, the title
  // asked for) rather than reading lost bytes as zeros; so do RandomArticleId and Search.
  bool TitleExists(const char* title, int32_t len) override;
  TmwArticle* GetArticleByTitle(const char* title, int32_t len) override;
  TmwArticle* GetArticleById(int64_t id) override;
  // The hook's answer when it took the article (or for none); else True when the article
  // is one of the cache's, whose count goes down (it stays cached), False otherwise.
  bool ReleaseArticle(TmwArticle* article) override;

  // The id of a random page of the main namespace: up to 16 random starting ids, from each
  // of which up to 16 pages are examined in id order. 0 when the store is closed or empty
  // or no main-namespace page was met.
  int64_t RandomArticleId();

  // Searches the titles equal to Text under UNIFOLD, then (FullText) the titles matching
  // Text as a full-text query (its terms with a leading minus excluded, mwFullTextQuery)
  // or (otherwise, unless exactly one title matched) the titles
  // sorting from Text on. Html gets the results page fragment, FirstId the id of the first
  // title listed (0 for none); the result is the number of titles listed. Text is made
  // valid UTF-8 first. The second phase stops after TimeoutMs milliseconds. Raises
  // ESQLite3 for a full-text query the engine rejects.
  int32_t Search(const std::string& text, int64_t& firstId, std::string& html, bool fullText,
                 uint32_t timeoutMs);

  // The database object; connected while the store is open.
  TKySQLite3Database& GetDatabase() { return *Database; }
  // The cache, most recently used first, and its size.
  TmwArticleForCache* GetCacheHead() const { return CacheHead; }
  TmwArticleForCache* GetCacheTail() const { return CacheTail; }
  int32_t GetCacheCount() const { return CacheCount; }
  // The number of cached articles that are held (RefCount above 0).
  int32_t HeldArticleCount() const;

  int32_t CacheCapacity = mwArticleCacheCapacity;

private:
  // Open after the connection: registrations, schema check, settings, statements.
  void OpenStore();
  // The cached article with exactly these title bytes or this id, moved to the front; none
  // without one.
  TmwArticleForCache* CacheFindByTitle(const char* title, int32_t len);
  TmwArticleForCache* CacheFindById(int64_t id);
  void CachePushFront(TmwArticleForCache* article);
  void CacheUnlink(TmwArticleForCache* article);
  // Pushes a new entry to the front and counts it; the caller trims once it holds it.
  void CacheAdd(TmwArticleForCache* article);
  void CacheRemove(TmwArticleForCache* article);
  // Frees unheld entries from the least recently used end while the cache is too full.
  void CacheTrim();
  void ClearCache();
  // Steps Statement (parameters bound) once and makes the article of its row the cache
  // head; the statement is reset on every way out. None without a row.
  TmwArticleForCache* FetchArticle(TKySQLite3Statement& statement);
  // Hands out Article (one more reference) and trims the cache; none stays none.
  TmwArticleForCache* HandOut(TmwArticleForCache* article);
  // RandomArticleId without the translation of a cut file's errors.
  int64_t PickRandomArticleId();
  // Raises Error (an engine error of a read of the open file) again: as EmwDamagedText
  // with SDamagedDatabaseFile and Title when it tells that the file was cut while open (a
  // read met the file's end before bytes it held, or the file holds fewer pages than its
  // header records), else as it is.
  [[noreturn]] void RaiseReadError(const ESQLite3& error, const std::string& title) const;

  std::unique_ptr<TKySQLite3Database> Database;
  TmwArticleForCache* CacheHead = nullptr;
  TmwArticleForCache* CacheTail = nullptr;
  int32_t CacheCount = 0;
  std::unique_ptr<TKySQLite3Statement> StmtById;
  std::unique_ptr<TKySQLite3Statement> StmtByTitle;
  std::unique_ptr<TKySQLite3Statement> StmtTitleExists;
  // Hash of titles that looks strings and views up alike.
  struct TitleHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // Indexes of the cache chain: its entries by title and by id.
  std::unordered_map<std::string, TmwArticleForCache*, TitleHash, std::equal_to<>> CacheByTitle;
  std::unordered_map<int64_t, TmwArticleForCache*> CacheById;
};
