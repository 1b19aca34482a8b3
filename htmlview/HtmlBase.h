// The viewer's shared base: the small classes and routines that the tokenizer, the parser,
// the style model and the layout all build on.
//
// The header is organised in sections, each served by its own source file:
//   - Object lists, ids and anchors            (HtmlBaseClasses.cpp)
//   - Attributes and link targets              (HtmlBaseClasses.cpp)
//   - Character buffers with source positions  (HtmlBaseClasses.cpp)
//   - Indent manager                           (HtmlBaseClasses.cpp)
//   - Text routines and selection sinks        (HtmlBaseText.cpp)
// Images, image maps and drawing primitives join as further sections below these.
//
// Everything here runs on the user-interface thread and keeps no locks.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/win/WinGdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TCanvas;
class TProperties;

// The one-byte symbol of the HTML tokenizer (tags, attributes and special symbols); its
// members are listed with the tokenizer in htmlview/HtmlParser.h.
enum THtmlSymbol : uint8_t;

// ===========================================================================
// Object lists, ids and anchors

// A list of objects that it owns: an entry that is deleted (Delete, Clear, destruction)
// is freed; an entry that is only extracted (Extract) is not. Entries are TObject.
class TFreeList : public TList {
public:
  TFreeList() = default;
  ~TFreeList() override;

  // Appends Item; its index. Inline and without a call to Notify: an owning list acts on
  // removals only (its Notify is final), and paragraphs, cells and the property stack add
  // to such lists per element and per run.
  int32_t Add(void* item) {
    AppendUnnotified(item);
    return GetCount() - 1;
  }

protected:
  void Notify(void* item, TListNotification action) final;
};

// A target of the viewer's scrolling: a section, a form control or a character position.
class TIDObject : public TObject {
public:
  // The document Y to which the viewer scrolls for this target.
  virtual int32_t YOfObject() = 0;
};

// The two position queries that an anchor at a character position asks of its document.
// The document list (TSectionList) answers them; "nothing" is -1 and False.
class TAnchorDocument {
public:
  virtual ~TAnchorDocument() = default;
  // The document position of a source position, searching backwards when Prev is set.
  virtual int32_t DocPosOfSource(int32_t sourcePos, bool prev) = 0;
  // The point of a document position; Canvas may be none (no measuring canvas).
  virtual bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) = 0;
};

// A named anchor that is a character position of the source.
class TChPosObj : public TIDObject {
public:
  TChPosObj(TAnchorDocument* document, int32_t charPos) : document(document), charPos(charPos) {}
  // The Y of the point of the character's document position, or 0 when the character
  // cannot be placed.
  int32_t YOfObject() override;

  TAnchorDocument* document;
  int32_t charPos;
};

// The document's ids and anchor names, each with its TIDObject, looked up without regard to
// letter case. The list keeps its entries in the order they were entered and finds them
// through a hash index, so that a page with many ids is read in linear time. It owns only
// its TChPosObj entries; the other targets belong to the document's sections.
class TIDNameList : public TStringList {
public:
  explicit TIDNameList(TAnchorDocument* owner);
  ~TIDNameList() override;

  // Enters Name with Target. A name already present is replaced in place: the old object is
  // freed when it is a TChPosObj. Answers the index of the entry.
  int32_t AddObject(const std::string& name, TObject* target) override;
  // Enters Name as an anchor at source position Pos (a new TChPosObj).
  void AddChPosObject(const std::string& name, int32_t pos);
  // Frees the TChPosObj entries and empties the list. Exceptions raised while the
  // anchors are freed are swallowed, so that a damaged entry never stops a reset.
  void Clear() override;
  // The index of Name (any letter case), -1 when absent.
  int32_t IndexOf(const std::string& name) const override;
  bool Find(const std::string& name, int32_t& index) const override;

  TAnchorDocument* owner;

protected:
  void Changed() override;

private:
  // The name as the index keys it: widened and lower-cased.
  static std::u16string KeyOf(const std::string& name);
  // True when the index keys the name by its bytes with A to Z lowered (KeyAscii).
  static bool KeyedAsAscii(const std::string& name);
  // The hash of Name's key; KeyedAsAscii tells how Name is keyed.
  static uint64_t HashOf(const std::string& name, bool keyedAsAscii);
  // True when Entry and Name have the same key (NameKeyedAsAscii as for HashOf).
  static bool SameKey(const std::string& entry, const std::string& name, bool nameKeyedAsAscii);
  // The index of the first entry keyed as Name (whose key hashes to Hash), -1 when none.
  int32_t Lookup(const std::string& name, uint64_t hash, bool keyedAsAscii) const;
  // Enters entry Index, whose key hashes to Hash, in the slots (growing them when full).
  void EnterSlot(int32_t index, uint64_t hash) const;
  void RebuildIndex() const;

