// Layout cost: builds documents the size of long encyclopedia articles through the layout
// classes, the way the parser builds them (a body, headings, paragraphs with bold and link
// runs, an infobox floated right, navigation boxes of nested blocks), and lays each out at
// a screen width, off-screen. The size of a document is that of the HTML it stands for.
// Prints the layout time per MB of HTML for 1 MB and 2 MB, and the ratio of the two; then
// the same for one long paragraph in many font runs and in one; then the time per cell of
// a wiki table of 2,000 and of 4,000 rows, parsed from HTML with the wiki table style.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The styles a page uses; owned here as the parser's stack would own them.
struct Styles {
  std::vector<std::unique_ptr<TProperties>> owned;
  TProperties* Make(const char* tag, std::initializer_list<std::pair<const char*, const char*>> d) {
    auto p = std::make_unique<TProperties>();
    p->tag = tag;
    p->values[piFontFamily] = "Arial";
    p->values[piFontSize] = 12.0;
    p->values[piColor] = 0;
    p->defaultFontName = "Arial";
    for (const auto& [name, value] : d)
      p->SetByName(name, value);
    p->MakeFont();
    owned.push_back(std::move(p));
    return owned.back().get();
  }
};

class PageBuilder {
public:
  PageBuilder(TSectionList* doc, Styles& styles) : doc(doc) {
    body = styles.Make("body", {{"margin-left", "8px"}, {"margin-right", "8px"}});
    p = styles.Make("p", {{"margin-top", "7px"}, {"margin-bottom", "7px"}});
    bold = styles.Make("b", {{"font-weight", "bold"}});
    link = styles.Make("a", {{"color", "#0645ad"}});
    link->linkStates = std::make_unique<TFontInfoArray>();
    for (ThtFontInfo& info : link->linkStates->info)
      link->DescribeFont(info);
    heading = styles.Make("h2", {{"font-size", "18pt"}, {"margin-top", "12px"}});
    infobox = styles.Make("div", {{"float", "right"},
                                  {"width", "260px"},
                                  {"padding-left", "4px"},
                                  {"border-style", "solid"},
                                  {"border-left-width", "1px"}});
    navbox = styles.Make("div", {{"padding-left", "3px"},
                                 {"border-style", "solid"},
                                 {"border-top-width", "1px"},
                                 {"text-align", "center"}});
    columnStyle = styles.Make("div", {{"float", "left"}, {"width", "30%"}});
  }

  // Adds pages' content until the HTML it stands for reaches Size bytes.
  void Build(size_t size) {
    auto* bodyBlock = new TBodyBlock(doc, nullptr, doc, body);
    doc->AddSection(bodyBlock, 0);
    TCellBasic* content = bodyBlock->ContentCell();
    html = "<html><body>";
    uint32_t n = 0;
    while (html.size() < size) {
      if (n % 40 == 0) Infobox(content);
      if (n % 12 == 0) Heading(content);
      Paragraph(content, 6 + n % 9);
      if (n % 60 == 59) Navbox(content);
      ++n;
    }
    html += "</body></html>";
  }

  size_t Bytes() const { return html.size(); }

private:
  std::u16string Word() {
    static const char16_t* const words[] = {
        u"alpha", u"beta",  u"gamma",           u"delta", u"epsilon", u"zeta",
        u"eta",   u"theta", u"Gr\u00F6\u00DFe", u"kappa", u"lambda",  u"encyclopedia",
        u"mu",    u"x"};
    seed = seed * 1664525u + 1013904223u;
    return words[(seed >> 8) % std::size(words)];
  }

  void Text(TSection* s, const std::u16string& text) {
    TokenObj token;
    for (char16_t ch : text)
      token.AddChar(ch, pos++);
    s->AppendToken(token);
    html.append(text.size() + (text.size() / 8), 'x'); // bytes, entities and UTF-8 included
  }

  // A block of Style in Cell with a paragraph to fill; Close adds the paragraph to it.
  TSection* NewParagraph(TProperties* style, TCellBasic* cell, TBlock*& block) {
    block = new TBlock(doc, nullptr, cell, style);
    cell->AddSection(block, pos);
    html += "<p>";
    return new TSection(doc, true, nullptr, style, nullptr);
  }

  void Close(TSection* s, TBlock* block, const char* tag) {
    block->ContentCell()->AddSection(s, pos);
    html += tag;
  }

