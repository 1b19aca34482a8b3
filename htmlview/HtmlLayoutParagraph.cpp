// Paragraphs: the buffer of inline text that the parser fills, its cleaning when the
// paragraph closes, its narrowest and widest useful widths, and its breaking into lines at
// a width around the floats of the indent manager, with line heights, alignment and
// justification. Preformatted lines are laid out without wrapping.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"

#include "platform/framework/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool NoBreak = false;

// A paragraph's own room stays under the allocator's first size of large requests (chunks
// of 1,024 bytes and more, with their header); see TSection.
static_assert(sizeof(TSection) <= 1000, "a paragraph grew past 1,000 bytes");

namespace {

constexpr char16_t Space = u' ';
constexpr char16_t NbSpace = 0x00A0;
constexpr char16_t SoftHyphen = 0x00AD;
// The room a paragraph's buffers take when its first characters arrive.
constexpr size_t InitialTextRoom = 64;

bool IsCjk(char16_t ch) {
  return ch > 0x2FFF;
}
using htmllines::IsPlaceholder;

// Selects Font into Canvas and answers the device context to measure with.
HDC SelectForMeasuring(TCanvas* canvas, TMyFont* font) {
  SelectFontWithSpacing(font, canvas);
  canvas->RequiredState(csHandleValid | csFontValid);
  return canvas->GetHandle();
}

// How many of Count characters fit into Room pixels; Used gets their width. The text is
// taken in chunks a little longer than the room can hold, so that fitting a line of a
// long paragraph costs about the line's length, not the paragraph's. FitPart(Done, Chunk,
// Left, Extent) answers, as FitText does, how many of the Chunk characters from Done fit
// into Left pixels, and their width in Extent.
template <class FitPart>
int32_t FitChunked(int32_t count, int32_t room, int32_t averageWidth, int32_t& used,
                   FitPart fitPart) {
  used = 0;
  int32_t done = 0;
  while (done < count) {
    const int32_t left = room - used;
    if (left <= 0) break;
    const int32_t chunk = std::min(count - done, 2 * left / std::max(1, averageWidth) + 16);
    int32_t extent = 0;
    const int32_t fit = fitPart(done, chunk, left, extent);
    used += extent;
    done += fit;
    if (fit < chunk) break;
  }
  return done;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

TSection::TSection(TSectionList* document, bool firstLineIndentAllowed, TUrlTarget* linkTarget,
                   TProperties* properties, TAttributeList* attributes)
    : TSectionBase(document, properties->GetDisplayKind()) {
  // Room for the runs of a paragraph of a few links and emphases, taken at once.
  FontRuns.SetCapacity(8);
  const bool inLink = linkTarget && !linkTarget->url.empty();
  TFontObj* run = FontRuns.AddRun(this, 0, properties, inLink ? linkTarget : TFontObj::NoLink());
  run->RunTitle = properties->title;
  if (inLink) {
    if (properties->linkStates) run->TakeLinkFonts(properties->linkStates, LastLinkRun());
    if (document) document->AddLink(run);
  }
  // A bare number multiplies the font's size: the absolute value of its (negative) height.
  CssLineHeight = properties->GetLineSpacing(std::abs(run->Font->GetHeight()));
  if (CssLineHeight >= 0) CssLineHeight = ClampStyleLength(CssLineHeight);
  if (firstLineIndentAllowed) {
    bool percent = false;
    const int32_t indent = properties->GetFirstLineIndent(percent);
    if (percent)
      IndentPercent = std::clamp(indent, -MaxStyleLength, 90);
    else
      TextIndent = ClampStyleLength(indent);
  }
  TAttribute* attribute = nullptr;
  if (attributes && attributes->Find(symClearAttr, attribute)) {
    const std::string value = LowerCase(attribute->text);
    ClearValue = value == "left" ? clrLeft : value == "right" ? clrRight : clrBoth;
  }
  ClearSide side;
  if (properties->TakeClear(side)) ClearValue = side;
  if (attributes && document && document->IDNames) {
    const std::string id = attributes->GetId();
    if (!id.empty()) {
      document->IDNames->AddObject(id, this);
      InIdList = true;
    }
  }
  const StyleValue& align = properties->values[piTextAlign];
  Alignment = align.Is("right")     ? paRight
              : align.Is("center")  ? paCenter
              : align.Is("justify") ? paJustify
                                    : paLeft;
  WordWrapBreak = properties->values[piWordWrap].Is("break-word");
}

TSection::TSection(TSectionList* document, const TSection& source)
    : TSectionBase(document, source), InlineObjects(document, source.InlineObjects) {
  PosCount = source.PosCount;
  Text = source.Text;
  BreakFlags = source.BreakFlags;
  FontRuns.CloneFrom(this, source.FontRuns);
  for (int32_t i = 0; i < source.FormControls.GetCount(); ++i)
    FormControls.Add(source.FormControls.Items(i));
  Alignment = source.Alignment;
  ClearValue = source.ClearValue;
  CssLineHeight = source.CssLineHeight;
  TextIndent = source.TextIndent;
  IndentPercent = source.IndentPercent;
  WordWrapBreak = source.WordWrapBreak;
  FBuilding = false;
}

TSection::~TSection() {
  if (Document)
    for (int32_t i = 0; i < FontRuns.GetCount(); ++i)
      Document->RemoveLink(FontRuns.Items(i));
}

TSectionBase* TSection::Clone(TSectionList* document) const {
  return new TSection(document, *this);
}

void TSection::AppendChar(char16_t ch, int32_t sourceIndex) {
  TokenObj token;
  token.AddChar(ch, sourceIndex);
  AppendToken(token);
}

void TSection::AppendToken(TokenObj& token) {
  if (token.Count() == 0) return;
  TProperties* top = PropStack.GetCount() > 0 ? PropStack.Top() : nullptr;
  if (top && top->GetDisplayKind() == pdNone) return;
  const CaseTransform transform = top ? top->GetCaseTransform() : ctNone;
  const char flag = NoBreak ? 'n' : 'y';
  const bool smallCaps = top && top->values[piFontVariant].Is("small-caps");
  // Text that keeps its letter case is appended from the token's own characters, uncopied.
  if (transform == ctNone && !smallCaps) {
    AppendRun(token.chars.data(), static_cast<size_t>(token.Count()), token.positions.data(), flag);
    return;
  }
  std::u16string transformed;
  if (transform == ctUpper)
    transformed = WideUpperCase(token.AsWideString());
  else if (transform == ctLower)
    transformed = WideLowerCase(token.AsWideString());
  const std::u16string& text = transform == ctNone ? token.AsWideString() : transformed;
  if (!smallCaps) {
    AppendRun(text.data(), text.size(), token.positions.data(), flag);
    return;
  }
  // Small capitals: the text upper-cased, with every stretch that was lower case in the
  // "small" size. Spaces and digits keep the stretch as it is.
  const std::u16string upper = WideUpperCase(text);
  size_t start = 0;
  int32_t smallHeight = 0; // the stack height with the pushed "small" entry, 0 while none
  for (size_t i = 0; i < upper.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == Space || (ch >= u'0' && ch <= u'9')) continue;
    const bool wasLower = upper[i] != ch;
    if (wasLower == (smallHeight != 0)) continue;
    AppendRun(upper.data() + start, i - start, token.positions.data() + start, flag);
    start = i;
    smallHeight = wasLower ? PushSmall() : PopSmall(smallHeight);
  }
  AppendRun(upper.data() + start, upper.size() - start, token.positions.data() + start, flag);
  if (smallHeight != 0) PopSmall(smallHeight);
}

void TSection::AppendRun(const char16_t* text, size_t count, const int32_t* positions, char flag) {
  if (count == 0) return;
  const size_t at = Text.size();
  // A short paragraph's text and flags stay in the strings' own room (the flags with room
  // for the sentinel FinishText adds). Once a buffer outgrows it, it takes room for a line
  // or two at once: most paragraphs are built in several appends, and growing each buffer
  // step by step took an allocation per step. A reserve beyond that doubles as an append
  // would.
  if (at + count > Text.capacity()) Text.reserve(std::max(at + count, InitialTextRoom));
  if (at + count + 1 > BreakFlags.capacity())
    BreakFlags.reserve(std::max(at + count, InitialTextRoom) + 1);
  // The first character goes on with the last stretch only when its position follows.
  bool follows = at > 0;
  uint32_t next = follows ? static_cast<uint32_t>(LastSource()) + 1 : 0;
  char16_t previous = follows ? Text.back() : 0;
  Text.append(text, count);
  BreakFlags.append(count, flag);
  bool softHyphens = false, breaks = false, doubledSpaces = false;
  // Characters From to To one at a time.
  const auto scan = [&](size_t from, size_t to) __attribute__((always_inline)) {
    for (size_t i = from; i < to; ++i) {
      const int32_t source = positions[i];
      if (!follows || static_cast<uint32_t>(source) != next)
        SourceRuns.push_back({static_cast<int32_t>(at + i), source});
      follows = true;
      next = static_cast<uint32_t>(source) + 1;
      const char16_t ch = text[i];
      if (ch <= Space || ch == SoftHyphen) {
        softHyphens |= ch == SoftHyphen;
        breaks |= ch == BrkChar;
        doubledSpaces |= ch == Space && previous == Space;
      }
      previous = ch;
    }
  };
  size_t done = 0;
#if defined(__SSE2__)
  // Eight characters at a time, each compared with the one before it: the characters
  // closing looks for are rare and the positions mostly consecutive.
  if (count > 8) {
    scan(0, 1);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i space = _mm_set1_epi16(static_cast<int16_t>(Space));
    const __m128i soft = _mm_set1_epi16(static_cast<int16_t>(SoftHyphen));
    const __m128i brk = _mm_set1_epi16(static_cast<int16_t>(BrkChar));
    __m128i softSeen = _mm_setzero_si128(), breakSeen = softSeen, doubleSeen = softSeen;
    size_t i = 1;
    for (; i + 8 <= count; i += 8) {
      const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 1));
      softSeen = _mm_or_si128(softSeen, _mm_cmpeq_epi16(chars, soft));
      breakSeen = _mm_or_si128(breakSeen, _mm_cmpeq_epi16(chars, brk));
      doubleSeen = _mm_or_si128(
          doubleSeen, _mm_and_si128(_mm_cmpeq_epi16(chars, space), _mm_cmpeq_epi16(before, space)));
      const auto* p = reinterpret_cast<const __m128i*>(positions + i);
      const auto* q = reinterpret_cast<const __m128i*>(positions + i - 1);
      const __m128i follow = _mm_and_si128(
          _mm_cmpeq_epi32(_mm_loadu_si128(p), _mm_add_epi32(_mm_loadu_si128(q), one)),
          _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), _mm_add_epi32(_mm_loadu_si128(q + 1), one)));
      if (_mm_movemask_epi8(follow) != 0xFFFF)
        for (size_t k = i; k < i + 8; ++k)
          if (static_cast<uint32_t>(positions[k]) != static_cast<uint32_t>(positions[k - 1]) + 1)
            SourceRuns.push_back({static_cast<int32_t>(at + k), positions[k]});
    }
    softHyphens |= _mm_movemask_epi8(softSeen) != 0;
    breaks |= _mm_movemask_epi8(breakSeen) != 0;
    doubledSpaces |= _mm_movemask_epi8(doubleSeen) != 0;
    previous = text[i - 1];
    next = static_cast<uint32_t>(positions[i - 1]) + 1;
    done = i;
  }
