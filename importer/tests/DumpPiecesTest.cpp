// The watch over the lengths of a dump's pieces: where each kind of piece ends (a "<" in a
// comment, a CDATA section or an instruction does not end it, a ">" in a text does not end
// it), the length of a long piece measured to its end however the bytes are split, and a
// stop while the rest is read.
#include "importer/DumpPieces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The outcome of watching Document, handed over in pieces of Split bytes, with the limit
// Limit: "ok", or "long <length> <text|other>" (with "?" when not measured to its end).
std::string Watch(const std::string& Document, uint64_t Limit, size_t Split) {
  TDumpPieceWatch watch(Limit);
  size_t at = 0;
  for (; at < Document.size(); at += Split) {
    const size_t length = std::min(Split, Document.size() - at);
    if (!watch.See(Document.data() + at, length)) break;
  }
  if (at >= Document.size()) return "ok";
  for (at += Split; at < Document.size(); at += Split)
    if (!watch.ReadOn(Document.data() + at, std::min(Split, Document.size() - at))) break;
  return "long " + std::to_string(watch.LongPiece()) + (watch.LongText() ? " text" : " other") +
         (watch.Measured() ? "" : "?");
}

TEST(DumpPieceWatch, EachKindOfPieceEndsWhereXmlEndsIt) {
  const std::string x10(10, 'x');
  struct Case {
    const char* name;
    std::string document;
    std::string outcome; // with the limit 10
  } cases[] = {
      {"short pieces", "<a>" + std::string(10, 't') + "</a><b c='d'/>", "ok"},
      {"a text one byte too long", "<a>" + x10 + "x</a>", "long 11 text"},
      {"a text with a '>' in it", "<a>xxxxxx>xxxxx</a>", "long 12 text"},
      {"a tag too long", "<a bc='defghijk'>t</a>", "long 17 other"},
      {"a comment with '<' in it", "<a><!--<<<<<<<<-->t</a>", "long 15 other"},
      {"a short comment", "<a><!--<<<-->t</a>", "ok"},
      {"a CDATA section with '<' and '>' in it", "<a><![CDATA[<b>]>]]>t</a>", "long 17 other"},
      {"a CDATA section ends only at ']]>'", "<a><![CDATA[]>]]]]>t</a>", "long 16 other"},
      {"an instruction", "<a><?pi <<< ?>t</a>", "long 11 other"},
      {"a text that does not end", "<a>" + x10 + x10, "long 20 text?"},
  };
  for (const Case& c : cases) {
    for (const size_t split : {size_t(1), size_t(3), c.document.size()}) {
      SCOPED_TRACE(std::string(c.name) + " split " + std::to_string(split));
      EXPECT_EQ(Watch(c.document, 10, split), c.outcome);
    }
  }
}

TEST(DumpPieceWatch, AStopEndsTheReadingOfTheRest) {
  bool stop = false;
  TDumpPieceWatch watch(4, [&stop] { return stop; });
  const std::string text = "<a>xxxxx";
  EXPECT_FALSE(watch.See(text.data(), text.size()));
  EXPECT_TRUE(watch.ReadOn("xxxx", 4));
  stop = true;
  EXPECT_FALSE(watch.ReadOn("xx</a>", 6));
  EXPECT_FALSE(watch.Measured());
  EXPECT_EQ(watch.LongPiece(), 9u);
}

} // namespace
