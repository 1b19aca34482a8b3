// The shared base classes of the viewer: the owning object list, ids and anchors, the
// attribute list of the current tag, link targets, the character buffers through which
// the tokenizer turns source bytes into wide text with source positions, and the indent
// manager that records the edges taken by floats.
#include "htmlview/HtmlBase.h"

#include "htmlview/CssParser.h"
#include "htmlview/HtmlParser.h"
#include "platform/rtl/Utf16.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <climits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// TFreeList

TFreeList::~TFreeList() {
  Clear();
}

void TFreeList::Notify(void* item, TListNotification action) {
  if (action == TListNotification::lnDeleted) delete static_cast<TObject*>(item);
}

// ---------------------------------------------------------------------------
// Anchors and the id list

int32_t TChPosObj::YOfObject() {
  if (!document) return 0;
  int32_t pos = document->DocPosOfSource(charPos, false);
  int32_t x = 0, y = 0;
  return document->PointOfPosition(nullptr, pos, x, y) ? y : 0;
}

namespace {

// Frees Object when it is an anchor the list owns; whatever it raises is swallowed.
void FreeOwnedAnchor(TObject* object) {
  try {
    delete dynamic_cast<TChPosObj*>(object);
  } catch (...) {
  }
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A byte with A to Z lowered, as ids are compared.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

TIDNameList::TIDNameList(TAnchorDocument* owner) : owner(owner) {}

TIDNameList::~TIDNameList() {
  Clear();
}

bool TIDNameList::KeyedAsAscii(const std::string& name) {
  // Where the system's ANSI code page gives every ASCII byte its own code, lowering an
  // ASCII name changes only A to Z, so such a name (ids nearly always are) is keyed without
  // the general conversion and case mapping.
  return IsAscii(name) && AsciiIsItself(static_cast<int32_t>(CP_ACP));
}

std::u16string TIDNameList::KeyOf(const std::string& name) {
  if (KeyedAsAscii(name)) {
    std::u16string key(name.size(), u'\0');
    for (size_t i = 0; i < name.size(); ++i)
      key[i] = static_cast<char16_t>(LowerAscii(name[i]));
    return key;
  }
  return WideLowerCase(AnsiToWide(name));
}

// The hash of the name's key (its characters, FNV-1a), taken from the bytes for a name keyed
// as ASCII, so that equal keys hash alike whichever way they were made.
uint64_t TIDNameList::HashOf(const std::string& name, bool keyedAsAscii) {
  uint64_t hash = 0xCBF29CE484222325ull;
  auto add = [&hash](char16_t c) { hash = (hash ^ c) * 0x100000001B3ull; };
  if (keyedAsAscii) {
    for (char c : name)
      add(static_cast<char16_t>(LowerAscii(c)));
  } else {
    for (char16_t c : KeyOf(name))
      add(c);
  }
  return hash;
}

bool TIDNameList::SameKey(const std::string& entry, const std::string& name,
                          bool nameKeyedAsAscii) {
  // An ASCII entry is keyed as ASCII when the name is (the code page is the same).
  if (nameKeyedAsAscii && IsAscii(entry))
    return entry.size() == name.size() &&
           std::equal(entry.begin(), entry.end(), name.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
  return KeyOf(entry) == KeyOf(name);
}

int32_t TIDNameList::Lookup(const std::string& name, uint64_t hash, bool keyedAsAscii) const {
  if (FSlots.empty()) return -1;
  const size_t mask = FSlots.size() - 1;
  for (size_t slot = static_cast<size_t>(hash) & mask; FSlots[slot] != 0;
       slot = (slot + 1) & mask) {
    const int32_t index = FSlots[slot] - 1;
    if (FHashes[static_cast<size_t>(index)] == hash && SameKey(Get(index), name, keyedAsAscii))
      return index;
  }
  return -1;
}

void TIDNameList::EnterSlot(int32_t index, uint64_t hash) const {
  if ((static_cast<size_t>(index) + 1) * 2 > FSlots.size()) {
    // Twice as many slots, refilled in entry order, so that of equal keys the first entry
    // stays the one found.
    FSlots.assign(std::max<size_t>(16, FSlots.size() * 2), 0);
    for (int32_t i = 0; i < index; ++i)
      EnterSlot(i, FHashes[static_cast<size_t>(i)]);
  }
  const size_t mask = FSlots.size() - 1;
  size_t slot = static_cast<size_t>(hash) & mask;
  while (FSlots[slot] != 0)
    slot = (slot + 1) & mask;
  FSlots[slot] = index + 1;
}

void TIDNameList::RebuildIndex() const {
  FSlots.clear();
  FHashes.clear();
  FHashes.reserve(static_cast<size_t>(GetCount()));
  for (int32_t i = 0; i < GetCount(); ++i) {
    const std::string& name = Get(i);
    FHashes.push_back(HashOf(name, KeyedAsAscii(name)));
    EnterSlot(i, FHashes.back());
  }
  FIndexValid = true;
}

void TIDNameList::Changed() {
  if (!FIndexing) FIndexValid = false;
  TStringList::Changed();
}

int32_t TIDNameList::IndexOf(const std::string& name) const {
  if (!FIndexValid) RebuildIndex();
  const bool keyedAsAscii = KeyedAsAscii(name);
  return Lookup(name, HashOf(name, keyedAsAscii), keyedAsAscii);
}

bool TIDNameList::Find(const std::string& name, int32_t& index) const {
  index = IndexOf(name);
  return index >= 0;
}

int32_t TIDNameList::AddObject(const std::string& name, TObject* target) {
  if (!FIndexValid) RebuildIndex();
  const bool keyedAsAscii = KeyedAsAscii(name);
  const uint64_t hash = HashOf(name, keyedAsAscii);
  // The changes below keep the index in step themselves.
  struct Indexing {
    bool& flag;
    explicit Indexing(bool& f) : flag(f) { flag = true; }
    ~Indexing() { flag = false; }
  } indexing(FIndexing);
  int32_t index = Lookup(name, hash, keyedAsAscii);
  if (index >= 0) {
    FreeOwnedAnchor(GetObject(index));
    Put(index, name);
    PutObject(index, target);
    return index;
  }
  index = TStringList::AddObject(name, target);
  if (index != GetCount() - 1) {
    FIndexValid = false; // placed before other entries (a sorted list): indexed afresh
    return index;
  }
  FHashes.push_back(hash);
  EnterSlot(index, hash);
  return index;
}

void TIDNameList::AddChPosObject(const std::string& name, int32_t pos) {
  AddObject(name, new TChPosObj(owner, pos));
}

void TIDNameList::Clear() {
  for (int32_t i = 0; i < GetCount(); ++i)
    FreeOwnedAnchor(GetObject(i));
  TStringList::Clear();
  FSlots.clear();
  FHashes.clear();
  FIndexValid = true;
}

// ---------------------------------------------------------------------------
// Attributes

TAttributeList::~TAttributeList() {
  styleProps.reset();
  TFreeList::Clear();
}

void TAttributeList::Clear() {
  if (GetCount() == 0) { // most tags have no attributes
    savedId.clear();
    return;
  }
  // The entries become spares, last first, so that TakeSpare hands them out again in their
  // order; the list keeps its storage. Nothing is told of the removal: a spare is not freed.
  spares.reserve(spares.size() + static_cast<size_t>(GetCount()));
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    spares.emplace_back(Items(i));
  TruncateUnnotified(0);
  savedId.clear();
}

std::unique_ptr<TAttribute> TAttributeList::TakeSpare() {
  if (spares.empty())
    return std::make_unique<TAttribute>(symOtherAttribute, 0, std::string(), std::string(), 0);
  std::unique_ptr<TAttribute> attribute = std::move(spares.back());
  spares.pop_back();
  return attribute;
}

TAttribute* TAttributeList::AddNewSpare() {
  auto attribute =
      std::make_unique<TAttribute>(symOtherAttribute, 0, std::string(), std::string(), 0);
  AppendUnnotified(attribute.get());
  return attribute.release();
}

std::string TAttributeList::AsText() const {
  // Every link keeps this text: it is sized first and made in one allocation.
  size_t size = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    size += Items(i)->name.size() + Items(i)->text.size() + 3;
  std::string text(size, '\0');
  char* out = text.data();
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TAttribute* attribute = Items(i);
    out = std::copy(attribute->name.begin(), attribute->name.end(), out);
    *out++ = '=';
    out = std::copy(attribute->text.begin(), attribute->text.end(), out);
    *out++ = '\r';
    *out++ = '\n';
  }
  return text;
}

std::unique_ptr<TStringList> TAttributeList::CreateStringList() const {
  auto list = std::make_unique<TStringList>();
  for (int32_t i = 0; i < GetCount(); ++i)
    list->Add(Items(i)->name + "=" + Items(i)->text);
  return list;
}

std::string TAttributeList::GetClass() const {
  TAttribute* attribute;
  if (!Find(symClassAttr, attribute)) return {};
  // Trimmed and lower-cased in one copy: every element with a class comes here.
  const std::string& given = attribute->text;
  size_t begin = 0, end = given.size();
  while (begin < end && static_cast<unsigned char>(given[begin]) <= ' ')
    ++begin;
  while (end > begin && static_cast<unsigned char>(given[end - 1]) <= ' ')
    --end;
  std::string text(given, begin, end - begin);
  bool ascii = true;
  for (char& c : text) {
    c = LowerAscii(c);
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (text.find(' ') == std::string::npos) return text;
  if (ascii) {
    // The names of nearly every page are ASCII. Lower-cased ASCII names compare, by the
    // string list's locale comparison, on their first differing byte as (punctuation and
    // controls, then digits, then letters; then the byte), a shorter name first; no two
    // different names compare equal, so any sort gives the list's order. A few names are
    // sorted in place, without a list of copies.
    constexpr size_t MaxNames = 16;
    std::string_view names[MaxNames];
    size_t count = 0;
    bool few = true;
    for (size_t i = 0; i < text.size() && few;) {
      size_t stop = text.find(' ', i);
      if (stop == std::string::npos) stop = text.size();
      if (stop > i) {
        if (count == MaxNames)
          few = false;
        else
          names[count++] = std::string_view(text).substr(i, stop - i);
      }
      i = stop + 1;
    }
    if (few) {
      auto rank = [](unsigned char c) {
        const unsigned group = (c >= '0' && c <= '9')                               ? 1
                               : ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 2
                                                                                    : 0;
        return (group << 8) | c;
      };
      std::sort(names, names + count, [&](std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t k = 0; k < n; ++k)
          if (a[k] != b[k])
            return rank(static_cast<unsigned char>(a[k])) < rank(static_cast<unsigned char>(b[k]));
        return a.size() < b.size();
      });
      std::string joined;
      joined.reserve(text.size());
      for (size_t k = 0; k < count; ++k) {
        if (k > 0) joined += '.';
        joined += names[k];
      }
      return joined;
    }
  }
  TStringList names;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end > i) names.Add(text.substr(i, end - i));
    i = end + 1;
  }
  names.Sort();
  std::string joined;
  for (int32_t k = 0; k < names.GetCount(); ++k) {
    if (k > 0) joined += '.';
    joined += names.Get(k);
  }
  return joined;
}

