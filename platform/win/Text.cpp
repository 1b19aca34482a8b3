// Fonts and text over Pango: the fontconfig set-up (the wine fonts folder added in-process,
// Windows face names aliased), fonts realised from logical fonts, TEXTMETRIC values from
// the font's OS/2, hhea, head and post tables with Windows' rounding, additive whole-pixel
// text measurement, and text output (TextOut, ExtTextOut with per-character advances,
// alignment, justification, clipping, background, left-to-right or right-to-left reading
// order) and DrawText.
#include "platform/win/GdiInternal.h"
#include "platform/win/WinDriver.h"

#include "platform/rtl/SysUtils.h"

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
std::once_flag gFontsOnce;
std::mutex gFacesMutex;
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
              lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet};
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

bool IsRtl(char32_t c) {
  return (c >= 0x590 && c <= 0x8FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF);
}

struct ShapedRun {
  PangoFont* font = nullptr; // owned reference
  PangoGlyphString* glyphs = nullptr;
  int unitStart = 0;            // first UTF-16 unit of the run in the text
  int byteStart = 0;            // offset of the run in the UTF-8 text
  int byteEnd = 0;
  int charCount = 0;            // code points of the run
  int level = 0;                // bidi embedding level: odd runs read right to left
  std::vector<int> clusterUnit; // per glyph: the first unit of its cluster
};