  // A paragraph of Sentences sentences with bold words and links.
  void Paragraph(TCellBasic* cell, uint32_t sentences) {
    TBlock* block;
    TSection* s = NewParagraph(p, cell, block);
    for (uint32_t k = 0; k < sentences; ++k) {
      for (int w = 0; w < 12; ++w) {
        const uint32_t r = seed >> 24;
        if (r % 17 == 0) {
          TUrlTarget* target = doc->LinkTargets.Add();
          target->Assign("/wiki/Article", "", &attributes, pos);
          s->StartLinkRun(symA, link, target);
          Text(s, Word());
          s->StartLinkRun(symAEnd, p, nullptr);
          html += "<a href=\"/wiki/Article\" title=\"Article\"></a>";
        } else if (r % 23 == 0) {
          s->StartFontRun(bold);
          Text(s, Word());
          s->StartFontRun(p);
          html += "<b></b>";
        } else {
          Text(s, Word());
        }
        Text(s, u" ");
      }
      Text(s, u". ");
    }
    Close(s, block, "</p>\n");
  }

  void Heading(TCellBasic* cell) {
    TBlock* block;
    TSection* s = NewParagraph(heading, cell, block);
    Text(s, Word() + u" " + Word());
    Close(s, block, "</h2>\n");
  }

  void Infobox(TCellBasic* cell) {
    auto* box = new TBlock(doc, nullptr, cell, infobox);
    cell->AddSection(box, pos);
    html += "<div class=\"infobox\">";
    for (int row = 0; row < 8; ++row)
      Paragraph(box->ContentCell(), 1);
    html += "</div>";
  }

  // A navigation box: nested blocks with a row of floated cells of links.
  void Navbox(TCellBasic* cell) {
    auto* outer = new TBlock(doc, nullptr, cell, navbox);
    cell->AddSection(outer, pos);
    auto* inner = new TBlock(doc, nullptr, outer->ContentCell(), navbox);
    outer->ContentCell()->AddSection(inner, pos);
    html += "<div class=\"navbox\"><div>";
    for (int c = 0; c < 3; ++c) {
      auto* column = new TBlock(doc, nullptr, inner->ContentCell(), columnStyle);
      inner->ContentCell()->AddSection(column, pos);
      html += "<div style=\"float:left;width:30%\">";
      for (int row = 0; row < 4; ++row)
        Paragraph(column->ContentCell(), 1);
      html += "</div>";
    }
    auto* clear = new TBlock(doc, nullptr, inner->ContentCell(), p);
    inner->ContentCell()->AddSection(clear, pos);
    html += "</div></div>";
  }

