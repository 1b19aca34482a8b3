// Fonts and text over Pango: the fontconfig set-up (the wine fonts folder added in-process,
// Windows face names aliased), fonts realised from logical fonts, TEXTMETRIC values from
// the font's OS/2, hhea, head and post tables with Windows' rounding, additive whole-pixel
// text measurement, and text output (TextOut, ExtTextOut with per-character advances,
// alignment, justification, clipping, background, left-to-right or right-to-left reading
// order) and DrawText.
#include "platform/win/GdiInternal.h"
#include "platform/win/WinDriver.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace vwin {
namespace {

std::recursive_mutex gTextMutex; // Pango and fontconfig are used from one thread at a time
PangoFontMap* gFontMap = nullptr;
PangoContext* gContext = nullptr;
PangoAttribute* gFeatures = nullptr;
// Arabic keeps the font's ligatures: lam with alef is obligatory, and some fonts (DejaVu
// Sans) hold its forms with hamza or madda among their optional ligatures.
PangoAttribute* gArabicFeatures = nullptr;
std::once_flag gFontsOnce;
std::mutex gFacesMutex;
// Counts the times unused faces were freed: a face's address may then be taken by a new one,
// so what was remembered about a face by its address is taken only from the same count.
std::atomic<uint64_t> gFacesFreed{0};
// Realized faces by what of a logical font decides the face: family, height, weight,
// italic, underline, strike-out and character set.
using FaceKey = std::tuple<std::u16string, LONG, LONG, BYTE, BYTE, BYTE, BYTE>;
struct FaceKeyHash {
  size_t operator()(const FaceKey& k) const {
    size_t h = std::hash<std::u16string>()(std::get<0>(k));
    for (uint64_t n : {uint64_t(uint32_t(std::get<1>(k))), uint64_t(uint32_t(std::get<2>(k))),
                       uint64_t(std::get<3>(k)) | uint64_t(std::get<4>(k)) << 8 |
                           uint64_t(std::get<5>(k)) << 16 | uint64_t(std::get<6>(k)) << 24})
      h = (h ^ n) * 0x100000001B3ULL;
    return h;
  }
};
std::unordered_map<FaceKey, std::shared_ptr<FontFace>, FaceKeyHash> gFaces;

// Windows face names and the fonts the project installs for them. The installed Tahoma Bold
// draws its Latin letters just like the regular face, so bold Tahoma is thickened to read as
// bold (a menu's default item, a dialog's heading).
const char kAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern"><test name="family"><string>MS Sans Serif</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Tahoma</string></edit></match>
  <match target="pattern"><test name="family"><string>MS Shell Dlg</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Tahoma</string></edit></match>
  <match target="pattern"><test name="family"><string>MS Shell Dlg 2</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Tahoma</string></edit></match>
  <match target="pattern"><test name="family"><string>Arial</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Times New Roman</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Liberation Serif</string></edit></match>
  <match target="pattern"><test name="family"><string>Courier New</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Liberation Mono</string></edit></match>
  <match target="pattern"><test name="family"><string>Verdana</string></test>
    <edit name="family" mode="append" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Georgia</string></test>
    <edit name="family" mode="append" binding="strong"><string>DejaVu Serif</string></edit></match>
  <match target="font"><test name="family"><string>Tahoma</string></test>
    <test name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit></match>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

void InitFonts() {
  FcInit();
  FcConfig* cfg = FcConfigGetCurrent();
  FcConfigAppFontAddDir(cfg, reinterpret_cast<const FcChar8*>("/usr/share/wine/fonts"));
  FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(kAliases), FcFalse);
  gFontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(gFontMap), cfg);
  gContext = pango_font_map_create_context(gFontMap);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(gContext, o);
  cairo_font_options_destroy(o);
  gFeatures = pango_attr_font_features_new("kern 0, liga 0, clig 0, dlig 0, calt 0");
  gArabicFeatures = pango_attr_font_features_new("kern 0, clig 0, dlig 0, calt 0");
}

uint16_t U16(hb_blob_t* b, unsigned off) {
  unsigned len = 0;
  const char* d = hb_blob_get_data(b, &len);
  if (!d || off + 2 > len) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(d[off]) << 8) |
                               static_cast<uint8_t>(d[off + 1]));
}
int16_t S16(hb_blob_t* b, unsigned off) {
  return static_cast<int16_t>(U16(b, off));
}

int RoundHalfUp(double v) {
  return static_cast<int>(std::floor(v + 0.5));
}

// Fills the face's TEXTMETRIC and line positions from the font tables.
void ComputeMetrics(FontFace& f, const LOGFONTW& lf, double em) {
  hb_font_t* hbf = pango_font_get_hb_font(f.font);
  hb_face_t* face = hb_font_get_face(hbf);
  hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  hb_blob_t* hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  hb_blob_t* post = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
  double upem = U16(head, 18);
  if (upem <= 0) upem = 2048;
  int winAscent = U16(os2, 74), winDescent = U16(os2, 76);
  int hAscent = S16(hhea, 4), hDescent = S16(hhea, 6), lineGap = S16(hhea, 8);
  if (winAscent + winDescent == 0) {
    winAscent = hAscent;
    winDescent = -hDescent;
  }
  double scale = em / upem;
  TEXTMETRICW& tm = f.tm;
  tm = TEXTMETRICW{};
  tm.tmAscent = RoundHalfUp(winAscent * scale);
  tm.tmDescent = RoundHalfUp(winDescent * scale);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - RoundHalfUp(em);
  int extra = lineGap - ((winAscent + winDescent) - (hAscent - hDescent));
  tm.tmExternalLeading = std::max(0, RoundHalfUp(extra * scale));
  tm.tmMaxCharWidth = RoundHalfUp(U16(hhea, 10) * scale);
  // Average width: the a-z and space advances weighted by letter frequency.
  static const int weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                  56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  hb_font_t* unscaled = hb_font_create(face);
  double sum = 0;
  bool complete = true;
  for (int i = 0; i < 27; i++) {
    hb_codepoint_t g;
    hb_codepoint_t cp = i < 26 ? static_cast<hb_codepoint_t>('a' + i) : ' ';
    if (!hb_font_get_nominal_glyph(unscaled, cp, &g)) {
      complete = false;
      break;
    }
    sum += weights[i] * static_cast<double>(hb_font_get_glyph_h_advance(unscaled, g));
  }
  hb_font_destroy(unscaled);
  tm.tmAveCharWidth =
      complete ? RoundHalfUp(sum / 1000.0 * scale) : RoundHalfUp(S16(os2, 2) * scale);
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  bool fixedPitch = hb_blob_get_length(post) >= 16 && (U16(post, 12) || U16(post, 14));
  // The pitch bit is set for variable-pitch fonts, as Windows has it.
  tm.tmPitchAndFamily =
      static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                        (lf.lfPitchAndFamily & 0xF0));
  tm.tmCharSet = lf.lfCharSet;
  f.underlinePos = std::max(1, RoundHalfUp(-S16(post, 8) * scale));
  f.underlineSize = std::max(1, RoundHalfUp(S16(post, 10) * scale));
  f.strikePos = std::max(1, RoundHalfUp(S16(os2, 28) * scale));
  f.strikeSize = std::max(1, RoundHalfUp(S16(os2, 26) * scale));
  hb_blob_destroy(head);
  hb_blob_destroy(hhea);
  hb_blob_destroy(os2);
  hb_blob_destroy(post);
}

// The em size in pixels for a logical font height (negative: character height; positive:
// cell height; zero: the default).
double EmFor(PangoFont* font, LONG height) {
  if (height < 0) return -static_cast<double>(height);
  if (height == 0) return 11;
  hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
  hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  double upem = U16(head, 18);
  double cell = U16(os2, 74) + U16(os2, 76);
  hb_blob_destroy(head);
  hb_blob_destroy(os2);
  if (upem <= 0 || cell <= 0) return height;
  return height * upem / cell;
}