const std::string& TAttributeList::GetId() {
  if (savedId.empty()) {
    TAttribute* attribute;
    if (Find(symIdAttr, attribute)) savedId = LowerCase(attribute->text);
  }
  return savedId;
}

const std::string& TAttributeList::GetTitle() const {
  static const std::string none;
  TAttribute* attribute;
  return Find(symTitle, attribute) ? attribute->text : none;
}

TProperties* TAttributeList::GetStyle() {
  TAttribute* attribute;
  if (!Find(symStyle, attribute)) return nullptr;
  styleProps = std::make_unique<TProperties>();
  ParseStyleAttribute(attribute->text, styleProps.get());
  return styleProps.get();
}

// ---------------------------------------------------------------------------
// Link targets

namespace {

int32_t gLinkCounter = 10;

} // namespace

void TUrlTarget::Assign(const std::string& url, const std::string& target,
                        const TAttributeList* attributes, int32_t start) {
  this->url = url;
  this->target = target;
  linkId = gLinkCounter++;
  characters.start = start;
  this->attributes = attributes->AsText();
}

void TUrlTarget::Copy(const TUrlTarget& source) {
  url = source.url;
  target = source.target;
  linkId = source.linkId;
  attributes = source.attributes;
  characters = source.characters;
  tabIndex = source.tabIndex;
}