  // The index: an open-addressed table of entry numbers plus one (0 an empty slot), a power
  // of two in size and at most half full, and the hash of each entry's key. Names are
  // compared with the list's own strings, so an entry costs no allocation of its own.
  mutable std::vector<int32_t> FSlots;
  mutable std::vector<uint64_t> FHashes;
  mutable bool FIndexValid = true;
  bool FIndexing = false; // a change this class makes in step with its index
};

// ===========================================================================
// Attributes and link targets

// One attribute of the current tag.
class TAttribute : public TObject {
public:
  TAttribute(THtmlSymbol symbol, int32_t value, std::string name, std::string text,
             int32_t codePage)
      : symbol(symbol), name(std::move(name)), value(value), text(std::move(text)),
        codePage(codePage) {}

  THtmlSymbol symbol; // the attribute's symbol
  std::string name;   // the name as read (upper case)
  int32_t value;      // the numeric value
  std::string text;   // the value as text
  int32_t codePage;   // the code page in force when it was read
};

// The attributes of the current tag, in the order read; owns its TAttribute entries.
class TAttributeList : public TFreeList {
public:
  TAttributeList() = default;
  ~TAttributeList() override;

  TAttribute* Items(int32_t index) const { return static_cast<TAttribute*>(Get(index)); }
  // Empties the list and forgets the cached id; the style properties stay. The entries are
  // kept as spares for TakeSpare.
  void Clear();
  // An attribute object for the caller to fill and Add: one that Clear kept (its strings
  // keep their storage, their contents are left as they were) or a new one.
  std::unique_ptr<TAttribute> TakeSpare();
  // TakeSpare and Add in one: the object, already in the list, for the caller to fill.
  // Inline for a spare: the tokenizer asks for one per attribute.
  TAttribute* AddSpare() {
    if (spares.empty()) return AddNewSpare();
    TAttribute* attribute = spares.back().release();
    spares.pop_back();
    // The list tells of additions to no one (an owning list acts on removals only).
    AppendUnnotified(attribute);
    return attribute;
  }
  // The attributes as lines name + "=" + text, each ended by CR LF.
  std::string AsText() const;
  // The first attribute with Symbol: True with Attribute set, else False. Inline: each
  // element asks for its class, id, title and style.
  bool Find(THtmlSymbol symbol, TAttribute*& attribute) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
      TAttribute* item = Items(i);
      if (item->symbol == symbol) {
        attribute = item;
        return true;
      }
    }
    return false;
  }
  // A new list (the caller's) with one line name + "=" + text per attribute, in order.
  std::unique_ptr<TStringList> CreateStringList() const;
  // The CLASS text trimmed and lower-cased; several blank-separated names are sorted
  // without regard to case and joined with "." ("Beta alpha" gives "alpha.beta"). Empty
  // without a CLASS attribute.
  std::string GetClass() const;
  // The ID text lower-cased, read once per tag and cached until Clear; the text stays the
  // list's (valid until the list changes).
  const std::string& GetId();
  // The TITLE text, empty without one; the attribute's own text (valid until the list
  // changes).
  const std::string& GetTitle() const;
  // The properties of the STYLE attribute, read anew by the CSS parser's declaration
  // reader and owned by the list; none without a STYLE attribute (earlier properties then
  // stay owned).
  TProperties* GetStyle();

  std::unique_ptr<TProperties> styleProps; // made by GetStyle; kept by Clear
  std::string savedId;                     // the lower-cased ID, cached by GetId

private:
  // AddSpare with no spare left: a new entry.
  TAttribute* AddNewSpare();

  // Entries that Clear removed, reused by TakeSpare. At most as many as the largest list
  // had, so they grow with the input no more than the list did.
  std::vector<std::unique_ptr<TAttribute>> spares;
};

// A range of character indices; both -1 while unset.
struct TutText {
  int32_t start = -1;
  int32_t last = -1;
};

