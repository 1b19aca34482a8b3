// The pieces of a dump's XML: a text between two tags, a tag, a comment, a CDATA section or
// a processing instruction. The XML library gathers each piece whole (with the copies it
// makes while it grows) before the import sees any of it, so one piece of a gigabyte would
// ask for several. The watch follows the bytes handed to the library and ends the reading
// at the first piece longer than a bound, before the library holds more than that; the rest
// of that piece is then read (and dropped) to tell its whole length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class TDumpPieceWatch {
public:
  // Limit: the longest piece let through. Stopped: asked while the rest of a long piece is
  // read; true ends that reading (may be empty).
  TDumpPieceWatch(uint64_t Limit, std::function<bool()> Stopped = nullptr);

  // Sees the next Length bytes of the document, from a place where a piece begins (the
  // first call, or the one after Restart). False when a piece went past the limit in them.
  bool See(const char* Data, size_t Length);
  // After See said false: the bytes after those seen, until it returns false (the long
  // piece has ended, or a stop was asked for).
  bool ReadOn(const char* Data, size_t Length);
  // Takes the next bytes as the beginning of a piece (the text after the root element's
  // start tag: the bytes before may be of the document type, whose declarations are not
  // read as pieces).
  void Restart();

  // The length in bytes of the piece that went past the limit, as far as it was read (0
  // while none did), and whether it was read to its end.
  uint64_t LongPiece() const { return FLongPiece ? FLength : 0; }
  bool Measured() const { return FMeasured; }
  // Whether the long piece is a text between tags.
  bool LongText() const { return FLongPiece && FLongState == Text; }

private:
  enum TState : uint8_t { Text, Open, Tag, Comment, CData, Instruction };
  // Reads the bytes from Data to End, counting those of the current piece, and returns where
  // it stops: after the piece's last byte (Ended), or at End while the piece goes on.
  const char* Scan(const char* Data, const char* End, bool& Ended);

  uint64_t FLimit;
  std::function<bool()> FStopped;
  TState FState = Text;
  // The bytes of the current piece so far.
  uint64_t FLength = 0;
  // In Open: the bytes after "<" so far (of "!--", "![CDATA[" or "?").
  char FOpening[8] = {};
  size_t FOpened = 0;
  // The last two bytes, for the ends "-->", "]]>" and "?>".
  char FLast[2] = {};
  // The kind of the piece that ended last.
  TState FEndedKind = Text;
  bool FLongPiece = false;
  TState FLongState = Text;
  bool FMeasured = false;
};