std::shared_ptr<FontFace> Realize(const LOGFONTW& lf) {
  std::call_once(gFontsOnce, InitFonts);
  std::u16string name(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
  if (name.empty()) name = u"Tahoma";
  FaceKey key{std::move(name), lf.lfHeight,    lf.lfWeight, lf.lfItalic,
              lf.lfUnderline,  lf.lfStrikeOut, lf.lfCharSet};
  {
    std::lock_guard lock(gFacesMutex);
    auto it = gFaces.find(key);
    if (it != gFaces.end()) return it->second;
  }
  const std::string family = UTF8Encode(std::get<0>(key));
  std::lock_guard lock(gTextMutex);
  auto f = std::make_shared<FontFace>();
  f->desc = pango_font_description_new();
  pango_font_description_set_family(f->desc, family.c_str());
  pango_font_description_set_weight(
      f->desc, static_cast<PangoWeight>(lf.lfWeight ? lf.lfWeight : FW_NORMAL));
  pango_font_description_set_style(f->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Load once at a nominal size to read the tables, then at the em size.
  pango_font_description_set_absolute_size(f->desc, 16.0 * PANGO_SCALE);
  PangoFont* probe = pango_font_map_load_font(gFontMap, gContext, f->desc);
  double em = probe ? EmFor(probe, lf.lfHeight) : 16;
  if (probe) g_object_unref(probe);
  pango_font_description_set_absolute_size(f->desc, em * PANGO_SCALE);
  f->font = pango_font_map_load_font(gFontMap, gContext, f->desc);
  f->fontset =
      pango_font_map_load_fontset(gFontMap, gContext, f->desc, pango_language_get_default());
  if (f->font) ComputeMetrics(*f, lf, em);
  std::lock_guard lock2(gFacesMutex);
  gFaces[key] = f;
  return f;
}

bool IsMark(char32_t c) {
  auto t = g_unichar_type(c);
  return t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_SPACING_MARK ||
         t == G_UNICODE_ENCLOSING_MARK;
}

// Whether a unit may give the text a right-to-left level: a letter of a right-to-left
// script (or the high surrogate of one), a right-to-left mark or an explicit embedding,
// override or isolate.
bool MayReadRightToLeft(char16_t c) {
  return (c >= 0x590 && c <= 0x8FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFE) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0xD802 && c <= 0xD803) ||
         (c >= 0xD83A && c <= 0xD83B);
}

// The code point that shaping and the bidirectional algorithm see for the unit(s) at
// text[i], with the number of units it takes: lone surrogates become U+FFFD and control
// characters U+200B (they take no room, show nothing and end no paragraph).
char32_t CodePointAt(const char16_t* text, size_t size, size_t i, size_t& len) {
  char32_t c;
  len = Utf16Next(text + i, size - i, c);
  if (c < 0x20) return 0x200B;
  return c;
}

// The bidirectional embedding level of every unit of the text, as the Unicode
// bidirectional algorithm resolves them for one paragraph read left to right or right to
// left; empty when every level is 0 (left-to-right reading of text with nothing that reads
// right to left).
std::vector<uint8_t> BidiLevels(const char16_t* text, int n, bool rtl) {
  std::vector<uint8_t> levels;
  if (n <= 0 || (!rtl && std::none_of(text, text + n, MayReadRightToLeft))) return levels;
  const size_t size = static_cast<size_t>(n);
  std::string utf8;
  utf8.reserve(size);
  for (size_t i = 0, len; i < size; i += len)
    AppendUtf8(utf8, CodePointAt(text, size, i, len));
  PangoDirection dir = rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  guint8* lv = pango_log2vis_get_embedding_levels(utf8.data(), static_cast<int>(utf8.size()), &dir);
  levels.resize(size);
  size_t k = 0;
  for (size_t i = 0, len; i < size; i += len, k++) {
    CodePointAt(text, size, i, len);
    const uint8_t level = lv ? lv[k] : (rtl ? 1 : 0);
    for (size_t u = i; u < i + len; u++)
      levels[u] = level;
  }
  g_free(lv);
  return levels;
}

// Units of a shaped piece of text: text is shaped and drawn in pieces of at most this many
// units, so that neither the memory nor the positions of one shaping grow with the text.
constexpr int ChunkUnits = 2048;
// How far a cut looks back or ahead for a place where the text may be cut.
constexpr int CutReach = 128;

// Whether the unit lies inside the cluster of the unit before it: a low surrogate, a mark,
// a joiner or a variation selector.
bool ContinuesCluster(const char16_t* text, int n, int k) {
  const char16_t c = text[k];
  if (IsLowSurrogate(c)) return true;
  if (text[k - 1] == 0x200D || text[k - 1] == 0x2060) return true;
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return true;
  size_t len;
  const char32_t cp = CodePointAt(text, static_cast<size_t>(n), static_cast<size_t>(k), len);
  return IsMark(cp) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Characters whose shapes depend on their neighbours (joining and syllable-forming
// scripts, and everything beyond the basic plane): text is cut between two of them only
// where nothing else serves.
bool ShapesWithNeighbours(char16_t c) {
  return (c >= 0x600 && c <= 0x8FF) || (c >= 0x900 && c <= 0xDFF) || (c >= 0xF00 && c <= 0x11FF) ||
         (c >= 0x1700 && c <= 0x1CFF) || (c >= 0xA800 && c <= 0xABFF) ||
         (c >= 0xD7B0 && c <= 0xDFFF) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFE);
}

// Whether the text may be cut before unit k so that both sides shape and measure as they do
// in the whole: at a blank, or between characters that shape alone.
bool SafeCut(const char16_t* text, int n, int k) {
  if (k <= 0 || k >= n) return true;
  if (ContinuesCluster(text, n, k)) return false;
  if (text[k - 1] == u' ' || text[k] == u' ') return true;
  return !ShapesWithNeighbours(text[k - 1]) && !ShapesWithNeighbours(text[k]);
}

// The nearest place at or before k, not before limit, where the text may be cut: a safe
// cut within reach, else a cluster boundary, else k itself.
int CutBefore(const char16_t* text, int n, int k, int limit) {
  const int from = std::max(limit, k - CutReach);
  for (int c = k; c >= from; c--)
    if (SafeCut(text, n, c)) return c;
  for (int c = k; c >= from; c--)
    if (c <= 0 || c >= n || !ContinuesCluster(text, n, c)) return c;
  return k;
}

// The nearest place at or after k, not after limit, where the text may be cut.
int CutAfter(const char16_t* text, int n, int k, int limit) {
  const int to = std::min(limit, k + CutReach);
  for (int c = k; c <= to; c++)
    if (SafeCut(text, n, c)) return c;
  for (int c = k; c <= to; c++)
    if (c <= 0 || c >= n || !ContinuesCluster(text, n, c)) return c;
  return k;
}

// The visual order of count runs, levelOf(r) giving the level of run r: from the highest
// level down to the lowest odd one, every stretch of runs at that level or above is
// reversed. The answer holds the runs from left to right.
template <typename LevelOf>
std::vector<size_t> VisualOrder(size_t count, LevelOf levelOf) {
  std::vector<size_t> order(count);
  int top = 0, lowestOdd = INT_MAX;
  for (size_t r = 0; r < count; r++) {
    order[r] = r;
    top = std::max(top, levelOf(r));
    if (levelOf(r) % 2) lowestOdd = std::min(lowestOdd, levelOf(r));
  }
  for (int level = top; level >= lowestOdd; level--)
    for (size_t r = 0; r < count;) {
      if (levelOf(order[r]) < level) {
        r++;
        continue;
      }
      size_t e = r;
      while (e < count && levelOf(order[e]) >= level)
        e++;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(r),
                   order.begin() + static_cast<std::ptrdiff_t>(e));
      r = e;
    }
  return order;
}

// The stretches of units at one bidirectional level, in logical order, with the left end
// of each in the line as drawn (from 0) given the units' positions pos (n + 1 of them).
struct LevelRun {
  int start = 0;
  int end = 0;
  int level = 0;
  int64_t left = 0;
};
std::vector<LevelRun> LevelRuns(const std::vector<uint8_t>& levels, int n,
                                const std::vector<int64_t>* pos = nullptr) {
  std::vector<LevelRun> runs;
  if (levels.empty()) {
    runs.push_back(LevelRun{0, n, 0, 0});
    return runs;
  }
  for (int s = 0; s < n;) {
    int e = s + 1;
    while (e < n && levels[static_cast<size_t>(e)] == levels[static_cast<size_t>(s)])
      e++;
    runs.push_back(LevelRun{s, e, levels[static_cast<size_t>(s)], 0});
    s = e;
  }
  if (!pos) return runs;
  int64_t left = 0;
  for (size_t r : VisualOrder(runs.size(), [&](size_t r) { return runs[r].level; })) {
    runs[r].left = left;
    left += (*pos)[static_cast<size_t>(runs[r].end)] - (*pos)[static_cast<size_t>(runs[r].start)];
  }
  return runs;
}

// Calls use(start, end) for the chunks text[from, to) is shaped in, cut where the text
// may be cut.
template <typename Use>
void ForEachChunk(const char16_t* text, int n, int from, int to, Use use) {
  for (int c = from; c < to;) {
    const int d = to - c <= ChunkUnits ? to : CutBefore(text, n, c + ChunkUnits, c + 1);
    use(c, d);
    c = d;
  }
}

// The units a stretch of text is shaped beside, in logical order: those that precede it and
// those that follow it, which give joining letters at its ends their joined forms.
struct Beside {
  std::u16string before;
  std::u16string after;
  bool sameFontBefore = true; // the units before are in the stretch's font
  bool sameFontAfter = true;
  bool operator==(const Beside&) const = default;
};

// The units the stretch text[c, d) of a text of n units is shaped beside: the text's own
// around it, then Outer's beyond the text's ends, as far as TextContextUnits each way.
Beside BesideOf(const char16_t* text, int n, int c, int d, const Beside& outer) {
  Beside b;
  b.sameFontBefore = c > 0 || outer.sameFontBefore;
  b.sameFontAfter = d < n || outer.sameFontAfter;
  const int own = std::min(c, TextContextUnits);
  const size_t more = std::min(outer.before.size(), static_cast<size_t>(TextContextUnits - own));
  b.before.assign(outer.before, outer.before.size() - more, more);
  b.before.append(text + c - own, static_cast<size_t>(own));
  const int ownAfter = std::min(n - d, TextContextUnits);
  b.after.assign(text + d, static_cast<size_t>(ownAfter));
  b.after.append(outer.after, 0,
                 std::min(outer.after.size(), static_cast<size_t>(TextContextUnits - ownAfter)));
  return b;
}

struct ShapedRun {
  PangoFont* font = nullptr; // owned reference
  PangoGlyphString* glyphs = nullptr;
  int unitStart = 0; // first UTF-16 unit of the run in the text; below 0 or from the text's
                     // end on for a run of the units the text is shaped with (Shape)
  int byteStart = 0; // offset of the run in the UTF-8 text
  int byteEnd = 0;
  int level = 0; // bidi embedding level: odd runs read right to left
  // Per glyph: the unit whose character draws it, the first of its cluster (a ligature, or
  // a letter with its marks); outside the text for a glyph that the text does not draw.
  std::vector<int> clusterUnit;
  std::vector<int> clusterByte; // per glyph: the UTF-8 offset of that character
};

struct Shaped {
  std::vector<ShapedRun> runs;
  std::vector<int> widths; // per UTF-16 unit, in pixels
  std::string utf8;        // the text shaped, which a vector surface keeps with the glyphs
  int ownByteStart = 0;    // the bytes of utf8 that hold the text itself, without the units
  int ownByteEnd = 0;      // it is shaped with
  ~Shaped() {
    for (auto& r : runs) {
      pango_glyph_string_free(r.glyphs);
      g_object_unref(r.font);
    }
  }
};

PangoFont* FontForChar(FontFace& f, char32_t cp) {
  if (pango_font_has_char(f.font, cp)) return PANGO_FONT(g_object_ref(f.font));
  PangoFont* alt = f.fontset ? pango_fontset_get_font(f.fontset, cp) : nullptr;
  return alt ? alt : PANGO_FONT(g_object_ref(f.font));
}

// Whether the code point belongs to the character before it, which draws it: a mark, a
// joiner or non-joiner, or a variation selector.
bool ExtendsCharacter(char32_t c) {
  return IsMark(c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// The units at the end of Units that hold its last character with what extends it.
size_t LastCharacterUnits(const std::u16string& units) {
  size_t k = units.size();
  while (k > 0) {
    size_t start = k - 1;
    if (start > 0 && IsLowSurrogate(units[start]) && IsHighSurrogate(units[start - 1])) start--;
    size_t len;
    const char32_t c = CodePointAt(units.data(), units.size(), start, len);
    k = start;
    if (!ExtendsCharacter(c)) break;
  }
  return units.size() - k;
}

// The units at the start of Units that extend the character before them, and (WithNext)
// the next character with what extends it.
size_t NextCharacterUnits(const std::u16string& units, bool withNext) {
  size_t k = 0;
  bool based = !withNext;
  for (size_t len; k < units.size(); k += len) {
    const char32_t c = CodePointAt(units.data(), units.size(), k, len);
    if (!ExtendsCharacter(c)) {
      if (based) break;
      based = true;
    }
  }
  return k;
}

// The script each code point is shaped in: its own, or for the characters every script
// uses (blanks, digits, punctuation) and for marks the script of the nearest letter
// before, else after them, so that a run of one font changes its script only between
// words of two scripts.
template <typename Cps>
std::vector<GUnicodeScript> ResolvedScripts(const Cps& cps) {
  std::vector<GUnicodeScript> scripts(cps.size(), G_UNICODE_SCRIPT_COMMON);
  const auto shared = [](GUnicodeScript sc) {
    return sc == G_UNICODE_SCRIPT_COMMON || sc == G_UNICODE_SCRIPT_INHERITED;
  };
  GUnicodeScript last = G_UNICODE_SCRIPT_COMMON;
  for (size_t i = 0; i < cps.size(); i++) {
    const GUnicodeScript sc = g_unichar_get_script(cps[i].c);
    if (!shared(sc)) last = sc;
    scripts[i] = shared(sc) ? last : sc;
  }
  GUnicodeScript next = G_UNICODE_SCRIPT_COMMON;
  for (size_t i = cps.size(); i-- > 0;) {
    if (scripts[i] == G_UNICODE_SCRIPT_COMMON)
      scripts[i] = next;
    else if (!shared(g_unichar_get_script(cps[i].c)))
      next = scripts[i];
  }
  return scripts;
}

// Shapes text with a font per character, kerning and ligatures off and rounded positions,
// in runs of one font and one script. The text is shaped beside the units Around (when
// given): letters at its ends join with them. The marks after the text, and the character
// just before it and the next one after it (each with its marks) where Around is in the
// text's font, are shaped with the text, so that a cluster that reaches over either end is
// found; a cluster is drawn by its first character, and its width goes to that character's
// first unit: a ligature begun before the text, or marks at its start whose letter stands
// before it, draw nothing and take no room here, while a ligature or a letter whose marks
// reach past the text's end is drawn and measured whole. A text that starts with a combining mark
// and has nothing before it is shaped behind a word joiner so that no placeholder circle is
// measured. The whole text is at one bidirectional level (odd: read right to left).
void Shape(FontFace& f, const char16_t* text, int n, Shaped& out, int level = 0,
           const Beside* around = nullptr) {
  std::lock_guard lock(gTextMutex);
  out.widths.assign(static_cast<size_t>(n), 0);
  if (n <= 0 || !f.font) return;
  const std::u16string noUnits;
  const std::u16string& before = around ? around->before : noUnits;
  const std::u16string& after = around ? around->after : noUnits;
  const bool sameFontBefore = !around || around->sameFontBefore;
  const size_t leadUnits = sameFontBefore ? LastCharacterUnits(before) : 0;
  const size_t trailUnits = NextCharacterUnits(after, !around || around->sameFontAfter);
  std::u16string s(before, before.size() - leadUnits, leadUnits);
  s.append(text, static_cast<size_t>(n));
  s.append(after, 0, trailUnits);
  int prefix = static_cast<int>(leadUnits);
  bool joinerPrefix = false;
  if (before.empty()) {
    char32_t c0;
    Utf16Next(text, static_cast<size_t>(n), c0);
    if (IsMark(c0)) {
      s.insert(0, 1, u'\u2060');
      prefix = 1;
      joinerPrefix = true;
    }
  }
  // Code points with their first unit, UTF-8 offsets and fonts.
  struct Cp {
    char32_t c;
    int unit;
    int byte;
    PangoFont* font;
  };
  std::vector<Cp> cps;
  std::string utf8;
  for (size_t i = 0, len; i < s.size(); i += len) {
    const char32_t c = CodePointAt(s.data(), s.size(), i, len);
    cps.push_back(Cp{c, static_cast<int>(i), static_cast<int>(utf8.size()), nullptr});
    AppendUtf8(utf8, c);
  }
  for (size_t i = 0; i < cps.size(); i++) {
    Cp& cp = cps[i];
    if (i > 0 && IsMark(cp.c) && cps[i - 1].font && pango_font_has_char(cps[i - 1].font, cp.c))
      cp.font = PANGO_FONT(g_object_ref(cps[i - 1].font));
    else if (cp.c == 0x2060 && i + 1 < cps.size())
      cp.font = nullptr; // takes the next character's font below
    else
      cp.font = FontForChar(f, cp.c);
  }
  for (size_t i = cps.size(); i-- > 0;)
    if (!cps[i].font)
      cps[i].font = PANGO_FONT(g_object_ref(i + 1 < cps.size() ? cps[i + 1].font : f.font));
  const std::vector<GUnicodeScript> scripts = ResolvedScripts(cps);
  // The code point whose character draws each code point: the first one it extends. The
  // word joiner put before a mark belongs to the mark.
  std::vector<size_t> drawer(cps.size());
  for (size_t i = 0; i < cps.size(); i++) {
    const bool startsText = joinerPrefix && i == 1;
    drawer[i] = i > 0 && !startsText && ExtendsCharacter(cps[i].c) ? drawer[i - 1] : i;
  }
  if (joinerPrefix) drawer[0] = 1;
  // Marks at the start of a text whose letter stands before it in another font are drawn
  // there, with the letter: the code points before drawnFrom draw nothing here.
  size_t drawnFrom = 0;
  if (!before.empty() && leadUnits == 0)
    while (drawnFrom < cps.size() && cps[drawnFrom].unit < n && ExtendsCharacter(cps[drawnFrom].c))
      drawnFrom++;
  // The text of the paragraph the shaper is given: the text between the units around it.
  std::string context;
  size_t lead = 0;
  if (!before.empty() || !after.empty()) {
    const auto appendUnits = [&context](const char16_t* units, size_t size) {
      for (size_t k = 0, len; k < size; k += len)
        AppendUtf8(context, CodePointAt(units, size, k, len));
    };
    appendUnits(before.data(), before.size() - leadUnits);
    lead = context.size();
    context += utf8;
    appendUnits(after.data() + trailUnits, after.size() - trailUnits);
  }
  const std::string& paragraph = context.empty() ? utf8 : context;
  size_t i = 0;
  while (i < cps.size()) {
    size_t j = i + 1;
    while (j < cps.size() && cps[j].font == cps[i].font && scripts[j] == scripts[i])
      j++;
    ShapedRun run;
    run.level = level;
    run.font = PANGO_FONT(g_object_ref(cps[i].font));
    run.glyphs = pango_glyph_string_new();
    run.unitStart = cps[i].unit - prefix;
    run.byteStart = cps[i].byte;
    const int byteEnd = j < cps.size() ? cps[j].byte : static_cast<int>(utf8.size());
    run.byteEnd = byteEnd;
    PangoAnalysis a{};
    a.font = run.font;
    a.level = static_cast<guint8>(run.level);
    a.language = pango_language_get_default();
    a.script = static_cast<guint8>(scripts[i]);
    GSList attrs{scripts[i] == G_UNICODE_SCRIPT_ARABIC ? gArabicFeatures : gFeatures, nullptr};
    a.extra_attrs = &attrs;
    pango_shape_with_flags(paragraph.data() + lead + run.byteStart, byteEnd - run.byteStart,
                           paragraph.data(), static_cast<int>(paragraph.size()), &a, run.glyphs,
                           PANGO_SHAPE_ROUND_POSITIONS);
    // The code point that holds each byte of the run.
    std::vector<size_t> cpAt(static_cast<size_t>(byteEnd - run.byteStart), i);
    for (size_t k = i; k < j; k++) {
      const int end = k + 1 < cps.size() ? cps[k + 1].byte : static_cast<int>(utf8.size());
      for (int b = cps[k].byte; b < end && b < byteEnd; b++)
        cpAt[static_cast<size_t>(b - run.byteStart)] = k;
    }
    for (int g = 0; g < run.glyphs->num_glyphs; g++) {
      const int b = run.glyphs->log_clusters[g];
      size_t k = b >= 0 && b < static_cast<int>(cpAt.size()) ? cpAt[static_cast<size_t>(b)] : i;
      // A mark in a font of its own (its letter's has none) is drawn and measured by itself,
      // unless it follows the text: the text's last letter draws it.
      if (drawer[k] >= i || cps[k].unit - prefix >= n) k = drawer[k];
      const int u = k < drawnFrom ? -1 : cps[k].unit - prefix;
      run.clusterUnit.push_back(u);
      run.clusterByte.push_back(cps[k].byte);
      if (u >= 0 && u < n)
        out.widths[static_cast<size_t>(u)] += PANGO_PIXELS(run.glyphs->glyphs[g].geometry.width);
    }
    out.runs.push_back(std::move(run));
    i = j;
  }
  for (auto& cp : cps)
    g_object_unref(cp.font);
  out.ownByteStart = out.ownByteEnd = static_cast<int>(utf8.size());
  for (size_t k = cps.size(); k-- > 0;) {
    if (cps[k].unit >= prefix + n) out.ownByteEnd = cps[k].byte;
    if (cps[k].unit >= prefix) out.ownByteStart = cps[k].byte;
  }
  out.utf8 = std::move(utf8);
}

// Units measured since the start, for tests that count the work of text layout.
std::atomic<uint64_t> g_measuredUnits{0};

// The widths of the last long text measured on a thread, with its face and how many times
// unused faces had been freed then: layout and painting measure the same long piece several
// times in a row.
struct LastMeasured {
  const FontFace* face = nullptr;
  uint64_t facesFreed = 0;
  bool rtl = false;
  std::u16string text;
  Beside around;
  std::vector<int> widths;
};
thread_local LastMeasured gLastMeasured;

// Widths of every unit of the text in pixels of the font, the text taken as a paragraph read
// left to right or (rtl) right to left and shaped beside the units Around it.
void MeasureUnits(FontFace& f, const char16_t* text, int n, std::vector<int>& widths,
                  bool rtl = false, const Beside& around = Beside{}) {
  widths.assign(static_cast<size_t>(std::max(0, n)), 0);
  g_measuredUnits.fetch_add(static_cast<uint64_t>(std::max(0, n)), std::memory_order_relaxed);
  bool simple = true;
  for (int i = 0; i < n; i++) {
    char16_t c = text[i];
    if (c < 0x20) continue; // control characters take no room
    if (!IsContextFreeChar(c)) {
      simple = false;
      break;
    }
    if (c < FontFace::QuickChars) {
      if (const int known = f.quick[c].load(std::memory_order_relaxed)) {
        widths[static_cast<size_t>(i)] = known - 1;
        continue;
      }
    }
    std::lock_guard lock(f.mutex);
    auto it = f.advances.find(c);
    if (it == f.advances.end()) {
      Shaped one;
      Shape(f, &c, 1, one);
      it = f.advances.emplace(c, one.widths[0]).first;
    }
    widths[static_cast<size_t>(i)] = it->second;
    if (c < FontFace::QuickChars) f.quick[c].store(it->second + 1, std::memory_order_relaxed);
  }
  if (simple) return;
  LastMeasured& last = gLastMeasured;
  const uint64_t facesFreed = gFacesFreed.load(std::memory_order_acquire);
  const bool isLong = n >= ChunkUnits;
  if (isLong && last.face == &f && last.facesFreed == facesFreed && last.rtl == rtl &&
      last.text.size() == static_cast<size_t>(n) && std::equal(text, text + n, last.text.begin()) &&
      last.around == around) {
    widths = last.widths;
    return;
  }
  for (const LevelRun& run : LevelRuns(BidiLevels(text, n, rtl), n))
    ForEachChunk(text, n, run.start, run.end, [&](int c, int d) {
      Shaped sh;
      const Beside beside = BesideOf(text, n, c, d, around);
      Shape(f, text + c, d - c, sh, run.level, &beside);
      for (int i = c; i < d; i++)
        widths[static_cast<size_t>(i)] = text[i] < 0x20 ? 0 : sh.widths[static_cast<size_t>(i - c)];
    });
  if (isLong) {
    last.face = &f;
    last.facesFreed = facesFreed;
    last.rtl = rtl;
    last.text.assign(text, static_cast<size_t>(n));
    last.around = around;
    last.widths = widths;
  }
}

// What the DC's text is shaped beside (SetTextContext).
Beside ContextOf(const DCObj* dc) {
  return Beside{dc->s.contextBefore, dc->s.contextAfter, dc->s.contextSameFontBefore,
                dc->s.contextSameFontAfter};
}

// Adds the DC's character extra and justification to measured widths.
void AddSpacing(DCObj* dc, const char16_t* text, std::vector<int>& widths) {
  int count = dc->s.breakCount, extra = dc->s.breakExtra;
  int breakIndex = 0;
  for (size_t i = 0; i < widths.size(); i++) {
    widths[i] += dc->s.charExtra;
    if (count > 0 && text[i] == u' ') {
      widths[i] += extra / count + (breakIndex < extra % count ? 1 : 0);
      breakIndex++;
    }
  }
}

} // namespace

FontFace::~FontFace() {
  if (desc) pango_font_description_free(desc);
  if (font) g_object_unref(font);
  if (fontset) g_object_unref(fontset);
}

void EnsureFonts() {
  std::call_once(gFontsOnce, InitFonts);
}

const std::shared_ptr<FontFace>& FaceOf(DCObj* dc) {
  auto* f = GetAs<FontObj>(dc->s.font, ObjKind::Font);
  if (!f) f = GetAs<FontObj>(GetStockObject(SYSTEM_FONT), ObjKind::Font);
  if (!f->face) f->face = Realize(f->lf);
  return f->face;
}

void TextMetricsOf(DCObj* dc, TEXTMETRICW* tm) {
  *tm = FaceOf(dc)->tm;
}

namespace {

// Largest advance a drawn cluster is given, in pixels: wider ones would overflow the text
// engine's units.
constexpr int64_t MaxClusterAdvance = 1 << 20;

// Draws a shaped chunk whose units start at the offsets pos[0..n] from its first unit
// (pos[n] its width), its left end at x and its baseline at y (logical coordinates). A chunk
// read right to left has its first unit at the right end.
void DrawChunk(DCObj* dc, cairo_t* cr, Shaped& sh, const std::vector<int64_t>& pos, bool rtl,
               double x, double y) {
  const int n = static_cast<int>(pos.size()) - 1;
  auto at = [&](int u) { return pos[static_cast<size_t>(std::clamp(u, 0, n))]; };
  for (size_t r = 0; r < sh.runs.size(); r++) {
    ShapedRun& run = sh.runs[r];
    PangoGlyphString* g = run.glyphs;
    // Runs are in logical order: this one ends where the next begins.
    const int first = std::clamp(run.unitStart, 0, n);
    const int runEnd = r + 1 < sh.runs.size() ? std::clamp(sh.runs[r + 1].unitStart, 0, n) : n;
    // Glyphs that the text does not draw (those of the units it is shaped with, a cluster
    // begun before it) show nothing and take no room.
    bool drawsAny = false;
    for (int k = 0; k < g->num_glyphs; k++) {
      const int u = run.clusterUnit[static_cast<size_t>(k)];
      if (u >= 0 && u < n) {
        drawsAny = true;
        continue;
      }
      g->glyphs[k].glyph = PANGO_GLYPH_EMPTY;
      g->glyphs[k].geometry.width = 0;
    }
    if (!drawsAny) continue;
    // Cluster boundaries in units: each cluster ends where the next larger cluster starts.
    std::vector<int> starts;
    for (int u : run.clusterUnit)
      if (u >= first && u < runEnd) starts.push_back(u);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Per cluster: the width of its glyphs and its last glyph, which takes what the other
    // glyphs leave of the advance: the room a cluster gains or loses is at its right end,
    // and a mark drawn before or after its letter keeps its place on the letter.
    const size_t span = static_cast<size_t>(runEnd - first);
    std::vector<int> clusterWidth(span, 0), last(span, -1);
    for (int k = 0; k < g->num_glyphs; k++) {
      const int u = run.clusterUnit[static_cast<size_t>(k)];
      if (u < first || u >= runEnd) continue;
      const auto slot = static_cast<size_t>(u - first);
      clusterWidth[slot] += g->glyphs[k].geometry.width;
      last[slot] = k;
    }
    for (size_t slot = 0; slot < span; slot++) {
      const int k = last[slot];
      if (k < 0) continue;
      const int unit = first + static_cast<int>(slot);
      auto next = std::upper_bound(starts.begin(), starts.end(), unit);
      const int end = next == starts.end() ? runEnd : *next;
      const int64_t target = std::clamp(at(end) - at(unit), -MaxClusterAdvance, MaxClusterAdvance);
      const int others = clusterWidth[slot] - g->glyphs[k].geometry.width;
      g->glyphs[k].geometry.width = static_cast<int>(target) * PANGO_SCALE - others;
    }
    const int64_t runLeft = rtl ? at(n) - at(runEnd) : at(first);
    cairo_move_to(cr, x + static_cast<double>(runLeft), y);
    if (IsVectorDC(dc)) {
      // With its characters, so that the text can be searched and copied from the file:
      // the text's own, each glyph with the character that draws it.
      const int itemStart = std::max(run.byteStart, sh.ownByteStart);
      const int itemEnd = std::min(run.byteEnd, sh.ownByteEnd);
      if (itemEnd <= itemStart) continue;
      PangoGlyphString* shown = pango_glyph_string_new();
      for (int k = 0; k < g->num_glyphs; k++) {
        const int u = run.clusterUnit[static_cast<size_t>(k)];
        if (u < 0 || u >= n) continue;
        int byte = run.byteStart + g->log_clusters[k];
        if (byte < itemStart || byte >= itemEnd) byte = run.clusterByte[static_cast<size_t>(k)];
        if (byte < itemStart || byte >= itemEnd) byte = itemStart;
        pango_glyph_string_set_size(shown, shown->num_glyphs + 1);
        shown->glyphs[shown->num_glyphs - 1] = g->glyphs[k];
        shown->log_clusters[shown->num_glyphs - 1] = byte - itemStart;
      }
      PangoItem* item = pango_item_new();
      item->offset = itemStart;
      item->length = itemEnd - itemStart;
      item->num_chars = static_cast<int>(g_utf8_strlen(sh.utf8.data() + itemStart, item->length));
      item->analysis.font = PANGO_FONT(g_object_ref(run.font));
      item->analysis.level = static_cast<guint8>(run.level);
      PangoGlyphItem glyphItem{item, shown, 0, 0, 0};
      pango_cairo_show_glyph_item(cr, sh.utf8.c_str(), &glyphItem);
      pango_item_free(item);
      pango_glyph_string_free(shown);
    } else {
      pango_cairo_show_glyph_string(cr, run.font, g);
    }
  }
}

// Draws the text with the given per-unit advances, its left end at x and its baseline at y
// (logical coordinates), in the visual order the bidirectional algorithm gives a paragraph
// read left to right or (rtl) right to left, shaped beside the DC's text context. Only the
// units that can show inside the clip are shaped, chunk by chunk, each where it stands in
// the whole line and beside the units around it; underline and
// strike-out are drawn over the visible part of the line.
void DrawVisible(DCObj* dc, cairo_t* cr, FontFace& face, const char16_t* text, int n,
                 const std::vector<int>& adv, bool rtl, double x, double y) {
  std::vector<int64_t> pos(static_cast<size_t>(n) + 1, 0);
  for (size_t i = 0; i < adv.size(); i++)
    pos[i + 1] = pos[i] + adv[i];
  double clipLeft, clipTop, clipRight, clipBottom;
  cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
  // Glyphs may reach beyond their advances (italics, marks, wide glyphs) by this much.
  const double reach = 2.0 * face.tm.tmHeight + 2;
  const double visibleLeft = clipLeft - reach, visibleRight = clipRight + reach;
  if (clipRight <= clipLeft || clipBottom <= clipTop) return;
  SetSourceColor(cr, dc->s.text);
  const Beside around = ContextOf(dc);
  std::lock_guard lock(gTextMutex);
  for (const LevelRun& run : LevelRuns(BidiLevels(text, n, rtl), n, &pos)) {
    const bool odd = run.level % 2 != 0;
    const double runLeft = x + static_cast<double>(run.left);
    const int64_t width = pos[static_cast<size_t>(run.end)] - pos[static_cast<size_t>(run.start)];
    if (runLeft >= visibleRight || runLeft + static_cast<double>(width) <= visibleLeft) continue;
    // The visible stretch of the run as offsets from its logical start.
    const double lo = std::max(0.0, visibleLeft - runLeft);
    const double hi = std::min(static_cast<double>(width), visibleRight - runLeft);
    const double from = odd ? static_cast<double>(width) - hi : lo;
    const double to = odd ? static_cast<double>(width) - lo : hi;
    // The units that meet the stretch, edges included: a unit that takes no room (a mark
    // with no letter before it) is drawn where it stands.
    const int64_t base = pos[static_cast<size_t>(run.start)];
    auto first =
        std::lower_bound(pos.begin() + run.start + 1, pos.begin() + run.end + 1, from,
                         [&](int64_t p, double v) { return static_cast<double>(p - base) < v; });
    int a = static_cast<int>(first - pos.begin()) - 1;
    auto last =
        std::upper_bound(pos.begin() + a, pos.begin() + run.end, to,
                         [&](double v, int64_t p) { return v < static_cast<double>(p - base); });
    int b = static_cast<int>(last - pos.begin());
    a = CutBefore(text, n, a, run.start);
    b = CutAfter(text, n, b, run.end);
    ForEachChunk(text, n, a, b, [&](int c, int d) {
      Shaped sh;
      const Beside beside = BesideOf(text, n, c, d, around);
      Shape(face, text + c, d - c, sh, run.level, &beside);
      std::vector<int64_t> local(static_cast<size_t>(d - c) + 1);
      for (int k = c; k <= d; k++)
        local[static_cast<size_t>(k - c)] =
            pos[static_cast<size_t>(k)] - pos[static_cast<size_t>(c)];
      const int64_t offset = odd ? pos[static_cast<size_t>(run.end)] - pos[static_cast<size_t>(d)]
                                 : pos[static_cast<size_t>(c)] - base;
      DrawChunk(dc, cr, sh, local, odd, runLeft + static_cast<double>(offset), y);
    });
  }
  // Lines across the whole text, cut to what can show.
  const double lineLeft = std::max(x, visibleLeft);
  const double lineRight = std::min(x + static_cast<double>(pos.back()), visibleRight);
  if (lineRight > lineLeft) {
    if (face.tm.tmUnderlined)
      cairo_rectangle(cr, lineLeft, y + face.underlinePos - face.underlineSize / 2,
                      lineRight - lineLeft, face.underlineSize);
    if (face.tm.tmStruckOut)
      cairo_rectangle(cr, lineLeft, y - face.strikePos, lineRight - lineLeft, face.strikeSize);
    cairo_fill(cr);
  }
}

BOOL TextOutCommon(HDC h, int x, int y, UINT options, const RECT* rect, const char16_t* text, int n,
                   const int* dx) {
  DCObj* dc = GetDC_(h);
  if (!dc || n < 0 || (n > 0 && !text)) return FALSE;
  auto face = FaceOf(dc);
  const UINT align = dc->s.align;
  const bool rtl = (options & ETO_RTLREADING) || (align & TA_RTLREADING);
  std::vector<int> adv;
  if (dx) {
    adv.assign(dx, dx + n);
  } else {
    MeasureUnits(*face, text, n, adv, rtl, ContextOf(dc));
    AddSpacing(dc, text, adv);
  }
  int64_t sum = 0;
  for (int a : adv)
    sum += a;
  const int width = static_cast<int>(std::clamp<int64_t>(sum, INT_MIN / 2, INT_MAX / 2));
  if (align & TA_UPDATECP) {
    x = dc->s.cur.x;
    y = dc->s.cur.y;
  }
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (align & TA_RIGHT)
    left = x - width;
  int baseline = y + face->tm.tmAscent;
  if ((align & TA_BASELINE) == TA_BASELINE)
    baseline = y;
  else if (align & TA_BOTTOM)
    baseline = y - face->tm.tmDescent;
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_CENTER)
      dc->s.cur.x = x;
    else if (align & TA_RIGHT)
      dc->s.cur.x = x - width;
    else
      dc->s.cur.x = x + width;
  }
  cairo_t* cr = BeginDraw(dc);
  if (!cr) return FALSE;
  if (rect && (options & ETO_OPAQUE)) {
    SetSourceColor(cr, dc->s.bk);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
  }
  if (rect && (options & ETO_CLIPPED)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  if (dc->s.bkMode == OPAQUE && n > 0) {
    // Over the part of the text that can show.
    double clipLeft, clipTop, clipRight, clipBottom;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    const double from = std::max<double>(left, clipLeft - 1);
    const double to = std::min<double>(static_cast<double>(left) + width, clipRight + 1);
    if (to > from) {
      SetSourceColor(cr, dc->s.bk);
      cairo_rectangle(cr, from, baseline - face->tm.tmAscent, to - from, face->tm.tmHeight);
      cairo_fill(cr);
    }
  }
  if (n > 0) DrawVisible(dc, cr, *face, text, n, adv, rtl, left, baseline);
  EndDraw(dc, cr);
  return TRUE;
}

} // namespace
} // namespace vwin