// The description of a link: its URL, target frame, link id, the tag's attributes and the
// range of characters it covers.
class TUrlTarget : public TObject {
public:
  // Sets the URL and target, takes the next link id (a counter that starts at 10 and
  // grows by one per Assign for the program's lifetime), records Start and keeps the text of
  // the tag's attributes, one "name=text" line each, every line ended by CR LF.
  void Assign(const std::string& url, const std::string& target, const TAttributeList* attributes,
              int32_t start);
  // Copies every field of Source.
  void Copy(const TUrlTarget& source);
  // Empties the texts, sets the numbers to 0 and the character range to -1, -1.
  void Clear();
  int32_t Start() const { return characters.start; }
  int32_t Last() const { return characters.last; }
  // Ends the link at character Last, and with it the link runs at the end of a list of
  // RunCount runs whose targets (RunTarget of an index; none for a run without one) carry
  // this link's id: from the last run backwards while the id matches.
  void SetLast(int32_t runCount, const std::function<TUrlTarget*(int32_t)>& runTarget,
               int32_t last);

  std::string url;
  std::string target;
  int32_t linkId = 0;
  std::string attributes;
  TutText characters;
  int32_t tabIndex = 0;
};

// The link targets of one document, made as the parser meets links. Each stays at its
// address until the store is emptied, and the font runs of a link point at it: a
// document has thousands of links, and a run then neither allocates nor counts
// references for its link. Targets are made in blocks; emptying keeps the first block.
class TLinkTargets {
public:
  // A new empty target, valid until Clear.
  TUrlTarget* Add();
  // Frees every target.
  void Clear();
  int32_t Count() const { return FCount; }

private:
  static constexpr int32_t BlockSize = 64;
  std::vector<std::unique_ptr<TUrlTarget[]>> FBlocks;
  int32_t FCount = 0;
};

// ===========================================================================
// Character buffers with source positions

// A growable byte buffer with one source position per byte: the tokenizer collects the
// bytes of a text run here before they are converted in the run's code page.
class TCharCollection {
public:
  TCharCollection();

  // Appends a byte with its source position. Inline: the tokenizer adds most of a page's
  // bytes one at a time, and the storage grows only now and then.
  void Add(char ch, int32_t pos) {
    if (count == Capacity()) Grow();
    chars[static_cast<size_t>(count)] = ch;
    positions[static_cast<size_t>(count)] = pos;
    ++count;
  }
  // Count 0 and the storage emptied.
  void Clear();
  // Count 0 with the storage kept, for a buffer that is filled again and again.
  void Reset() { count = 0; }
  int32_t Count() const { return count; }
  int32_t Capacity() const { return static_cast<int32_t>(chars.size()); }
  // The first Count bytes.
  std::string AsString() const { return chars.substr(0, static_cast<size_t>(count)); }
  // Appends Other's bytes and positions.
  void Concat(const TCharCollection& other);
  // Appends Count bytes from Bytes, the first at source position Pos and each next one
  // position further.
  void Append(const char* bytes, int32_t count, int32_t pos);

  std::string chars;              // storage; its length is the capacity
  std::vector<int32_t> positions; // one source position per byte, the same capacity
  int32_t count = 0;

private:
  // Room for BufferGrowth more bytes.
  void Grow();
};

// A growable wide-character buffer with one source position per character: the text of
// the tokenizer's current text symbol.
class TokenObj {
public:
  TokenObj();