void TUrlTarget::Clear() {
  url.clear();
  target.clear();
  attributes.clear();
  linkId = 0;
  tabIndex = 0;
  characters = TutText();
}

void TUrlTarget::SetLast(int32_t runCount, const std::function<TUrlTarget*(int32_t)>& runTarget,
                         int32_t last) {
  characters.last = last;
  for (int32_t i = runCount - 1; i >= 0; --i) {
    TUrlTarget* target = runTarget(i);
    if (!target || target->linkId != linkId) break;
    target->characters.last = last;
  }
}

TUrlTarget* TLinkTargets::Add() {
  const int32_t slot = FCount % BlockSize;
  if (slot == 0 && FCount / BlockSize == static_cast<int32_t>(FBlocks.size()))
    FBlocks.push_back(std::make_unique<TUrlTarget[]>(BlockSize));
  TUrlTarget* target = &FBlocks[static_cast<size_t>(FCount / BlockSize)][slot];
  ++FCount;
  return target;
}

void TLinkTargets::Clear() {
  if (FBlocks.empty()) return;
  FBlocks.resize(1);
  // The first block's targets are made empty again for the next document: a target
  // handed out is always fresh.
  for (int32_t i = 0; i < std::min(FCount, BlockSize); ++i)
    FBlocks[0][i].Clear();
  FCount = 0;
}

