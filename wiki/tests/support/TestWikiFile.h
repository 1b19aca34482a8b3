// Test helper: writes small database files the way the importer writes them (the same
// tables, registrations, compression and title index), so tests of the article store and
// of the stages above it need no dump and no importer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestWikiPage {
  int64_t Id = 0;
  std::string Title; // namespace prefix included, blanks as blanks
  std::string Text;  // the wiki text; stored raw-deflated, an empty text as a zero-length blob
  std::string Timestamp = "2010-04-30T17:05:00Z"; // ISO 8601 UTC
};

struct TestWikiSite {
  std::string Language = "en"; // the "lang" option; empty writes no option row
  std::string Base = "http://en.example.org/wiki/Main_Page"; // empty writes no row
  std::string Case = "first-letter";                         // empty writes no row
  // The namespaces of an English wiki: key and local name.
  std::vector<std::pair<int32_t, std::string>> NameSpaces = {
      {-2, "Media"},    {-1, "Special"},       {0, ""},          {1, "Talk"},
      {2, "User"},      {3, "User talk"},      {4, "Wikipedia"}, {5, "Wikipedia talk"},
      {6, "File"},      {7, "File talk"},      {8, "MediaWiki"}, {9, "MediaWiki talk"},
      {10, "Template"}, {11, "Template talk"}, {12, "Help"},     {13, "Help talk"},
      {14, "Category"}, {15, "Category talk"}};
};

// Raw deflate (no header) of Text at Level (9 as the importer compresses page texts; 1 is
// much faster for the large texts of limit tests).
std::string TestDeflate(const std::string& text, int level = 9);

// Writes a new database file at Path (an existing file is replaced) holding Site and
// Pages. Pages whose Text starts with "\x01RAW:" store the rest of the text unchanged as
// the blob (for damaged data). Raises the binding's exceptions on failure.
void WriteTestWikiFile(const std::string& path, const TestWikiSite& site,
                       const std::vector<TestWikiPage>& pages);

// Pages "P1" .. "PCount", each a few paragraphs under section headings, as a database of
// some size holds them.
std::vector<TestWikiPage> TestWikiPages(int count);

// Inverts Count bytes in the middle of the stored (deflated) Text inside the file at
// Path, as a disk fault would, leaving the file's own structure whole. Raises when the
// file does not hold Text's deflated bytes once. Page texts carry no check sum, so some
// such damage still inflates (to another text of the right end): tests pick texts whose
// damage the stream shows.
void DamageStoredText(const std::string& path, const std::string& text, size_t count = 8);

// Writes a database file at Path holding TestWikiPages(300), "Template:Box" and "Boxed"
// (a page that uses the template), with the stored texts of "P31" and "Template:Box"
// damaged by DamageStoredText (damage that their streams show); the pages written.
std::vector<TestWikiPage> WriteDamagedTestWikiFile(const std::string& path);