using namespace vwin;

bool IsContextFreeChar(char16_t c) {
  return (c < 0x300 && c != 0xAD) || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530) ||
         (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F) ||
         (c >= 0x2070 && c < 0x20D0) || (c >= 0x2100 && c < 0x2800);
}

BOOL GetTextMetricsW(HDC h, TEXTMETRICW* tm) {
  DCObj* dc = GetDC_(h);
  if (!dc || !tm) return FALSE;
  TextMetricsOf(dc, tm);
  return TRUE;
}

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* tm) {
  TEXTMETRICW w;
  if (!tm || !GetTextMetricsW(h, &w)) return FALSE;
  std::memcpy(tm, &w, offsetof(TEXTMETRICA, tmFirstChar));
  // The character range of an ANSI font.
  tm->tmFirstChar = 0x1E;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = w.tmItalic;
  tm->tmUnderlined = w.tmUnderlined;
  tm->tmStruckOut = w.tmStruckOut;
  tm->tmPitchAndFamily = w.tmPitchAndFamily;
  tm->tmCharSet = w.tmCharSet;
  return TRUE;
}

int GetTextFaceW(HDC h, int count, LPWSTR face) {
  DCObj* dc = GetDC_(h);
  auto* f = dc ? GetAs<FontObj>(dc->s.font, ObjKind::Font) : nullptr;
  if (!f) return 0;
  std::u16string name(f->lf.lfFaceName);
  if (!face) return static_cast<int>(name.size() + 1);
  if (count <= 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(count) - 1);
  std::memcpy(face, name.data(), n * 2);
  face[n] = 0;
  return static_cast<int>(n);
}

