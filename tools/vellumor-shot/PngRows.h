// A PNG file written row by row: the header when the picture's size is known, then the rows
// from the top as they are drawn, so that a picture of any height needs memory for one row
// only. 24-bit colour without alpha, from pixels 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TPngRowWriter {
public:
  TPngRowWriter();
  ~TPngRowWriter();
  TPngRowWriter(const TPngRowWriter&) = delete;
  TPngRowWriter& operator=(const TPngRowWriter&) = delete;

  // Creates FileName and writes the header of a Width x Height picture; false when the file
  // cannot be created or written, or a size is below 1 or above the format's 2^31-1.
  bool Begin(const std::string& fileName, int64_t width, int64_t height);
  // Writes Count rows of Width pixels each, Stride pixels apart; false when the file cannot
  // be written or more rows are given than the header announced.
  bool Rows(const uint32_t* pixels, int32_t count, int64_t stride);
  // Ends the file after the last row; false when rows are missing or the file cannot be
  // completed. A writer given up before Finish removes its unfinished file (a regular
  // file only: a device named as the output stays).
  bool Finish();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
