// Inline images: what an img element takes from its attributes and style, how it gets its
// picture through the document's image lookup (cache, the viewer's events, files), how its
// size follows from the attributes, the style and the picture, the hover state of active
// animated images, and the per-paragraph list of images and panels with its position
// queries and hit tests.
#include "htmlview/HtmlLayoutImages.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Floating objects

AlignKind ObjectAlignFromName(const std::string& text) {
  // No trimming happens here, so a name with blanks around it matches nothing and gives akBottom,
  // as does an empty text.
  const std::string upper = UpperCase(text);
  if (upper == "TOP") return akTop;
  if (upper == "MIDDLE" || upper == "ABSMIDDLE") return akMiddle;
  if (upper == "LEFT") return akLeft;
  if (upper == "RIGHT") return akRight;
  return akBottom;
}

// Copies placement, spaces, alternative texts and border but neither Hint nor the asked sizes; the
// TImageObj print copy takes SpecWidth, SpecHeight and the percent flags itself. A new field that
// affects layout has to be added here or there, or print will differ from the screen.
void TFloatingObj::CopyFloatingPart(const TFloatingObj& source) {
  TextPos = source.TextPos;
  ObjHeight = source.ObjHeight;
  ObjWidth = source.ObjWidth;
  ObjAlign = source.ObjAlign;
  FloatX = source.FloatX;
  HSpaceL = source.HSpaceL;
  HSpaceR = source.HSpaceR;
  VSpaceT = source.VSpaceT;
  VSpaceB = source.VSpaceB;
  AltText = source.AltText;
  AltTextW = source.AltTextW;
  NoBorder = source.NoBorder;
  BorderSize = source.BorderSize;
}

void TFloatingObj::TakeAltText(const TAttribute* attribute) {
  std::string text = attribute->text;
  // Line ends inside the text stay; those at its end go, so a text made of nothing but line ends
  // becomes empty and counts as no alternative text when the box is sized.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  AltText = text;
  // Hint starts as the ALT text; the image constructor replaces it afterwards when the element has
  // a title.
  Hint = text;
  AltTextW = ToWideWithCodePage(attribute->codePage, text);
}

void TFloatingObj::TakeSpaceAttribute(const TAttribute* attribute, bool& hasHSpace) {
  // The sign is dropped before the cap: -12 gives 12 and 100 gives 40.
  const int32_t space = std::min(40, std::abs(attribute->value));
  if (attribute->symbol == symHspaceAttr) {
    HSpaceL = HSpaceR = space;
    hasHSpace = true;
  } else {
    // Sets the space above alone; SettleSpaces copies it to the space below once the attributes
    // are read.
    VSpaceT = space;
  }
}

void TFloatingObj::SettleSpaces(bool hasHSpace) {
  // Depends on the final ObjAlign, so it must run after the whole attribute loop: ALIGN may come
  // later than HSPACE. An explicit HSPACE of 0 keeps a float at 0, because the flag and not the
  // value decides.
  if (!hasHSpace) HSpaceL = HSpaceR = Floats() ? 3 : 0;
  VSpaceB = VSpaceT;
}