#endif
  scan(done, count);
  FSoftHyphens |= softHyphens;
  FBreaks |= breaks;
  FDoubledSpaces |= doubledSpaces;
}

int32_t TSection::LastSource() const {
  const IndexObj& run = SourceRuns.back();
  return run.SourceIdx + (static_cast<int32_t>(Text.size()) - 1 - run.Pos);
}

std::vector<int32_t> TSection::SourceIndexes() const {
  std::vector<int32_t> indexes(Text.size());
  for (size_t r = 0; r < SourceRuns.size(); ++r) {
    const size_t end =
        r + 1 < SourceRuns.size() ? static_cast<size_t>(SourceRuns[r + 1].Pos) : indexes.size();
    for (size_t i = static_cast<size_t>(SourceRuns[r].Pos); i < end; ++i)
      indexes[i] = SourceRuns[r].SourceIdx + static_cast<int32_t>(i) - SourceRuns[r].Pos;
  }
  return indexes;
}

void TSection::SetSourceIndexes(const std::vector<int32_t>& indexes) {
  SourceRuns.clear();
  for (size_t i = 0; i < indexes.size(); ++i)
    if (i == 0 || indexes[i] != indexes[i - 1] + 1)
      SourceRuns.push_back({static_cast<int32_t>(i), indexes[i]});
}

int32_t TSection::PushSmall() {
  const int32_t height = PropStack.GetCount();
  PushElementProps("small", std::string(), std::string(), nullptr, std::string());
  if (PropStack.GetCount() == height) return 0;
  StartFontRun(TopProps());
  return PropStack.GetCount();
}

int32_t TSection::PopSmall(int32_t height) {
  if (PropStack.GetCount() == height) PopPropsByTag("small");
  StartFontRun(TopProps());
  return 0;
}

void TSection::StartFontRun(TProperties* properties) {
  BeginFontRun(properties, true);
}

const TFontObj* TSection::LastLinkRun() const {
  if (!Document || Document->Links.GetCount() == 0) return nullptr;
  return static_cast<const TFontObj*>(Document->Links.Last());
}

TFontObj* TSection::BeginFontRun(TProperties* properties, bool copyLink) {
  const int32_t end = static_cast<int32_t>(Text.size());
  TFontObj* last = FontRuns.Items(FontRuns.GetCount() - 1);
  TFontObj* run = last;
  if (last->StartPos == end) {
    last->TakeStyleFont(properties);
  } else {
    run = FontRuns.AddRun(this, end, properties, copyLink ? last->Link : TFontObj::NoLink());
  }
  run->RunTitle = properties->title;
  if (!run->Link->url.empty() && properties->linkStates) {
    run->TakeLinkFonts(properties->linkStates, LastLinkRun());
    if (Document) Document->AddLink(run);
  }
  AlignKind align;
  run->ScriptShift =
      properties->GetVerticalAlign(align) && (align == akSub || align == akSuper) ? align : akNone;
  return run;
}

void TSection::StartLinkRun(THtmlSymbol symbol, TProperties* properties, TUrlTarget* linkTarget) {
  // The run's link is set here whatever it was: a copy of the previous run's is needed
  // only when that one is a link, whose fonts the new run takes up first.
  const bool previousIsLink = !FontRuns.Items(FontRuns.GetCount() - 1)->Link->url.empty();
  TFontObj* run = BeginFontRun(properties, previousIsLink);
  run->Link = linkTarget ? linkTarget : TFontObj::NoLink();
  if (symbol == symA && properties->linkStates) {
    run->TakeLinkFonts(properties->linkStates, LastLinkRun());
    if (Document) Document->AddLink(run);
  } else {
    run->LinkFonts.reset();
    if (Document) Document->RemoveLink(run);
  }
}

TImageObj* TSection::InsertImage(TAttributeList* attributes, TCellBasic* cell,
                                 int32_t sourceIndex) {
  auto* image = new TImageObj(Document, attributes, static_cast<int32_t>(Text.size()));
  image->HomeCell = cell;
  InlineObjects.Add(image);
  AppendRaw(ImgPanChar, sourceIndex, NoBreak ? 'n' : 'y');
  return image;
}

TPanelObj* TSection::InsertPanel(TAttributeList* attributes, int32_t sourceIndex) {
  auto* panel = new TPanelObj(Document, false, attributes, static_cast<int32_t>(Text.size()));
  InlineObjects.Add(panel);
  AppendRaw(ImgPanChar, sourceIndex, NoBreak ? 'n' : 'y');
  return panel;
}

TPanelObj* TSection::NewPanel(TAttributeList* attributes) {
  return new TPanelObj(Document, true, attributes, static_cast<int32_t>(Text.size()));
}

void TSection::InsertPanelObject(TPanelObj* panel, int32_t sourceIndex) {
  panel->TextPos = static_cast<int32_t>(Text.size());
  InlineObjects.Add(panel);
  AppendRaw(ImgPanChar, sourceIndex, NoBreak ? 'n' : 'y');
}

void TSection::MarkBreakAfter() {
  if (!BreakFlags.empty()) BreakFlags.back() = 'a';
}

void TSection::AppendRaw(char16_t ch, int32_t sourceIndex, char flag) {
  AppendRun(&ch, 1, &sourceIndex, flag);
}

void TSection::RemoveLastChar() {
  const auto index = static_cast<int32_t>(Text.size()) - 1;
  // The last source stretch loses its last character, and goes when that was its only one.
  if (SourceRuns.back().Pos == index) SourceRuns.pop_back();
  Text.erase(static_cast<size_t>(index), 1);
  BreakFlags.erase(static_cast<size_t>(index), 1);
  FontRuns.RemoveChar(index, Document);
  InlineObjects.RemoveChar(index);
  FormControls.RemoveChar(index);
}

