// The watch over the lengths of a dump's pieces: a small scanner of XML's lexical structure,
// enough to tell where one piece ends and the next begins.
#include "importer/DumpPieces.h"

#include <cstring>
#include <string_view>
#include <utility>

// Measures the pieces of a byte stream that arrives in chunks cut anywhere: state and length live
// in members, so a piece may span calls. See has Scan advance piece by piece and resets the length
// after each one within the limit. Once one exceeds it, the length is kept, and ReadOn lets Scan
// go on adding to it until the piece ends or a stop is asked for.
TDumpPieceWatch::TDumpPieceWatch(uint64_t Limit, std::function<bool()> Stopped)
    : FLimit(Limit), FStopped(std::move(Stopped)) {}

// FLongPiece and FMeasured stay as they are: only the position inside a piece is forgotten.
void TDumpPieceWatch::Restart() {
  FState = Text;
  FLength = 0;
  FOpened = 0;
  FLast[0] = FLast[1] = 0;
}

const char* TDumpPieceWatch::Scan(const char* Data, const char* End, bool& Ended) {
  const auto find = [End](const char* From, char C) {
    const void* at = std::memchr(From, C, static_cast<size_t>(End - From));
    return at != nullptr ? static_cast<const char*>(at) : End;
  };
  Ended = false;
  const char* p = Data;
  while (p < End) {
    switch (FState) {
    case Text: {
      // A text ends where markup begins.
      const char* lt = find(p, '<');
      FLength += static_cast<uint64_t>(lt - p);
      if (lt == End) return End;
      FEndedKind = Text;
      FState = Open;
      FOpened = 0;
      Ended = true;
      return lt + 1;
    }
    case Open: {
      // The bytes after "<" tell which piece this is.
      static constexpr std::string_view Openings[] = {"!--", "![CDATA[", "?"};
      const char c = *p++;
      // FOpening cannot overflow: bytes are gathered only while they still begin one of Openings,
      // the longest of which has 8. "<!D" fits none at its second byte and becomes a Tag.
      FOpening[FOpened++] = c;
      ++FLength;
      const std::string_view opened(FOpening, FOpened);
      bool prefix = false;
      for (const std::string_view opening : Openings) {
        if (opened == opening) {
          FState = opening[0] == '?' ? Instruction : opening[1] == '-' ? Comment : CData;
          // Cleared so that the opening's own bytes cannot serve the end: in "<!-->" the ">" does
          // not close the comment.
          FLast[0] = FLast[1] = 0;
          break;
        }
        prefix = prefix || opening.starts_with(opened);
      }
      if (FState == Open && !prefix) {
        FState = Tag;
        if (c == '>') {
          FEndedKind = Tag;
          FState = Text;
          Ended = true;
          return p;
        }
      }
      break;
    }
    case Tag: {
      const char* gt = find(p, '>');
      FLength += static_cast<uint64_t>(gt - p);
      if (gt == End) return End;
      ++FLength;
      FEndedKind = Tag;
      FState = Text;
      Ended = true;
      return gt + 1;
    }
    case Comment:
    case CData:
    case Instruction: {
      const char closing = FState == Comment ? '-' : FState == CData ? ']' : '?';
      const char c = *p++;
      ++FLength;
      const bool ends =
          c == '>' && FLast[1] == closing && (FState == Instruction || FLast[0] == closing);
      FLast[0] = FLast[1];
      FLast[1] = c;
      if (ends) {
        FEndedKind = FState;
        FState = Text;
        Ended = true;
        return p;
      }
      break;
    }
    }
  }
  return End;
}

bool TDumpPieceWatch::See(const char* Data, size_t Length) {
  const char* end = Data + Length;
  while (Data < end) {
    bool ended = false;
    const char* next = Scan(Data, end, ended);
    if (FLength > FLimit) {
      FLongPiece = true;
      // When the piece has ended, FState already belongs to the next one, so the kind comes from
      // FEndedKind.
      FLongState = ended ? FEndedKind : FState;
      FMeasured = ended;
      return false;
    }
    // The "<" that ends a text begins the next piece.
    if (ended) FLength = FState == Open ? 1 : 0;
    Data = next;
  }
  return true;
}

bool TDumpPieceWatch::ReadOn(const char* Data, size_t Length) {
  // A piece that ended within See's bytes is measured already; scanning on would add the next
  // piece to its length.
  if (FMeasured || (FStopped && FStopped())) return false;
  bool ended = false;
  Scan(Data, Data + Length, ended);
  FMeasured = ended;
  return !ended;
}
