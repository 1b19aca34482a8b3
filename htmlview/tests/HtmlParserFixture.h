// Pages parsed into a document with the viewer's default rules (Arial and Courier New at 12
// points), and the document's structure written as a short text: a block as its tag with
// its content in braces, a paragraph as its text in quotes (the final blank of a closed
// paragraph left out), a preformatted line as pre'text', a rule as rule and a page-break
// marker as page; an image or panel in a paragraph's text shows as \u0004; a table's rows
// as tr{...} with their cells as td{...} and the dummy cells of spans as "-".
#pragma once

#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutTables.h"
#include "htmlview/HtmlParser.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ParserFixture : public ::testing::Test {
protected:
  ParserFixture() {
    doc = std::make_unique<TSectionList>(nullptr);
    Reset();
  }

  // An empty document with the default rules, as the viewer hands it to a parse.
  void Reset() {
    doc->Clear();
    doc->ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF, false,
                       true, 0, 5, 10);
  }
  ~ParserFixture() override { doc.reset(); }

  void Parse(const std::string& html) { ParseHtmlDocument(html, doc.get(), events); }

  // ASCII as it is, every other character as \uXXXX.
  static std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
      if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
        out += buf;
      }
    }
    return out;
  }

  static std::string TextOf(const TSection* s) {
    std::u16string text = s->Text;
    if (!text.empty() && text.back() == u' ') text.pop_back();
    return Narrow(text);
  }

  static std::string Dump(const TCellBasic* cell) {
    std::string out;
    for (int32_t i = 0; i < cell->GetCount(); ++i) {
      if (i > 0) out += ' ';
      TSectionBase* s = cell->Section(i);
      if (auto* block = dynamic_cast<TBlock*>(s))
        out += block->ContentCell()->OwnerTag + "{" + Dump(block->ContentCell()) + "}";
      else if (auto* table = dynamic_cast<ThtmlTable*>(s))
        out += DumpRows(table);
      else if (auto* pre = dynamic_cast<TPreFormated*>(s))
        out += "pre'" + TextOf(pre) + "'";
      else if (auto* para = dynamic_cast<TSection*>(s))
        out += "'" + TextOf(para) + "'";
      else if (dynamic_cast<THorzLine*>(s))
        out += "rule";
      else if (dynamic_cast<TPage*>(s))
        out += "page";
      else
        out += "?";
    }
    return out;
  }

  static std::string DumpRows(const ThtmlTable* table) {
    std::string out;
    for (int32_t r = 0; r < table->RowCount(); ++r) {
      if (r > 0) out += ' ';
      out += "tr{";
      const TCellList* row = table->Row(r);
      for (int32_t c = 0; c < row->GetCount(); ++c) {
        if (c > 0) out += ' ';
        const TCellObj* cell = row->Cell(c);
        out += !cell || cell->IsDummy() ? "-" : "td{" + Dump(cell->Content.get()) + "}";
      }
      out += "}";
    }
    return out;
  }

  // The first table and the first table block in Cell, depth first.
  static ThtmlTable* FindTable(const TCellBasic* cell) {
    for (int32_t i = 0; i < cell->GetCount(); ++i) {
      TSectionBase* s = cell->Section(i);
      if (auto* table = dynamic_cast<ThtmlTable*>(s)) return table;
      if (auto* block = dynamic_cast<TBlock*>(s))
        if (ThtmlTable* table = FindTable(block->ContentCell())) return table;
    }
    return nullptr;
  }
  static TTableBlock* FindTableBlock(const TCellBasic* cell) {
    for (int32_t i = 0; i < cell->GetCount(); ++i) {
      if (auto* block = dynamic_cast<TTableBlock*>(cell->Section(i))) return block;
      if (auto* block = dynamic_cast<TBlock*>(cell->Section(i)))
        if (TTableBlock* found = FindTableBlock(block->ContentCell())) return found;
    }
    return nullptr;
  }
  ThtmlTable* Table() { return FindTable(doc.get()); }

  // The structure of the body's content.
  std::string Body() {
    if (doc->GetCount() != 1) return "(" + std::to_string(doc->GetCount()) + " sections)";
    auto* body = dynamic_cast<TBodyBlock*>(doc->Section(0));
    return body ? Dump(body->ContentCell()) : "(no body block)";
  }

  TBodyBlock* BodyBlock() { return dynamic_cast<TBodyBlock*>(doc->Section(0)); }

  // Every paragraph of the document in order.
  std::vector<TSection*> Paragraphs() {
    std::vector<TSection*> out;
    Collect(doc.get(), out);
    return out;
  }
  static void Collect(const TCellBasic* cell, std::vector<TSection*>& out) {
    for (int32_t i = 0; i < cell->GetCount(); ++i) {
      TSectionBase* s = cell->Section(i);
      if (auto* block = dynamic_cast<TBlock*>(s)) {
        Collect(block->ContentCell(), out);
      } else if (auto* para = dynamic_cast<TSection*>(s)) {
        out.push_back(para);
      } else if (auto* table = dynamic_cast<ThtmlTable*>(s)) {
        for (int32_t r = 0; r < table->RowCount(); ++r)
          for (int32_t c = 0; c < table->Row(r)->GetCount(); ++c)
            if (const TCellObj* cell = table->Row(r)->Cell(c); cell && !cell->IsDummy())
              Collect(cell->Content.get(), out);
      }
    }
  }

  // The first paragraph whose text contains Text.
  TSection* ParagraphWith(const std::string& text) {
    for (TSection* s : Paragraphs())
      if (Narrow(s->Text).find(text) != std::string::npos) return s;
    return nullptr;
  }

  // The font run of the character where Text starts in its paragraph.
  TFontObj* RunAt(const std::string& text) {
    TSection* s = ParagraphWith(text);
    if (!s) return nullptr;
    const auto pos = static_cast<int32_t>(Narrow(s->Text).find(text));
    int32_t index = 0;
    return s->FontRuns.RunAtPos(pos, index);
  }

  // Lays the document out at Width on a screen context.
  int32_t Layout(int32_t width) {
    HDC dc = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(dc);
    int32_t maxWidth = 0;
    int32_t cursor = 0;
    const int32_t height = doc->Layout(&canvas, 0, width, 600, 0, maxWidth, cursor);
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    return height;
  }

  std::unique_ptr<TSectionList> doc;
  THtmlParseEvents events;
};
