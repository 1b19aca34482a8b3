// Font runs of paragraph text: the font of each stretch of characters, the link it belongs
// to and the four link-state fonts, with run lookup by position and the hover and visited
// switching that lights a link up as a whole.
#include "htmlview/HtmlLayout.h"

#include "platform/framework/Forms.h"

#include <cmath>

// ---------------------------------------------------------------------------
// TFontObj

TFontObj::TFontObj(TSection* section, int32_t startPos, std::unique_ptr<TMyFont> font)
    : TFontObj(section, startPos, std::move(font), std::make_shared<TUrlTarget>()) {}

TFontObj::TFontObj(TSection* section, int32_t startPos, std::unique_ptr<TMyFont> font,
                   std::shared_ptr<TUrlTarget> link)
    : OwnerSection(section), StartPos(startPos), Font(std::move(font)), Link(std::move(link)) {
  ComputeMetrics();
}

TFontObj::TFontObj(TSection* section, const TFontObj& source)
    : OwnerSection(section), StartPos(source.StartPos), Font(std::make_unique<TMyFont>()),
      ScriptShift(source.ScriptShift), Link(source.Link) {
  Font->Assign(source.Font.get());
  RunTitle = source.RunTitle;
  if (source.LinkFonts) ApplyFontInfo(source.LinkFonts->info[0]);
  else ComputeMetrics();
}

TFontObj::~TFontObj() {
  delete TabControl;
}

void TFontObj::ComputeMetrics() {
  TextHeight = Font->height;
  MaxCharWidth = Font->maxCharWidth;
  LineHeight = Font->height + Font->externalLeading;
  FontDescent = Font->descent;
  ItalicOverhang = (Font->GetStyle() & fsItalic) ? Font->height / 10 : 0;
  Font->SetCharset(Font->measuredCharset);
  if (OwnerSection) OwnerSection->DropMeasuredWidths();
}

void TFontObj::EnsureLinkFonts() {
  if (!LinkFonts) LinkFonts = std::make_shared<TFontInfoArray>();
}

void TFontObj::TakeLinkFonts(const TFontInfoArray& states, const TFontObj* neighbour) {
  // A page's links mostly look alike: rather than four descriptions of its own, a run
  // takes those of the link run before it when they are the same.
  if (neighbour && neighbour->LinkFonts && neighbour->LinkFonts->info == states.info)
    LinkFonts = neighbour->LinkFonts;
  else
    LinkFonts = std::make_shared<TFontInfoArray>(states);
  ApplyFontInfo(LinkFonts->info[0]);
}

void TFontObj::SwapFont(std::unique_ptr<TMyFont> font) {
  Font = std::move(font);
  ComputeMetrics();
}

void TFontObj::SwapFont(const TMyFont& font) {
  // The run's font object takes the new description in place: the same font as a new
  // copy would be, without freeing one object and making another.
  Font->AssignMyFont(font);
  ComputeMetrics();
}

void TFontObj::ApplyFontInfo(const ThtFontInfo& info) {
  Font->SetName(info.name);
  Font->SetHeight(-static_cast<int32_t>(std::nearbyint(Screen->GetPixelsPerInch() * info.size / 72)));
  Font->SetStyle(info.style);
  Font->textBackground = info.textBackground;
  Font->SetColor(info.colour);
  Font->SetCharset(info.charset);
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

const std::shared_ptr<TUrlTarget>& TFontObj::NoLink() {
  static const std::shared_ptr<TUrlTarget> none = std::make_shared<TUrlTarget>();
  return none;
}

std::string TFontObj::RunUrl() const {
  try {
    return Link ? Link->url : std::string();
  } catch (...) {
    return {};
  }
}

// ---------------------------------------------------------------------------
// TFontList

TFontList::~TFontList() { Clear(); }

void TFontList::CloneFrom(TSection* section, const TFontList& source) {
  for (int32_t i = 0; i < source.GetCount(); ++i) Add(new TFontObj(section, *source.Items(i)));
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
