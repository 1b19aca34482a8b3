// Character sets of pages and the preparation of the source: character-set names, byte
// order marks, UTF-16, NUL bytes and the Japanese conversions; the same text read from
// pages in each encoding.
#include "htmlview/HtmlParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CharsetTest : public ::testing::Test {
protected:
  void SetUp() override {
    PropStack.Clear();
    auto* root = new TProperties;
    root->charset = 0;
    root->codePage = 1252;
    PropStack.Add(root);
  }
  void TearDown() override {
    EndScan();
    PropStack.Clear();
  }

  // The text of Page after its character set Name is applied the way a META content type
  // applies it: unless the page fixed its character set, a row of the table, else UTF-8
  // when the name says so. The style model's choice of a code page for a font character
  // set (which asks the system's fonts) is stood in for by its table.
  std::u16string TextOf(const std::string& page, const std::string& name) {
    BeginScan(page);
    if (HtmlScan.jisConverted) PropStack.Top()->codePage = 932;
    if (!name.empty() && !HtmlScan.charsetFixed) {
      uint8_t charset = 0;
      int32_t codePage = 0;
      if (FindCharsetName(name, charset, codePage)) {
        TProperties* top = PropStack.Top();
        top->charset = charset;
        top->codePage = charset == 204 ? 1251 : charset == 128 ? 932 : 1252;
        if (codePage != 0) top->codePage = codePage;
      } else if (LowerCase(name).find("utf-8") != std::string::npos) {
        PropStack.Top()->SetUtf8();
      }
    }
    std::u16string text;
    ReadCharSkipping();
    for (NextSymbol(); HtmlScan.symbol != symEof; NextSymbol())
      if (HtmlScan.symbol == symText) text += HtmlScan.token.AsWideString();
    return text;
  }
};

TEST_F(CharsetTest, NamesPickTheirRow) {
  struct Case {
    const char* text;
    uint8_t charset;
    int32_t codePage;
  } cases[] = {
      {"text/html; charset=iso-8859-15", 0, 0},
      {"text/html; charset=ISO-8859-13", 0, 0},
      {"charset=windows-1251", 204, 0},
      {"charset=x-sjis", 128, 0},
      {"charset=Shift_JIS", 128, 0},
      {"charset=koi8-r", 204, 20866},
      {"charset=cp866", 204, 866},
      {"charset=iso-8859-2", 31, 0},
      {"charset=euc-kr", 129, 0},
      {"charset=tis-620", 222, 0},
      {"charset=big5", 136, 0},
      {"charset=gb2312", 134, 0},
  };
  for (const Case& c : cases) {
    uint8_t charset = 99;
    int32_t codePage = -1;
    ASSERT_TRUE(FindCharsetName(c.text, charset, codePage)) << c.text;
    EXPECT_EQ(charset, c.charset) << c.text;
    EXPECT_EQ(codePage, c.codePage) << c.text;
  }
  uint8_t charset = 99;
  int32_t codePage = -1;
  EXPECT_FALSE(FindCharsetName("text/html; charset=utf-8", charset, codePage));
  EXPECT_EQ(charset, 99);
  EXPECT_EQ(codePage, -1);
}

TEST_F(CharsetTest, APageInEachEncodingGivesTheSameText) {
  const std::u16string cyrillic = u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440";
  const std::u16string japanese = u"\u65E5\u672C\u8A9E";
  const std::u16string latin = u"caf\u00E9 \u2013 na\u00EFve";
  const std::string utf8Cyrillic =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80";
  auto utf16 = [](const std::u16string& text, bool bigEndian, bool bom) {
    std::u16string all = (bom ? u"\uFEFF" : u"") + (u"<p>" + text + u"</p>");
    std::string bytes;
    for (char16_t c : all) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      bytes += bigEndian ? hi : lo;
      bytes += bigEndian ? lo : hi;
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string page;
    std::string name;
    std::u16string text;
  } cases[] = {
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<p>" + utf8Cyrillic + "</p>", "", cyrillic},
      {"UTF-8 named", "<p>" + utf8Cyrillic + "</p>", "text/html; charset=utf-8", cyrillic},
      {"UTF-8 mark wins over a name", "\xEF\xBB\xBF<p>" + utf8Cyrillic + "</p>",
       "charset=windows-1251", cyrillic},
      {"Windows-1252", "<p>caf\xE9 \x96 na\xEFve</p>", "charset=iso-8859-1", latin},
      {"Windows-1252 unnamed", "<p>caf\xE9 &#150; na&iuml;ve</p>", "", latin},
      {"Windows-1251", "<p>\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0</p>", "charset=windows-1251",
       cyrillic},
      {"KOI8-R", "<p>\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2</p>", "charset=koi8-r", cyrillic},
      {"CP866", "<p>\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0</p>", "charset=cp866", cyrillic},
      {"Shift_JIS", "<p>\x93\xFA\x96\x7B\x8C\xEA</p>", "charset=shift_jis", japanese},
      {"EUC-JP", "<p>\xC6\xFC\xCB\xDC\xB8\xEC</p>", "charset=euc-jp", japanese},
      {"ISO-2022-JP", "<p>\x1B$BF|K\\8l\x1B(B</p>", "", japanese},
      {"UTF-16LE with a mark", utf16(cyrillic, false, true), "", cyrillic},
      {"UTF-16BE with a mark", utf16(japanese, true, true), "", japanese},
      {"UTF-16LE without a mark", utf16(latin, false, false), "", latin},
      {"UTF-16BE without a mark", utf16(cyrillic, true, false), "charset=koi8-r", cyrillic},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(TextOf(c.page, c.name), c.text) << c.what;
  }
}

