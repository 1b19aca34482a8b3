// Font runs of paragraph text: the font of each stretch of characters, the link it belongs
// to and the four link-state fonts, with run lookup by position and the hover and visited
// switching that lights a link up as a whole.
#include "htmlview/HtmlLayout.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Sets Font from one link-state description at PixelsPerInch, with the character set the
// text layer chose for it as a run's fonts have. Reads of Info only the fields the memo's
// linked looks compare.
void ApplyInfo(TMyFont& font, const ThtFontInfo& info, int32_t pixelsPerInch) {
  font.SetName(info.name);
  font.SetHeight(-static_cast<int32_t>(std::nearbyint(pixelsPerInch * info.size / 72)));
  font.SetStyle(info.style);
  font.textBackground = info.textBackground;
  font.SetColor(info.colour);
  font.SetCharset(info.charset);
  font.SetCharset(font.measuredCharset);
}

} // namespace

// ---------------------------------------------------------------------------
// TRunFontMemo

std::shared_ptr<TMyFont> TRunFontMemo::Plain(const std::shared_ptr<const TMyFont>& styleFont) {
  const PlainEntry* entry = nullptr;
  size_t at = FRecent.size() - 1;
  for (size_t i = 0; i < FRecent.size(); ++i)
    if (FRecent[i] && FRecent[i]->styleFont == styleFont) {
      entry = FRecent[i];
      at = i;
      break;
    }
  if (!entry) {
    auto [it, made] = FPlain.try_emplace(styleFont.get());
    if (made) {
      it->second.styleFont = styleFont;
      it->second.font = std::make_shared<TMyFont>(*styleFont);
      it->second.font->SetCharset(it->second.font->measuredCharset);
    }
    entry = &it->second;
  }
  std::move_backward(FRecent.begin(), FRecent.begin() + static_cast<std::ptrdiff_t>(at),
                     FRecent.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  FRecent[0] = entry;
  return entry->font;
}

std::shared_ptr<TMyFont> TRunFontMemo::Linked(const std::shared_ptr<TMyFont>& base,
                                              const ThtFontInfo& info) {
  const int32_t pixelsPerInch = Screen->GetPixelsPerInch();
  LinkedEntry& entry = FLinked[base.get()];
  if (!entry.base) entry.base = base;
  // A font has few link looks: the page's link styles.
  for (const LinkedLook& look : entry.looks)
    if (look.pixelsPerInch == pixelsPerInch && look.info.name == info.name &&
        look.info.size == info.size && look.info.style == info.style &&
        look.info.colour == info.colour && look.info.textBackground == info.textBackground &&
        look.info.charset == info.charset)
      return look.font;
  auto font = std::make_shared<TMyFont>(*base);
  ApplyInfo(*font, info, pixelsPerInch);
  entry.looks.push_back({info, pixelsPerInch, font});
  return font;
}

void TRunFontMemo::Clear() {
  FRecent.fill(nullptr);
  FPlain.clear();
  FLinked.clear();
}

// ---------------------------------------------------------------------------
// TFontObj

TFontObj::TFontObj(TSection* section, int32_t startPos, std::unique_ptr<TMyFont> font)
    : OwnerSection(section), StartPos(startPos), Font(std::move(font)), Link(NoLink()) {
  ComputeMetrics();
}

TFontObj::TFontObj(TSection* section, int32_t startPos, TProperties* properties, TUrlTarget* link)
    : OwnerSection(section), StartPos(startPos), Link(link) {
  TakeStyleFont(properties);
}

TFontObj::TFontObj(TSection* section, const TFontObj& source)
    : OwnerSection(section), StartPos(source.StartPos), Font(std::make_shared<TMyFont>()),
      Link(source.Link), ScriptShift(source.ScriptShift) {
  Font->Assign(source.Font.get());
  RunTitle = source.RunTitle;
  if (source.LinkFonts)
    ApplyFontInfo(source.LinkFonts->info[0]);
  else
    ComputeMetrics();
}

TFontObj::~TFontObj() {
  delete TabControl;
}

TRunFontMemo* TFontObj::FontMemo() const {
  return OwnerSection && OwnerSection->Document ? &OwnerSection->Document->RunFonts : nullptr;
}

TMyFont& TFontObj::OwnFont() {
  if (FFontShared) {
    Font = std::make_shared<TMyFont>(*Font);
    FFontShared = false;
  }
  return *Font;
}

void TFontObj::ComputeMetrics() {
  TextHeight = Font->height;
  MaxCharWidth = Font->maxCharWidth;
  LineHeight = Font->height + Font->externalLeading;
  FontDescent = Font->descent;
  ItalicOverhang = (Font->GetStyle() & fsItalic) ? Font->height / 10 : 0;
  // The memo's fonts have this character set already.
  if (Font->GetCharset() != Font->measuredCharset) OwnFont().SetCharset(Font->measuredCharset);
  if (OwnerSection) OwnerSection->DropMeasuredWidths();
}

void TFontObj::EnsureLinkFonts() {
  if (!LinkFonts) LinkFonts = std::make_shared<TFontInfoArray>();
}

void TFontObj::TakeLinkFonts(const std::shared_ptr<TFontInfoArray>& states,
                             const TFontObj* neighbour) {
  // A page's links mostly look alike: rather than four descriptions of its own, a run
  // takes those of the link run before it when they are the same, and else those of its
  // style, which the style's other runs share.
  if (neighbour && neighbour->LinkFonts &&
      (neighbour->LinkFonts == states || neighbour->LinkFonts->info == states->info))
    LinkFonts = neighbour->LinkFonts;
  else
    LinkFonts = states;
  TRunFontMemo* memo = FontMemo();
  if (!FFontShared || !memo) {
    ApplyFontInfo(LinkFonts->info[0]);
    return;
  }
  // A shared font: its plain link look is shared as well.
  Font = memo->Linked(Font, LinkFonts->info[0]);
  ComputeMetrics();
}

void TFontObj::SwapFont(std::shared_ptr<TMyFont> font, bool shared) {
  Font = std::move(font);
  FFontShared = shared;
  ComputeMetrics();
}

void TFontObj::TakeStyleFont(TProperties* properties) {
  properties->MadeFont();
  if (TRunFontMemo* memo = FontMemo())
    SwapFont(memo->Plain(properties->cachedFont), true);
  else
    SwapFont(std::make_shared<TMyFont>(*properties->cachedFont), false);
}

void TFontObj::ApplyFontInfo(const ThtFontInfo& info) {
  ApplyInfo(OwnFont(), info, Screen->GetPixelsPerInch());
  ComputeMetrics();
}

void TFontObj::SetVisited(bool value) {
  if (value == IsVisited) return;
  IsVisited = value;
  if (LinkFonts) ApplyFontInfo(LinkFonts->info[(IsVisited ? 1 : 0) + (IsHovered ? 2 : 0)]);
}

void TFontObj::SetHovered(bool value) {
  if (value == IsHovered) return;
  IsHovered = value;
  if (LinkFonts) ApplyFontInfo(LinkFonts->info[(IsVisited ? 1 : 0) + (IsHovered ? 2 : 0)]);
}

void TFontObj::SetLinkHovered(TList& linkRuns, bool value) {
  SetHovered(value);
  const int32_t index = linkRuns.IndexOf(this);
  if (index < 0) return;
  const int32_t id = Link->linkId;
  for (int32_t i = index + 1; i < linkRuns.GetCount(); ++i) {
    auto* run = static_cast<TFontObj*>(linkRuns.Get(i));
    if (run->Link->linkId != id) break;
    run->SetHovered(value);
  }
  for (int32_t i = index - 1; i >= 0; --i) {
    auto* run = static_cast<TFontObj*>(linkRuns.Get(i));
    if (run->Link->linkId != id) break;
    run->SetHovered(value);
  }
}

TUrlTarget* TFontObj::NoLink() {
  static TUrlTarget none;
  return &none;
}

std::string TFontObj::RunUrl() const {
  try {
    return Link->url;
  } catch (...) {
    return {};
  }
}

// ---------------------------------------------------------------------------
// TFontList

TFontList::~TFontList() {
  Clear();
}

void TFontList::Notify(void* item, TListNotification action) {
  if (action == TListNotification::lnDeleted) Free(static_cast<TFontObj*>(item));
}

void TFontList::Free(TFontObj* run) {
  const auto address = reinterpret_cast<uintptr_t>(run);
  const auto first = reinterpret_cast<uintptr_t>(FInline);
  if (address >= first && address < first + sizeof(FInline))
    run->~TFontObj();
  else
    delete run;
}

void TFontList::CloneFrom(TSection* section, const TFontList& source) {
  for (int32_t i = 0; i < source.GetCount(); ++i)
    AddRun(section, *source.Items(i));
}

TFontObj* TFontList::RunAtPos(int32_t pos, int32_t& index) const {
  // Runs start at strictly increasing positions: a binary search finds the last run that
  // starts at or before Pos, so that measuring a long paragraph stays linear.
  int32_t lo = 0, hi = GetCount() - 1;
  index = 0;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (Items(mid)->StartPos <= pos) {
      index = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return GetCount() > 0 ? Items(index) : nullptr;
}

TMyFont* TFontList::FontAtPos(int32_t pos, int32_t& overhang) const {
  int32_t index;
  TFontObj* run = RunAtPos(pos, index);
  overhang = run ? run->ItalicOverhang : 0;
  return run ? run->Font.get() : nullptr;
}

int32_t TFontList::GetRunLength(int32_t pos, int32_t limit) const {
  int32_t index;
  if (!RunAtPos(pos, index)) return limit - pos;
  // The run after the one holding Pos starts the next stretch.
  if (Items(index)->StartPos > pos) return Items(index)->StartPos - pos;
  if (index + 1 >= GetCount()) return limit - pos;
  return Items(index + 1)->StartPos - pos;
}

void TFontList::RemoveChar(int32_t pos, TSectionList* document) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TFontObj* run = Items(i);
    if (run->StartPos <= pos) continue;
    --run->StartPos;
    if (i > 0 && Items(i - 1)->StartPos == run->StartPos) {
      TFontObj* empty = Items(i - 1);
      if (document) document->RemoveLink(empty);
      Delete(i - 1);
      --i;
    }
  }
}
