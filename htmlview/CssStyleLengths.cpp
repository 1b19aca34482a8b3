// CSS lengths to pixels, font sizes to points and colour texts to colour values, with the
// colour-name table and the one-entry colour cache.
#include "htmlview/CssStyle.h"
#include "htmlview/CssStyleInternal.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

// Turns style texts into the numbers the layout works with: lengths into pixels, font sizes into
// points and colour texts into colour values. A length is first split by ReadCssNumberText into a
// number and a CssUnit, and PixelsOf or PointsOf then converts by that unit; the StyleValue
// variants start from the reading kept with the value, so that its text is split once. ParseColor
// tries the text parsed last, the colour names, the rgb form and hexadecimal digits, in that
// order. The results also depend on state outside the arguments: the resolution of Screen and
// DefaultFontSize, in points, which font-size keywords are scaled from.
double DefaultFontSize = 12.0;

namespace {

// Asked anew at each conversion, so a changed screen resolution takes effect at the next call
// without anything to reset here.
double Ppi() {
  return Screen->GetPixelsPerInch();
}

// The cast matters where char is signed: bytes above 0x7F, as in UTF-8 text, would be negative
// there and count as blanks.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// The unit named by a trimmed unit text.
CssUnit UnitNamed(std::string_view unit) {
  // clang-format off
  static constexpr std::pair<std::string_view, CssUnit> units[] = {
      {"", CssUnit::None},          {"in", CssUnit::In},           {"cm", CssUnit::Cm},
      {"mm", CssUnit::Mm},          {"pt", CssUnit::Pt},           {"px", CssUnit::Px},
      {"pc", CssUnit::Pc},          {"em", CssUnit::Em},           {"ex", CssUnit::Ex},
      {"%", CssUnit::Percent},      {"smaller", CssUnit::Smaller}, {"larger", CssUnit::Larger},
      {"xx-small", CssUnit::XXSmall}, {"x-small", CssUnit::XSmall}, {"small", CssUnit::Small},
      {"medium", CssUnit::Medium},  {"large", CssUnit::Large},     {"x-large", CssUnit::XLarge},
      {"xx-large", CssUnit::XXLarge}};
  // clang-format on
  for (auto [name, code] : units)
    if (unit == name) return code;
  // The comparison is exact, so "PX" in capitals or a word such as "auto" ends here. PixelsOf then
  // answers the caller's default and PointsOf answers DefaultFontSize.
  return CssUnit::Other;
}

// Narrows the view without copying: the result points into the caller's text and is valid only as
// long as that text is. A text of blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back()))
    text.remove_suffix(1);
  return text;
}

} // namespace

// Inner blanks are not removed, so "1 5" is refused, as is a number with a unit. An empty or blank
// text is refused too, and value then keeps what it had.
bool TryWholeCssNumber(std::string_view text, double& value) {
  return TryCssNumber(Trimmed(text), value);
}

// Reads views of the text only: lengths are read for every element.
TCssNumberText ReadCssNumberText(std::string_view text) {
  TCssNumberText read;
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ')
    ++i;
  size_t start = i;
  // Moves k past a run of digits and answers whether there was at least one. It works on the index
  // it is given, so a caller can try it on a copy and drop the attempt.
  auto digits = [&](size_t& k) {
    size_t from = k;
    while (k < n && text[k] >= '0' && text[k] <= '9')
      ++k;
    return k > from;
  };
  size_t k = i;
  if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
  // Whether a digit has been seen before or after the point. A sign or a point alone does not make
  // a number.
  bool any = digits(k);
  if (k < n && text[k] == '.') {
    size_t afterPoint = k + 1;
    // The point is taken only with a digit on one side of it: ".5" and "5." both count, while a
    // lone "." is left to the unit.
    if (digits(afterPoint) || any) {
      k = afterPoint;
      any = true;
    }
  }
  size_t end = start;
  if (any) {
    end = k;
    // An exponent belongs to the number only when digits follow it. In "2em" the "e" is followed
    // by "m", so the end stays behind the 2 and "em" is left as the unit.
    if (k < n && (text[k] == 'e' || text[k] == 'E')) {
      size_t e = k + 1;
      if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
      if (digits(e)) end = e;
    }
  }
  // The number is cut again at an "e" inside it. "1e3px" is first measured as "1e3", then cut to 1
  // with the unit text "e3px", which UnitNamed answers with Other.
  size_t split = end;
  for (size_t j = 0; j < end; ++j)
    if (text[j] == 'e' || text[j] == 'E') {
      split = j;
      break;
    }
  double number = 0;
  // With no number in front, as in "medium", start and split are equal: the number part is empty,
  // TryCssNumber refuses it, the number becomes 0 and the whole word is looked up as the unit.
  read.number =
      TryCssNumber(text.substr(start, split > start ? split - start : 0), number) ? number : 0;
  read.unit = UnitNamed(Trimmed(text.substr(split)));
  return read;
}