void TSection::CloseText(int32_t sourceIndex) {
  if (!FBuilding) return;
  // Each step lists the characters it removes, in increasing order; the buffer is
  // compacted once per step that removes any, so that cleaning costs time linear in the
  // buffer whatever it holds. Most paragraphs need no step at all: appending noted which
  // characters the steps look for.
  std::vector<int32_t> removed;
  // A position before compaction maps to itself less the removed characters before it.
  const auto newIndex = [&removed](int32_t pos) {
    return pos - static_cast<int32_t>(std::lower_bound(removed.begin(), removed.end(), pos) -
                                      removed.begin());
  };
  const auto compact = [this, &removed, &newIndex] {
    if (removed.empty()) return;
    // Steps list few characters; sorted and unique, they map positions by a search.
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    const auto n = static_cast<int32_t>(Text.size());
    std::vector<int32_t> sources = SourceIndexes();
    size_t k = 0, next = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (next < removed.size() && removed[next] == i) {
        ++next;
        continue;
      }
      const auto from = static_cast<size_t>(i);
      Text[k] = Text[from];
      BreakFlags[k] = BreakFlags[from];
      sources[k] = sources[from];
      ++k;
    }
    Text.resize(k);
    BreakFlags.resize(k);
    sources.resize(k);
    SetSourceIndexes(sources);
    // A run whose characters were all removed starts where the next one does: the earlier
    // of the two leaves the list.
    for (int32_t r = 0; r < FontRuns.GetCount(); ++r) {
      TFontObj* run = FontRuns.Items(r);
      run->StartPos = newIndex(std::min(run->StartPos, n));
    }
    for (int32_t r = FontRuns.GetCount() - 2; r >= 0; --r)
      if (FontRuns.Items(r)->StartPos == FontRuns.Items(r + 1)->StartPos) {
        if (Document) Document->RemoveLink(FontRuns.Items(r));
        FontRuns.Delete(r);
      }
    if (FontRuns.GetCount() > 0) FontRuns.Items(0)->StartPos = 0;
    for (int32_t o = 0; o < InlineObjects.GetCount(); ++o) {
      TFloatingObj* obj = InlineObjects.Items(o);
      obj->TextPos = newIndex(obj->TextPos);
    }
    for (int32_t c = 0; c < FormControls.GetCount(); ++c) {
      TFormControlObj* control = FormControls.Items(c);
      control->TextPos = newIndex(control->TextPos);
    }
    removed.clear();
  };
  const bool softHyphens = FSoftHyphens, breaks = FBreaks;
  bool doubledSpaces = FDoubledSpaces;
  // 1. Leading spaces; 2. soft hyphens, which mark the character before them.
  if ((!Text.empty() && Text[0] == Space) || softHyphens) {
    const size_t n0 = Text.size();
    size_t i = 0;
    while (i < n0 && Text[i] == Space)
      removed.push_back(static_cast<int32_t>(i++));
    int32_t lastKept = -1;
    for (; i < n0; ++i) {
      if (Text[i] == SoftHyphen) {
        removed.push_back(static_cast<int32_t>(i));
        if (lastKept >= 0 && BreakFlags[static_cast<size_t>(lastKept)] != 'n')
          BreakFlags[static_cast<size_t>(lastKept)] = 's';
      } else {
        lastKept = static_cast<int32_t>(i);
      }
    }
    // Spaces on either side of a removed soft hyphen now meet.
    if (softHyphens) doubledSpaces = true;
    compact();
  }
  // 3. Doubled spaces: the first goes when it is unbreakable, else the second.
  if (doubledSpaces) {
    int32_t previous = -1;
    for (size_t j = 0; j < Text.size(); ++j) {
      if (Text[j] == Space && previous >= 0 && Text[static_cast<size_t>(previous)] == Space) {
        if (BreakFlags[static_cast<size_t>(previous)] == 'n') {
          removed.push_back(previous);
          previous = static_cast<int32_t>(j);
        } else {
          removed.push_back(static_cast<int32_t>(j));
        }
        continue;
      }
      previous = static_cast<int32_t>(j);
    }
    compact();
  }
  // 4. A space that follows a floating image or panel.
  for (int32_t o = 0; o < InlineObjects.GetCount(); ++o) {
    const TFloatingObj* obj = InlineObjects.Items(o);
    const size_t next = static_cast<size_t>(obj->TextPos) + 1;
    if (obj->Floats() && next < Text.size() && Text[next] == Space)
      removed.push_back(static_cast<int32_t>(next));
  }
  compact();
  // 5. Spaces before and after a forced break: every space of a stretch of spaces that
  // has a break on either side.
  if (breaks) {
    const size_t n = Text.size();
    for (size_t j = 0; j < n;) {
      if (Text[j] != Space) {
        ++j;
        continue;
      }
      size_t end = j;
      while (end < n && Text[end] == Space)
        ++end;
      if ((j > 0 && Text[j - 1] == BrkChar) || (end < n && Text[end] == BrkChar))
        for (size_t k = j; k < end; ++k)
          removed.push_back(static_cast<int32_t>(k));
      j = end;
    }
    compact();
  }
  // 6. A final break, then a final space.
  if (Text.size() > 1) {
    if (Text.back() == BrkChar) RemoveLastChar();
    if (!Text.empty() && Text.back() == Space) RemoveLastChar();
  }
  // 7. Every finished paragraph but a lone break ends in one space.
  if (!Text.empty() && Text != std::u16string(1, BrkChar) && Text.back() != Space) {
    const int32_t oldEnd = static_cast<int32_t>(Text.size());
    AppendRaw(Space, sourceIndex, 'y');
    // A run that started at the old end starts behind the new space.
    TFontObj* last = FontRuns.Items(FontRuns.GetCount() - 1);
    if (last->StartPos == oldEnd && oldEnd > 0) last->StartPos = oldEnd + 1;
  }
  FinishText();
}

void TSection::FinishText() {
  PosCount = static_cast<int32_t>(Text.size());
  BreakFlags += 'y';
  FBuilding = false;
  FLevels.reset();
  if (!Text.empty() && Document) ParagraphNumber = ++Document->ParagraphCount;
}

// ---------------------------------------------------------------------------
// Measuring

// The widths of single characters per font, as the text layer measures them with the
// font selected (its character extra included), for the characters that are measured the
// same wherever they stand (IsContextFreeChar): every one of those lies below U+2800, in
// pages of 256 made when first needed. A font's entry is found by what decides its
// realized face and spacing (face name, height, style, character set, pitch, character
// extra), so a width looked up is the width the text layer gives that font: the layer
// realizes fonts from exactly these and measures text on any device context alike. The
// document keeps the tables across its pages; they only grow by what pages use, and are
// emptied when they hold many fonts.
class TCharWidthTables {
public:
  static constexpr char16_t Limit = 0x2800;
  // A width not measured yet (a negative character extra makes negative widths).
  static constexpr int32_t Unknown = INT32_MIN;
  struct Table {
    std::string Name;
    int32_t Height;
    TFontStyles Style;
    TFontCharset Charset;
    TFontPitch Pitch;
    int32_t CharExtra;
    std::array<std::unique_ptr<std::array<int32_t, 256>>, Limit / 256> Pages;
    // Set once a width below zero is known (a negative character extra): the widths of
    // the table's characters then need not grow as characters are added.
    bool Shrinks = false;

    bool Describes(const TMyFont* font) const {
      return Height == font->GetHeight() && Style == font->GetStyle() &&
             CharExtra == font->charExtra && Charset == font->GetCharset() &&
             Pitch == font->GetPitch() && Name == font->GetName();
    }
  };

  Table& For(const TMyFont* font) {
    for (Table* recent : FRecent)
      if (recent && recent->Describes(font)) return Use(*recent);
    for (const auto& t : FTables)
      if (t->Describes(font)) return Use(*t);
    if (FTables.size() >= MaxFonts) {
      FTables.clear();
      FRecent = {};
      ++FGeneration;
    }
    auto t = std::make_unique<Table>();
    t->Name = font->GetName();
    t->Height = font->GetHeight();
    t->Style = font->GetStyle();
    t->Charset = font->GetCharset();
    t->Pitch = font->GetPitch();
    t->CharExtra = font->charExtra;
    FTables.push_back(std::move(t));
    return Use(*FTables.back());
  }

  // Counts the times the tables were emptied: a Table found before is gone when it moved.
  uint32_t Generation() const { return FGeneration; }

  // Page Index of the table, made (every width unknown) when first asked for.
  static std::array<int32_t, 256>& Page(Table& t, int32_t index) {
    auto& page = t.Pages[static_cast<size_t>(index)];
    if (!page) {
      page = std::make_unique<std::array<int32_t, 256>>();
      page->fill(Unknown);
    }
    return *page;
  }

  // The width of C (below Limit) in the table's font, measured with Font when not known.
  static int32_t Width(Table& t, char16_t c, TCanvas* canvas, TMyFont* font) {
    int32_t& w = Page(t, c >> 8)[c & 0xFF];
    if (w == Unknown) {
      SIZE size{0, 0};
      GetTextExtentPoint32W(SelectForMeasuring(canvas, font), &c, 1, &size);
      w = size.cx;
      if (w < 0) t.Shrinks = true;
    }
    return w;
  }

private:
  // A page's fonts are few; a page of many different sizes stays within this many tables.
  static constexpr size_t MaxFonts = 64;
  Table& Use(Table& t) {
    if (FRecent[0] != &t) {
      FRecent[1] = FRecent[0];
      FRecent[0] = &t;
    }
    return t;
  }
  std::vector<std::unique_ptr<Table>> FTables;
  std::array<Table*, 2> FRecent{}; // the last two fonts asked for: links and plain text alternate
  uint32_t FGeneration = 0;
};