namespace {

// A WIDTH or HEIGHT attribute: a percentage 0 to 100 with "%" in the text, pixels without;
// a percentage out of range leaves Spec as it was. Pixels are cut to the longest length a
// page may give, so that sizes with borders and spaces stay within integer range, and a
// negative number counts as not given.
void TakeSizeAttribute(const TAttribute* a, int32_t& spec, bool& percent) {
  if (a->text.find('%') != std::string::npos) {
    if (a->value >= 0 && a->value <= 100) {
      spec = a->value;
      percent = true;
    }
  } else if (a->value >= 0) {
    spec = std::min(a->value, MaxStyleLength);
    percent = false;
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Images: creation and style

TImageObj::TImageObj(TSectionList* document, TAttributeList* attributes, int32_t pos)
    : Document(document) {
  TextPos = pos;
  bool hasHSpace = false;
  // Attributes are applied in their order, so of two that set the same field the later one wins.
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const TAttribute* a = attributes->Items(i);
    switch (a->symbol) {
    case symNameAttr:
      if (document && document->IDNames) document->IDNames->AddObject(a->text, this);
      break;
    case symSrcAttr:
      SourceUrl = Trim(a->text);
      break;
    case symAltAttr:
      TakeAltText(a);
      break;
    case symAlignAttr:
      ObjAlign = ObjectAlignFromName(a->text);
      break;
    case symBorderAttr:
      NoBorder = a->value == 0;
      // BORDER=50 is cut to 10. A negative value gives size 0 but leaves NoBorder false, so a link
      // around the image can still raise the border to 1 in LoadAndSize.
      BorderSize = std::clamp(a->value, 0, 10);
      break;
    case symWidthAttr:
      TakeSizeAttribute(a, SpecWidth, PercentWidth);
      break;
    case symHeightAttr:
      TakeSizeAttribute(a, SpecHeight, PercentHeight);
      break;
    case symTranspAttr:
      TransparencyMode = 1;
      break;
    case symIsmapAttr:
      ReportsPoint = true;
      break;
    case symUsemapAttr:
      HasMap = true;
      // "#nav" becomes "NAV". HitTestWithMap compares this key with mapName exactly, so both must
      // be in the same form. A lone "#" is kept as it is.
      MapKey = UpperCase(Trim(a->text));
      if (MapKey.size() > 1 && MapKey[0] == '#') MapKey.erase(0, 1);
      break;
    case symHspaceAttr:
    case symVspaceAttr:
      TakeSpaceAttribute(a, hasHSpace);
      break;
    case symActiveAttr:
      Active = true;
      break;
    default:
      break;
    }
  }
  // Read after the loop so that a title wins over the hint that ALT left; AltText itself is
  // unchanged.
  const std::string title = attributes->GetTitle();
  if (!title.empty()) Hint = title;
  const std::string id = attributes->GetId();
  // An element with both NAME and id is entered under both texts, each leading to this object.
  if (!id.empty() && document && document->IDNames) document->IDNames->AddObject(id, this);
  SettleSpaces(hasHSpace);
}

// The asked sizes keep their default of -1, so LoadAndSize gives such an image the natural size of
// its picture.
TImageObj::TImageObj(TSectionList* document, const std::string& url) : Document(document) {
  ObjAlign = akBottom;
  SourceUrl = url;
  NoBorder = true;
  BorderSize = 0;
}

// The pictures are borrowed, among them a private animation that belongs to the source, so the
// source must outlive its copy. With Picture already set, LoadAndSize does not request it again.
// Active and FAnimation keep their defaults, which leaves the copy out of hover changes and the
// document's animations.
TImageObj::TImageObj(TSectionList* document, const TImageObj& source) : Document(document) {
  CopyFloatingPart(source);
  Sized = source.Sized;
  DrawHeight = source.DrawHeight;
  DrawWidth = source.DrawWidth;
  SpecWidth = source.SpecWidth;
  SpecHeight = source.SpecHeight;
  PercentWidth = source.PercentWidth;
  PercentHeight = source.PercentHeight;
  Picture = source.Picture;
  MaskBitmap = source.MaskBitmap;
  ReportsPoint = source.ReportsPoint;
  TransparencyMode = source.TransparencyMode;
  BoxWidth = source.BoxWidth;
  BoxHeight = source.BoxHeight;
  SourceUrl = source.SourceUrl;
  FPrintCopy = true;
}

TImageObj::~TImageObj() {
  // A print copy holds no registration and no cache reference of its own, so it must undo none of
  // its source's.
  if (FPrintCopy || !Document) return;
  // PressImage calls through HoverImage, so the pointer must not outlast the image.
  if (Document->HoverImage == this) Document->HoverImage = nullptr;
  // The list entry has to go while the address is still meaningful: FOwnGif, which may be this
  // same animation, is freed after this body has run. Only the pointer is compared, since the
  // cache may have dropped the picture already.
  if (FAnimation) Document->AnimatedGifs.Remove(FAnimation);
  // LoadAndSize enters a waiting image under its key. The walk goes backwards so that deleting an
  // entry does not shift those still to be looked at.
  if (Pending)
    for (int32_t i = Document->PendingImages.GetCount() - 1; i >= 0; --i)
      if (Document->PendingImages.GetObject(i) == this) Document->PendingImages.Delete(i);
  // CachedPicture is set when a request delivered a picture, so placeholder and error pictures
  // release nothing. SourceUrl was expanded at load time, which makes this key equal to the one
  // computed there.
  if (!SourceUrl.empty() && CachedPicture && Document->ImageCache)
    Document->ImageCache->Release(ImageCacheKey(SourceUrl));
}

void TImageObj::ApplyStyle(TImageObj* image, TProperties* properties) {
  // The float side is read after the vertical alignment and so wins when the style gives both. The
  // 3 pixels stand in for the side spaces an inline image does not have.
  const auto alignments = [&] {
    AlignKind align;
    if (properties->GetVerticalAlign(align)) image->ObjAlign = align;
    if (properties->GetFloatSide(align) && (align == akLeft || align == akRight)) {
      image->ObjAlign = align;
      if (image->HSpaceR == 0) image->HSpaceL = image->HSpaceR = 3;
    }
  };
  alignments();
  // A title in the style fills in only where neither ALT nor the title attribute left a hint.
  if (image->Hint.empty()) image->Hint = properties->title;
  TBoxValues box;
  properties->CopyBoxValues(box);
  TBoxLengths lengths{};
  // Percentages are resolved against a base of 200 here because the real room is not known before
  // layout; the size step below turns them back into percentages.
  ResolveInlineBoxLengths(box, 200, properties->emSize, properties->exSize, lengths);
  const auto space = [&](int index, int32_t& target) {
    // A margin that is not set leaves the space from HSPACE, VSPACE or the float default in place.
    if (lengths[index] != NotSet) target = ClampStyleLength(lengths[index]);
  };
  space(piMarginLeft, image->HSpaceL);
  space(piMarginRight, image->HSpaceR);
  space(piMarginTop, image->VSpaceT);
  space(piMarginBottom, image->VSpaceB);
  if (properties->GetBorderStyle() != bssNone) {
    // Border widths are added to the spaces, so this must follow the margins, which overwrite
    // them: a left margin of 10 and a border of 2 give HSpaceL 12.
    const auto add = [&](int index, int32_t& target) {
      if (lengths[index] != NotSet && lengths[index] > 0)
        target += ClampStyleLength(lengths[index]);
    };
    add(piBorderLeftWidth, image->HSpaceL);
    add(piBorderRightWidth, image->HSpaceR);
    add(piBorderTopWidth, image->VSpaceT);
    add(piBorderBottomWidth, image->VSpaceB);
  }
  const auto size = [&](int index, int32_t& spec, bool& percent) {
    const int32_t length = lengths[index];
    // Without a length in the style the attribute's size and its percent flag both stand; any
    // other case clears the flag first, so a pixel width replaces WIDTH=50% completely.
    if (length == NotSet) return;
    percent = false;
    if (length == AutoLength) {
      // "auto" cancels an attribute's size: -1 means not given, and the picture's proportions
      // decide again.
      spec = -1;
    } else if (box[index].IsPercentage()) {
      // Undoes the base of 200: a width of 50% arrives as 100 and becomes 100 * 100 / 200 = 50, to
      // be taken of the real room in LoadAndSize.
      spec = std::clamp(MulDiv(length, 100, 200), 0, 100);
      percent = true;
    } else {
      spec = std::clamp(length, 0, MaxStyleLength);
    }
  };
  size(piWidth, image->SpecWidth, image->PercentWidth);
  size(piHeight, image->SpecHeight, image->PercentHeight);
  alignments();
  // The style's border already counts in the spaces, so the attribute's frame is dropped; NoBorder
  // also stops a surrounding link from adding its 1-pixel frame.
  if (properties->HasBorderStyle()) {
    image->NoBorder = true;
    image->BorderSize = 0;
  }
}

// ---------------------------------------------------------------------------
// Images: loading and sizing

bool TImageObj::IsSubstitute() const {
  // The placeholder and error pictures are recognised by address, so they must be shared objects
  // and not copies. An image without a document counts as a substitute as well.
  return !Document || !Document->ImagesOn || !Picture || Picture == PlaceholderBitmap() ||
         Picture == ErrorBitmap();
}

void TImageObj::LoadAndSize(TSectionList* document, TCanvas* canvas, TFontObj* fontRun,
                            int32_t availWidth, int32_t availHeight) {
  // Picture is set on every path through this block, so loading happens once; later layouts go
  // straight to the sizing.
  if (document->ImagesOn && !Picture && !SourceUrl.empty()) {
    if (!document->OnBitmapRequest && !document->OnImageRequest) {
      if (document->ExpandUrlName) SourceUrl = document->ExpandUrlName(SourceUrl);
    } else if (document->OnExpandName) {
      std::string expanded;
      document->OnExpandName(document->Viewer, SourceUrl, expanded);
      SourceUrl = expanded;
    }
    // Must follow the expansion of the name: the pending list and the release in the destructor
    // use the key of the expanded address.
    const std::string key = ImageCacheKey(SourceUrl);
    TPersistent* image = nullptr;
    bool fromCache = false;
    TBitmap* mask = nullptr;
    // When another image already waits for the same key, no second request is made; this one joins
    // the waiting list below.
    if (document->PendingImages.IndexOf(key) < 0)
      image = document->RequestImage(SourceUrl, TransparencyMode, Pending, fromCache, mask);
    else
      Pending = true;
    if (auto* gif = dynamic_cast<TGIFImage*>(image)) {
      if (fromCache && gif->IsAnimation) {
        // Each image animates by itself: a shared animation is copied.
        FOwnGif = TGIFImage::Clone(*gif);
        gif = FOwnGif.get();
      }
      Picture = CachedPicture = gif;
      if (gif->IsAnimation) {
        FAnimation = gif;
        // An active image stands still until the mouse reaches it; SetHoverState then starts it
        // and enters it in AnimatedGifs.
        if (Active) {
          gif->SetRunning(false);
        } else {
          gif->SetRunning(true);
          document->AnimatedGifs.Add(gif);
        }
      }
    } else if (image) {
      Picture = CachedPicture = image;
      MaskBitmap = mask;
    } else if (Pending) {
      // The placeholder stands in until the picture arrives. Sized stays false unless both sizes
      // are given in pixels, so the next layout can take the real measures.
      Picture = PlaceholderBitmap();
      document->PendingImages.AddObject(key, this);
    } else {
      Picture = ErrorBitmap();
      MaskBitmap = ErrorBitmapMask();
      TransparencyMode = 1;
    }
  }
  if (document->ImagesOn && !Picture) {
    // Nothing to load (no source): the missing-image picture.
    Picture = ErrorBitmap();
    MaskBitmap = ErrorBitmapMask();
    TransparencyMode = 1;
  }
  // With images off Picture is left null and the placeholder only lends its measures, so a later
  // layout with images on still loads the picture.
  TPersistent* sizing = document->ImagesOn ? Picture : PlaceholderBitmap();
  const int32_t nw = ImageWidth(sizing);
  const int32_t nh = ImageHeight(sizing);
  const bool substitute = IsSubstitute();
  // The frame of a linked image is settled before percentages are taken of the room, so
  // that the first layout and every later one give the same size.
  if (fontRun && fontRun->Link && !fontRun->Link->url.empty() && !NoBorder)
    BorderSize = std::max(BorderSize, 1);
  // A settled size is kept between layouts, but percentages are worked out again on each one,
  // since the room may have changed.
  if (!Sized || PercentWidth || PercentHeight) {
    // The frame is taken off the room before the percentage and added again at the end. With 400
    // available, a border of 2 and 50%, DrawWidth is (400 - 4) * 50 / 100 = 198; a 300 by 150
    // picture without a given height is then 99 high.
    const int32_t border2 = 2 * BorderSize;
    if (PercentWidth) {
      DrawWidth = MulDiv(availWidth - border2, SpecWidth, 100);
      if (SpecHeight < 0)
        DrawHeight = MulDiv(DrawWidth, nh, nw);
      else if (PercentHeight)
        DrawHeight = MulDiv(availHeight - border2, SpecHeight, 100);
      else
        DrawHeight = SpecHeight;
    } else if (PercentHeight) {
      DrawHeight = MulDiv(availHeight - border2, SpecHeight, 100);
      DrawWidth = SpecWidth < 0 ? MulDiv(DrawHeight, nw, nh) : SpecWidth;
    } else if (SpecWidth >= 0 && SpecHeight >= 0) {
      DrawWidth = SpecWidth;
      DrawHeight = SpecHeight;
      // Both sizes are given in pixels, so the picture has no say and the size is final even while
      // a placeholder is shown.
      Sized = true;
    } else {
      // One given size fixes the other by the picture's proportions: a height of 50 for a 200 by
      // 100 picture gives a width of 100.
      if (SpecHeight >= 0) {
        DrawHeight = SpecHeight;
        DrawWidth = MulDiv(SpecHeight, nw, nh);
      } else if (SpecWidth >= 0) {
        DrawWidth = SpecWidth;
        DrawHeight = MulDiv(SpecWidth, nh, nw);
      } else {
        DrawWidth = nw;
        DrawHeight = nh;
      }
      // Measures taken from a placeholder or error picture are provisional; marking them final
      // would keep them after the real picture is there.
      Sized = !substitute;
    }
  }
  if (substitute) {
    // One asked size is enough to use the drawn size as the box; the alternative text then does
    // not widen it.
    if (SpecWidth >= 0 || SpecHeight >= 0) {
      BoxWidth = DrawWidth;
      BoxHeight = DrawHeight;
    } else if (!AltText.empty() && canvas) {
      canvas->GetFont()->SetName("Arial");
      canvas->GetFont()->SetSize(8);
      canvas->GetFont()->SetStyle({});
      // The font must be selected into the device context before the metrics are read and the text
      // is measured.
      canvas->RequiredState(csHandleValid | csFontValid);
      HDC dc = canvas->GetHandle();
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      // The extent is reused while the font's height and average width are unchanged; a canvas
      // with another resolution normally changes them and forces a new measure.
      if (AltMeasuredHeight != tm.tmHeight || AltMeasuredAverage != tm.tmAveCharWidth) {
        const std::u16string text = AltTextW + u"\r\n";
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &r,
                  DT_CALCRECT);
        AltExtent = SIZE{r.right - r.left, r.bottom - r.top};
        AltMeasuredHeight = tm.tmHeight;
        AltMeasuredAverage = tm.tmAveCharWidth;
      }
      // A text measured at 80 by 14 gives a box of 106 by 24: 26 pixels are added to the width,
      // and the height is at least 24.
      BoxWidth = AltExtent.cx + 26;
      BoxHeight = std::max(24, static_cast<int32_t>(AltExtent.cy));
    } else {
      BoxWidth = std::max(DrawWidth, 24);
      BoxHeight = std::max(DrawHeight, 24);
    }
    ObjWidth = BoxWidth;
    ObjHeight = BoxHeight;
  } else {
    ObjWidth = DrawWidth;
    ObjHeight = DrawHeight;
  }
  // ObjWidth and ObjHeight were set afresh just above, so repeated layouts do not pile up borders.
  // Hit tests take the same two borders off again.
  ObjWidth += 2 * BorderSize;
  ObjHeight += 2 * BorderSize;
}

// ---------------------------------------------------------------------------
// Images: hover state

void TImageObj::SetHoverState(uint8_t state) {
  auto* gif = dynamic_cast<TGIFImage*>(Picture);
  // An unchanged state returns early, so repeated mouse moves cause no repaint. Images that are
  // not active or not animated keep state 0.
  if (state == HoverState || !Active || !gif || !gif->IsAnimation) return;
  if (state == 1 || state == 2) {
    // With two frames, hovering and pressing look the same; with three, frame 2 is for hovering
    // and frame 3 for pressing. Other animations run while the mouse is over them.
    if (gif->FrameCount == 2) {
      gif->SetFrameIndex(2);
    } else if (gif->FrameCount == 3) {
      gif->SetFrameIndex(state == 2 ? 3 : 2);
    } else {
      gif->SetRunning(true);
      // Going from hover to pressed comes through here again, so the list is checked to avoid a
      // second entry.
      if (Document && Document->AnimatedGifs.IndexOf(gif) < 0) Document->AnimatedGifs.Add(gif);
    }
  } else {
    gif->SetRunning(false);
    // Frames count from 1, and frame 1 is the normal look of a two- or three-state image. Longer
    // animations are just stopped.
    if (gif->FrameCount <= 3) gif->SetFrameIndex(1);
    if (Document) Document->AnimatedGifs.Remove(gif);
  }
  HoverState = state;
  if (Document && Document->PaintPanel)
    Document->PaintPanel->Invalidate();
  else if (Document && Document->OnInvalidate)
    Document->OnInvalidate();
}

// ---------------------------------------------------------------------------
// The images and panels of a paragraph

TImageObjList::TImageObjList(TSectionList* document, const TImageObjList& source) {
  // Objects are added in the source's order, which keeps the text order that the position search
  // needs.
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    TFloatingObj* obj = source.Items(i);
    if (auto* image = dynamic_cast<TImageObj*>(obj))
      Add(new TImageObj(document, *image));
    else if (auto* panel = dynamic_cast<TPanelObj*>(obj))
      Add(new TPanelObj(document, *panel));
  }
}