  // Appends a character with its source position.
  void AddChar(char16_t ch, int32_t pos);
  // Count 0; the cache empty and valid. Inline: the tokenizer empties the token for every
  // symbol.
  void Clear() {
    count = 0;
    cache.clear();
    cacheValid = true;
  }
  // The first Count characters, rebuilt only after a change.
  const std::u16string& AsWideString();
  // Appends the bytes of Collection converted in CodePage (the system ANSI code page
  // when CodePage converts nothing); each character takes the position of the byte at
  // which it starts. Both units of a surrogate pair take the position of their character.
  void AddCollection(const TCharCollection& collection, int32_t codePage);
  int32_t Count() const { return count; }
  // AddCollection for UTF-8 text whose sequences are all well formed; False, with nothing
  // added, when one is not.
  bool AddUtf8Collection(const TCharCollection& collection);
  // Appends N bytes, each as the character of its own value, the first at source position
  // Pos and each next one position further; answers a value with its 0x80 bit set when
  // one of them lies outside ASCII. The tokenizer puts most of a page's text here, and
  // ASCII text in a code page that gives each ASCII byte its own character needs no
  // conversion after it.
  // Inline for a few bytes (most stretches between tags are short), in blocks beyond.
  unsigned AddBytes(const char* bytes, int32_t n, int32_t pos) {
    if (n >= 8) return AddByteBlocks(bytes, n, pos);
    if (count + n > capacity) Reserve(n);
    const unsigned any = WidenBytes(bytes, n, pos, chars.data() + count, positions.data() + count);
    count += n;
    cacheValid = false;
    return any;
  }
  // AddBytes for one byte, inline.
  unsigned AddByte(char byte, int32_t pos) {
    if (count >= capacity) Reserve(1);
    const auto b = static_cast<unsigned char>(byte);
    chars[static_cast<size_t>(count)] = b;
    positions[static_cast<size_t>(count)] = pos;
    ++count;
    cacheValid = false;
    return b;
  }
  // Converts the characters from Start on, which AddBytes added as bytes, in CodePage as
  // AddCollection converts a collection of those bytes and positions; Scratch is lent for
  // the bytes.
  void ConvertBytes(int32_t start, int32_t codePage, TCharCollection& scratch);

  std::u16string cache;
  bool cacheValid = true;
  std::vector<char16_t> chars;
  std::vector<int32_t> positions;
  int32_t capacity = 0;
  int32_t count = 0;

private:
  // Room for N more characters.
  void Reserve(int32_t n);
  // AddBytes for eight bytes or more.
  unsigned AddByteBlocks(const char* bytes, int32_t n, int32_t pos);
  // Writes N bytes as characters to Out and their positions from Pos on to OutPos; answers
  // the bytes OR-ed together.
  static unsigned WidenBytes(const char* bytes, int32_t n, int32_t pos, char16_t* out,
                             int32_t* outPos) {
    unsigned any = 0;
    for (int32_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      out[i] = b;
      outPos[i] = pos + i;
      any |= b;
    }
    return any;
  }
};

// ===========================================================================
// Indent manager

// An edge taken by a float or an indented block: X relative to the manager's left edge,
// valid for Top <= Y < Bottom.
// Kept by value in the manager's lists: blocks add and remove their edges at every layout,
// which then allocates nothing per edge.
class IndentRec {
public:
  int32_t x = 0;
  int32_t top = 0;
  int32_t bottom = 0;       // exclusive
  TObject* owner = nullptr; // the block that set it, or none for a float
  bool isFloat = false;
};

// The left and right edges of a container at each Y. An entry applies at Y when
// top <= Y < bottom and its owner is none or the current block.
class IndentManagerBasic : public TObject {
public:
  IndentManagerBasic() = default;

  // Empties both lists; no current block.
  void Clear();
  // Sets the two edges; no current block.
  void Reset(int32_t leftEdge, int32_t rightEdge);
  // LeftEdge plus the largest X of the applicable left entries (0 without one).
  int32_t LeftIndent(int32_t y) const;
  // LeftEdge plus the smallest X of the applicable right entries; RightEdge without one.
  int32_t RightSide(int32_t y) const;
  // The largest bottom of all owner-less entries of both lists; 0 without one.
  int32_t ImageBottom() const;
  // LeftY (RightY): the largest bottom of the owner-less left (right) entries, -1
  // without one, plus 1.
  void GetClearY(int32_t& leftY, int32_t& rightY) const;
  // The smallest bottom above Y among the owner-less entries of both lists; Y without one.
  int32_t GetNextWiderY(int32_t y) const;
  // New entries from Y down (bottom 9999999) at X, owned by the current block; each
  // answers the index of the new entry.
  int32_t AddLeft(int32_t x, int32_t y);
  int32_t AddRight(int32_t x, int32_t y);
  void DeleteLeft(int32_t index) { Delete(leftEdges, index); }
  void DeleteRight(int32_t index) { Delete(rightEdges, index); }

  // The entry at Index; the pointer holds until the list next changes.
  IndentRec* LeftAt(int32_t index) const { return At(leftEdges, index); }
  IndentRec* RightAt(int32_t index) const { return At(rightEdges, index); }

