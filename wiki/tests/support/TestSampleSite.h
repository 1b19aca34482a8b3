// Test helper: the bundled sample's site and pages as kept in wiki/tests/data/, for the
// tests that write the sample's database file with WriteTestWikiFile.
#pragma once

#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The whole content of the file at Path (empty when it cannot be read).
inline std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records "FIELD\tFIELD...\tLENGTH\n" followed by LENGTH bytes and a line break: the
// fields of each record, the bytes last.
inline std::vector<std::vector<std::string>> ReadTestRecords(const std::string& data) {
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t eol = data.find('\n', pos);
    if (eol == std::string::npos) break;
    std::vector<std::string> fields;
    std::istringstream head(data.substr(pos, eol - pos));
    for (std::string field; std::getline(head, field, '\t');)
      fields.push_back(field);
    const size_t len = std::stoul(fields.back());
    fields.back() = data.substr(eol + 1, len);
    records.push_back(fields);
    pos = eol + 1 + len + 1;
  }
  return records;
}

// The sample's site: an English wiki with its project and portal namespaces.
inline TestWikiSite SampleWikiSite() {
  TestWikiSite site;
  site.Base = "http://en.vellumor.example/wiki/Main_Page";
  for (auto& [key, name] : site.NameSpaces)
    if (key == 4 || key == 5) name = key == 4 ? "Vellumorpedia" : "Vellumorpedia talk";
  site.NameSpaces.push_back({100, "Portal"});
  site.NameSpaces.push_back({101, "Portal talk"});
  return site;
}

// Appends the sample's pages (wiki/tests/data/sample-pages.txt, one record of id, title,
// timestamp and text each) to Pages; a record of another shape fails the test.
inline void ReadSamplePages(std::vector<TestWikiPage>& pages) {
  const std::string path = std::string(VELLUMOR_SOURCE_DIR) + "/wiki/tests/data/sample-pages.txt";
  for (const auto& r : ReadTestRecords(ReadTestFile(path))) {
    ASSERT_EQ(r.size(), 4u);
    pages.push_back({std::stoll(r[0]), r[1], r[3], r[2]});
  }
}