// The objects lie in text order, so a position is found by halving: a paragraph of many
// formula images is laid out in time proportional to its length.
int32_t TImageObjList::FirstAtOrAfter(int32_t charPos) const {
  // Keeps every object before lo below charPos and every object from hi on at or after it. With
  // positions 2, 5, 9 and charPos 6, lo goes to 2, then hi to 2, and index 2 is returned.
  // GetCount() means there is none, so callers must check before using the result.
  int32_t lo = 0, hi = GetCount();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (Items(mid)->TextPos < charPos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

TFloatingObj* TImageObjList::ObjectAt(int32_t charPos) const {
  const int32_t i = FirstAtOrAfter(charPos);
  return i < GetCount() && Items(i)->TextPos == charPos ? Items(i) : nullptr;
}

int32_t TImageObjList::HeightAt(int32_t charPos, AlignKind& align, TFloatingObj*& obj) const {
  obj = ObjectAt(charPos);
  // -1 tells "no object" from an object of height 0; align is then left as the caller had it.
  if (!obj) return -1;
  align = obj->ObjAlign;
  // The spaces above and below are included here, whereas WidthAt returns the bare width and hands
  // out the side spaces separately.
  return obj->ObjHeight + obj->VSpaceT + obj->VSpaceB;
}

int32_t TImageObjList::WidthAt(int32_t charPos, AlignKind& align, TFloatingObj*& obj,
                               int32_t& hSpaceL, int32_t& hSpaceR) const {
  obj = ObjectAt(charPos);
  if (!obj) return -1;
  align = obj->ObjAlign;
  hSpaceL = obj->HSpaceL;
  hSpaceR = obj->HSpaceR;
  return obj->ObjWidth;
}

int32_t TImageObjList::DistanceToNext(int32_t charPos) const {
  const int32_t i = FirstAtOrAfter(charPos);
  // 0 when an object lies at charPos itself; the large number means no object follows, so a caller
  // taking a minimum needs no special case.
  return i < GetCount() ? Items(i)->TextPos - charPos : 99999999;
}

void TImageObjList::RemoveChar(int32_t charPos) {
  // Objects behind the removed character move one place forward and one at charPos stays, which
  // keeps the list sorted.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (Items(i)->TextPos > charPos) --Items(i)->TextPos;
}

bool TImageObjList::HitTestWithMap(int32_t x, int32_t y, TImageObj*& image, TMapItem*& mapItem,
                                   bool& mapFound, bool& isMap, int32_t& charPos, int32_t& iy,
                                   int32_t& ix) const {
  // The outputs are cleared first because a miss returns without setting them; ix, iy and charPos
  // are written only on a hit.
  image = nullptr;
  mapItem = nullptr;
  mapFound = false;
  isMap = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    auto* candidate = dynamic_cast<TImageObj*>(Items(i));
    if (!candidate) continue;
    // The tested area lies inside the border: with DrawWidth 100 and a border of 2, ObjWidth is
    // 104 and px may be 0 to 99. The resulting point is relative to the picture's corner, as image
    // maps expect.
    const int32_t px = x - candidate->DrawX;
    const int32_t py = y - candidate->DrawY;
    const int32_t border2 = 2 * candidate->BorderSize;
    if (px < 0 || px >= candidate->ObjWidth - border2 || py < 0 ||
        py >= candidate->ObjHeight - border2)
      continue;
    // The first image in text order that contains the point wins. Panels in the list were skipped
    // by the cast.
    image = candidate;
    ix = px;
    iy = py;
    charPos = candidate->TextPos;
    isMap = candidate->ReportsPoint;
    if (candidate->HasMap && candidate->Document) {
      TFreeList& maps = candidate->Document->ImageMaps;
      for (int32_t m = 0; m < maps.GetCount(); ++m) {
        auto* map = static_cast<TMapItem*>(maps.Get(m));
        // With no map of that name mapItem stays null, and ImageUrlAt goes on to the link around
        // the image.
        if (map->mapName == candidate->MapKey) {
          mapItem = map;
          mapFound = true;
          break;
        }
      }
    }
    return true;
  }
  return false;
}

bool TImageObjList::HitTest(int32_t x, int32_t y, TImageObj*& image, int32_t& ix,
                            int32_t& iy) const {
  TMapItem* map;
  bool mapFound, isMap;
  int32_t charPos;
  // HitTestWithMap takes iy before ix, the reverse of this method's own order; both are int32_t,
  // so the compiler would not notice a swap.
  return HitTestWithMap(x, y, image, map, mapFound, isMap, charPos, iy, ix);
}

// ---------------------------------------------------------------------------
// The document's image hover

void TSectionList::PressImage(bool down) {
  // ImageUrlAt sets HoverImage. Releasing the button returns to state 1, since the mouse is still
  // over the image.
  if (HoverImage) HoverImage->SetHoverState(down ? 2 : 1);
}

// ---------------------------------------------------------------------------
// Float placement of images and panels

void IndentManager::RecordImageFloat(int32_t y, TFloatingObj* obj) {
  if (!obj || !obj->Floats()) return;
  // Text must keep clear of the object and both side spaces, while FloatX points at the object
  // itself, past its left space.
  const int32_t room = obj->ObjWidth + obj->HSpaceL + obj->HSpaceR;
  IndentRec rec;
  rec.top = y;
  rec.bottom = y + obj->ObjHeight + obj->VSpaceT + obj->VSpaceB;
  // Entries of both sides, and the float offset, hold X relative to the left edge.
  if (obj->ObjAlign == akLeft) {
    // The edge is asked for before the new entry is added, so the object lands beside earlier
    // floats at this Y. With leftEdge and the indent both 10, a width of 100 and spaces of 3,
    // FloatX is 3 and rec.x is 106.
    const int32_t edge = LeftIndent(y);
    obj->FloatX = edge + obj->HSpaceL - leftEdge;
    rec.x = edge + room - leftEdge;
    leftEdges.push_back(rec);
  } else {
    const int32_t edge = RightSide(y);
    // With a right side of 500, leftEdge 10, a width of 100 and spaces of 3, room is 106: FloatX
    // is 500 - 106 + 3 - 10 = 387 and rec.x is 384, where text has to end.
    obj->FloatX = edge - room + obj->HSpaceL - leftEdge;
    rec.x = edge - room - leftEdge;
    rightEdges.push_back(rec);
  }
}

// ---------------------------------------------------------------------------
// Images under the mouse

bool TSection::ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) {
  TImageObj* image = nullptr;
  if (!InlineObjects.HitTest(x, y, image, ix, iy)) return false;
  obj = image;
  return true;
}

