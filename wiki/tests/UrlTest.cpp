// Internal URLs and URL coding: building search URLs and splitting them back into
// commands, "%" encoding and decoding, and splitting general URLs into their parts.

#include "wiki/mwUriCommand.h"
#include "wiki/urlcode.h"
#include "wiki/urlutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlCode, DecodeAndEncode) {
  // A percent sign with fewer than two characters left is dropped together with them ("ab%4" gives
  // "ab"), while two characters that are no hex digits stay as written. Before a line break the
  // percent sign removes one break, a pair in either order counting as one, so "%\r\ry" keeps its
  // second \r.
  struct Case {
    std::string in, out;
  } decode[] = {
      {"a%20b", "a b"},
      {"100%", "100"},
      {"%4", ""},
      {"ab%4", "ab"},
      {"a%zz", "a%zz"},
      {"%%41", "%A"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"%0D%0A", "\r\n"},
      {"%\r\nx", "x"},
      {"%\n\rx", "x"},
      {"%\nx", "x"},
      {"%\r\ry", "\ry"},
      {"%00", std::string(1, '\0')},
      {"", ""},
  };
  for (const Case& c : decode)
    EXPECT_EQ(DecodeURL(c.in), c.out) << c.in;

  // The underscore is escaped although URLs allow it: ParseUriCommand reads a bare one in a title
  // as a blank and only %5F as an underscore. The literal is split before "e" because \x9F would
  // otherwise take that letter as a further hex digit.
  struct Case2 {
    std::string in, out;
  } encode[] = {
      {"A_B C?", "A%5FB%20C?"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr%C3%B6%C3%9Fe"},
      {"!#$&'()*+,-./09:;=?@AZaz", "!#$&'()*+,-./09:;=?@AZaz"},
      {"\"%<>[\\]^_`{|}~\x7F", "%22%25%3C%3E%5B%5C%5D%5E%5F%60%7B%7C%7D%7E%7F"},
      {std::string("\0\x1f", 2), "%00%1F"},
  };
  for (const Case2& c : encode)
    EXPECT_EQ(EncodeURL(c.in), c.out) << c.in;
  // Every byte survives an encoding and decoding.
  std::string all;
  // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
  // not end.
  for (int b = 0; b < 256; ++b)
    all += char(b);
  EXPECT_EQ(DecodeURL(EncodeURL(all)), all);
  // The marker belongs to the set of characters to encode: a bare "=" followed by two hex digits
  // would be read back as an escape.
  EXPECT_EQ(EncodeTriplet("a=b c", '=', mwCharSet::Of("= ")), "a=3Db=20c");
  EXPECT_EQ(DecodeTriplet("a=3Db=20c", '='), "a=b c");
}