BOOL GetTextExtentExPointW(HDC h, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size) {
  DCObj* dc = GetDC_(h);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  const auto& face = FaceOf(dc);
  // Measuring is frequent and short: the widths go into one buffer per thread.
  thread_local std::vector<int> w;
  MeasureUnits(*face, text, count, w, (dc->s.align & TA_RTLREADING) != 0, ContextOf(dc));
  AddSpacing(dc, text, w);
  int total = 0, n = 0;
  for (int i = 0; i < count; i++) {
    total += w[static_cast<size_t>(i)];
    if (dx) dx[i] = total;
    if (total <= maxExtent) n = i + 1;
  }
  if (fit) *fit = n;
  if (size) *size = SIZE{total, face->tm.tmHeight};
  // A very long text's widths are not kept for the next call.
  if (w.capacity() > 1 << 16) std::vector<int>().swap(w);
  return TRUE;
}

DWORD GetCharacterPlacementW(HDC h, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags) {
  DCObj* dc = GetDC_(h);
  if (!dc || !results || count < 0 || (count > 0 && !text)) return 0;
  const auto& face = FaceOf(dc);
  const bool rtl = (dc->s.align & TA_RTLREADING) != 0;
  std::vector<int> w;
  MeasureUnits(*face, text, count, w, rtl, ContextOf(dc));
  AddSpacing(dc, text, w);
  std::vector<int64_t> pos(static_cast<size_t>(count) + 1, 0);
  int total = 0, fit = 0;
  for (int i = 0; i < count; i++) {
    pos[static_cast<size_t>(i) + 1] = pos[static_cast<size_t>(i)] + w[static_cast<size_t>(i)];
    total += w[static_cast<size_t>(i)];
    if (total <= maxExtent) fit = i + 1;
    if (results->lpDx) results->lpDx[i] = w[static_cast<size_t>(i)];
  }
  // Each run of one level stands at its left end; inside a run read right to left the
  // characters go from its right end leftwards.
  std::vector<uint8_t> levels;
  if (flags & GCP_REORDER) levels = BidiLevels(text, count, rtl);
  int cell = 0;
  std::vector<LevelRun> runs = LevelRuns(levels, count, &pos);
  for (size_t r : VisualOrder(runs.size(), [&](size_t r) { return runs[r].level; })) {
    const LevelRun& run = runs[r];
    const bool odd = run.level % 2 != 0;
    const int64_t base = pos[static_cast<size_t>(run.start)];
    const int64_t width = pos[static_cast<size_t>(run.end)] - base;
    for (int i = run.start; i < run.end; i++) {
      const int64_t from = pos[static_cast<size_t>(i)] - base;
      const int64_t x = odd ? width - from : from;
      if (results->lpCaretPos) results->lpCaretPos[i] = static_cast<int>(run.left + x);
      if (results->lpOrder)
        results->lpOrder[i] = static_cast<UINT>(cell + (odd ? run.end - 1 - i : i - run.start));
    }
    cell += run.end - run.start;
  }
  results->nGlyphs = static_cast<UINT>(count);
  if (flags & GCP_MAXEXTENT) results->nMaxFit = fit;
  return (static_cast<DWORD>(face->tm.tmHeight) << 16) | (static_cast<DWORD>(total) & 0xFFFF);
}

