// Address helpers: base addresses, combining, full-address tests and splitting.
#include "htmlview/UrlHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlHelpersTest, BaseOfUrl) {
  struct Case {
    const char* url;
    const char* base;
  } cases[] = {
      {"http://host/a/b.html", "http://host/a/"},
      {"http://host", "http://host/"},
      {" http://host/a/b.html?x=/y/z ", "http://host/a/"},
      {"dir/page.htm", "dir/"},
      {"page.htm", "page.htm/"},
      {"/x", "/x/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BaseOfUrl(c.url), c.base) << c.url;
}

TEST(UrlHelpersTest, CombineUrl) {
  struct Case {
    const char* base;
    const char* relative;
    const char* result;
  } cases[] = {
      {"http://host/dir/", "img/a.png", "http://host/dir/img/a.png"},
      {"http://host/dir/", "/img/a.png", "http://host/img/a.png"},
      {"http://host/dir/", "//cdn/x.css", "http://cdn/x.css"},
      {"http://host", "/x", "http://host/x"},
      {"http://host/a/b/", "../c", "http://host/a/c"},
      {"http://host/a/b/", "./c", "http://host/a/b/c"},
      {"http://host/a/b/", "../../../c", "http://host/c"},
      {"http://host/a/b", "c", "http://host/a/b/c"}, // the base is a folder
      {"http://host/a/", "", "http://host/a/"},
      {"http://host/a/b/", "x/../../y/././z", "http://host/a/y/z"},
      {"https://host/dir/", "//cdn/x.css", "https://cdn/x.css"},
      {"file:///home/u/", "../../../x.css", "file:///home/x.css"},
      {"dir/sub/", "../../x", "dir/x"}, // the first "/" is the root
  };
  for (const Case& c : cases)
    EXPECT_EQ(CombineUrl(c.base, c.relative), c.result) << c.base << " + " << c.relative;
}

TEST(UrlHelpersTest, CombineUrlStaysLinearOnHostileInput) {
  std::string relative;
  for (int i = 0; i < 100000; ++i)
    relative += "a/";
  for (int i = 0; i < 100000; ++i)
    relative += "../";
  relative += "end";
  EXPECT_EQ(CombineUrl("http://host/", relative), "http://host/end");
}

TEST(UrlHelpersTest, IsFullUrlAndProtocol) {
  struct Case {
    const char* url;
    bool full;
    const char* protocol;
  } cases[] = {
      {"ftp://x/y", true, "ftp"},
      {"HTTP://Host/p", true, "http"},
      {"write to MAILTO:joe@x.org", true, ""},
      {"MailTo:joe@x.org", true, "mailto"},
      {"a/b://c", false, "a/b"},
      {"page.html", false, ""},
      {"page.html?u=http://x/", false, ""},
      {"/wiki/Main", false, "http"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFullUrl(c.url), c.full) << c.url;
    EXPECT_EQ(GetProtocol(c.url), c.protocol) << c.url;
  }
}

TEST(UrlHelpersTest, ParseUrl) {
  struct Case {
    const char* url;
    const char* protocol;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"http://joe:secret@example.org:8080/p/q", "http", "joe", "secret", "example.org", "8080",
       "/p/q"},
      {"http://example.org:8080/p/q", "http", "", "", "example.org", "8080", "/p/q"},
      {"http://joe@example.org/p", "http", "joe", "", "example.org", "", "/p"},
      {"http://joe:pw@example.org", "http", "joe", "pw", "example.org", "", ""},
      {"/p", "http", "", "", "", "", "/p"},
      {"//host/path", "http", "", "", "host", "", "/path"},
      {"http:/p/q", "http", "", "", "", "", "/p/q"},
      {"mailto:joe@x.org", "mailto", "joe", "", "x.org", "", ""},
      {"host/a", "", "", "", "host", "", "/a"},
      {"", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string protocol = "x", user = "x", password = "x", host = "x", port = "x", path = "x";
    ParseUrl(c.url, protocol, user, password, host, port, path);
    EXPECT_EQ(protocol, c.protocol) << c.url;
    EXPECT_EQ(user, c.user) << c.url;
    EXPECT_EQ(password, c.password) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
}

TEST(UrlHelpersTest, LastPos) {
  EXPECT_EQ(LastPos("/", "a/b/c"), 4);
  EXPECT_EQ(LastPos("ab", "abab"), 3);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
}

} // namespace