TEST(UriCommand, ParseInternalUrls) {
  // The first title that is not empty wins, the path's before the query's, but the last search
  // does. Keys are case-sensitive, "fulltext" counts without a value, and "+" is a blank where %2B
  // is a plus.
  struct Case {
    std::string url, title, action, search;
    bool fullText;
  } cases[] = {
      {"/wiki/Main_Page", "Main Page", "", "", false},
      {"/wiki/Caf%C3%A9#Top", "Caf\xC3\xA9#Top", "", "", false},
      {"/wiki/Special:Search?search=x%2By+z&fulltext=Search", "Special:Search", "", "x+y z", true},
      {"/w/index.php?title=A_B&action=edit", "A B", "edit", "", false},
      {"/w/index.php?title=&title=X", "X", "", "", false},
      {"/wiki/A?title=B", "A", "", "", false},
      {"/wiki/A%5FB?search=a&search=b%2B&go=Go&fulltext", "A_B", "", "b+", true},
      {"/wiki/?title=T&action=a%20b&Search=no&x", "T", "a b", "", false},
      {"/wiki?search=q", "", "", "q", false},
      {"/wiki/", "", "", "", false},
      {"/wiki", "", "", "", false},
      {"/Wiki/A", "", "", "", false},
      {"/wikiA", "", "", "", false},
      {"rfc://1", "", "", "", false},
      {"#Anchor", "", "", "", false},
      {"help://help", "", "", "", false},
      {"http://example.org/wiki/A", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    mwCommand command;
    // Leftovers from an earlier parse must be cleared even when the URL is not recognised, as for
    // "/wikiA".
    command.Title = "stale";
    command.FullText = true;
    ParseUriCommand(c.url, command);
    EXPECT_EQ(command.Title, c.title);
    EXPECT_EQ(command.Action, c.action);
    EXPECT_EQ(command.Search, c.search);
    EXPECT_EQ(command.FullText, c.fullText);
  }
}

TEST(UriCommand, SearchUrlsRoundTrip) {
  EXPECT_EQ(BuildSearchUrl("a b", false), "/wiki/Special:Search?search=a+b&go=Go");
  EXPECT_EQ(BuildSearchUrl("a b", true), "/wiki/Special:Search?search=a+b&fulltext=Search");
  EXPECT_EQ(BuildSearchUrl("a b&c", false), "/wiki/Special:Search?search=a+b%26c&go=Go");
  EXPECT_EQ(BuildSearchUrl("C++ #1", false), "/wiki/Special:Search?search=C%2B%2B+%231&go=Go");
  // "a%2Bb" catches a missing escape of the percent sign or a second decoding, either of which
  // would return "a+b".
  for (const std::string query :
       {"C++", "AT&T", "a b&c", "#hash", "100%", "x=y?z", "Caf\xC3\xA9 au lait", "_under_",
        "  two  blanks ", "a%2Bb", ""}) {
    for (bool fullText : {false, true}) {
      SCOPED_TRACE(query);
      mwCommand command;
      ParseUriCommand(BuildSearchUrl(query, fullText), command);
      EXPECT_EQ(command.Search, query);
      EXPECT_EQ(command.Title, "Special:Search");
      EXPECT_EQ(command.FullText, fullText);
    }
  }
  std::string s = "a_b_c";
  ReplaceChar(s, '_', ' ');
  EXPECT_EQ(s, "a b c");
}

TEST(UrlUtil, SeparateAndParse) {
  // Without the separator both halves are the whole text, so the result alone does not tell
  // whether it was found. Otherwise the first occurrence splits.
  EXPECT_EQ(SeparateLeft("abc", ":"), "abc");
  EXPECT_EQ(SeparateRight("abc", ":"), "abc");
  EXPECT_EQ(SeparateLeft("a::b::c", "::"), "a");
  EXPECT_EQ(SeparateRight("a::b::c", "::"), "b::c");
  EXPECT_EQ(SeparateRight("abc:", ":"), "");

  // The scheme keeps its case but selects the default port regardless of it, so "HTTPS" gives 443.
  // An "@" after the first slash belongs to the path. Without "//" there is no scheme, which makes
  // "mailto:x@y" a user, a password and a host.
  struct Case {
    std::string url, prot, user, pass, host, port, path, para, result;
  } cases[] = {
      {"https://[::1]:8443/a/b?x=1", "https", "", "", "::1", "8443", "/a/b", "x=1", "/a/b?x=1"},
      {"https://me:pw@[::1]:8443/a/b?x=1", "https", "me", "pw", "::1", "8443", "/a/b", "x=1",
       "/a/b?x=1"},
      {"example", "http", "", "", "example", "80", "/", "", "/"},
      {"HTTPS://en.example.org/wiki/Main_Page", "HTTPS", "", "", "en.example.org", "443",
       "/wiki/Main_Page", "", "/wiki/Main_Page"},
      {"ftp://user@host:2121", "ftp", "user", "", "host", "2121", "/", "", "/"},
      {"ftp://host/f", "ftp", "", "", "host", "21", "/f", "", "/f"},
      {"http://host/a@b", "http", "", "", "host", "80", "/a@b", "", "/a@b"},
      {"http:///path?q", "http", "", "", mwLocalHostName, "80", "/path", "q", "/path?q"},
      {"http://[fe80::1/x", "http", "", "", "fe80::1", "80", "/x", "", "/x"},
      {"mailto:x@y", "http", "mailto", "x", "y", "80", "/", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // No case expects "?", so an output that ParseURL leaves unset fails its check.
    std::string prot = "?", user = "?", pass = "?", host = "?", port = "?", path = "?", para = "?";
    // This call fills the outputs checked below. It returns the path with any parameters rejoined:
    // "/a/b" and "x=1" give "/a/b?x=1".
    EXPECT_EQ(ParseURL(c.url, prot, user, pass, host, port, path, para), c.result);
    EXPECT_EQ(prot, c.prot);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(pass, c.pass);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(para, c.para);
  }
}

} // namespace