void SetTextContext(HDC h, LPCWSTR before, int beforeCount, LPCWSTR after, int afterCount,
                    bool sameFontBefore, bool sameFontAfter) {
  DCObj* dc = GetDC_(h);
  if (!dc) return;
  dc->s.contextSameFontBefore = sameFontBefore;
  dc->s.contextSameFontAfter = sameFontAfter;
  const int b = before ? std::clamp(beforeCount, 0, TextContextUnits) : 0;
  const int a = after ? std::clamp(afterCount, 0, TextContextUnits) : 0;
  if (b > 0)
    dc->s.contextBefore.assign(before + beforeCount - b, static_cast<size_t>(b));
  else
    dc->s.contextBefore.clear();
  dc->s.contextAfter.assign(after ? after : u"", static_cast<size_t>(a));
}

void GetBidiLevels(LPCWSTR text, int count, bool rtl, BYTE* levels) {
  if (count <= 0) return;
  const std::vector<uint8_t> resolved = BidiLevels(text, count, rtl);
  for (int i = 0; i < count; i++)
    levels[i] = resolved.empty() ? BYTE{0} : resolved[static_cast<size_t>(i)];
}

void OrderBidiRuns(int count, const BYTE* levels, int* visualToLogical) {
  if (count <= 0) return;
  const std::vector<size_t> order = VisualOrder(
      static_cast<size_t>(count), [&](size_t r) { return static_cast<int>(levels[r]); });
  for (int v = 0; v < count; v++)
    visualToLogical[v] = static_cast<int>(order[static_cast<size_t>(v)]);
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentExPointW(h, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPointW(HDC h, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(h, text, count, size);
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int count, SIZE* size) {
  if (count < 0 || (count > 0 && !text)) return FALSE;
  auto w = AnsiToWide(std::string_view(text, static_cast<size_t>(count)));
  return GetTextExtentPoint32W(h, w.c_str(), static_cast<int>(w.size()), size);
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, int* widths) {
  DCObj* dc = GetDC_(h);
  if (!dc || !widths || last < first) return FALSE;
  auto face = FaceOf(dc);
  for (UINT c = first; c <= last; c++) {
    char16_t u = static_cast<char16_t>(c);
    std::vector<int> w;
    MeasureUnits(*face, &u, 1, w);
    widths[c - first] = w[0];
  }
  return TRUE;
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  return TextOutCommon(h, x, y, 0, nullptr, text, count, nullptr);
}

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
  if (count < 0 || (count > 0 && !text)) return FALSE;
  auto w = AnsiToWide(std::string_view(text, static_cast<size_t>(count)));
  return TextOutW(h, x, y, w.c_str(), static_cast<int>(w.size()));
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  return TextOutCommon(h, x, y, options, rect, text, static_cast<int>(count), dx);
}

BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx) {
  std::string_view a(text ? text : "", text ? count : 0);
  auto w = AnsiToWide(a);
  // Advances follow the bytes; a character made of several bytes takes the first one's.
  std::vector<int> wdx;
  if (dx) {
    size_t bi = 0;
    for (size_t i = 0; i < w.size(); i++) {
      std::string one = WideToAnsi(std::u16string(1, w[i]));
      int sum = 0;
      for (size_t k = 0; k < std::max<size_t>(1, one.size()) && bi < count; k++)
        sum += dx[bi++];
      wdx.push_back(sum);
    }
  }
  return ExtTextOutW(h, x, y, options, rect, w.c_str(), static_cast<UINT>(w.size()),
                     dx ? wdx.data() : nullptr);
}