// ---------------------------------------------------------------------------
// Character buffers

namespace {

constexpr int32_t InitialBufferCapacity = 300;
constexpr int32_t BufferGrowth = 50;

} // namespace

TCharCollection::TCharCollection()
    : chars(InitialBufferCapacity, '\0'), positions(InitialBufferCapacity, 0) {}

void TCharCollection::Grow() {
  chars.resize(static_cast<size_t>(count + BufferGrowth));
  positions.resize(static_cast<size_t>(count + BufferGrowth));
}

void TCharCollection::Clear() {
  count = 0;
  chars.clear();
  positions.clear();
}

void TCharCollection::Concat(const TCharCollection& other) {
  int32_t total = count + other.count;
  if (total >= Capacity()) {
    chars.resize(static_cast<size_t>(total + BufferGrowth));
    positions.resize(static_cast<size_t>(total + BufferGrowth));
  }
  std::copy_n(other.chars.begin(), other.count, chars.begin() + count);
  std::copy_n(other.positions.begin(), other.count, positions.begin() + count);
  count = total;
}

void TCharCollection::Append(const char* bytes, int32_t n, int32_t pos) {
  const int32_t total = count + n;
  if (total > Capacity()) {
    chars.resize(static_cast<size_t>(total + BufferGrowth));
    positions.resize(static_cast<size_t>(total + BufferGrowth));
  }
  std::copy_n(bytes, n, chars.begin() + count);
  std::iota(positions.begin() + count, positions.begin() + total, pos);
  count = total;
}

TokenObj::TokenObj()
    : chars(InitialBufferCapacity, 0), positions(InitialBufferCapacity, 0),
      capacity(InitialBufferCapacity) {}

void TokenObj::AddChar(char16_t ch, int32_t pos) {
  if (count >= capacity) {
    capacity += BufferGrowth;
    chars.resize(static_cast<size_t>(capacity));
    positions.resize(static_cast<size_t>(capacity));
  }
  chars[static_cast<size_t>(count)] = ch;
  positions[static_cast<size_t>(count)] = pos;
  ++count;
  cacheValid = false;
}

const std::u16string& TokenObj::AsWideString() {
  if (!cacheValid) {
    cache.assign(chars.data(), static_cast<size_t>(count));
    cacheValid = true;
  }
  return cache;
}