namespace {

// The stretches between the spaces where a line may break, as the widths are summed:
// where the current one starts and the widest so far.
struct Stretches {
  int32_t Start = 0;
  int32_t Widest = 0;
  // A space of width W after the characters summed to Sum ends a stretch.
  void Break(int32_t sum, int32_t w) {
    Widest = std::max(Widest, sum - Start);
    Start = sum + w;
  }
};

// Sums the widths of the characters of Text from I on, up to End, while Page (a table's
// first page) knows them, into Sums (indexed as Text, from its start): Sum is the width
// before I and is carried on. Stops at End or at the first character it leaves to
// OtherWidth: one above the first page or not measured yet, or a control character
// (placeholders and forced breaks; their widths may be known, but they end pieces or are
// recorded). Out of line and with few values, so that the loop, which visits nearly every
// character of the document, keeps them all in registers.
[[gnu::noinline]] std::ptrdiff_t SumFirstPage(const char16_t* text, std::ptrdiff_t i,
                                              std::ptrdiff_t end, const char* flags,
                                              const int32_t* page, int32_t* sums, int32_t& sum,
                                              Stretches& stretches) {
  int32_t s = sum;
  for (; i != end; ++i) {
    const uint32_t c = text[i];
    int32_t w;
    if (c - (Space + 1) < 0xFFu - Space) { // printable, above the space, in the page
      w = page[c];
      if (w == TCharWidthTables::Unknown) break;
    } else {
      if (c != Space) break;
      w = page[Space];
      if (w == TCharWidthTables::Unknown) break;
      if (flags[i] == 'y') stretches.Break(s, w);
    }
    s += w;
    sums[i + 1] = s;
  }
  sum = s;
  return i;
}

// What OtherWidth answers for a placeholder and for a character whose width depends on
// its neighbours; no width of one character comes near either.
constexpr int32_t PieceEnds = TCharWidthTables::Unknown;
constexpr int32_t NotAdditive = TCharWidthTables::Unknown + 1;

// The width of C at Pos in Font, for the characters the first page does not answer:
// most text is below U+0300 and measured alike anywhere; other characters are asked of
// the text layer. A forced break is recorded in Breaks.
[[gnu::noinline]] int32_t OtherWidth(char16_t c, int32_t pos, TCharWidthTables::Table& table,
                                     TCanvas* canvas, TMyFont* font, std::vector<int32_t>& breaks) {
  if (IsPlaceholder(c)) return PieceEnds;
  if (c == BrkChar) breaks.push_back(pos);
  if (!IsContextFreeChar(c)) return NotAdditive;
  return TCharWidthTables::Width(table, c, canvas, font);
}

} // namespace

bool TSectionWidths::Measure(const TSection& s, TCanvas* canvas, TCharWidthTables& tables) {
  const int32_t runs = s.FontRuns.GetCount();
  if (runs == 0 || s.PosCount > std::ssize(s.Text)) return false;
  const auto n = static_cast<size_t>(s.PosCount);
  // Every sum is written below before it is read.
  FSums.clear();
  FSums.resize_for_overwrite(n + 1);
  FPieces.clear();
  FPieces.reserve(static_cast<size_t>(runs));
  FPlaceholders.clear();
  FBreaks.clear();
  FStretchBound = true;
  FParagraphBound = -1;
  FOverhangs = 0;
  FLength = s.PosCount;
  bool overhang = false;
  bool shrinks = false; // a width below zero may have been summed
  const char16_t* text = s.Text.data();
  const char* flags = s.BreakFlags.data();
  int32_t* sums = FSums.data();
  sums[0] = 0;
  // The widest stretch between spaces where a line may break, for WidestStretch.
  Stretches stretches;
  // The tables of the last two fonts, by the font: a paragraph's pieces mostly alternate
  // between a link's font and the text's, and no font changes while it is measured.
  std::array<const TMyFont*, 2> knownFonts{};
  std::array<TCharWidthTables::Table*, 2> knownTables{};
  uint32_t generation = tables.Generation();
  // The runs are walked in order alongside the text (as TFontList::RunAtPos finds them:
  // the last run starting at or before a position, or the first one).
  int32_t run = 0;
  int32_t i = 0;
  while (i < s.PosCount) {
    const auto at = static_cast<size_t>(i);
    if (IsPlaceholder(text[at])) {
      sums[at + 1] = sums[at];
      FPieces.push_back({i, 0, true, nullptr});
      FPlaceholders.push_back(i);
      ++i;
      continue;
    }
    while (run + 1 < runs && s.FontRuns.Items(run + 1)->StartPos <= i)
      ++run;
    const TFontObj* fontRun = s.FontRuns.Items(run);
    int32_t piece = fontRun->StartPos > i ? fontRun->StartPos - i
                    : run + 1 < runs      ? s.FontRuns.Items(run + 1)->StartPos - i
                                          : s.PosCount - i;
    piece = std::min(piece, s.PosCount - i);
    TMyFont* font = fontRun->Font.get();
    if (font != knownFonts[0]) {
      if (font == knownFonts[1]) {
        std::swap(knownFonts[0], knownFonts[1]);
        std::swap(knownTables[0], knownTables[1]);
      } else {
        TCharWidthTables::Table* found = &tables.For(font);
        if (tables.Generation() != generation) { // the tables known before are gone
          generation = tables.Generation();
          knownFonts[0] = nullptr;
          knownTables[0] = nullptr;
        }
        knownFonts[1] = knownFonts[0];
        knownTables[1] = knownTables[0];
        knownFonts[0] = font;
        knownTables[0] = found;
      }
    }
    TCharWidthTables::Table& table = *knownTables[0];
    const int32_t* firstPage = TCharWidthTables::Page(table, 0).data();
    const std::ptrdiff_t stop = i + piece;
    std::ptrdiff_t pos = i;
    int32_t sum = sums[at];
    for (;;) {
      // Most characters are printable ones of the first page, already measured: they are
      // summed by the tight loop, which stops at any other character.
      pos = SumFirstPage(text, pos, stop, flags, firstPage, sums, sum, stretches);
      if (pos == stop) break;
      const char16_t c = text[pos];
      const int32_t w = OtherWidth(c, static_cast<int32_t>(pos), table, canvas, font, FBreaks);
      if (w == PieceEnds) break; // the piece ends before an image or control
      if (w == NotAdditive) return false;
      if (c == Space && flags[pos] == 'y') stretches.Break(sum, w);
      sum += w;
      sums[pos + 1] = sum;
      ++pos;
    }
    // Every width summed is one of the table's: it knows whether one was below zero.
    shrinks = shrinks || table.Shrinks;
    piece = static_cast<int32_t>(pos - i);
    FPieces.push_back({i, fontRun->ItalicOverhang, false, fontRun});
    overhang = overhang || fontRun->ItalicOverhang != 0;
    if (fontRun->ItalicOverhang < 0)
      FStretchBound = false;
    else
      FOverhangs += fontRun->ItalicOverhang;
    i += piece;
  }
  FGrowing = !shrinks;
  FPlain = !overhang && FPlaceholders.empty();
  FWidestStretch = std::max(stretches.Widest, sums[n] - stretches.Start);
  return true;
}

int32_t TSectionWidths::WidthByPieces(const TSection& s, int32_t start, int32_t count,
                                      size_t& hint) const {
  const int32_t end = start + count;
  // The piece holding Start, then every piece up to End.
  FindPiece(start, hint);
  auto piece = FPieces.begin() + static_cast<std::ptrdiff_t>(hint);
  int32_t width = 0;
  int32_t i = start;
  while (i < end) {
    const int32_t pieceEnd = piece + 1 == FPieces.end() ? end : (piece + 1)->Start;
    if (piece->Placeholder) {
      width += InlineObjectWidth(s, i);
      ++i;
    } else {
      const int32_t stop = std::min(pieceEnd, end);
      width += FSums[static_cast<size_t>(stop)] - FSums[static_cast<size_t>(i)] + piece->Overhang;
      i = stop;
    }
    ++piece;
  }
  return width;
}

int32_t TSectionWidths::Fit(int32_t start, int32_t count, int32_t room, int32_t averageWidth,
                            int32_t& used) const {
  return FitChunked(
      count, room, averageWidth, used,
      [&](int32_t done, int32_t chunk, int32_t left, int32_t& extent) {
        const auto from = static_cast<size_t>(start + done);
        if (FGrowing) {
          // The running widths only grow: the characters that fit are
          // those before the first sum beyond the room.
          const int32_t* first = FSums.data() + from;
          const int32_t fit = static_cast<int32_t>(
              std::upper_bound(first + 1, first + 1 + chunk, static_cast<int64_t>(*first) + left,
                               [](int64_t limit, int32_t sum) { return limit < sum; }) -
              (first + 1));
          if (fit > 0) extent = first[fit] - *first;
          return fit;
        }
        // A width below zero may bring a later sum back within the room:
        // every sum of the chunk is looked at.
        int32_t fit = 0;
        for (int32_t k = 1; k <= chunk; ++k) {
          const int32_t w = FSums[from + static_cast<size_t>(k)] - FSums[from];
          if (w <= left) {
            fit = k;
            extent = w;
          }
        }
        return fit;
      });
}

void TSection::MeasureText(TCanvas* canvas) const {
  FWidthsTried = true;
  if (!Document) { // tables of its own, for this measuring only
    TCharWidthTables tables;
    FWidthsKept = FWidths.Measure(*this, canvas, tables);
    return;
  }
  if (!Document->CharWidths) Document->CharWidths = std::make_shared<TCharWidthTables>();
  FWidthsKept = FWidths.Measure(*this, canvas, *Document->CharWidths);
}

void TSection::DropMeasuredWidths() {
  FWidthsKept = false;
  FWidthsTried = false;
  FLayoutMemo.cycle = -1;
}