  int32_t width = 0;     // the owning cell's width at its last layout
  int32_t clipWidth = 0; // the clip width recorded by the owning cell's draw
  std::vector<IndentRec> leftEdges;
  std::vector<IndentRec> rightEdges;
  TObject* current = nullptr; // the block being laid out
  int32_t leftEdge = 0;
  int32_t rightEdge = 0;

private:
  bool Applies(const IndentRec* rec, int32_t y) const;
  int32_t Add(std::vector<IndentRec>& list, int32_t x, int32_t y);
  static IndentRec* At(const std::vector<IndentRec>& list, int32_t index) {
    return const_cast<IndentRec*>(&list.at(static_cast<size_t>(index)));
  }
  static void Delete(std::vector<IndentRec>& list, int32_t index) {
    list.erase(list.begin() + (At(list, index) - list.data()));
  }
};

// ===========================================================================
// Text routines and selection sinks

// Special characters of the document's paragraph text.
constexpr char16_t FmCtlChar = 2;  // a form control
constexpr char16_t ImgPanChar = 4; // an image or panel
constexpr char16_t BrkChar = 8;    // a forced line break

// Counts the characters of a selection: every character except form controls and
// images. (Forced breaks count, though the copying sink leaves them out.)
class SelTextCount {
public:
  virtual ~SelTextCount() = default;
  virtual void AddText(const char16_t* chars, int32_t count);
  // The count.
  virtual int32_t Terminate();

  int32_t length = 0;
};

// Copies a selection into the caller's buffer of BufferLength characters: every
// character except controls, images and forced breaks, while room for the terminator
// remains; the rest is dropped.
class SelTextBuf : public SelTextCount {
public:
  SelTextBuf(char16_t* buffer, int32_t bufferLength) : buffer(buffer), bufferLength(bufferLength) {}
  void AddText(const char16_t* chars, int32_t count) override;
  // Stores the terminating zero; answers the length with it.
  int32_t Terminate() override;

  char16_t* buffer;
  int32_t bufferLength;
};

// Adds Count characters and then CR LF to Sink.
void AddTextLine(SelTextCount* sink, const char16_t* chars, int32_t count);

// Wide strings (zero-terminated where pointers are given).
// The first occurrence of Sub in Str; none when either is none, Sub is empty, or Sub is
// not shorter than Str with its terminator.
const char16_t* StrPosW(const char16_t* str, const char16_t* sub);
// The first Ch in Str, the terminator included in the search; none when absent.
const char16_t* StrScanW(const char16_t* str, char16_t ch);
// The last Ch in Str; none when absent.
const char16_t* StrRScanW(const char16_t* str, char16_t ch);
// The 1-based index of Sub in S; 0 when absent or Sub is empty.
int32_t WidePos(const std::u16string& sub, const std::u16string& s);
std::u16string WideUpperCase(const std::u16string& s);
std::u16string WideLowerCase(const std::u16string& s);
bool WideSameStr(const std::u16string& a, const std::u16string& b);
// Removes leading and trailing characters below 33.
std::u16string WideTrim(const std::u16string& s);
// The 1-based index of Sub in S at or after From (From <= 1 searches all); 0 when absent.
int32_t PosFrom(const std::string& sub, const std::string& s, int32_t from);
inline int32_t IntMin(int32_t a, int32_t b) {
  return a < b ? a : b;
}
inline int32_t IntMax(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// Measuring and drawing.
// The width in pixels of Count characters of Text in the font of DC.
int32_t TextWidth(HDC dc, const char16_t* text, int32_t count);
// How many of the Count characters fit into MaxExtent pixels; Extent gets their width.
// 0 with Extent 0 when MaxExtent <= 0, Count is 0 or not even the first fits.
int32_t FitText(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t& extent);
// Draws Text word-wrapped into the rectangle, aligned left and top.
void DrawWrappedText(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const std::u16string& text);

// Code pages.
// S converted from CodePage; converted from the system ANSI code page instead when
// CodePage converts nothing.
std::u16string ToWideWithCodePage(int32_t codePage, const std::string& s);
// W converted to CodePage (characters it lacks become its default character); to the
// system ANSI code page instead when CodePage converts nothing.
std::string FromWideWithCodePage(int32_t codePage, const std::u16string& w);
// The byte length of the character at P, which has Available bytes (at least 1).
// UTF-8 (or the ANSI code page 0 when that is UTF-8): 0 for a zero byte, 2, 3 or 4 for lead
// bytes, else 1. Other code pages: 2 for a lead byte of a double-byte page followed by a
// byte, 0 for a zero byte, else 1.
int32_t CharLengthInCodePage(int32_t codePage, const char* p, int32_t available);

// File URLs.
// Replaces each "%" with two hexadecimal digits by the character they give, starting again
// from the first "%" each time; stops at a "%" at the very start or one not followed by
// two hexadecimal digits.
void PercentDecode(std::string& s);
// The file name of a file URL: its escapes decoded; when it holds "/", the first of
// "file:///", "file://" or "file:/" (in this order, without regard to case) becomes the
// root "/" and every "|" becomes ":".
std::string FileUrlToPath(const std::string& url);

// ###########################################################################
// Images, image maps and drawing primitives (HtmlBaseDrawing.cpp, HtmlBaseImages.cpp,
// HtmlBaseMaps.cpp)
// ###########################################################################

#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"

#include <array>

// ===========================================================================
// Drawing primitives and border drawing (HtmlBaseDrawing.cpp)
//
// All routines draw in the canvas's logical coordinates.

// A pixel buffer for device-independent copies of bitmaps.
struct AllocRec {
  uint8_t* memory = nullptr;
  int32_t size = 0;
};
// Sizes from kLargeBufferSize on are large buffers: when one cannot be had the operation
// is abandoned silently (EAbort); a smaller one that cannot be had raises as usual.
constexpr int32_t kLargeBufferSize = 65280;
AllocRec* AllocateBuffer(int32_t size);
void FreeBuffer(AllocRec* rec);

// Clips the canvas to Rect, intersected with the clip region it had. OldRegion receives
// the previous clip region (null when there was none) and NewRegion the one selected;
// the caller selects OldRegion back and deletes both. With Printing the rectangle is
// scaled from the window to the viewport extents.
void SetClipRect(TCanvas* canvas, const RECT& rect, bool printing, HRGN& oldRegion,
                 HRGN& newRegion);

// Fills the rectangle with a solid brush of Colour; the brush is restored.
void FillRectangle(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   TColor colour);

// The printed look of a form control: filled with the button face (ButtonFace) or Colour,
// edges silver and button shadow (Raised swaps them); one black pixel wide when MonoPrint
// and the device is monochrome.
void FormControlFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      bool raised, bool monoPrint, bool buttonFace, TColor colour);