  TSectionList* doc;
  TAttributeList attributes;
  TProperties *body, *p, *bold, *link, *heading, *infobox, *navbox, *columnStyle;
  std::string html;
  int32_t pos = 0;
  uint32_t seed = 12345;
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median time of laying out a document of Size bytes of HTML at Width, over Runs
// layouts (each of a new document, so that no cached width is reused across runs).
double LayoutTime(size_t size, int32_t width, int runs, TCanvas& canvas, size_t& bytes,
                  int32_t& height) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    Styles styles;
    PropStack.Clear();
    PropStack.Add(new TProperties());
    TSectionList doc(nullptr);
    PageBuilder builder(&doc, styles);
    builder.Build(size);
    bytes = builder.Bytes();
    int32_t maxWidth = 0, cursor = 0;
    auto start = std::chrono::steady_clock::now();
    height = doc.Layout(&canvas, 0, width, 800, 0, maxWidth, cursor);
    times.push_back(Seconds(start));
    PropStack.Clear();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median time of laying out one paragraph of Chars characters at Width: short words
// in runs of alternating fonts, with a word of a sixteenth of the text that fits no line
// and doubled spaces that closing the paragraph removes.
double ParagraphTime(int32_t chars, int32_t width, int runs, TCanvas& canvas, bool oneRun) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    Styles styles;
    PropStack.Clear();
    PropStack.Add(new TProperties());
    TProperties* plain = styles.Make("p", {});
    TProperties* bold = styles.Make("b", {{"font-weight", "bold"}});
    TSectionList doc(nullptr);
    auto* s = new TSection(&doc, true, nullptr, plain, nullptr);
    TokenObj token;
    int32_t pos = 0;
    const int32_t longWord = chars / 16;
    while (pos < chars) {
      token.Clear();
      if (pos == chars / 2) {
        for (int32_t k = 0; k < longWord; ++k)
          token.AddChar(u'w', pos++);
      } else {
        for (char16_t ch : std::u16string(u"word  "))
          token.AddChar(ch, pos++);
      }
      s->AppendToken(token);
      if (!oneRun) s->StartFontRun(pos % 12 < 6 ? bold : plain);
    }
    doc.AddSection(s, pos);
    int32_t maxWidth = 0, cursor = 0;
    auto start = std::chrono::steady_clock::now();
    doc.Layout(&canvas, 0, width, 800, 0, maxWidth, cursor);
    times.push_back(Seconds(start));
    PropStack.Clear();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median time of laying out a wiki table of Rows rows of four cells (a header row, a
// row-spanning cell every tenth row, links and numbers) at Width; Cells gets the number of
// cells.
double WikiTableTime(int32_t rows, int32_t width, int runs, TCanvas& canvas, int32_t& cells) {
  std::string html =
      "<style>table.wikitable{margin:1em 1em 1em 0;background:#f9f9f9;border:1px #aaa solid;"
      "border-collapse:collapse}table.wikitable th,table.wikitable td{border:1px #aaa solid;"
      "padding: 0.2em}</style><table class=\"wikitable\"><tr><th>Rank</th><th>Name</th>"
      "<th>Country</th><th>Population</th></tr>\n";
  cells = 4;
  for (int32_t r = 1; r < rows; ++r) {
    html += "<tr><td>" + std::to_string(r) + "</td>";
    if (r % 10 == 1)
      html += "<td rowspan=\"2\"><a href=\"/wiki/City\">City " + std::to_string(r) + "</a></td>";
    else if (r % 10 != 2)
      html += "<td><a href=\"/wiki/Town\">Town of " + std::to_string(r) + "</a></td>";
    html += "<td>Country name</td><td align=\"right\">" + std::to_string(r * 7919) + "</td></tr>\n";
    cells += r % 10 == 2 ? 3 : 4;
  }
  html += "</table>";
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    TSectionList doc(nullptr);
    doc.ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF, false,
                      true, 0, 5, 10);
    ParseHtmlDocument(html, &doc, THtmlParseEvents());
    int32_t maxWidth = 0, cursor = 0;
    auto start = std::chrono::steady_clock::now();
    doc.Layout(&canvas, 0, width, 800, 0, maxWidth, cursor);
    times.push_back(Seconds(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

} // namespace

int main() {
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  const int32_t width = 1024;
  size_t bytes1 = 0, bytes2 = 0;
  int32_t height1 = 0, height2 = 0;
  const double t1 = LayoutTime(1 << 20, width, 5, canvas, bytes1, height1);
  const double t2 = LayoutTime(2 << 20, width, 5, canvas, bytes2, height2);
  const double mb1 = bytes1 / 1048576.0, mb2 = bytes2 / 1048576.0;
  std::printf("layout of %.2f MB of HTML at %d pixels: %.1f ms (%.1f ms per MB), %d pixels tall\n",
              mb1, width, t1 * 1000, t1 * 1000 / mb1, height1);
  std::printf("layout of %.2f MB of HTML at %d pixels: %.1f ms (%.1f ms per MB), %d pixels tall\n",
              mb2, width, t2 * 1000, t2 * 1000 / mb2, height2);
  std::printf("ratio of 2 MB to 1 MB layout time: %.2f\n", t2 / t1);
  for (bool oneRun : {false, true}) {
    const double p1 = ParagraphTime(1 << 19, width, 5, canvas, oneRun);
    const double p2 = ParagraphTime(1 << 20, width, 5, canvas, oneRun);
    std::printf("one paragraph (%s) of 512 K characters: %.1f ms; of 1 M characters: %.1f ms; "
                "ratio %.2f\n",
                oneRun ? "one font" : "font runs of 6 characters", p1 * 1000, p2 * 1000, p2 / p1);
  }
  int32_t cells1 = 0, cells2 = 0;
  const double w1 = WikiTableTime(2000, width, 5, canvas, cells1);
  const double w2 = WikiTableTime(4000, width, 5, canvas, cells2);
  std::printf("wiki table of 2000 rows (%d cells): %.1f ms, %.2f us per cell\n", cells1, w1 * 1000,
              w1 * 1e6 / cells1);
  std::printf("wiki table of 4000 rows (%d cells): %.1f ms, %.2f us per cell; ratio of time per "
              "cell %.2f\n",
              cells2, w2 * 1000, w2 * 1e6 / cells2, (w2 / cells2) / (w1 / cells1));
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  return 0;
}