uint8_t TSection::ImageUrlAt(int32_t x, int32_t y, TUrlTarget*& urlTarget, TObject*& formControl,
                             std::string& title) {
  TImageObj* image = nullptr;
  TMapItem* map = nullptr;
  bool mapFound = false, isMap = false;
  int32_t charPos = 0, ix = 0, iy = 0;
  if (!InlineObjects.HitTestWithMap(x, y, image, map, mapFound, isMap, charPos, iy, ix)) return 0;
  uint8_t flags = 0;
  // The hint is preferred and the ALT text fills in when it is empty; a map area's own title may
  // replace either further down.
  title = !image->Hint.empty() ? image->Hint : image->AltText;
  if (!title.empty()) flags |= guTitle;
  if (Document) Document->HoverImage = image;
  // An image input takes the click itself: the point is stored for it, and neither a map nor a
  // link is looked at.
  if (auto* input = dynamic_cast<TImageFormControlObj*>(image->FormControl)) {
    input->ClickX = ix;
    input->ClickY = iy;
    formControl = input;
    return flags | guControl;
  }
  if (map) {
    std::string areaTitle;
    std::unique_ptr<TUrlTarget> link;
    if (map->HitTest(ix, iy, areaTitle, link) && Document) {
      // The link found is a temporary, so it is copied into the document's ImageLink, which
      // urlTarget can point to after this method returns. The next image link overwrites it.
      Document->ImageLink.Copy(*link);
      urlTarget = &Document->ImageLink;
      flags |= guUrl;
      if (!areaTitle.empty()) {
        title = areaTitle;
        flags |= guTitle;
      }
    }
    // A map that was found decides alone: a point outside its areas gives no link, even when the
    // image lies inside one.
    return flags;
  }
  int32_t index;
  TFontObj* run = FontRuns.RunAtPos(charPos, index);
  if (run && !run->Link->url.empty() && Document) {
    Document->ImageLink.Copy(*run->Link);
    // For a point 12 across and 34 down, "?12,34" is appended. It goes to the document's copy, so
    // the link of the text run stays as written.
    if (isMap) Document->ImageLink.url += "?" + std::to_string(ix) + "," + std::to_string(iy);
    urlTarget = &Document->ImageLink;
    Document->HoverLink = run;
    flags |= guUrl;
  }
  return flags;
}