// One-pixel frame: left and top in ColourA when Raised (else ColourB), right and bottom in
// the other.
void ThinFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
               TColor colourA, TColor colourB, bool raised);

// A 3D frame of Width pixels around the rectangle, outside it.
void Draw3DFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 TColor light, TColor dark, bool raised, int32_t width);

// The dotted focus rectangle of a focused control or image input, drawn with a white
// brush and black text as the system draws it; the canvas's brush and font colour are
// restored.
void DrawFocusFrame(TCanvas* canvas, const RECT& frame);

// The colours of the four sides of a border, left, top, right, bottom.
using htColorArray = std::array<TColor, 4>;
htColorArray MakeColours(TColor a, TColor b, TColor c, TColor d);
// Four border style codes (BorderStyleCode) packed into an integer, A in the lowest byte.
uint32_t PackStyles(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Draws a CSS border in the ring between Outer and Inner: each side in its colour and
// style (none, solid, inset, outset, groove, ridge, dashed, dotted, double). Background,
// when not clNone, fills the ring first when a side is dashed, dotted or double.
void DrawBorder(TCanvas* canvas, RECT outer, RECT inner, const htColorArray& colours,
                uint32_t styles, TColor background, bool printing);

// The colour with red, green and blue at 0.75 (system colours resolved first).
TColor Darker(TColor colour);

// The region of all pixels whose colour is not TransparentColour, mapped through
// Transform; null when every pixel is transparent.
HRGN RegionFromBitmap(TBitmap* bitmap, const XFORM& transform, TColor transparentColour);

// Stretches a bitmap onto a printer canvas through a device-independent copy.
void PrintBitmap(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                 HBITMAP bitmap);

// Prints the rows FirstRow .. FirstRow + RowCount - 1 of Image into (X, Y, Width, Height),
// leaving out the pixels that are white in Mask.
void PrintMaskedBitmap(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                       TBitmap* image, TBitmap* mask, int32_t firstRow, int32_t rowCount);

// Draws Image stretched into (X, Y, Width, Height) where Mask is black; nothing on a
// monochrome device.
void StretchDrawMasked(HDC dc, TBitmap* image, TBitmap* mask, int32_t x, int32_t y, int32_t width,
                       int32_t height);

// ===========================================================================
// Image cache and image loading (HtmlBaseImages.cpp)

// A decoded image in the cache: a TBitmap or a TGIFImage, with its optional mask.
class TBitmapItem : public TObject {
public:
  // Transparency: 0 none, 1 by the bitmap's corner colour, 2 by the GIF's own.
  TBitmapItem(std::unique_ptr<TPersistent> image, std::unique_ptr<TBitmap> mask,
              uint8_t transparency);
  int32_t age = 0;      // document loads since the image was last handed out
  int32_t useCount = 0; // images of the current documents that use it
  uint8_t transparency = 0;
  std::unique_ptr<TPersistent> image;
  std::unique_ptr<TBitmap> mask;
};

// The cache key of an image URL: trimmed and upper-cased, except that names beginning
// with "/math/" keep their letter case (the formulas "\delta" and "\Delta" are two
// pictures).
std::string ImageCacheKey(const std::string& url);

// The decoded images by cache key, kept across documents; owns its TBitmapItem objects.
// Keys compare with letter case, so that formula names that differ only in case stay
// apart (other keys are upper-cased by ImageCacheKey). The viewer keeps its cache sorted,
// so that a lookup is a bisection; an entry added is always kept, beside any equal key.
class TStringBitmapList : public TStringList {
public:
  TStringBitmapList();
  ~TStringBitmapList() override;
  void Clear() override;
  // Adds the entry; a TBitmapItem's useCount grows by 1.
  int32_t AddObject(const std::string& url, TObject* item) override;
  // Hands out the image of entry Index: its age becomes 0 and its useCount grows by 1.
  TPersistent* GetImage(int32_t index);
  // One use of the image of Url has ended.
  void Release(const std::string& url);
  // One document load has happened: every entry ages; unused ones older than maxAge go.
  void AgeEntries();
  // Drops at once the unused entries older than N, then sets maxAge to N.
  void SetMaxAge(int32_t n);
  int32_t GetMaxAge() const { return maxAge; }

private:
  void DeleteEntry(int32_t index);
  int32_t maxAge = 4;
};

// Image kinds by their first bytes.
enum : uint8_t { ikUnknown = 0, ikBmp = 1, ikGif87 = 2, ikGif89 = 3, ikPng = 4, ikJpeg = 5 };
uint8_t DetectImageKind(const uint8_t* buffer, size_t size);
// 0 when the file does not exist or is shorter than 10 bytes.
uint8_t DetectFileImageKind(const std::string& fileName);

// A BMP or JPEG image read from a file or a memory stream, ready for the screen; null for
// a missing file, a stream shorter than 20 bytes, any other kind (GIFs go to the GIF
// reader; PNG is recognised but not decoded) and data that cannot be decoded. With
// Transparency 1 on entry Mask receives the mask of the bottom-left pixel's colour; a
// JPEG comes back with Transparency 0.
std::unique_ptr<TBitmap> LoadImageFile(const std::string& fileName, uint8_t& transparency,
                                       std::unique_ptr<TBitmap>& mask);
std::unique_ptr<TBitmap> LoadImageStream(TMemoryStream* stream, uint8_t& transparency,
                                         std::unique_ptr<TBitmap>& mask);

// A JPEG image (decoded through libjpeg) whose decoded bitmap can be read.
class TJpegMod : public TJPEGImage {
public:
  TBitmap* Bitmap() { return GetBitmap(); }
};

// The bitmap of the JPEG data at the stream's position, as the image loader makes it for a
// screen of ScreenColorBits colour bits (as ScreenColorBits()) with ScreenPalette: 24 bits per
// pixel above 8 bits of screen colour, else 8 bits, where a colour (not grayscale) image
// on an 8-bit screen takes a copy of the screen palette. Raises EInvalidGraphic for data
// libjpeg refuses.
std::unique_ptr<TBitmap> LoadJpegForScreen(TStream* stream, uint8_t screenColorBits,
                                           HPALETTE screenPalette);

// The monochrome mask of the pixels of the transparent colour (Colour when UseColour,
// else the bottom-left pixel's); null when it cannot be made.
std::unique_ptr<TBitmap> MakeTransparencyMask(TBitmap* bitmap, bool useColour, TColor colour);

// The bitmap in a form the screen draws well: reduced onto the screen's palette on
// screens of 8 bits or fewer, made a device bitmap when it is one or has 1, 4 or 8 bits
// per pixel, else unchanged.
std::unique_ptr<TBitmap> ConvertForScreen(std::unique_ptr<TBitmap> bitmap);

// A new bitmap for a background: a side of 1 pixel becomes min(100, the requested size)
// long, the image stretched over it; other sides keep their size.
std::unique_ptr<TBitmap> EnlargeSinglePixel(TBitmap* image, int32_t width, int32_t height);

VELLUMOR_DECLARE_EXCEPTION(EGDIPlus, Exception);
// The size of a TBitmap or a TGIFImage; any other object raises EGDIPlus.
int32_t ImageWidth(TPersistent* image);
int32_t ImageHeight(TPersistent* image);

// The device-independent copy of a bitmap: header with colour table and pixels (1, 4, 8
// or 24 bits per pixel; 16 and 32 bits are kept as 24).
class TDib {
public:
  // Raises EOutOfMemory when the pixels cannot be read.
  TDib(HDC dc, TBitmap* bitmap);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  // A device bitmap made from the copy on the screen's context; the caller owns it.
  HBITMAP CreateDeviceBitmap() const;

private:
  std::vector<uint8_t> FInfo; // BITMAPINFO with its colour table
  AllocRec* FBits = nullptr;
};

// The pictures the viewer draws itself, made on first use and kept to the program's end:
// the placeholder for an image still to come (or while images are not shown), and the
// error picture for an image that cannot be loaded, with its mask.
TBitmap* PlaceholderBitmap();
TBitmap* ErrorBitmap();
TBitmap* ErrorBitmapMask();
// The stream an image-request handler hands back to mark an image as pending.
TMemoryStream* PendingImageStream();
// The wide text functions can be used (the system is not of the Windows 9x family).
bool UseWideText();

// The viewer's cursors in the screen's cursor list: the hand over links and the panning
// cursors (up and down, up only, down only).
constexpr TCursor crHtmlLink = 10101;
constexpr TCursor crHtmlPanUpDown = 10103;
constexpr TCursor crHtmlPanUp = 10104;
constexpr TCursor crHtmlPanDown = 10105;
// Puts the viewer's cursors into the screen's cursor list: the program's cursor resources
// 1003, "UPDOWNCURSOR", "UPONLYCURSOR" and "DOWNONLYCURSOR"; a resource the program does not
// have is drawn here and registered under its name first. Needs the window system, so the
// viewer calls it when it is made, never during static initialization; calling it again
// takes up resources the program registered since.
void InstallViewerCursors();

// ===========================================================================
// Client-side image maps (HtmlBaseMaps.cpp)

// A MAP element: its AREA elements as clickable regions, each with a link (empty for
// NOHREF or no HREF), a target and a title. At most kMaxMapAreas areas.
constexpr int32_t kMaxMapAreas = 1000;
class TMapItem : public TObject {
public:
  TMapItem();
  ~TMapItem() override;
  TMapItem(const TMapItem&) = delete;
  TMapItem& operator=(const TMapItem&) = delete;

  // Adds the area of an AREA tag's attributes (TITLE, HREF, NOHREF, TARGET, SHAPE "rect",
  // "circle" or "poly" by its first four letters, COORDS); an area with too few numbers
  // for its shape is not added.
  void AddArea(const TAttributeList* attributes);
  // The first area (in the order added) that contains (X, Y), relative to the image:
  // with a link, Link receives a new link target (the caller's) and Title the area's
  // title, and the answer is true; without a link, or outside every area, false.
  bool HitTest(int32_t x, int32_t y, std::string& title, std::unique_ptr<TUrlTarget>& link) const;
  int32_t AreaCount() const { return static_cast<int32_t>(regions.size()); }

  std::string mapName;
  TStringList areas;         // one link per area
  TStringList areaTargets;   // one TARGET text per area
  TStringList areaTitles;    // one TITLE text per area
  std::vector<HRGN> regions; // one region per area, owned
};

// The numbers of a COORDS text: pieces end at a comma or a blank, further commas and
// blanks are skipped, a piece that is no number reads 0; at most 301 numbers.
std::vector<int32_t> ParseMapCoords(const std::string& coords);