namespace {

struct NamedColour {
  const char* name;
  uint32_t rgb; // 0xRRGGBB, or a system colour as 0xFF000000 + index
};

// "transparent", the CSS colour keywords with their published values, the "grey"
// spellings, and the system colours.
constexpr NamedColour kColourNames[] = {
    {"transparent", static_cast<uint32_t>(NoColor)},
    {"black", 0x000000},
    {"maroon", 0x800000},
    {"green", 0x008000},
    {"olive", 0x808000},
    {"navy", 0x000080},
    {"purple", 0x800080},
    {"teal", 0x008080},
    {"gray", 0x808080},
    {"silver", 0xC0C0C0},
    {"red", 0xFF0000},
    {"lime", 0x00FF00},
    {"yellow", 0xFFFF00},
    {"blue", 0x0000FF},
    {"fuchsia", 0xFF00FF},
    {"aqua", 0x00FFFF},
    {"white", 0xFFFFFF},
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"blanchedalmond", 0xFFEBCD},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"greenyellow", 0xADFF2F},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"oldlace", 0xFDF5E6},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"whitesmoke", 0xF5F5F5},
    {"yellowgreen", 0x9ACD32},
    {"grey", 0x808080},
    {"darkgrey", 0xA9A9A9},
    {"darkslategrey", 0x2F4F4F},
    {"dimgrey", 0x696969},
    {"lightgrey", 0xD3D3D3},
    {"lightslategrey", 0x778899},
    {"slategrey", 0x708090},
    {"background", 0xFF000000u + 1},
    {"activecaption", 0xFF000000u + 2},
    {"inactivecaption", 0xFF000000u + 3},
    {"menu", 0xFF000000u + 4},
    {"window", 0xFF000000u + 5},
    {"windowframe", 0xFF000000u + 6},
    {"menutext", 0xFF000000u + 7},
    {"windowtext", 0xFF000000u + 8},
    {"captiontext", 0xFF000000u + 9},
    {"activeborder", 0xFF000000u + 10},
    {"inactiveborder", 0xFF000000u + 11},
    {"appworkSpace", 0xFF000000u + 12},
    {"highlight", 0xFF000000u + 13},
    {"highlighttext", 0xFF000000u + 14},
    {"buttonface", 0xFF000000u + 15},
    {"buttonshadow", 0xFF000000u + 16},
    {"graytext", 0xFF000000u + 17},
    {"buttontext", 0xFF000000u + 18},
    {"inactivecaptiontext", 0xFF000000u + 19},
    {"buttonhighlight", 0xFF000000u + 20},
    {"threeddarkshadow", 0xFF000000u + 21},
    {"threedlightshadow", 0xFF000000u + 22},
    {"infotext", 0xFF000000u + 23},
    {"infobackground", 0xFF000000u + 24},
    {"scrollbar", 0xFF000000u + 0},
    {"threedface", 0xFF000000u + 15},
    {"threedhighlight", 0xFF000000u + 20},
    {"threedshadow", 0xFF000000u + 16},
};

