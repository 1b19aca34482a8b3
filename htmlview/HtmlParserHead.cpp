// The parser's elements that make no boxes: META (the page's character set), BASE, LINK
// (linked style sheets), STYLE (embedded sheets), BGSOUND, SCRIPT and MAP with AREA. They
// give the document its base address, character set, style rules and image maps, or hand
// content to the program through the parse events.
#include "htmlview/CssParser.h"
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

THtmlParseState& P = HtmlParse;

std::string AttributeText(THtmlSymbol symbol) {
  TAttribute* a = nullptr;
  return HtmlScan.attributes->Find(symbol, a) ? a->text : std::string();
}

TObject* Viewer() {
  return P.document ? P.document->Viewer : nullptr;
}

std::string StreamText(TStream* stream) {
  TMemoryStream memory;
  memory.LoadFromStream(stream);
  return std::string(static_cast<const char*>(memory.GetMemory()),
                     static_cast<size_t>(memory.GetSize()));
}

// The folder part of an address or file name: everything up to and including its last
// path separator or colon.
std::string FolderOf(const std::string& name) {
  const size_t at = name.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

// Reads the style sheet a LINK names into the document's sheet. A sheet that cannot be
// found, loaded or read is ignored.
void LoadLinkedSheet(const std::string& href) {
  try {
    std::string text;
    std::string base;
    TStream* stream = nullptr;
    if (P.events.onStreamRequest) P.events.onStreamRequest(Viewer(), href, stream);
    if (stream) {
      text = StreamText(stream);
    } else {
      const std::string file = P.events.expandUrlName ? P.events.expandUrlName(href) : href;
      base = FolderOf(file);
      if (FileExists(file)) {
        TMemoryStream memory;
        memory.LoadFromFile(file);
        text = StreamText(&memory);
      }
    }
    if (text.empty()) return;
    // Every line break reads as one CR and a tab as a blank.
    size_t at = 0;
    auto next = [&]() -> char {
      while (at < text.size()) {
        const char c = text[at++];
        if (c == '\n') {
          if (at < 2 || text[at - 2] != '\r') return '\r';
          continue;
        }
        return c == '\t' ? ' ' : c;
      }
      return 0;
    };
    auto peek = [&]() -> char {
      const size_t saved = at;
      const char c = next();
      at = saved;
      return c;
    };
    char first = next();
    ParseStyleSheet(P.document->StyleSheet.get(), first, next, true, base, peek);
  } catch (const std::exception&) {
    // A sheet that fails to load or read leaves the page as it is.
  }
}

} // namespace

void ParseMeta() {
  const std::string httpEquiv = AttributeText(symHttpEquivAttr);
  const std::string name = AttributeText(symNameAttr);
  const std::string content = AttributeText(symContentAttr);
  if (!HtmlScan.charsetFixed && SameText(httpEquiv, "content-type")) {
    uint8_t charset = 0;
    int32_t codePage = 0;
    if (FindCharsetName(content, charset, codePage))
      ApplyCharset(TopProps(), charset, codePage);
    else if (LowerCase(content).find("utf-8") != std::string::npos)
      TopProps()->SetUtf8();
  }
  if (P.events.onMeta) P.events.onMeta(Viewer(), httpEquiv, name, content);
  NextSymbol();
}

void ParseBase() {
  TAttribute* a = nullptr;
  if (HtmlScan.attributes->Find(symHrefAttr, a)) P.base = a->text;
  if (HtmlScan.attributes->Find(symTargetAttr, a)) P.baseTarget = a->text;
  NextSymbol();
}

void ParseLinkTag() {
  const std::string href = AttributeText(symHrefAttr);
  const std::string rel = AttributeText(symRelAttr);
  const std::string rev = AttributeText(symRevAttr);
  if (SameText(rel, "stylesheet") && !href.empty()) LoadLinkedSheet(href);
  if (P.events.onLink) P.events.onLink(Viewer(), rel, rev, href);
  NextSymbol();
}

void ParseBackgroundSound() {
  TAttribute* src = nullptr;
  if (P.events.onSoundRequest && HtmlScan.attributes->Find(symSrcAttr, src)) {
    TAttribute* loop = nullptr;
    const int32_t count = HtmlScan.attributes->Find(symLoopAttr, loop) ? loop->value : 1;
    P.events.onSoundRequest(Viewer(), src->text, count, false);
  }
  NextSymbol();
}

void ParseStyleElement() {
  // The tag left its ">" current: the sheet starts with the character after it and ends
  // at the first "<", normally that of the end tag, which the next symbol then reads.
  ReadChar();
  char first = HtmlScan.ch;
  ParseStyleSheet(
      P.document->StyleSheet.get(), first,
      [] {
        ReadChar();
        return HtmlScan.ch;
      },
      false, "", [] { return static_cast<char>(PeekByte()); });
  const char c = HtmlScan.ch;
  HtmlScan.chUpper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  NextSymbol();
}

void ParseScript() {
  const std::string language = AttributeText(symLanguageAttr);
  const std::string name = AttributeText(symNameAttr);
  const bool keep = static_cast<bool>(P.events.onScript);
  // With a handler the text is read raw, so that a comment in it stays part of it.
  struct RawMode {
    explicit RawMode(bool on) { HtmlScan.rawMode = on; }
    ~RawMode() { HtmlScan.rawMode = false; }
  } raw(keep);
  std::string text;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (HtmlScan.ch == '>') ReadCharSkipping();
  for (;;) {
    const char c = HtmlScan.ch;
    if (c == 0) break;
    if (c == '\r') {
      text += "\r\n";
      ReadCharSkipping();
    } else if (c != '<') {
      while (HtmlScan.ch != 0 && HtmlScan.ch != '\r' && HtmlScan.ch != '<') {
        text += HtmlScan.ch;
        ReadCharSkipping();
      }
    } else {
      std::string collected = "<";
      ReadCharSkipping();
      while (HtmlScan.ch == '/' || isLetter(HtmlScan.ch)) {
        collected += HtmlScan.ch;
        ReadCharSkipping();
      }
      if (SameText(collected, "</script")) {
        HtmlScan.rawMode = false;
        while (HtmlScan.ch != '>' && HtmlScan.ch != 0)
          ReadCharSkipping();
        if (HtmlScan.ch == '>') ReadCharSkipping();
        break;
      }
      text += collected;
      for (int k = 0; k < 6 && HtmlScan.ch != '>' && HtmlScan.ch != 0 && HtmlScan.ch != '<'; ++k) {
        text += HtmlScan.ch == '\r' ? ' ' : HtmlScan.ch;
        ReadCharSkipping();
      }
      if (HtmlScan.ch == '>') {
        text += '>';
        ReadCharSkipping();
      }
    }
  }
  if (keep) P.events.onScript(Viewer(), name, language, text);
}

std::unique_ptr<TMapItem> ReadMap() {
  auto item = std::make_unique<TMapItem>();
  item->mapName = UpperCase(AttributeText(symNameAttr));
  NextSymbol();
  int32_t others = 0;
  while (HtmlScan.symbol != symMapEnd && HtmlScan.symbol != symEof) {
    if (HtmlScan.symbol == symArea)
      item->AddArea(HtmlScan.attributes.get());
    else if (HtmlScan.symbol != symText && ++others == 3)
      break;
    NextSymbol();
  }
  if (HtmlScan.symbol != symMapEnd) return nullptr;
  return item;
}

void ParseMap() {
  KeepMap(ReadMap());
  NextSymbol();
}

void KeepMap(std::unique_ptr<TMapItem> map) {
  if (map) P.document->ImageMaps.Add(map.release());
}