unsigned TokenObj::AddByteBlocks(const char* bytes, int32_t n, int32_t pos) {
  if (count + n > capacity) Reserve(n);
  char16_t* out = chars.data() + count;
  int32_t* outPos = positions.data() + count;
  unsigned any = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, then eight: widened to characters by interleaving with zeros,
  // with their positions counted up four at a time; the top bits gathered answer for all.
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi32(4);
  __m128i next = _mm_setr_epi32(pos, pos + 1, pos + 2, pos + 3);
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    any |= static_cast<unsigned>(_mm_movemask_epi8(b)) != 0 ? 0x80u : 0u;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
    for (int32_t k = 0; k < 16; k += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outPos + i + k), next);
      next = _mm_add_epi32(next, four);
    }
  }
  // The last eight (and those before them) as one block of eight ending at the last byte,
  // which may write some characters a second time with the same values.
  while (i < n && n >= 8) {
    const int32_t at = std::min(i, n - 8);
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
    any |= static_cast<unsigned>(_mm_movemask_epi8(b)) != 0 ? 0x80u : 0u;
    const __m128i first = _mm_setr_epi32(pos + at, pos + at + 1, pos + at + 2, pos + at + 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outPos + at), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outPos + at + 4), _mm_add_epi32(first, four));
    i = at + 8;
  }
#endif
  any |= WidenBytes(bytes + i, n - i, pos + i, out + i, outPos + i);
  count += n;
  cacheValid = false;
  return any;
}

void TokenObj::Reserve(int32_t n) {
  if (count + n <= capacity) return;
  capacity = count + n + BufferGrowth;
  chars.resize(static_cast<size_t>(capacity));
  positions.resize(static_cast<size_t>(capacity));
}

void TokenObj::ConvertBytes(int32_t start, int32_t codePage, TCharCollection& scratch) {
  // In UTF-8 the ASCII bytes before the first other one are their own characters at their
  // own positions whatever follows them: only the rest is converted.
  if (codePage == static_cast<int32_t>(CP_UTF8) ||
      (codePage == static_cast<int32_t>(CP_ACP) && GetACP() == CP_UTF8))
    while (start < count && chars[static_cast<size_t>(start)] < 0x80)
      ++start;
  const int32_t n = count - start;
  if (n <= 0) return;
  if (scratch.Capacity() < n) {
    scratch.chars.resize(static_cast<size_t>(n + BufferGrowth));
    scratch.positions.resize(static_cast<size_t>(n + BufferGrowth));
  }
  for (int32_t i = 0; i < n; ++i)
    scratch.chars[static_cast<size_t>(i)] =
        static_cast<char>(chars[static_cast<size_t>(start + i)]);
  std::copy_n(positions.begin() + start, n, scratch.positions.begin());
  scratch.count = n;
  count = start;
  AddCollection(scratch, codePage);
}

bool TokenObj::AddUtf8Collection(const TCharCollection& collection) {
  const int32_t n = collection.count;
  // No character takes more units than it has bytes.
  Reserve(n);
  const char* bytes = collection.chars.data();
  const int32_t* from = collection.positions.data();
  char16_t* out = chars.data() + count;
  int32_t* outPos = positions.data() + count;
  int32_t o = 0;
  for (int32_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out[o] = b;
      outPos[o++] = from[i++];
      continue;
    }
    char32_t code;
    const size_t used = Utf8Next(bytes + i, static_cast<size_t>(n - i), code);
    // A malformed sequence (or a written U+FFFD) is left to the general conversion, which
    // decides how its bytes and positions pair up.
    if (code == 0xFFFD) return false;
    // Both units of a pair take the position of the character's first byte.
    for (size_t units = PutUtf16(code, out + o); units > 0; --units)
      outPos[o++] = from[i];
    i += static_cast<int32_t>(used);
  }
  count += o;
  cacheValid = false;
  return true;
}

