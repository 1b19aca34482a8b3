// TPngRowWriter over libpng (see PngRows.h). libpng reports errors by a long jump back to
// the set-up point: every call into it goes through the small functions below, which hold
// no object with a destructor between the jump and its target.
#include "tools/vellumor-shot/PngRows.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

struct TPngRowWriter::TState {
  std::string FileName;
  FILE* File = nullptr;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  int64_t Width = 0, Height = 0, Written = 0;
  bool Failed = false, Finished = false;
  std::vector<png_byte> Row;
};

namespace {

// The libpng calls of each step; false when libpng reported an error.
bool WriteHeader(png_structp png, png_infop info, FILE* file, png_uint_32 width,
                 png_uint_32 height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool WriteRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool WriteEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// Removes an unfinished picture; only a regular file, never a device or other special file
// that was named as the output.
void RemoveUnfinished(const std::string& fileName) {
  std::error_code error;
  if (std::filesystem::is_regular_file(fileName, error)) std::filesystem::remove(fileName, error);
}

// libpng's warnings (none expected for the pictures written here) are not printed.
void IgnoreWarning(png_structp, png_const_charp) {}

} // namespace

TPngRowWriter::TPngRowWriter() : FState(std::make_unique<TState>()) {}

TPngRowWriter::~TPngRowWriter() {
  TState& s = *FState;
  if (s.Png) png_destroy_write_struct(&s.Png, s.Info ? &s.Info : nullptr);
  if (s.File) {
    std::fclose(s.File);
    if (!s.Finished) RemoveUnfinished(s.FileName);
  }
}

bool TPngRowWriter::Begin(const std::string& fileName, int64_t width, int64_t height) {
  TState& s = *FState;
  if (s.File || width < 1 || height < 1 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX)
    return false;
  s.File = std::fopen(fileName.c_str(), "wb");
  if (!s.File) return false;
  s.FileName = fileName;
  s.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (s.Png) s.Info = png_create_info_struct(s.Png);
  if (!s.Png || !s.Info) {
    s.Failed = true;
    return false;
  }
  // libpng refuses sizes above its default limits of a million pixels a side.
  png_set_user_limits(s.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  s.Width = width;
  s.Height = height;
  s.Row.resize(static_cast<size_t>(width) * 3);
  if (!WriteHeader(s.Png, s.Info, s.File, static_cast<png_uint_32>(width),
                   static_cast<png_uint_32>(height)))
    s.Failed = true;
  return !s.Failed;
}

bool TPngRowWriter::Rows(const uint32_t* pixels, int32_t count, int64_t stride) {
  TState& s = *FState;
  if (!s.Png || s.Failed || count < 0 || count > s.Height - s.Written) {
    s.Failed = true;
    return false;
  }
  for (int32_t r = 0; r < count; ++r) {
    const uint32_t* from = pixels + r * stride;
    png_byte* to = s.Row.data();
    for (int64_t x = 0; x < s.Width; ++x) {
      const uint32_t p = from[x];
      *to++ = static_cast<png_byte>(p >> 16);
      *to++ = static_cast<png_byte>(p >> 8);
      *to++ = static_cast<png_byte>(p);
    }
    if (!WriteRow(s.Png, s.Row.data())) {
      s.Failed = true;
      return false;
    }
    ++s.Written;
  }
  return true;
}

bool TPngRowWriter::Finish() {
  TState& s = *FState;
  if (!s.Png || s.Failed || s.Written != s.Height || !WriteEnd(s.Png, s.Info)) {
    s.Failed = true;
    return false;
  }
  png_destroy_write_struct(&s.Png, &s.Info);
  s.Png = nullptr;
  s.Info = nullptr;
  const bool closed = std::fclose(s.File) == 0;
  s.File = nullptr;
  if (!closed) {
    RemoveUnfinished(s.FileName);
    s.Failed = true;
    return false;
  }
  s.Finished = true;
  return true;
}