int32_t TSection::TextRangeWidth(TCanvas* canvas, int32_t start, int32_t count,
                                 bool stripTrailing) const {
  if (stripTrailing)
    while (count > 0 && (Text[static_cast<size_t>(start + count - 1)] == Space ||
                         Text[static_cast<size_t>(start + count - 1)] == BrkChar))
      --count;
  if (const TSectionWidths* widths = MeasuredWidths(canvas))
    return widths->Width(*this, start, count);
  int32_t width = 0;
  const int32_t end = start + count;
  int32_t i = start;
  while (i < end) {
    if (IsPlaceholder(Text[static_cast<size_t>(i)])) {
      // An image, panel or form control on the line counts with its spaces; a float lies
      // beside it.
      width += InlineObjectWidth(*this, i);
      ++i;
      continue;
    }
    int32_t piece = std::min(FontRuns.GetRunLength(i, PosCount), end - i);
    for (int32_t k = 0; k < piece; ++k)
      if (IsPlaceholder(Text[static_cast<size_t>(i + k)])) {
        piece = k;
        break;
      }
    int32_t overhang;
    TMyFont* font = FontRuns.FontAtPos(i, overhang);
    HDC dc = SelectForMeasuring(canvas, font);
    htmllines::ShapeBeside(dc, *this, i, i + piece);
    width += ::TextWidth(dc, Text.data() + i, piece) + overhang;
    htmllines::EndShaping(dc);
    i += piece;
  }
  return width;
}

namespace {

// The flags after which a word ends: a break after the character, a soft hyphen.
constexpr std::array<bool, 256> EndsWord = [] {
  std::array<bool, 256> table{};
  table[static_cast<unsigned char>('a')] = table[static_cast<unsigned char>('s')] = true;
  return table;
}();

// The end of the word that starts at I, before N, as the narrowest width counts words:
// after a character flagged to break after, or before a placeholder, break, space or CJK
// character that may start a line, or after a hyphen or question mark that may end one.
int32_t WordEnd(const char16_t* text, const char* flags, int32_t i, int32_t n) {
  for (;;) {
    const auto f = static_cast<unsigned char>(flags[i]);
    ++i;
    if (EndsWord[f] || i >= n) return i;
    const char16_t next = text[i];
    // Every character that may end a word is below '@' or CJK: letters are passed over
    // with one test.
    if (static_cast<uint32_t>(next) - u'@' < 0x3000u - u'@') continue;
    if ((next == FmCtlChar || next == ImgPanChar || next == BrkChar || next == Space ||
         next == u'-' || next == u'?' || IsCjk(next)) &&
        flags[i] == 'y') {
      if (next == u'-' || next == u'?') ++i;
      return i;
    }
  }
}

} // namespace

int32_t TSection::IndentedWidth(int32_t w) const {
  if (IndentPercent != 0)
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{w} * 100 / (100 - IndentPercent), INT32_MAX));
  return w + TextIndent;
}

void TSection::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  if (MinWidthCache >= 1 && InlineObjects.GetCount() == 0) {
    min = MinWidthCache;
    max = MaxWidthCache;
    return;
  }
  min = 0;
  max = 0;
  if (PosCount == 0) return;
  const auto at = [this](int32_t i) { return Text[static_cast<size_t>(i)]; };
  // Images and panels sized without room: a percentage size counts for nothing here.
  int32_t floatTotal = 0;
  for (int32_t o = 0; o < InlineObjects.GetCount(); ++o) {
    TFloatingObj* obj = InlineObjects.Items(o);
    int32_t index;
    obj->LoadAndSize(Document, canvas, FontRuns.RunAtPos(obj->TextPos, index), 0, 0);
    if (obj->PercentWidth) continue;
    if (obj->Floats()) {
      floatTotal += obj->ObjWidth + obj->HSpaceL + obj->HSpaceR;
      BreakFlags[static_cast<size_t>(obj->TextPos)] = 'y';
    } else {
      min = std::max(min, obj->ObjWidth);
    }
  }
  // Every control of a fixed width raises Min to its width and spaces.
  for (int32_t c = 0; c < FormControls.GetCount(); ++c) {
    TFormControlObj* control = FormControls.Items(c);
    if (control->GetControl() && !control->PercentWidth)
      min = std::max(min, control->ControlWidth() + control->HSpaceL + control->HSpaceR);
  }
  // Max: the widest piece between forced breaks.
  const auto length = static_cast<size_t>(PosCount);
  const TSectionWidths* measured = MeasuredWidths(canvas);
  for (size_t pieceStart = 0; pieceStart <= length;) {
    const size_t i =
        measured
            ? static_cast<size_t>(measured->NextBreak(static_cast<int32_t>(pieceStart), PosCount))
            : std::min(Text.find(BrkChar, pieceStart), length);
    const bool lastPiece = i == length;
    int32_t w = TextRangeWidth(canvas, static_cast<int32_t>(pieceStart),
                               static_cast<int32_t>(i - pieceStart), lastPiece);
    if (pieceStart == 0) w = IndentedWidth(w);
    max = std::max(max, w);
    pieceStart = i + 1;
  }
  max += floatTotal;
  if (WordWrapBreak) {
    for (int32_t i = 0; i < PosCount; ++i)
      if (at(i) != Space && !IsPlaceholder(at(i)) && at(i) != BrkChar)
        min = std::max(min, TextRangeWidth(canvas, i, 1, true));
  } else {
    // The measured widths are looked up once for all the words (TextRangeWidth would ask
    // for them per word). The buffers are read through plain pointers: the scan visits
    // every character.
    const TSectionWidths* widths = MeasuredWidths(canvas);
    size_t piece = 0;
    const char16_t* text = Text.data();
    const char* flags = BreakFlags.data();
    const int32_t n = PosCount;
    int32_t i = 0;
    while (i < n && text[i] == Space)
      ++i;
    while (i < n) {
      const int32_t wordStart = i;
      if (IsCjk(text[i]) && flags[i] == 'y') {
        ++i;
      } else {
        i = WordEnd(text, flags, i, n);
      }
      int32_t w;
      if (widths) {
        int32_t end = i;
        while (end > wordStart && (text[end - 1] == Space || text[end - 1] == BrkChar))
          --end;
        w = widths->Width(*this, wordStart, end - wordStart, piece);
      } else {
        w = TextRangeWidth(canvas, wordStart, i - wordStart, true);
      }
      if (flags[i - 1] == 's') {
        int32_t overhang;
        w += ::TextWidth(SelectForMeasuring(canvas, FontRuns.FontAtPos(i - 1, overhang)), u"-", 1);
      }
      if (wordStart == 0) w = IndentedWidth(w);
      min = std::max(min, w);
      while (i < n && (text[i] == Space || IsPlaceholder(text[i]) || text[i] == BrkChar))
        ++i;
    }
  }
  min = std::max(min, floatTotal);
  MinWidthCache = min;
  MaxWidthCache = max;
}

int32_t TSection::MinWidthBound(TCanvas* canvas) {
  if (MinWidthCache >= 1 && InlineObjects.GetCount() == 0) return MinWidthCache;
  if (PosCount == 0) return 0;
  if (FWidthsKept && FWidths.ParagraphBound() >= 0) return FWidths.ParagraphBound();
  // Without objects, controls, soft hyphens or a percentage indent, Min is the widest
  // word, the first with the text indent: the widest stretch between spaces bounds it,
  // and the measured widths know that stretch.
  if (!IsPreformatted() && !WordWrapBreak && IndentPercent == 0 && InlineObjects.GetCount() == 0 &&
      FormControls.GetCount() == 0 && BreakFlags.find('s') == std::string::npos)
    if (const TSectionWidths* widths = MeasuredWidths(canvas)) {
      int32_t bound;
      if (widths->WidestWordBound(bound)) {
        bound = static_cast<int32_t>(
            std::min<int64_t>(int64_t{bound} + std::max(0, TextIndent), INT32_MAX));
        widths->KeepParagraphBound(bound);
        return bound;
      }
    }
  return TSectionBase::MinWidthBound(canvas);
}