void TokenObj::AddCollection(const TCharCollection& collection, int32_t codePage) {
  int32_t n = collection.count;
  if (n == 0) return;
  // Well-formed UTF-8 converts here without the general conversion's copies; each
  // character takes the position of its first byte, as below.
  if ((codePage == static_cast<int32_t>(CP_UTF8) ||
       (codePage == static_cast<int32_t>(CP_ACP) && GetACP() == CP_UTF8)) &&
      AddUtf8Collection(collection))
    return;
  std::u16string w = ToWideWithCodePage(codePage, collection.AsString());
  if (static_cast<int32_t>(w.size()) == n) {
    Reserve(n);
    std::copy(w.begin(), w.end(), chars.begin() + count);
    std::copy_n(collection.positions.begin(), n, positions.begin() + count);
    count += n;
    cacheValid = false;
    return;
  }
  // Fewer (or more) characters than bytes: walk the bytes beside the characters. Past the
  // collection's end (malformed or unusual text) the characters keep the last position.
  int32_t byte = 0;
  int32_t pos = collection.positions[0];
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t ch = w[i];
    bool lowHalf = IsLowSurrogate(ch) && i > 0 && IsHighSurrogate(w[i - 1]);
    if (!lowHalf && byte < n) {
      pos = collection.positions[static_cast<size_t>(byte)];
      int32_t length = CharLengthInCodePage(codePage, collection.chars.data() + byte, n - byte);
      byte += std::max(length, 1);
    }
    AddChar(ch, pos);
  }
}

// ---------------------------------------------------------------------------
// Indent manager

namespace {

constexpr int32_t OpenBottom = 9999999;

} // namespace

bool IndentManagerBasic::Applies(const IndentRec* rec, int32_t y) const {
  return rec->top <= y && y < rec->bottom && (!rec->owner || rec->owner == current);
}

void IndentManagerBasic::Clear() {
  leftEdges.clear();
  rightEdges.clear();
  current = nullptr;
}

void IndentManagerBasic::Reset(int32_t leftEdge, int32_t rightEdge) {
  this->leftEdge = leftEdge;
  this->rightEdge = rightEdge;
  current = nullptr;
}

int32_t IndentManagerBasic::LeftIndent(int32_t y) const {
  int32_t x = 0;
  for (int32_t i = 0; i < std::ssize(leftEdges); ++i)
    if (Applies(LeftAt(i), y)) x = std::max(x, LeftAt(i)->x);
  return x + leftEdge;
}

int32_t IndentManagerBasic::RightSide(int32_t y) const {
  int32_t x = INT32_MAX;
  for (int32_t i = 0; i < std::ssize(rightEdges); ++i)
    if (Applies(RightAt(i), y)) x = std::min(x, RightAt(i)->x);
  return x == INT32_MAX ? rightEdge : x + leftEdge;
}

int32_t IndentManagerBasic::ImageBottom() const {
  int32_t bottom = 0;
  for (int32_t i = 0; i < std::ssize(leftEdges); ++i)
    if (!LeftAt(i)->owner) bottom = std::max(bottom, LeftAt(i)->bottom);
  for (int32_t i = 0; i < std::ssize(rightEdges); ++i)
    if (!RightAt(i)->owner) bottom = std::max(bottom, RightAt(i)->bottom);
  return bottom;
}

void IndentManagerBasic::GetClearY(int32_t& leftY, int32_t& rightY) const {
  leftY = -1;
  for (int32_t i = 0; i < std::ssize(leftEdges); ++i)
    if (!LeftAt(i)->owner) leftY = std::max(leftY, LeftAt(i)->bottom);
  rightY = -1;
  for (int32_t i = 0; i < std::ssize(rightEdges); ++i)
    if (!RightAt(i)->owner) rightY = std::max(rightY, RightAt(i)->bottom);
  ++leftY;
  ++rightY;
}

int32_t IndentManagerBasic::GetNextWiderY(int32_t y) const {
  int32_t next = INT32_MAX;
  for (const std::vector<IndentRec>* list : {&leftEdges, &rightEdges})
    for (const IndentRec& rec : *list)
      if (!rec.owner && rec.bottom > y) next = std::min(next, rec.bottom);
  return next == INT32_MAX ? y : next;
}

int32_t IndentManagerBasic::Add(std::vector<IndentRec>& list, int32_t x, int32_t y) {
  IndentRec& rec = list.emplace_back();
  rec.x = x;
  rec.top = y;
  rec.bottom = OpenBottom;
  rec.owner = current;
  return static_cast<int32_t>(list.size()) - 1;
}

int32_t IndentManagerBasic::AddLeft(int32_t x, int32_t y) {
  return Add(leftEdges, x, y);
}

int32_t IndentManagerBasic::AddRight(int32_t x, int32_t y) {
  return Add(rightEdges, x, y);
}