struct Shaped {
  std::vector<ShapedRun> runs;
  std::vector<int> widths; // per UTF-16 unit, in pixels
  bool rtlReading = false; // runs are placed in the visual order of a right-to-left paragraph
  std::string utf8;        // the text shaped, which a vector surface keeps with the glyphs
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

// Shapes text with a font per character, kerning and ligatures off and rounded positions;
// each cluster's width goes to its first unit. A text that starts with a combining mark is
// shaped behind a word joiner so that no placeholder circle is measured.
// Runs read right to left where their characters do; in right-to-left reading order the
// runs follow the bidi levels of a paragraph whose base direction is right to left.
void Shape(FontFace& f, const char16_t* text, int n, Shaped& out, bool rtlReading = false) {
  std::lock_guard lock(gTextMutex);
  out.widths.assign(static_cast<size_t>(n), 0);
  out.rtlReading = rtlReading;
  if (n <= 0 || !f.font) return;
  std::u16string s(text, static_cast<size_t>(n));
  int prefix = 0;
  {
    char32_t c0 = s[0];
    if (c0 >= 0xD800 && c0 < 0xDC00 && n > 1)
      c0 = 0x10000 + ((c0 - 0xD800) << 10) + (s[1] - 0xDC00);
    if (IsMark(c0)) {
      s.insert(0, 1, u'\u2060');
      prefix = 1;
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
  for (size_t i = 0; i < s.size();) {
    char32_t c = s[i];
    size_t len = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      len = 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    } else if (c < 0x20) {
      c = 0x200B; // control characters take no room and show nothing
    }
    cps.push_back(Cp{c, static_cast<int>(i), static_cast<int>(utf8.size()), nullptr});
    AppendUtf8(utf8, c);
    i += len;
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
  // Bidi levels per code point: 0 or 1 by the character's own direction, or those of a
  // right-to-left paragraph.
  std::vector<int> levels(cps.size());
  if (rtlReading) {
    PangoDirection dir = PANGO_DIRECTION_RTL;
    guint8* lv =
        pango_log2vis_get_embedding_levels(utf8.data(), static_cast<int>(utf8.size()), &dir);
    for (size_t k = 0; k < cps.size(); k++)
      levels[k] = lv ? lv[k] : 1;
    g_free(lv);
  } else {
    for (size_t k = 0; k < cps.size(); k++)
      levels[k] = IsRtl(cps[k].c) ? 1 : 0;
  }
  std::vector<int> unitWidths(s.size(), 0);
  size_t i = 0;
  while (i < cps.size()) {
    size_t j = i + 1;
    while (j < cps.size() && cps[j].font == cps[i].font &&
           (levels[j] == levels[i] || (!rtlReading && IsMark(cps[j].c))))
      j++;
    ShapedRun run;
    run.level = levels[i];
    run.font = PANGO_FONT(g_object_ref(cps[i].font));
    run.glyphs = pango_glyph_string_new();
    run.unitStart = cps[i].unit;
    run.byteStart = cps[i].byte;
    int byteEnd = j < cps.size() ? cps[j].byte : static_cast<int>(utf8.size());
    run.byteEnd = byteEnd;
    run.charCount = static_cast<int>(j - i);
    PangoAnalysis a{};
    a.font = run.font;
    a.level = static_cast<guint8>(run.level);
    a.language = pango_language_get_default();
    a.script = static_cast<guint8>(G_UNICODE_SCRIPT_COMMON);
    for (size_t k = i; k < j; k++) {
      GUnicodeScript sc = g_unichar_get_script(cps[k].c);
      if (sc != G_UNICODE_SCRIPT_COMMON && sc != G_UNICODE_SCRIPT_INHERITED) {
        a.script = static_cast<guint8>(sc);
        break;
      }
    }
    GSList attrs{gFeatures, nullptr};
    a.extra_attrs = &attrs;
    pango_shape_with_flags(utf8.data() + run.byteStart, byteEnd - run.byteStart, utf8.data(),
                           static_cast<int>(utf8.size()), &a, run.glyphs,
                           PANGO_SHAPE_ROUND_POSITIONS);
    // Byte offset (run-relative) to unit.
    // The unit of the character that holds each byte of the run.
    std::vector<int> unitAt(static_cast<size_t>(byteEnd - run.byteStart), cps[i].unit);
    for (size_t k = i; k < j; k++) {
      int end = k + 1 < cps.size() ? cps[k + 1].byte : static_cast<int>(utf8.size());
      for (int b = cps[k].byte; b < end && b < byteEnd; b++)
        unitAt[static_cast<size_t>(b - run.byteStart)] = cps[k].unit;
    }
    auto unitOfByte = [&](int b) {
      return b >= 0 && b < static_cast<int>(unitAt.size()) ? unitAt[static_cast<size_t>(b)]
                                                           : cps[i].unit;
    };
    for (int g = 0; g < run.glyphs->num_glyphs; g++) {
      int u = unitOfByte(run.glyphs->log_clusters[g]);
      run.clusterUnit.push_back(u - prefix);
      unitWidths[static_cast<size_t>(u)] += PANGO_PIXELS(run.glyphs->glyphs[g].geometry.width);
    }
    run.unitStart -= prefix;
    out.runs.push_back(std::move(run));
    i = j;
  }
  for (auto& cp : cps)
    g_object_unref(cp.font);
  if (prefix) {
    unitWidths[1] += unitWidths[0];
    for (auto& r : out.runs)
      for (auto& u : r.clusterUnit)
        u = std::max(0, u);
  }
  for (int k = 0; k < n; k++)
    out.widths[static_cast<size_t>(k)] = unitWidths[static_cast<size_t>(k + prefix)];
  out.utf8 = std::move(utf8);
}

// Units measured since the start, for tests that count the work of text layout.
std::atomic<uint64_t> g_measuredUnits{0};

// Widths of every unit of the text in pixels of the font.
void MeasureUnits(FontFace& f, const char16_t* text, int n, std::vector<int>& widths) {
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
  Shaped sh;
  Shape(f, text, n, sh);
  for (int i = 0; i < n; i++)
    widths[static_cast<size_t>(i)] = text[i] < 0x20 ? 0 : sh.widths[static_cast<size_t>(i)];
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

// Draws the shaped text with the given per-unit advances, its left end at x and its
// baseline at y (logical coordinates).
void DrawShaped(DCObj* dc, cairo_t* cr, FontFace& face, Shaped& sh, const std::vector<int>& adv,
                double x, double y) {
  std::vector<int> pos(adv.size() + 1, 0);
  for (size_t i = 0; i < adv.size(); i++)
    pos[i + 1] = pos[i] + adv[i];
  auto unitPos = [&](int u) {
    return pos[static_cast<size_t>(std::clamp(u, 0, static_cast<int>(adv.size())))];
  };
  // Left ends of the runs: in logical order, or in the visual order of a right-to-left
  // paragraph (from the highest level down to the lowest odd one, every stretch of runs
  // at that level or above is reversed).
  std::vector<int> runLefts(sh.runs.size());
  for (size_t r = 0; r < sh.runs.size(); r++)
    runLefts[r] = unitPos(sh.runs[r].unitStart);
  if (sh.rtlReading && !sh.runs.empty()) {
    std::vector<size_t> order(sh.runs.size());
    int top = 0, lowestOdd = INT_MAX;
    for (size_t r = 0; r < order.size(); r++) {
      order[r] = r;
      top = std::max(top, sh.runs[r].level);
      if (sh.runs[r].level % 2) lowestOdd = std::min(lowestOdd, sh.runs[r].level);
    }
    for (int level = top; level >= lowestOdd; level--)
      for (size_t r = 0; r < order.size();) {
        if (sh.runs[order[r]].level < level) {
          r++;
          continue;
        }
        size_t e = r;
        while (e < order.size() && sh.runs[order[e]].level >= level)
          e++;
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(r),
                     order.begin() + static_cast<std::ptrdiff_t>(e));
        r = e;
      }
    int left = 0;
    for (size_t r : order) {
      int end = r + 1 < sh.runs.size() ? sh.runs[r + 1].unitStart : static_cast<int>(adv.size());
      runLefts[r] = left;
      left += unitPos(end) - unitPos(sh.runs[r].unitStart);
    }
  }
  SetSourceColor(cr, dc->s.text);
  std::lock_guard lock(gTextMutex);
  for (auto& run : sh.runs) {
    PangoGlyphString* g = run.glyphs;
    // Cluster boundaries in units: each cluster ends where the next larger cluster starts.
    std::vector<int> starts(run.clusterUnit.begin(), run.clusterUnit.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Runs are in logical order: this one ends where the next begins.
    int runEnd = &run == &sh.runs.back() ? static_cast<int>(adv.size()) : (&run + 1)->unitStart;
    int runLeft = runLefts[static_cast<size_t>(&run - sh.runs.data())];
    std::vector<bool> seen(adv.size() + 1, false);
    std::vector<int> clusterWidth(adv.size() + 1, 0);
    for (int k = 0; k < g->num_glyphs; k++)
      clusterWidth[static_cast<size_t>(std::clamp(run.clusterUnit[static_cast<size_t>(k)], 0,
                                                  static_cast<int>(adv.size()) - 1))] +=
          g->glyphs[k].geometry.width;
    for (int k = 0; k < g->num_glyphs; k++) {
      int u =
          std::clamp(run.clusterUnit[static_cast<size_t>(k)], 0, static_cast<int>(adv.size()) - 1);
      auto next = std::upper_bound(starts.begin(), starts.end(), u);
      int end = next == starts.end() ? runEnd : *next;
      int target = pos[static_cast<size_t>(end)] - pos[static_cast<size_t>(u)];
      if (!seen[static_cast<size_t>(u)]) {
        // The first glyph of the cluster takes what the other glyphs leave of the advance.
        int others = clusterWidth[static_cast<size_t>(u)] - g->glyphs[k].geometry.width;
        g->glyphs[k].geometry.width = target * PANGO_SCALE - others;
        seen[static_cast<size_t>(u)] = true;
      }
    }
    cairo_move_to(cr, x + runLeft, y);
    if (IsVectorDC(dc)) {
      // With its characters, so that the text can be searched and copied from the file.
      PangoItem* item = pango_item_new();
      item->offset = run.byteStart;
      item->length = run.byteEnd - run.byteStart;
      item->num_chars = run.charCount;
      item->analysis.font = PANGO_FONT(g_object_ref(run.font));
      item->analysis.level = static_cast<guint8>(run.level);
      PangoGlyphItem glyphItem{item, g, 0, 0, 0};
      pango_cairo_show_glyph_item(cr, sh.utf8.c_str(), &glyphItem);
      pango_item_free(item);
    } else {
      pango_cairo_show_glyph_string(cr, run.font, g);
    }
  }
  int total = pos.back();
  if (face.tm.tmUnderlined)
    cairo_rectangle(cr, x, y + face.underlinePos - face.underlineSize / 2, total,
                    face.underlineSize);
  if (face.tm.tmStruckOut) cairo_rectangle(cr, x, y - face.strikePos, total, face.strikeSize);
  cairo_fill(cr);
}

BOOL TextOutCommon(HDC h, int x, int y, UINT options, const RECT* rect, const char16_t* text, int n,
                   const int* dx) {
  DCObj* dc = GetDC_(h);
  if (!dc || n < 0 || (n > 0 && !text)) return FALSE;
  auto face = FaceOf(dc);
  std::vector<int> adv;
  if (dx) {
    adv.assign(dx, dx + n);
  } else {
    MeasureUnits(*face, text, n, adv);
    AddSpacing(dc, text, adv);
  }
  int width = 0;
  for (int a : adv)
    width += a;
  UINT align = dc->s.align;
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
    SetSourceColor(cr, dc->s.bk);
    cairo_rectangle(cr, left, baseline - face->tm.tmAscent, width, face->tm.tmHeight);
    cairo_fill(cr);
  }
  if (n > 0) {
    Shaped sh;
    Shape(*face, text, n, sh, (options & ETO_RTLREADING) != 0);
    DrawShaped(dc, cr, *face, sh, adv, left, baseline);
  }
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
  MeasureUnits(*face, text, count, w);
  AddSpacing(dc, text, w);
  int total = 0, n = 0;
  for (int i = 0; i < count; i++) {
    total += w[static_cast<size_t>(i)];
    if (dx) dx[i] = total;
    if (total <= maxExtent) n = i + 1;
  }
  if (fit) *fit = n;
  if (size) *size = SIZE{total, face->tm.tmHeight};
  return TRUE;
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

struct DrawLine {
  std::u16string text;
  int prefixUnit = -1; // unit to underline (the character after a single "&")
};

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
  int maxWidth = rect->right - rect->left;
  std::vector<DrawLine> lines;
  auto addLine = [&](std::u16string s) {
    DrawLine l;
    if (!(format & DT_NOPREFIX)) {
      int m = StripPrefix(s);
      if (!(format & DT_HIDEPREFIX)) l.prefixUnit = m;
    }
    l.text = s;
    lines.push_back(l);
  };
  std::vector<std::u16string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::u16string s;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') s += c;
    paragraphs.push_back(s);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= all.size(); i++) {
      if (i == all.size() || all[i] == u'\n') {
        std::u16string p = all.substr(start, i - start);
        if (!p.empty() && p.back() == u'\r') p.pop_back();
        paragraphs.push_back(p);
        start = i + 1;
      }
    }
    // A line break that ends the text closes its last line; it starts no empty one.
    if (paragraphs.size() > 1 && paragraphs.back().empty()) paragraphs.pop_back();
  }
  for (auto& p : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      addLine(p);
      continue;
    }
    // Word wrapping: break at blanks; a word wider than the line breaks where it must.
    // Widths of pieces come from the extents of the whole paragraph, since they add up.
    std::vector<int> ext = Extents(h, p);
    auto span = [&](size_t a, size_t b) { return ext[b - 1] - (a ? ext[a - 1] : 0); };
    size_t pos = 0;
    if (p.empty()) addLine(p);
    while (pos < p.size()) {
      size_t end = pos, lastBreak = std::u16string::npos;
      while (end < p.size()) {
        if (p[end] == u' ') lastBreak = end;
        if (span(pos, end + 1) > maxWidth && end > pos) break;
        end++;
      }
      if (end >= p.size()) {
        addLine(p.substr(pos));
        break;
      }
      size_t cut = lastBreak != std::u16string::npos && lastBreak > pos ? lastBreak : end;
      addLine(p.substr(pos, cut - pos));
      pos = cut;
      while (pos < p.size() && p[pos] == u' ')
        pos++;
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    for (auto& l : lines) {
      if (WidthOf(h, l.text) <= maxWidth) continue;
      std::vector<int> ext = Extents(h, l.text);
      int dots = WidthOf(h, u"...");
      size_t keep = l.text.size();
      while (keep > 0 && ext[keep - 1] + dots > maxWidth)
        keep--;
      std::u16string s = l.text.substr(0, keep);
      l.text = s + u"...";
      if (l.prefixUnit >= static_cast<int>(s.size())) l.prefixUnit = -1;
    }
  }
  int height = static_cast<int>(lines.size()) * lineHeight;
  int widest = 0;
  for (auto& l : lines)
    widest = std::max(widest, WidthOf(h, l.text));
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  int saved = SaveDC(h);
  if (!(format & DT_NOCLIP)) IntersectClipRect(h, rect->left, rect->top, rect->right, rect->bottom);
  SetTextAlign(h, TA_LEFT | TA_TOP);
  for (auto& l : lines) {
    int w = WidthOf(h, l.text);
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (maxWidth - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    ExtTextOutW(h, x, y, (format & DT_RTLREADING) ? ETO_RTLREADING : 0, nullptr, l.text.c_str(),
                static_cast<UINT>(l.text.size()), nullptr);
    if (l.prefixUnit >= 0 && l.prefixUnit < static_cast<int>(l.text.size())) {
      int ux = x + WidthOf(h, l.text.substr(0, static_cast<size_t>(l.prefixUnit)));
      int uw = WidthOf(h, l.text.substr(static_cast<size_t>(l.prefixUnit), 1));
      RECT u{ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2};
      HBRUSH b = CreateSolidBrush(GetTextColor(h));
      FillRect(h, &u, b);
      DeleteObject(b);
    }
    y += lineHeight;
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

} // namespace WinDriver
