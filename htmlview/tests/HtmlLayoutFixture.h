// A document built the way the parser builds one: element styles made by hand, paragraphs
// filled through their own operations and blocks added to their containers, laid out on
// a screen context with the window system's fonts.
#pragma once

#include "htmlview/HtmlLayout.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LayoutFixture : public ::testing::Test {
protected:
  LayoutFixture() {
    dc = GetDC(nullptr);
    canvas.SetHandle(dc);
    doc = std::make_unique<TSectionList>(nullptr);
    root = Style("default", {});
    PropStack.Clear();
    auto* top = new TProperties();
    top->CopyValuesFrom(*root);
    PropStack.Add(top);
  }
  ~LayoutFixture() override {
    doc.reset();
    PropStack.Clear();
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
  }

  // An element's style: Arial 12 points, black, then the given declarations.
  TProperties* Style(const std::string& tag,
                     std::initializer_list<std::pair<const char*, const char*>> declarations) {
    auto p = std::make_unique<TProperties>();
    p->tag = tag;
    p->values[piFontFamily] = "Arial";
    p->values[piFontSize] = 12.0;
    p->values[piColor] = 0;
    p->defaultFontName = "Arial";
    for (const auto& [name, value] : declarations)
      p->SetByName(name, value);
    p->MakeFont();
    styles.push_back(std::move(p));
    return styles.back().get();
  }

  // A finished paragraph of Text (source positions from 0) in Properties (the plain style
  // when none), added to Cell (the document when none).
  TSection* Para(const std::u16string& text, TProperties* properties = nullptr,
                 TCellBasic* cell = nullptr, bool preformatted = false) {
    if (!properties) properties = Style("p", {});
    TSection* s = preformatted ? new TPreFormated(doc.get(), true, nullptr, properties, nullptr)
                               : new TSection(doc.get(), true, nullptr, properties, nullptr);
    Fill(s, text);
    (cell ? cell : doc.get())->AddSection(s, static_cast<int32_t>(text.size()));
    return s;
  }

  static void Fill(TSection* s, const std::u16string& text) {
    TokenObj token;
    for (size_t i = 0; i < text.size(); ++i)
      token.AddChar(text[i], static_cast<int32_t>(i));
    s->AppendToken(token);
  }

  // A block of Properties added to Cell (the document when none).
  TBlock* Block(TProperties* properties, TCellBasic* cell = nullptr) {
    TCellBasic* home = cell ? cell : doc.get();
    auto* b = new TBlock(doc.get(), nullptr, home, properties);
    home->AddSection(b, 0);
    return b;
  }

  // Lays the document out at Width; answers its height.
  int32_t Layout(int32_t width) {
    maxWidth = 0;
    int32_t cursor = 0;
    return doc->Layout(&canvas, 0, width, 600, 0, maxWidth, cursor);
  }

  // The width of Text in the plain paragraph font.
  int32_t W(const std::u16string& text) {
    TProperties* p = Style("p", {});
    auto font = p->MakeFont();
    SelectFontWithSpacing(font.get(), &canvas);
    canvas.RequiredState(csHandleValid | csFontValid);
    SIZE size{0, 0};
    GetTextExtentExPointW(canvas.GetHandle(), text.data(), static_cast<int>(text.size()), 0,
                          nullptr, nullptr, &size);
    return size.cx;
  }

  // The line height of the plain paragraph font: the unit of vertical results.
  int32_t LineH() {
    auto font = Style("p", {})->MakeFont();
    return font->height + font->externalLeading;
  }

  // The characters of each line with text.
  static std::vector<std::u16string> Lines(const TSection* s) {
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < s->LineList.GetCount(); ++i) {
      const LineRec* l = s->Line(i);
      if (l->CharCount > 0) lines.push_back(s->Text.substr(l->FirstChar, l->CharCount));
    }
    return lines;
  }

  HDC dc;
  TCanvas canvas;
  std::unique_ptr<TSectionList> doc;
  std::vector<std::unique_ptr<TProperties>> styles;
  TProperties* root;
  int32_t maxWidth = 0;
};