// ---------------------------------------------------------------------------
// DrawText

namespace {

int WidthOf(HDC h, const std::u16string& s) {
  SIZE sz{};
  GetTextExtentPoint32W(h, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

// The extent of the text up to and including each unit.
std::vector<int> Extents(HDC h, const std::u16string& s) {
  std::vector<int> ext(s.size());
  GetTextExtentExPointW(h, s.c_str(), static_cast<int>(s.size()), 0, nullptr, ext.data(), nullptr);
  return ext;
}

// Removes "&" prefixes: "&&" stands for "&"; returns the unit that follows a single "&".
int StripPrefix(std::u16string& s) {
  if (s.find(u'&') == std::u16string::npos) return -1;
  std::u16string out;
  int mark = -1;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        i++;
        continue;
      }
      if (i + 1 < s.size()) mark = static_cast<int>(out.size());
      continue;
    }
    out += s[i];
  }
  s = out;
  return mark;
}

} // namespace

// Lays the text out in lines and measures them (DT_CALCRECT) or draws them. Lines are made
// one at a time and a paragraph is measured from each line's start in windows that grow
// until the line is full, so that the work follows the lines made; drawing stops at the
// first line below the part of the rectangle that can show (clipped drawing), so that a
// long text drawn into a small box costs what the box shows. The result is the height of
// the lines laid out.
int DrawTextW(HDC h, LPCWSTR text, int count, RECT* rect, UINT format) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect || !text) return 0;
  std::u16string all =
      count < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(count));
  TEXTMETRICW tm;
  GetTextMetricsW(h, &tm);
  int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  if (format & DT_EXPANDTABS) {
    std::u16string t;
    for (char16_t c : all) {
      if (c == u'\t')
        t.append(8, u' ');
      else
        t += c;
    }
    all = t;
  }
  const int maxWidth = rect->right - rect->left;
  const bool measureOnly = (format & DT_CALCRECT) != 0;
  int lineCount = 0, widest = 0;
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  int saved = 0, visibleBottom = INT_MAX;
  if (!measureOnly) {
    saved = SaveDC(h);
    if (!(format & DT_NOCLIP))
      IntersectClipRect(h, rect->left, rect->top, rect->right, rect->bottom);
    RECT box{};
    if (GetClipBox(h, &box) != ERROR) visibleBottom = box.bottom;
    // Reading order set on the context stays; the lines are placed from their left ends.
    SetTextAlign(h, TA_LEFT | TA_TOP | (dc->s.align & TA_RTLREADING));
  }
  const UINT readingOrder =
      (format & DT_RTLREADING) || (dc->s.align & TA_RTLREADING) ? ETO_RTLREADING : 0;
  // Takes one line: measures or draws it; false once lines can no longer show.
  auto addLine = [&](std::u16string s) {
    int prefixUnit = -1; // unit to underline (the character after a single "&")
    if (!(format & DT_NOPREFIX)) {
      int m = StripPrefix(s);
      if (!(format & DT_HIDEPREFIX)) prefixUnit = m;
    }
    int w = WidthOf(h, s);
    if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && w > maxWidth) {
      std::vector<int> ext = Extents(h, s);
      int dots = WidthOf(h, u"...");
      size_t keep = s.size();
      while (keep > 0 && ext[keep - 1] + dots > maxWidth)
        keep--;
      s.resize(keep);
      if (prefixUnit >= static_cast<int>(keep)) prefixUnit = -1;
      s += u"...";
      w = WidthOf(h, s);
    }
    lineCount++;
    widest = std::max(widest, w);
    if (measureOnly) return true;
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (maxWidth - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    ExtTextOutW(h, x, y, readingOrder, nullptr, s.c_str(), static_cast<UINT>(s.size()), nullptr);
    if (prefixUnit >= 0 && prefixUnit < static_cast<int>(s.size())) {
      // Under the accelerator's glyph, wherever the line's visual order puts it: its
      // leading edge is its right edge when it reads right to left.
      const int n = static_cast<int>(s.size());
      const auto k = static_cast<size_t>(prefixUnit);
      std::vector<int> dx(s.size()), caret(s.size());
      std::vector<BYTE> levels(s.size());
      const UINT align = GetTextAlign(h);
      SetTextAlign(h, readingOrder ? align | TA_RTLREADING : align & ~TA_RTLREADING);
      GCP_RESULTSW placed{
          sizeof(GCP_RESULTSW), nullptr, nullptr, dx.data(), caret.data(), nullptr, nullptr, 0, 0};
      GetCharacterPlacementW(h, s.c_str(), n, 0, &placed, GCP_REORDER);
      SetTextAlign(h, align);
      GetBidiLevels(s.c_str(), n, readingOrder != 0, levels.data());
      const int uw = dx[k];
      const int ux = x + caret[k] - (levels[k] % 2 != 0 ? uw : 0);
      RECT u{ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2};
      HBRUSH b = CreateSolidBrush(GetTextColor(h));
      FillRect(h, &u, b);
      DeleteObject(b);
    }
    y += lineHeight;
    return y < visibleBottom;
  };
  // Word wrapping: break at blanks; a word wider than the line breaks where it must.
  auto wrap = [&](std::u16string_view p) {
    if (p.empty()) return addLine(std::u16string());
    const char16_t* t = p.data();
    const int size = static_cast<int>(p.size());
    std::vector<int> ext; // extents from the line's start, as far as measured
    size_t pos = 0;
    while (pos < p.size()) {
      const int rest = size - static_cast<int>(pos);
      // A first window of about two lines' worth of average characters.
      const int64_t guess =
          2 * static_cast<int64_t>(std::max(maxWidth, 0)) / std::max<int64_t>(1, tm.tmAveCharWidth);
      for (int window = static_cast<int>(std::min<int64_t>(rest, std::max<int64_t>(guess, 64)));;
           window = window > rest / 2 ? rest : window * 2) {
        // Cut where the pieces measure as within the whole.
        const int len = window >= rest ? rest : CutAfter(t + pos, rest, window, rest);
        ext.resize(static_cast<size_t>(len));
        GetTextExtentExPointW(h, t + pos, len, 0, nullptr, ext.data(), nullptr);
        if (len == rest || ext.back() > maxWidth) break;
      }
      auto span = [&](size_t a, size_t b) {
        return ext[b - 1 - pos] - (a > pos ? ext[a - 1 - pos] : 0);
      };
      size_t end = pos, lastBreak = std::u16string::npos;
      const size_t measured = pos + ext.size();
      while (end < measured) {
        if (p[end] == u' ') lastBreak = end;
        if (span(pos, end + 1) > maxWidth && end > pos) break;
        end++;
      }
      if (end >= p.size()) return addLine(std::u16string(p.substr(pos)));
      size_t cut = lastBreak != std::u16string::npos && lastBreak > pos ? lastBreak : end;
      if (!addLine(std::u16string(p.substr(pos, cut - pos)))) return false;
      pos = cut;
      while (pos < p.size() && p[pos] == u' ')
        pos++;
    }
    return true;
  };
  if (format & DT_SINGLELINE) {
    std::u16string s;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') s += c;
    addLine(std::move(s));
  } else {
    for (size_t start = 0;;) {
      const size_t end = std::min(all.find(u'\n', start), all.size());
      std::u16string_view p(all.data() + start, end - start);
      if (!p.empty() && p.back() == u'\r') p.remove_suffix(1);
      const bool last = end == all.size();
      // A line break that ends the text closes its last line; it starts no empty one.
      if (last && p.empty() && start > 0) break;
      const bool more = (format & DT_WORDBREAK) ? wrap(p) : addLine(std::u16string(p));
      if (!more || last) break;
      start = end + 1;
    }
  }
  const int height = lineCount * lineHeight;
  if (measureOnly) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  RestoreDC(h, saved);
  return height;
}

int DrawTextA(HDC h, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  auto w = AnsiToWide(count < 0 ? std::string_view(text)
                                : std::string_view(text, static_cast<size_t>(count)));
  return DrawTextW(h, w.c_str(), static_cast<int>(w.size()), rect, format);
}

namespace WinDriver {

uint64_t MeasuredTextUnits() {
  return vwin::g_measuredUnits.load(std::memory_order_relaxed);
}

void ReleaseUnusedFonts() {
  using namespace vwin;
  std::lock_guard textLock(gTextMutex);
  {
    std::lock_guard facesLock(gFacesMutex);
    std::erase_if(gFaces, [](const auto& entry) { return entry.second.use_count() == 1; });
    gFacesFreed.fetch_add(1, std::memory_order_release);
  }
  gLastMeasured = LastMeasured{};
}

} // namespace WinDriver
