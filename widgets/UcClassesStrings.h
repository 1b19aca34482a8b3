// The widget layer's wide string lists and file stream: TUcStrings, the wide list that
// every wide control shows as its items or lines; TUcStringList, the free-standing wide
// list; TAnsiStringsForWideStringsAdapter, a byte-string view of a wide list in a code
// page; TUcFileStream, a file opened by wide name; and the detection of a text file's
// encoding by its signature. Text files are read as UTF-16 (FF FE or FE FF), UTF-8
// (EF BB BF) or ANSI (no signature), and written as UTF-16 little-endian with FF FE.
//
// They need no window: programs without one (the import tool) use them as they are. The
// lists' stored forms in form streams are read by DefineUcStringsProperties (UcClasses).
#pragma once

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <string>

// A file opened by wide name: mode fmCreate (0xFFFF) creates or truncates it, any other
// mode opens an existing file (WideFileOpen). Failure raises EFCreateError "Cannot
// create file "%s". %s" or EFOpenError "Cannot open file "%s". %s" with the full name
// and the system's error text. Closes the file when freed.
class TUcFileStream : public THandleStream {
public:
  TUcFileStream(const std::u16string& fileName, uint16_t mode);
  ~TUcFileStream() override;
};

// A byte-string list that can load and save its text in a given code page.
class TAnsiStrings : public TStrings {
public:
  // Replaces the contents by the rest of stream read as text in codePage.
  virtual void LoadFromStreamInCodePage(TStream* stream, UINT codePage) = 0;
  // Writes the whole text in codePage.
  virtual void SaveToStreamInCodePage(TStream* stream, UINT codePage) = 0;
};

enum class StreamTextEncoding { AnsiText = 0, Utf16LE = 1, Utf16BE = 2, Utf8Text = 3 };

// The encoding of the text from the stream's position on, by its signature: FF FE
// Utf16LE and FE FF Utf16BE (the two bytes consumed), EF BB BF Utf8Text (the three
// consumed), anything else AnsiText with the stream where it was.
StreamTextEncoding DetectStreamEncoding(TStream* stream);

class TAnsiStringsForWideStringsAdapter;

// The wide string list of the layer: loads text files by signature and saves them as
// UTF-16 little-endian with FF FE; AnsiStrings shows the items as byte strings of the
// system ANSI code page.
class TUcStrings : public TWideStrings {
public:
  TUcStrings();
  ~TUcStrings() override;

  // The byte-string view of this list (owned by the list).
  TAnsiStrings* GetAnsiStrings() const;
  // Copies value into the byte-string view, so this list receives its items widened.
  void SetAnsiStrings(TStrings* value);
  StreamTextEncoding GetLastFileEncoding() const { return FLastFileEncoding; }
  void SetLastFileEncoding(StreamTextEncoding encoding) { FLastFileEncoding = encoding; }

  // Reads the file (open mode fmOpenRead | fmShareDenyWrite) by its signature and
  // remembers the encoding found in LastFileEncoding.
  void LoadFromFile(const std::u16string& fileName) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToFile(const std::u16string& fileName) override;
  void SaveToStream(TStream* stream) override;
  // Sets the text from the rest of stream, in the encoding its signature names when
  // detect is set, else as UTF-16 little-endian. Never fails on content.
  virtual void LoadFromStreamWithSignature(TStream* stream, bool detect);
  // Writes the text as UTF-16 little-endian, after FF FE when signature is set.
  virtual void SaveToStreamWithSignature(TStream* stream, bool signature);

private:
  std::unique_ptr<TAnsiStringsForWideStringsAdapter> FAnsiStrings;
  StreamTextEncoding FLastFileEncoding = StreamTextEncoding::Utf16LE;
};

// A byte-string view onto a wide list: every operation goes to the wide list, strings
// converted in EffectiveCodePage.
class TAnsiStringsForWideStringsAdapter : public TAnsiStrings {
public:
  // codePage 0 means the system ANSI code page the layer started with.
  explicit TAnsiStringsForWideStringsAdapter(TUcStrings* wideStrings, UINT codePage = 0)
      : FWideStrings(wideStrings), FAdapterCodePage(codePage) {}

  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  TObject* GetObject(int32_t index) const override;
  void Put(int32_t index, const std::string& s) override;
  void PutObject(int32_t index, TObject* object) override;
  // Passes the outermost update of this view on to the wide list.
  void SetUpdateState(bool updating) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, const std::string& s) override;
  void LoadFromStreamInCodePage(TStream* stream, UINT codePage) override;
  void SaveToStreamInCodePage(TStream* stream, UINT codePage) override;

  UINT EffectiveCodePage() const;

private:
  TUcStrings* FWideStrings; // not owned
  UINT FAdapterCodePage;
};

// The free-standing wide string list: sorted or not, with a duplicates rule, locale
// comparison with or without case, Find, Sort, CustomSort and change events.
class TUcStringList : public TStringListOf<TUcStrings> {};