// ASCII text goes into the token without a conversion only where the code page gives
// each ASCII byte its own character; pages with shift sequences ("+" in UTF-7, "~{" in
// HZ, escapes in ISO-2022-JP) and pages that move a byte must still convert it.
TEST_F(CharsetTest, AsciiTextReadsAsItsCodePageConvertsIt) {
  const std::string text = "a+AGE-b ~{<~} x\\y %~ $1 +ZeVnLIqe-";
  const int32_t codePages[] = {0,   1252, 65001, 1251, 20866, 866,   28592, 932,
                               936, 949,  950,   864,  65000, 50220, 52936};
  for (int32_t codePage : codePages) {
    SetUp();
    PropStack.Top()->codePage = codePage;
    std::string written = text;
    written.replace(written.find('<'), 1, "&lt;");
    std::u16string expected = ToWideWithCodePage(codePage, text.substr(0, text.find('<'))) + u"<" +
                              ToWideWithCodePage(codePage, text.substr(text.find('<') + 1));
    EXPECT_EQ(TextOf("<p>" + written + "</p>", ""), expected) << codePage;
  }
  EXPECT_EQ(ToWideWithCodePage(65000, "a+AGE-b"), u"aab"); // the table above has a page that shifts
}

TEST_F(CharsetTest, AByteOrderMarkMakesTheDocumentUtf8AndKeepsPositions) {
  BeginScan("\xEF\xBB\xBF"
            "ab");
  EXPECT_TRUE(HtmlScan.charsetFixed);
  EXPECT_EQ(PropStack.Top()->codePage, 65001);
  EXPECT_EQ(HtmlScan.source, "ab");
  ReadCharSkipping();
  NextSymbol();
  EXPECT_EQ(HtmlScan.token.positions[0], 3); // counted in the bytes as received
  // Three bytes are no page.
  BeginScan("\xEF\xBB\xBF");
  EXPECT_FALSE(HtmlScan.charsetFixed);
}

TEST_F(CharsetTest, NulBytes) {
  BeginScan("a" + std::string(150, '\0') + "b");
  EXPECT_EQ(HtmlScan.source, "a" + std::string(100, ' '));
  BeginScan(std::string("x\0y", 3));
  EXPECT_EQ(HtmlScan.source, "x y");
}

TEST_F(CharsetTest, Iso2022JpNeedsAnEscapeBackToSingleBytes) {
  BeginScan("a\x1B$B0!");
  EXPECT_FALSE(HtmlScan.jisConverted);
  EXPECT_EQ(HtmlScan.source, "a\x1B$B0!");
  BeginScan("\x1B(Bz\x1B$B0!\x1B(Ba");
  EXPECT_TRUE(HtmlScan.jisConverted);
  EXPECT_EQ(HtmlScan.source, "z\x88\x9F"
                             "a");
}

TEST_F(CharsetTest, KoiAndCp866KeepTheirOwnTables) {
  struct Case {
    const char* name;
    int32_t codePage;
  } cases[] = {{"koi8-r", 20866}, {"cp866", 866}, {"windows-1251", 0}};
  for (const Case& c : cases) {
    uint8_t charset = 0;
    int32_t codePage = -1;
    ASSERT_TRUE(FindCharsetName(c.name, charset, codePage));
    TProperties props;
    props.codePage = 1252;
    ApplyCharset(&props, charset, codePage);
    // Without a table of its own the row's code page is the style model's choice.
    TProperties model;
    model.codePage = 1252;
    model.SetCharset(charset);
    EXPECT_EQ(props.codePage, c.codePage != 0 ? c.codePage : model.codePage) << c.name;
    EXPECT_EQ(props.charset, model.charset) << c.name;
  }
}

TEST_F(CharsetTest, EucJpIsConvertedOnceInPlace) {
  BeginScan("ab\xB0\xA1\xDF\xA1 \xB0");
  ReadChar();
  ReadChar();
  uint8_t charset = 0;
  int32_t codePage = 0;
  ASSERT_TRUE(FindCharsetName("EUC-JP", charset, codePage));
  EXPECT_EQ(charset, 128);
  // Row 5F gives the lead byte E0; a lone last byte becomes a lead byte.
  EXPECT_EQ(HtmlScan.source, "ab\x88\x9F\xE0\x40 \x88");
  EXPECT_EQ(HtmlScan.readPtr - HtmlScan.source.data(), 2);
  ReadChar();
  EXPECT_EQ(HtmlScan.ch, '\x88');
  ASSERT_TRUE(FindCharsetName("euc-jp", charset, codePage));
  EXPECT_EQ(HtmlScan.source, "ab\x88\x9F\xE0\x40 \x88"); // no second conversion

  BeginScan("\x1B$B0!\x1B(B\xB0\xA1");
  ASSERT_TRUE(FindCharsetName("euc-jp", charset, codePage));
  EXPECT_EQ(HtmlScan.source, "\x88\x9F"
                             "0!"); // already converted from ISO-2022-JP
}

} // namespace