int32_t TSection::FitCount(TCanvas* canvas, int32_t start, int32_t count, int32_t y,
                           IndentManager* indents, bool firstLine, int32_t& floatHeight,
                           std::vector<TFloatingObj*>* deferredFloats,
                           const std::pair<int32_t, int32_t>* edges) const {
  floatHeight = 0;
  if (deferredFloats) deferredFloats->clear();
  const TSectionWidths* widths = MeasuredWidths(canvas);
  if (FNextBreak < start) {
    if (widths) { // the measured widths know where the breaks are
      FNextBreak = widths->NextBreak(start, PosCount);
    } else {
      const size_t found = Text.find(BrkChar, static_cast<size_t>(start));
      FNextBreak = found == std::u16string::npos ? PosCount : static_cast<int32_t>(found);
    }
  }
  int32_t d = count;
  bool toBreak = false;
  if (FNextBreak < start + count) {
    if (FNextBreak == start) return 1;
    d = FNextBreak - start;
    toBreak = true;
  }
  const int32_t left =
      (edges ? edges->first : indents->LeftIndent(y)) + (firstLine ? TextIndent : 0);
  const int32_t room = (edges ? edges->second : indents->RightSide(y)) - left;
  if (firstLine && InlineObjects.GetCount() == 0 && FormControls.GetCount() == 0) {
    // Everything fits when even the widest character of every run on the line would.
    int32_t widest = 0;
    int32_t index;
    FontRuns.RunAtPos(start, index);
    for (; index < FontRuns.GetCount() && FontRuns.Items(index)->StartPos < start + d; ++index) {
      const TFontObj* run = FontRuns.Items(index);
      widest = std::max(widest, run->MaxCharWidth + run->Font->charExtra);
    }
    if (room >= static_cast<int64_t>(d) * widest) return d + (toBreak ? 1 : 0);
  }
  int32_t used = 0;
  int32_t i = start;
  const int32_t end = start + d;
  size_t pieceHint = 0;
  bool onlyFloats = true;    // nothing but floats so far on this line
  bool floatCounted = false; // a float was placed beside this line
  while (i < end) {
    const char16_t ch = Text[static_cast<size_t>(i)];
    TFloatingObj* obj = ch == ImgPanChar ? InlineObjects.ObjectAt(i) : nullptr;
    if (ch == FmCtlChar || (obj && !obj->Floats())) {
      used += InlineObjectWidth(*this, i);
      if (used > room) return i - start;
      onlyFloats = false;
      ++i;
      continue;
    }
    if (obj) {
      obj->DrawY = y;
      if (i < FPlacedUpTo) { // placed already, before this line was tried again
        ++i;
        continue;
      }
      if (!onlyFloats) {
        if (deferredFloats) deferredFloats->push_back(obj);
        ++i;
        continue;
      }
      const int32_t w = obj->ObjWidth + obj->HSpaceL + obj->HSpaceR;
      const bool fits = used + w <= room;
      if (!fits && (floatCounted || indents->GetNextWiderY(y) > y)) return i - start;
      indents->RecordImageFloat(y, obj);
      FPlacedUpTo = i + 1;
      floatHeight = std::max(floatHeight, obj->ObjHeight + obj->VSpaceT + obj->VSpaceB);
      if (!fits) return 1;
      used += w;
      floatCounted = true;
      ++i;
      continue;
    }
    if (IsPlaceholder(ch)) {
      if (used > room) return i - start;
      onlyFloats = false;
      ++i;
      continue;
    }
    onlyFloats = false;
    if (widths) {
      // The measured widths' pieces end where a run or the text before a placeholder
      // does, and know their run: no search for either.
      int32_t pieceEnd;
      const TFontObj* fontRun = widths->PieceAt(i, pieceHint, pieceEnd);
      const int32_t piece = std::min(pieceEnd, end) - i;
      TMyFont* font = fontRun->Font.get();
      int32_t extent = 0;
      int32_t fit = widths->Fit(i, piece, room - used, font->averageCharWidth, extent);
      if (fit > 0 && BreakFlags[static_cast<size_t>(i + fit - 1)] == 's' &&
          used + extent + ::TextWidth(SelectForMeasuring(canvas, font), u"-", 1) > room)
        --fit;
      if (fit < piece) return i - start + fit;
      used += extent;
      i += piece;
      continue;
    }
    if (FNextPlaceholder < i) {
      // The measured widths know where the placeholders are.
      if (widths) {
        FNextPlaceholder = widths->NextPlaceholder(i, PosCount);
      } else {
        FNextPlaceholder = PosCount;
        for (int32_t k = i; k < PosCount; ++k)
          if (IsPlaceholder(Text[static_cast<size_t>(k)])) {
            FNextPlaceholder = k;
            break;
          }
      }
    }
    // One search finds the run's font and its end (as FontAtPos and GetRunLength would).
    int32_t runIndex;
    const TFontObj* fontRun = FontRuns.RunAtPos(i, runIndex);
    const int32_t runLength = !fontRun                ? PosCount - i
                              : fontRun->StartPos > i ? fontRun->StartPos - i
                              : runIndex + 1 < FontRuns.GetCount()
                                  ? FontRuns.Items(runIndex + 1)->StartPos - i
                                  : PosCount - i;
    const int32_t piece = std::min({runLength, end - i, FNextPlaceholder - i});
    TMyFont* font = fontRun ? fontRun->Font.get() : nullptr;
    HDC dc = nullptr;
    int32_t extent = 0;
    int32_t fit;
    if (widths) {
      fit = widths->Fit(i, piece, room - used, font->averageCharWidth, extent);
    } else {
      dc = SelectForMeasuring(canvas, font);
      fit = FitChunked(piece, room - used, font->averageCharWidth, extent,
                       [&](int32_t done, int32_t chunk, int32_t left, int32_t& chunkExtent) {
                         htmllines::ShapeBeside(dc, *this, i + done, i + done + chunk);
                         return FitText(dc, Text.data() + i + done, chunk, left, chunkExtent);
                       });
      htmllines::EndShaping(dc);
    }
    if (fit > 0 && BreakFlags[static_cast<size_t>(i + fit - 1)] == 's' &&
        used + extent + ::TextWidth(dc ? dc : SelectForMeasuring(canvas, font), u"-", 1) > room)
      --fit;
    if (fit < piece) return i - start + fit;
    used += extent;
    i += piece;
  }
  return d + (toBreak ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Layout

int32_t TSection::ClearHeight(IndentManager* indents, int32_t y) const {
  if (ClearValue == clrNone) return 0;
  int32_t leftY, rightY;
  indents->GetClearY(leftY, rightY);
  const int32_t bottom = ClearValue == clrLeft    ? leftY
                         : ClearValue == clrRight ? rightY
                                                  : std::max(leftY, rightY);
  return std::max(0, bottom - y - 1);
}

struct TSection::LineState {
  TCanvas* canvas;
  IndentManager* indents;
  int32_t x;
  int32_t y;
  int32_t maxWidth;
  bool firstLine;
  bool noWrap;
  int32_t floatHeight = 0;             // floats placed beside the current line
  int32_t floatBottom = 0;             // the lowest bottom of the floats this paragraph placed
  int32_t objIndex = 0;                // the first object not on an earlier line
  std::vector<TFloatingObj*> deferred; // floats after text on the current line
  // The left indent and right side at edgesY, kept while nothing the paragraph places
  // can change them (it has no images or panels, so it places no float).
  bool keepEdges = false;
  int32_t edgesY = 0;
  std::pair<int32_t, int32_t> edges{0, 0};
};

// Adds a line with no characters that moves the text Height pixels down.
static void AddSpacer(TSection& section, int32_t& y, int32_t start, int32_t height) {
  LineRec& line = section.LineList.Add();
  line.FirstChar = start;
  line.TextHeight = height;
  line.PaintedHeight = height;
  line.LineY = y;
  line.BordersPending = section.Document && section.Document->Inlines->Count() > 0;
  section.FlowHeight += height;
  y += height;
}

int32_t TSection::ChooseBreak(LineState& s, int32_t start, int32_t fit, bool& retry) {
  retry = false;
  const int32_t len = PosCount;
  const auto at = [this](int32_t i) { return Text[static_cast<size_t>(i)]; };
  const auto flag = [this](int32_t i) { return BreakFlags[static_cast<size_t>(i)]; };
  const auto withSpaces = [&](int32_t end) {
    while (end < len && at(end) == Space)
      ++end;
    return end - start;
  };
  const int32_t p = start + fit - 1;
  const int32_t q = start + fit;
  const char16_t pc = at(p), qc = at(q);
  if (((IsPlaceholder(pc) || pc == Space || IsCjk(pc)) && flag(p) != 'n') || pc == BrkChar)
    return withSpaces(p + 1);
  if (qc == Space && flag(q) != 'n') return withSpaces(q + 1);
  if (IsPlaceholder(qc) && flag(p) != 'n') return fit;
  for (int32_t c = p; c >= start; --c) {
    const char16_t cc = at(c);
    if (flag(c) == 'n') continue;
    const bool candidate = IsPlaceholder(cc) || cc == Space || cc == u'-' || cc == u'?' ||
                           IsCjk(cc) || (c + 1 < len && IsCjk(at(c + 1))) || flag(c) == 'a' ||
                           flag(c) == 's';
    if (!candidate) continue;
    if (c > start || IsPlaceholder(cc)) return withSpaces(c + 1);
    break;
  }
  if (WordWrapBreak) return fit;
  // The word is longer than the line: it goes whole to the first place it may end.
  int32_t k = p;
  for (; k < len - 1; ++k) {
    const char16_t kc = at(k), next = at(k + 1);
    const bool ends = kc == u'-' || kc == u'?' || flag(k) == 'a' || flag(k) == 's' ||
                      IsPlaceholder(next) || next == BrkChar || next == Space || IsCjk(next);
    if (ends && flag(k + 1) != 'n') break;
  }
  int32_t end = k + 1;
  while (end < len && at(end) == Space)
    ++end;
  if (end < len && at(end) == BrkChar) ++end;
  const int32_t wider = s.indents->GetNextWiderY(s.y) - s.y;
  if (wider > 0) {
    AddSpacer(*this, s.y, start, wider);
    retry = true;
    return 0;
  }
  const int32_t lineWidth = TextRangeWidth(s.canvas, start, end - start, true) +
                            s.indents->LeftIndent(s.y) + (s.firstLine ? TextIndent : 0) - s.x;
  s.maxWidth = std::max(s.maxWidth, lineWidth);
  return end - start;
}

void TSection::CompleteLine(TCanvas* canvas, LineState& s, int32_t start, int32_t count) {
  const auto at = [this](int32_t i) { return Text[static_cast<size_t>(i)]; };
  LineRec* line = &LineList.Add();
  line->BordersPending = Document && Document->Inlines->Count() > 0;
  // 1. Text height from the runs on the line, unless it holds only placeholders and breaks
  // (a lone break counts as text).
  bool hasText = count == 1 && at(start) == BrkChar;
  for (int32_t i = start; i < start + count && !hasText; ++i) {
    const char16_t ch = at(i);
    if (IsPlaceholder(ch) || ch == BrkChar) continue;
    if (ch == Space && i == PosCount - 1) continue;
    hasText = true;
  }
  int32_t h = 0, descent = 0;
  if (hasText) {
    int32_t index;
    FontRuns.RunAtPos(start, index);
    for (; index < FontRuns.GetCount() && FontRuns.Items(index)->StartPos < start + count;
         ++index) {
      h = std::max(h, FontRuns.Items(index)->LineHeight);
      descent = std::max(descent, FontRuns.Items(index)->FontDescent);
    }
  }
  // 2. Spacing from the line-height; the odd pixel goes below.
  int32_t above = 0, below = 0;
  if (CssLineHeight >= 0) {
    const int32_t diff = CssLineHeight - h;
    above = diff / 2;
    below = diff - diff / 2;
  }
  // 3. Room for the images and panels on the line, by their vertical alignment.
  while (s.objIndex < InlineObjects.GetCount() && InlineObjects.Items(s.objIndex)->TextPos < start)
    ++s.objIndex;
  for (int32_t o = s.objIndex; o < InlineObjects.GetCount(); ++o) {
    TFloatingObj* obj = InlineObjects.Items(o);
    if (obj->TextPos >= start + count) break;
    obj->DrawY = s.y;
    const int32_t g = obj->ObjHeight + obj->VSpaceT + obj->VSpaceB;
    switch (obj->ObjAlign) {
    case akTop:
      below = std::max(below, g - h);
      break;
    case akMiddle:
      if (h == 0) {
        int32_t index;
        const TFontObj* run = FontRuns.RunAtPos(obj->TextPos, index);
        h = run->LineHeight;
        descent = run->FontDescent;
      }
      below = std::max(below, (g - h) / 2);
      above = std::max(above, (g - h) - (g - h) / 2);
      break;
    case akBaseline:
    case akBottom:
      above = std::max(above, g + descent - h);
      break;
    default:
      break;
    }
  }
  // Room for the controls on the line, by their vertical alignment.
  for (int32_t c = FormControls.IndexAtOrAfter(start); c < FormControls.GetCount(); ++c) {
    TFormControlObj* control = FormControls.Items(c);
    if (control->TextPos >= start + count) break;
    const int32_t ch = control->ControlHeight();
    const int32_t t = control->VSpaceT, b = control->VSpaceB;
    switch (control->ObjAlign) {
    case akTop:
      below = std::max(below, ch + t + b - h);
      break;
    case akMiddle: {
      const int32_t m = ch - h;
      below = std::max(below, m / 2 + b);
      above = std::max(above, m + t - m / 2);
      break;
    }
    case akBaseline:
      above = std::max(above, ch + t + b + descent - h);
      break;
    default:
      above = std::max(above, ch + t + b - h);
      break;
    }
    if (!Document || !Document->PrintCopy) control->YPos = s.y;
  }
  line->FirstChar = start;
  line->TextHeight = h;
  line->CharCount = count;
  line->MaxDescent = descent;
  line->EndsWithHyphen = count > 0 && BreakFlags[static_cast<size_t>(start + count - 1)] == 's';
  const bool kept = s.keepEdges && s.edgesY == s.y;
  const int32_t left =
      (kept ? s.edges.first : s.indents->LeftIndent(s.y)) + (s.firstLine ? TextIndent : 0);
  const int32_t right = kept ? s.edges.second : s.indents->RightSide(s.y);
  const bool lastLine = start + count >= PosCount;
  if (Alignment == paLeft || (Alignment == paJustify && lastLine)) {
    line->LineIndent = left - s.x;
  } else {
    int32_t w = TextRangeWidth(canvas, start, count, true);
    if (line->EndsWithHyphen) {
      int32_t overhang;
      w += ::TextWidth(SelectForMeasuring(canvas, FontRuns.FontAtPos(start + count - 1, overhang)),
                       u"-", 1);
    }
    if (s.noWrap && w > right - left) {
      // A preformatted line wider than its room is not wrapped: it starts at the left
      // edge and overflows to the right, where the view scrolls to it.
      line->LineIndent = left - s.x;
    } else if (Alignment == paCenter) {
      line->LineIndent = (right + left - w) / 2 - s.x;
    } else if (Alignment == paRight) {
      line->LineIndent = right - s.x - w;
    } else {
      line->LineIndent = left - s.x;
      line->JustifyExtra = right - left - w;
      for (int32_t i = start; i < start + count - 1; ++i)
        if (at(i) == Space || at(i) == NbSpace) ++line->JustifySpaces;
    }
  }
  line->AvailWidth = right - left;
  line->SpaceAbove += above;
  line->SpaceBelow = below;
  line->LineY = s.y;
  FlowHeight += h + below + line->SpaceAbove;
  s.y += h + above + below;
  const int32_t total = h + above + below;
  line->PaintedHeight = std::max(total, s.floatHeight);
  // 9. Floats that came after text on the line go below it.
  for (TFloatingObj* obj : s.deferred) {
    if (obj->TextPos >= start + count) break;
    s.indents->RecordImageFloat(s.y, obj);
    FPlacedUpTo = obj->TextPos + 1;
    const int32_t g = obj->ObjHeight + obj->VSpaceT + obj->VSpaceB;
    line->PaintedHeight = std::max(line->PaintedHeight, total + g);
    s.floatBottom = std::max(s.floatBottom, s.y + g);
  }
}

namespace {

// True when no float lies at or below From in Indents and every edge that applies
// anywhere from From to To (exclusive) applies all the way: lines anywhere in that
// stretch meet the same edges, and none is pushed below a float.
bool SteadyEdges(const IndentManager* indents, int32_t from, int32_t to) {
  for (const std::vector<IndentRec>* list : {&indents->leftEdges, &indents->rightEdges})
    for (const IndentRec& rec : *list) {
      if (!rec.owner) {
        if (rec.bottom > from) return false;
        continue;
      }
      if (rec.owner != indents->current || rec.bottom <= from || rec.top >= to) continue;
      if (rec.top > from || rec.bottom < to) return false;
    }
  return true;
}

} // namespace

int32_t TSection::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t /*xRef*/, int32_t /*yRef*/,
                         int32_t width, int32_t availHeight, int32_t blockHeight,
                         IndentManager* indents, int32_t& maxWidth, int32_t& cursor) {
  FirstPos = cursor;
  FNextBreak = -1;
  FNextPlaceholder = -1;
  FPlacedUpTo = 0;
  if (PosCount == 0) {
    LayoutY = TopY = PaintTop = y;
    FlowHeight = 0;
    LineList.Clear();
    const int32_t h = ClearHeight(indents, y);
    FlowHeight = PaintHeight = h;
    FlowBottom = PaintBottom = y + h;
    maxWidth = 0;
    return h;
  }
  if (IndentPercent != 0)
    TextIndent = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{width} * IndentPercent / 100, -MaxStyleLength, MaxStyleLength));
  const int32_t leftEdge = indents->LeftIndent(y), rightEdge = indents->RightSide(y);
  // Text, fonts, break flags and the canvas stay the same through a pass; so do the edges
  // the lines meet where SteadyEdges holds, before and now. The lines of the last layout
  // are then the lines of this one, moved by the difference of the two Ys.
  const int32_t cycle = Document ? Document->LayoutCycle : -1;
  const bool memoable = cycle >= 0 && InlineObjects.GetCount() == 0 && FormControls.GetCount() == 0;
  const LayoutMemo& memo = FLayoutMemo;
  if (memoable && memo.cycle == cycle && memo.x == x && memo.left == leftEdge &&
      memo.right == rightEdge && memo.width == width && memo.textIndent == TextIndent &&
      SteadyEdges(indents, y, y + memo.flowHeight)) {
    const int32_t dy = y - memo.y;
    const bool bordersPending = Document->Inlines->Count() > 0;
    for (int32_t l = 0; l < LineList.GetCount(); ++l) {
      // The layout's own values stay; what painting kept of the line goes, as a new line
      // would not have it.
      LineRec* line = LineList.Get(l);
      line->LineY += dy;
      line->PaintX = line->PaintY = line->BorderX = 0;
      line->Borders.reset();
      line->BordersPending = bordersPending;
    }
    LayoutY = TopY = PaintTop = y;
    FlowHeight = memo.flowHeight;
    PaintHeight = memo.paintHeight;
    FlowBottom = LayoutY + FlowHeight;
    PaintBottom = LayoutY + PaintHeight;
    maxWidth = memo.maxWidth;
    FLayoutMemo.y = y;
    FinishLayout(cursor);
    return FlowHeight;
  }
  FLayoutMemo.cycle = -1;
  LayoutY = TopY = PaintTop = y;
  FlowHeight = 0;
  LineList.Clear();
  const int32_t lineWidth = std::min(rightEdge - leftEdge, width);
  // Room at once for the lines the text's width makes likely, rather than by doubling as
  // they come.
  if (FWidthsKept && lineWidth > 0)
    LineList.Reserve(static_cast<size_t>(
        std::min<int64_t>(PosCount, std::max(0, FWidths.TotalWidth()) / lineWidth) + 1));
  LineState s{canvas, indents, x, y, lineWidth, true, false, 0, 0, 0, {}};
  // Images and panels are sized in the line's room before the lines are fitted.
  const int32_t heightBase = availHeight != 0 ? availHeight : blockHeight;
  for (int32_t o = 0; o < InlineObjects.GetCount(); ++o) {
    TFloatingObj* obj = InlineObjects.Items(o);
    int32_t index;
    obj->LoadAndSize(Document, canvas, FontRuns.RunAtPos(obj->TextPos, index), lineWidth,
                     heightBase);
    s.maxWidth = std::max(s.maxWidth, obj->ObjWidth);
  }
  // Controls with a percentage width take their share of the line.
  for (int32_t c = 0; c < FormControls.GetCount(); ++c) {
    TFormControlObj* control = FormControls.Items(c);
    TWinControl* window = control->GetControl();
    if (!window) continue;
    if (control->PercentWidth) {
      const int32_t share = MulDiv(control->SpecWidth, lineWidth, 100);
      window->SetWidth(
          std::max(10, std::min(share, lineWidth - control->HSpaceL - control->HSpaceR)));
    }
    s.maxWidth = std::max(s.maxWidth, window->GetWidth());
  }
  s.noWrap = IsPreformatted() && !WordWrapBreak;
  s.keepEdges = InlineObjects.GetCount() == 0;
  s.edgesY = y;
  s.edges = {leftEdge, rightEdge};
  const int32_t clear = ClearHeight(indents, y);
  if (clear > 0) AddSpacer(*this, s.y, 0, clear);
  int32_t start = 0;
  while (start < PosCount) {
    const int32_t n = PosCount - start;
    int32_t fit = n;
    s.floatHeight = 0;
    s.deferred.clear();
    if (!s.noWrap) {
      if (s.keepEdges && s.edgesY != s.y) {
        s.edgesY = s.y;
        s.edges = {indents->LeftIndent(s.y), indents->RightSide(s.y)};
      }
      const int32_t raw = FitCount(canvas, start, n, s.y, indents, s.firstLine, s.floatHeight,
                                   &s.deferred, s.keepEdges ? &s.edges : nullptr);
      s.floatBottom = std::max(s.floatBottom, s.y + s.floatHeight);
      if (raw == 0) {
        const int32_t d = indents->GetNextWiderY(s.y) - s.y;
        if (d > 0) {
          AddSpacer(*this, s.y, start, d);
          continue;
        }
      }
      fit = std::max(1, raw);
    }
    int32_t count = n;
    if (fit < n) {
      bool retry;
      count = ChooseBreak(s, start, fit, retry);
      if (retry) continue;
    }
    CompleteLine(canvas, s, start, count);
    s.firstLine = false;
    start += count;
  }
  PaintHeight = std::max(s.floatBottom - LayoutY, FlowHeight);
  FlowBottom = LayoutY + FlowHeight;
  PaintBottom = LayoutY + PaintHeight;
  maxWidth = s.maxWidth;
  if (memoable && SteadyEdges(indents, y, y + FlowHeight))
    FLayoutMemo = {cycle,      x, leftEdge,   rightEdge,   width,
                   TextIndent, y, FlowHeight, PaintHeight, maxWidth};
  FinishLayout(cursor);
  return FlowHeight;
}