// Swaps the red and blue bytes, since the table and "#" texts have red on top while colour values
// have it in the lowest byte. Orange, 0xFFA500, becomes 0x00A5FF.
int32_t BgrOf(uint32_t rgb) {
  return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// The colour-name list, keyed by lower-case name.
const std::map<std::string, int32_t>& ColourNames() {
  // Built from the table at the first call and kept from then on, so later lookups only search the
  // map.
  static const std::map<std::string, int32_t> names = [] {
    std::map<std::string, int32_t> m;
    for (const auto& c : kColourNames) {
      // Only plain 24-bit values have their bytes swapped. System colours carry 0xFF000000 plus an
      // index, and a swap would drop the top byte and move the index, so they are kept bit for
      // bit.
      bool plain = c.rgb <= 0xFFFFFF;
      // The keys are lower-cased because ParseColor looks up lower-cased text and the table has a
      // name with a capital in it. Of two entries with the same key emplace keeps the first.
      m.emplace(LowerCase(c.name), plain ? BgrOf(c.rgb) : static_cast<int32_t>(c.rgb));
    }
    return m;
  }();
  return names;
}

// The last colour text that parsed, with whether "#" was required then, and its value.
struct ColourCache {
  std::string text = "@@@@";
  bool needHash = false;
  int32_t value = 0;
};
// The one cache that all calls of ParseColor share; it is made at the first call.
ColourCache& Cache() {
  static ColourCache cache;
  return cache;
}

// A hexadecimal integer of 1 to 8 digits.
bool ReadHex(const std::string& s, uint32_t& value) {
  // Eight digits are what 32 bits hold, so the sum below cannot overflow. Signs, blanks and
  // prefixes are refused as non-digits, and value may hold a partial result when the answer is
  // false.
  if (s.empty() || s.size() > 8) return false;
  value = 0;
  for (char c : s) {
    int d = HexDigitValue(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// One part of an rgb text as 0 to 255. A percentage is scaled to 255: "50%" gives 127.5, which
// rounds to the even 128. Otherwise it has to be an integer, and text that is none counts as 0.
// Values out of range are clamped, so "300" gives 255 and "-5" gives 0.
int32_t RgbComponent(std::string text) {
  text = Trim(text);
  int32_t v;
  if (text.find('%') != std::string::npos) {
    text = StringReplaceAll(text, "%", "");
    v = RoundToInt(ParseCssNumber(Trim(text)) * 255.0 / 100.0);
  } else {
    v = StrToIntDef(text, 0);
  }
  return std::clamp(v, 0, 255);
}

} // namespace

// Forwards to the view overload. The explicit string_view is needed, since passing the string
// itself would call this overload again.
bool TryCssNumber(const std::string& text, double& value) {
  return TryCssNumber(std::string_view(text), value);
}

bool TryCssNumber(std::string_view s, double& value) {
  // from_chars does not accept a leading "+", so one is taken off here. A second one is refused on
  // the next line.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be used up, so "12px" fails. from_chars also reads "inf" and "nan",
  // which isfinite turns away. The caller's value is written only on success.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// A result of 0 can mean the number 0 or a text that is no number; callers that have to tell them
// apart use TryCssNumber.
double ParseCssNumber(const std::string& text) {
  double v = 0;
  return TryCssNumber(text, v) ? v : 0;
}

int32_t RoundToInt(double v) {
  // NaN goes first because clamp would let it through, and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // The clamp comes before the cast, as casting a double outside the 32-bit range is undefined.
  // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
  // gives 4.
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), lo, hi));
}

namespace {

// Converts a split length to whole pixels. base is what a percentage refers to, and also what a
// bare number multiplies when relative is set. Rounding is done once at the end, so fractions
// survive the conversion: at 96 pixels per inch 10pt is 13.33 and gives 13.
int32_t PixelsOf(const TCssNumberText& read, bool relative, int32_t base, int32_t emSize,
                 int32_t exSize, int32_t defaultValue) {
  const double v = read.number, ppi = Ppi();
  double r;
  switch (read.unit) {
  case CssUnit::In:
    r = ppi * v;
    break;
  case CssUnit::Cm:
    r = ppi * v / 2.54;
    break;
  case CssUnit::Mm:
    r = ppi * v / 25.4;
    break;
  case CssUnit::Pt:
    r = v * ppi / 72;
    break;
  case CssUnit::Px:
    r = v;
    break;
  case CssUnit::Pc:
    r = v * ppi / 6;
    break;
  case CssUnit::Em:
    r = emSize * v;
    break;
  case CssUnit::Ex:
    r = exSize * v;
    break;
  case CssUnit::Percent:
    r = base * v / 100;
    break;
  case CssUnit::None:
    // A bare number is a factor for relative properties and pixels for the others: "1.5" with a
    // base of 16 gives 24 when relative and 2 when not.
    r = relative ? base * v : v;
    break;
  default:
    // Font-size keywords and unknown units are not lengths. The number read is ignored and the
    // caller's default is returned unrounded.
    return defaultValue;
  }
  return RoundToInt(r);
}

// Converts a split font size to points, unrounded. base is the size in points that em, ex,
// percentages, "smaller" and "larger" refer to, whereas the named sizes scale DefaultFontSize.
double PointsOf(const TCssNumberText& read, double base) {
  const double v = read.number, d = DefaultFontSize;
  switch (read.unit) {
  case CssUnit::In:
    return v * 72;
  case CssUnit::Cm:
    return v * 72 / 2.54;
  case CssUnit::Mm:
    return v * 72 / 25.4;
  case CssUnit::Pt:
    return v;
  case CssUnit::Px:
  case CssUnit::None:
    // A bare number counts as pixels. At 96 pixels per inch 16 gives 16 * 72 / 96 = 12 points.
    return v * 72 / Ppi();
  case CssUnit::Pc:
    return v * 12;
  case CssUnit::Em:
    return v * base;
  case CssUnit::Ex:
    // An ex is taken as half the base size, as InheritFrom does for exSize.
    return v * base / 2;
  case CssUnit::Percent:
    return v * base / 100;
  case CssUnit::Smaller:
    return base * 0.75;
  case CssUnit::Larger:
    return base * 1.25;
  case CssUnit::XXSmall:
    // With DefaultFontSize at 12 the named sizes run 8, 10, 12, 14.4, 18, 24 and 36 points, so it
    // is "small" that equals the default.
    return d / 1.5;
  case CssUnit::XSmall:
    return d / 1.2;
  case CssUnit::Small:
    return d;
  case CssUnit::Medium:
    return d * 1.2;
  case CssUnit::Large:
    return d * 1.5;
  case CssUnit::XLarge:
    return d * 2;
  case CssUnit::XXLarge:
    return d * 3;
  default:
    // A text that is not understood gives the default size, not base.
    return d;
  }
}

} // namespace

// For a text held outside a StyleValue; it is split again at each call. ValueToPixels gives the
// same result from the reading kept with the value.
int32_t LengthToPixels(const std::string& text, bool relative, int32_t base, int32_t emSize,
                       int32_t exSize, int32_t defaultValue) {
  return PixelsOf(ReadCssNumberText(text), relative, base, emSize, exSize, defaultValue);
}

// A value that holds no string has no length text, so integers must be handled by the caller
// first, as BoxLength does.
int32_t ValueToPixels(const StyleValue& value, bool relative, int32_t base, int32_t emSize,
                      int32_t exSize, int32_t defaultValue) {
  return PixelsOf(value.NumberText(), relative, base, emSize, exSize, defaultValue);
}

double FontSizeToPoints(const std::string& text, double base) {
  return PointsOf(ReadCssNumberText(text), base);
}

double ValueToPoints(const StyleValue& value, double base) {
  return PointsOf(value.NumberText(), base);
}

// Answers false for a text that is no colour and leaves colour as it was. Only successes are
// remembered, so a hit in the cache can answer true at once.
bool ParseColor(const std::string& text, bool needHash, int32_t& colour) {
  if (text.empty()) return false;
  std::string s = LowerCase(Trim(text));
  ColourCache& cache = Cache();
  // needHash is part of the key: "ff0000" is a colour when "#" is optional, and that result must
  // not be given to a caller that requires it.
  if (s == cache.text && needHash == cache.needHash) {
    colour = cache.value;
    return true;
  }
  auto remember = [&](int32_t value) {
    cache.text = s;
    cache.needHash = needHash;
    cache.value = value;
    colour = value;
    return true;
  };
  // Names are looked up even when needHash is set, as the "#" is required of hexadecimal digits
  // only. Texts with "#" or "rgb(" cannot be names and skip the map.
  if (!s.empty() && s[0] != '#' && s.find("rgb(") == std::string::npos) {
    const auto& names = ColourNames();
    auto it = names.find(s);
    if (it != names.end()) return remember(it->second);
  }
  size_t rgb = s.find("rgb");
  if (rgb != std::string::npos) {
    int32_t value;
    if (!ParseRgb(s.substr(rgb + 3), value)) return false;
    return remember(value);
  }
  // Digits are taken from behind the last "#". Without one the whole text has to be hexadecimal,
  // which is accepted only if needHash is false.
  size_t hash = s.rfind('#');
  if (hash == std::string::npos && needHash) return false;
  std::string digits = Trim(hash == std::string::npos ? s : s.substr(hash + 1));
  // The short form doubles each digit: "#f80" becomes "ff8800". An empty text stays empty and is
  // refused by ReadHex.
  if (!digits.empty() && digits.size() <= 3) {
    std::string doubled;
    for (char c : digits)
      doubled.append(2, c);
    digits = doubled;
  }
  uint32_t value;
  if (!ReadHex(digits, value)) return false;
  // With eight digits the mask drops the first two. Colours given as digits get PaletteFlag()
  // added here, after the byte swap, while names and rgb texts are returned without it.
  return remember(BgrOf(value & 0xFFFFFF) | PaletteFlag());
}

// Reads the part between the brackets; ParseColor passes the text behind "rgb". False only when a
// bracket is missing, and colour is then untouched.
bool ParseRgb(const std::string& text, int32_t& colour) {
  size_t open = text.find('('), close = text.find(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  std::string rest = close > open ? Trim(text.substr(open + 1, close - open - 1)) : "";
  std::string parts[3];
  for (int i = 0; i < 2; ++i) {
    size_t comma = rest.find(',');
    // A missing comma is no error: the part stays empty and counts as 0, and whatever text is left
    // goes to the last part.
    if (comma == std::string::npos) continue;
    parts[i] = rest.substr(0, comma);
    rest = Trim(rest.substr(comma + 1));
  }
  parts[2] = rest;
  int32_t red = RgbComponent(parts[0]), green = RgbComponent(parts[1]),
          blue = RgbComponent(parts[2]);
  // Red is in the lowest byte, the same order that BgrOf produces: "(255, 128, 0)" gives 128 * 256
  // + 255 = 0x0080FF.
  colour = blue * 65536 + green * 256 + red;
  return true;
}
