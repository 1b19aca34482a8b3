// For the tests of published properties in form files: a component of a class read from a
// few property lines, checked, written with its form, read back into a new form and
// checked again; writing that form once more gives the same bytes.
#pragma once

#include "platform/framework/FormFiles.h"
#include "platform/framework/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One class's published properties: the class, the lines of a form file that set them
// (children of the component may follow as nested objects) and the check of a component
// that holds the values.
struct TPropertyCase {
  std::string Class;
  std::string Lines;
  std::function<void(TComponent* probe)> Check;
};

// The component as a T (a test failure when it is none).
template <class T>
T* As(TComponent* c) {
  auto* typed = dynamic_cast<T*>(c);
  EXPECT_NE(typed, nullptr);
  return typed;
}

// The items of a string list, byte or wide.
template <class L>
std::vector<typename L::StringType> ListItems(L* list) {
  std::vector<typename L::StringType> items;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    items.push_back(list->Get(i));
  return items;
}

// The bytes a memory stream holds.
inline std::string BytesOf(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.GetMemory()),
                     static_cast<size_t>(stream.GetSize()));
}

inline std::string ComponentStreamBytes(TComponent* root) {
  TMemoryStream stream;
  WriteComponentStream(&stream, root);
  return BytesOf(stream);
}

// Bytes as a form file's binary value: "{", their hexadecimal digits, 32 bytes a line, "}".
inline std::string BinaryValue(const std::string& bytes) {
  std::string text = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) text += "\n  ";
    text += IntToHex(static_cast<uint8_t>(bytes[i]), 2);
  }
  return text + "}";
}

// A bitmap's data (its BMP file) and a picture's data (its graphic's class and data) as
// form-file values.
inline std::string BitmapValue(TBitmap* bitmap) {
  TMemoryStream stream;
  bitmap->SaveToStream(&stream);
  return BinaryValue(BytesOf(stream));
}
inline std::string PictureValue(TPicture* picture) {
  TMemoryStream stream;
  picture->WriteData(&stream);
  return BinaryValue(BytesOf(stream));
}

// A glyph of images side by side, each size x size pixels: a square of the image's own
// colour on an olive ground, every pixel of the square a little different.
inline void PatternGlyph(TBitmap* glyph, int images, int size) {
  const uint32_t colours[] = {0xC00000, 0x00A000, 0x0000C0, 0x808080};
  std::vector<uint32_t> pixels(static_cast<size_t>(images * size * size), 0x808000);
  for (int i = 0; i < images; ++i)
    for (int y = 2; y < size - 2; ++y)
      for (int x = 2; x < size - 2; ++x)
        pixels[static_cast<size_t>(y * images * size + i * size + x)] =
            colours[i % 4] + static_cast<uint32_t>(x + y * 3);
  glyph->SetPixels(images * size, size, pixels.data());
}

inline void ReadComponentBytes(const std::string& bytes, TComponent* root) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  ReadComponentStream(&stream, root);
}

// The case's component, "Probe", inside a root of class rootClass made by makeRoot: read from
// the text, written, read again into a second root; both are checked.
inline void ExpectPropertiesRoundTrip(const std::string& rootClass,
                                      const std::function<std::unique_ptr<TComponent>()>& makeRoot,
                                      const TPropertyCase& c) {
  SCOPED_TRACE(c.Class);
  TMemoryStream text;
  ObjectTextToBinary("object Root: " + rootClass + "\n object Probe: " + c.Class + "\n" + c.Lines +
                         "\n end\nend",
                     &text);
  text.Seek(0, TSeekOrigin::soBeginning);
  std::unique_ptr<TComponent> first = makeRoot();
  ReadComponentStream(&text, first.get());
  TComponent* probe = first->FindComponent("Probe");
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(StreamClassName(probe), c.Class);
  c.Check(probe);
  const std::string written = ComponentStreamBytes(first.get());
  std::unique_ptr<TComponent> second = makeRoot();
  ReadComponentBytes(written, second.get());
  ASSERT_NE(second->FindComponent("Probe"), nullptr);
  c.Check(second->FindComponent("Probe"));
  EXPECT_EQ(ComponentStreamBytes(second.get()), written);
}