void TSection::FinishLayout(int32_t& cursor) {
  cursor = FirstPos + PosCount;
  if (Document && Document->FirstBaselineSlot && LineList.GetCount() > 0 &&
      *Document->FirstBaselineSlot == 0) {
    const LineRec* first = Line(0);
    *Document->FirstBaselineSlot =
        LayoutY + first->TextHeight + first->SpaceAbove - first->MaxDescent;
  }
  if (Document && !Document->PrintCopy && ParagraphNumber % 50 == 0 &&
      ProgressCycle != Document->LayoutCycle && Document->ParagraphCount > 0) {
    ProgressCycle = Document->LayoutCycle;
    if (Document->OnProgress)
      Document->OnProgress(Document->ProgressBase + ParagraphNumber *
                                                        (100 - Document->ProgressBase) /
                                                        Document->ParagraphCount);
  }
}

// ---------------------------------------------------------------------------
// Positions

namespace {

// The index of the last source run that starts at or before Key (by Field); 0 when none.
template <typename Runs, typename Field>
size_t LastRunAtOrBefore(const Runs& runs, int32_t key, Field field) {
  size_t lo = 0, hi = runs.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (field(runs[mid]) <= key)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

} // namespace

int32_t TSection::DocPosOfSource(int32_t sourcePos, bool prev) {
  if (PosCount == 0 || SourceRuns.empty()) return -1;
  const IndexObj& last = SourceRuns.back();
  const int32_t lastSource = PosCount + last.SourceIdx - last.Pos - 1;
  const int32_t firstSource = SourceRuns.front().SourceIdx;
  if (prev) {
    if (sourcePos < firstSource) return -1;
    if (sourcePos > lastSource) return FirstPos + PosCount - 1;
  } else {
    if (sourcePos > lastSource) return -1;
    if (sourcePos <= firstSource) return FirstPos;
  }
  const size_t r =
      LastRunAtOrBefore(SourceRuns, sourcePos, [](const IndexObj& run) { return run.SourceIdx; });
  const int32_t runEnd = r + 1 < SourceRuns.size() ? SourceRuns[r + 1].Pos : PosCount;
  const int32_t offset = sourcePos - SourceRuns[r].SourceIdx;
  if (offset < runEnd - SourceRuns[r].Pos) return FirstPos + SourceRuns[r].Pos + offset;
  // In the gap after a run (markup or removed characters).
  return prev ? FirstPos + runEnd - 1 : FirstPos + runEnd;
}

int32_t TSection::SourceOfDocPos(int32_t docPos) {
  const int32_t i = docPos - FirstPos;
  if (i < 0 || i >= PosCount || SourceRuns.empty()) return -1;
  const size_t r = LastRunAtOrBefore(SourceRuns, i, [](const IndexObj& run) { return run.Pos; });
  return SourceRuns[r].SourceIdx + i - SourceRuns[r].Pos;
}

void TSection::AddToPositions() {
  if (Document) Document->Positions.Add(this);
}

// ---------------------------------------------------------------------------
// Preformatted lines

TSectionBase* TPreFormated::Clone(TSectionList* document) const {
  return new TPreFormated(document, *this);
}

void TPreFormated::AppendToken(TokenObj& token) {
  const bool saved = NoBreak;
  NoBreak = true;
  TSection::AppendToken(token);
  NoBreak = saved;
}

void TPreFormated::CloseText(int32_t /*sourceIndex*/) {
  if (!FBuilding) return;
  AppendRaw(Space, Text.empty() ? 0 : LastSource() + 1, 'n');
  FinishText();
}

void TPreFormated::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  if (WordWrapBreak) {
    TSection::MeasureWidths(canvas, min, max);
    return;
  }
  // Images are sized first and keep the line from being cached: their sizes may change.
  for (int32_t o = 0; o < InlineObjects.GetCount(); ++o) {
    TFloatingObj* obj = InlineObjects.Items(o);
    int32_t index;
    obj->LoadAndSize(Document, canvas, FontRuns.RunAtPos(obj->TextPos, index), 0, 0);
  }
  if (MaxWidthCache < 1 || InlineObjects.GetCount() > 0)
    MaxWidthCache = PosCount > 0 ? TextRangeWidth(canvas, 0, PosCount - 1, false) : 0;
  max = MaxWidthCache;
  min = std::min(6000, max);
}

int32_t TPreFormated::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                             int32_t width, int32_t availHeight, int32_t blockHeight,
                             IndentManager* indents, int32_t& maxWidth, int32_t& cursor) {
  // A line of nothing but its final space is one font height tall.
  if (PosCount <= 1) {
    LayoutY = TopY = PaintTop = y;
    FirstPos = cursor;
    LineList.Clear();
    FlowHeight = PaintHeight = FontRuns.Items(0)->TextHeight;
    FlowBottom = PaintBottom = y + FlowHeight;
    maxWidth = 0;
    cursor = FirstPos + PosCount;
    return FlowHeight;
  }
  // Without break-word the line is never fitted, so the right edge never limits it.
  TSection::Layout(canvas, x, y, xRef, yRef, width, availHeight, blockHeight, indents, maxWidth,
                   cursor);
  if (!WordWrapBreak) {
    int32_t min;
    MeasureWidths(canvas, min, maxWidth);
  }
  return FlowHeight;
}
