// Documents with images: the viewer's image-request event answered from a table of GIF
// pictures made by the test (or left pending, or unanswered so that the missing-image
// picture shows), an image cache, and paragraphs holding images made from attributes.
#pragma once

#include "GifDecoderTestFiles.h"
#include "HtmlLayoutFixture.h"

#include "htmlview/GifAnimation.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlParser.h"

#include <cstdlib>
#include <map>
#include <set>

// A GIF of Width x Height with Frames frames, frame n filled with colour First + n of the
// table (red, green, blue, white), each shown 10 hundredths of a second.
inline std::string SolidGif(int width, int height, int frames = 1, int first = 0) {
  using namespace giftest;
  std::string s = Header(width, height, {0xFF0000, 0x00A000, 0x0000FF, 0xFFFFFF});
  if (frames > 1) s += Netscape(0);
  for (int n = 0; n < frames; ++n) {
    Frame f;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<size_t>(width * height), static_cast<uint8_t>((first + n) % 4));
    f.hasControl = frames > 1;
    f.delay = 10;
    s += ImageBlock(f);
  }
  s += ';';
  return s;
}

// One attribute of a tag: its symbol and value text (the number is read from the text).
struct Attr {
  THtmlSymbol symbol;
  std::string text;
};

// A new stream holding the picture Pictures keeps under Src; null when it keeps none.
inline TMemoryStream* PictureStream(const std::map<std::string, std::string>& pictures,
                                    const std::string& src) {
  const auto it = pictures.find(src);
  if (it == pictures.end()) return nullptr;
  auto* stream = new TMemoryStream();
  stream->WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
  stream->SetPosition(0);
  return stream;
}

inline std::unique_ptr<TAttributeList> Attrs(std::initializer_list<Attr> list) {
  auto attributes = std::make_unique<TAttributeList>();
  for (const Attr& a : list)
    attributes->Add(new TAttribute(a.symbol,
                                   static_cast<int32_t>(std::strtol(a.text.c_str(), nullptr, 10)),
                                   std::string(), a.text, 65001));
  return attributes;
}

class ImageFixture : public LayoutFixture {
protected:
  ImageFixture() {
    doc->ImageCache = &cache;
    doc->ImagesOn = true;
    doc->OnImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
      requests.push_back(src);
      if (pending.count(src)) {
        stream = PendingImageStream();
        return;
      }
      if (TMemoryStream* picture = PictureStream(pictures, src)) stream = picture;
    };
    // Names the host leaves to the viewer are looked for as files, and none exists.
    doc->ExpandUrlName = [](const std::string& name) { return "/nonexistent/" + name; };
  }
  // The images release their cache entries as they go: the document goes first.
  ~ImageFixture() override { doc.reset(); }

  // A paragraph of Before, an image of Attributes and After, added to the document; Link
  // (when given) is the link the paragraph starts in.
  TSection* ImagePara(const std::u16string& before, std::unique_ptr<TAttributeList> attributes,
                      const std::u16string& after = u"", TUrlTarget* link = nullptr,
                      TProperties* properties = nullptr) {
    auto* s =
        new TSection(doc.get(), true, link, properties ? properties : Style("p", {}), nullptr);
    Fill(s, before);
    lastImage = s->InsertImage(attributes.get(), doc.get(), static_cast<int32_t>(before.size()));
    TokenObj token;
    for (size_t i = 0; i < after.size(); ++i)
      token.AddChar(after[i], static_cast<int32_t>(before.size() + 1 + i));
    s->AppendToken(token);
    doc->AddSection(s, static_cast<int32_t>(before.size() + after.size() + 1));
    return s;
  }

  // An image of Attributes loaded and sized in AvailWidth x AvailHeight outside a paragraph.
  std::unique_ptr<TImageObj> Sized(std::initializer_list<Attr> list, int32_t availWidth = 400,
                                   int32_t availHeight = 300, TFontObj* run = nullptr) {
    auto attributes = Attrs(list);
    auto image = std::make_unique<TImageObj>(doc.get(), attributes.get(), 0);
    image->LoadAndSize(doc.get(), &canvas, run, availWidth, availHeight);
    return image;
  }

  TStringBitmapList cache;
  std::map<std::string, std::string> pictures;
  std::set<std::string> pending;
  std::vector<std::string> requests;
  TImageObj* lastImage = nullptr;
};
