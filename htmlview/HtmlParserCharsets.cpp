// Character sets of pages and the preparation of the source before the first symbol:
// embedded NUL bytes, byte order marks, UTF-16 text, and Japanese text in ISO-2022-JP or
// EUC-JP, which is converted in place to Shift_JIS so that the rest of the document is read
// with code page 932 like any other double-byte text.
#include "htmlview/HtmlParser.h"

#include "platform/rtl/WinBase.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct TCharsetRow {
  const char* name;
  uint8_t charset;
  int32_t codePage; // the row's own table where the style model would pick another; else 0
};

// Font character set 31 stands for Latin-2 with code page 28592; 30 marks EUC-JP.
constexpr uint8_t EucJpMarker = 30;
constexpr uint8_t ShiftJisCharset = 128;

// The first row whose name occurs in the lower-cased text wins.
const TCharsetRow CharsetRows[47] = {
    {"1252", 0, 0},        {"8859-1", 0, 0},       {"1253", 161, 0},
    {"8859-7", 161, 0},    {"1250", 238, 0},       {"8859-2", 31, 0},
    {"1251", 204, 0},      {"8859-5", 204, 0},     {"koi", 204, 20866},
    {"866", 204, 866},     {"1254", 162, 0},       {"8859-3", 162, 0},
    {"8859-9", 162, 0},    {"1257", 186, 0},       {"8859-4", 186, 0},
    {"932", 128, 0},       {"949", 129, 0},        {"936", 134, 0},
    {"950", 136, 0},       {"1255", 177, 0},       {"1256", 178, 0},
    {"1258", 163, 0},      {"874", 222, 0},        {"ansi", 0, 0},
    {"default", 1, 0},     {"symbol", 2, 0},       {"shiftjis", 128, 0},
    {"shift_jis", 128, 0}, {"x-sjis", 128, 0},     {"hangeul", 129, 0},
    {"gb2312", 134, 0},    {"big5", 136, 0},       {"oem", 255, 0},
    {"johab", 130, 0},     {"hebrew", 177, 0},     {"arabic", 178, 0},
    {"greek", 161, 0},     {"turkish", 162, 0},    {"vietnamese", 163, 0},
    {"thai", 222, 0},      {"easteurope", 238, 0}, {"russian", 204, 0},
    {"euc-kr", 129, 0},    {"5601", 129, 0},       {"euc-jp", EucJpMarker, 0},
    {"8859-15", 0, 0},     {"tis-620", 222, 0},
};

constexpr char Esc = '\x1B';

// Appends the Shift_JIS bytes of the JIS X 0208 row and cell bytes J1 and J2.
void AppendShiftJis(std::string& out, unsigned j1, unsigned j2) {
  out += static_cast<char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
  if (j1 & 1)
    out += static_cast<char>(j2 + 0x1F + (j2 >= 0x60 ? 1 : 0));
  else
    out += static_cast<char>(j2 + 0x7E);
}

// The lead byte alone, for a row byte whose cell byte is missing.
void AppendShiftJisLead(std::string& out, unsigned j1) {
  out += static_cast<char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
}

// EUC-JP to Shift_JIS; the length stays the same.
std::string EucJpToShiftJis(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b <= 0xA0) {
      out += s[i++];
      continue;
    }
    if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) > 0xA0) {
      AppendShiftJis(out, b & 0x7F, static_cast<unsigned char>(s[i + 1]) & 0x7F);
      i += 2;
    } else {
      AppendShiftJisLead(out, b & 0x7F);
      ++i;
    }
  }
  return out;
}

// ISO-2022-JP is recognised by an escape to double-byte mode followed, at or after the
// later of the escapes ESC "$@" and ESC "$B", by an escape back to single-byte mode.
bool IsIso2022Jp(std::string_view s) {
  size_t at = s.find("\x1B$@");
  size_t b = s.find("\x1B$B");
  size_t later = 0;
  bool any = false;
  for (size_t p : {at, b}) {
    if (p != std::string_view::npos) {
      any = true;
      if (p > later) later = p;
    }
  }
  if (!any) return false;
  size_t j = s.find("\x1B(J", later);
  size_t back = s.find("\x1B(B", later);
  return j != std::string_view::npos || back != std::string_view::npos;
}

std::string Iso2022JpToShiftJis(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool doubleByte = false;
  bool pending = false; // a row byte waits for its cell byte
  unsigned j1 = 0;
  size_t i = 0;
  auto flushPending = [&] {
    if (pending) AppendShiftJisLead(out, j1);
    pending = false;
  };
  while (i < s.size()) {
    if (s[i] == Esc && i + 2 < s.size()) {
      char c1 = s[i + 1], c2 = s[i + 2];
      if (c1 == '(' && (c2 == 'B' || c2 == 'J')) {
        flushPending();
        doubleByte = false;
        i += 3;
        continue;
      }
      if (c1 == '$' && (c2 == '@' || c2 == 'B')) {
        flushPending();
        doubleByte = true;
        i += 3;
        continue;
      }
    }
    unsigned b = static_cast<unsigned char>(s[i++]) & 0x7F;
    if (!doubleByte) {
      out += static_cast<char>(b);
    } else if (pending) {
      AppendShiftJis(out, j1, b);
      pending = false;
    } else {
      j1 = b;
      pending = true;
    }
  }
  flushPending();
  return out;
}

// UTF-16 text, recognised by its byte order mark or, without one, by the zero high bytes
// of its first two characters; 0 for none, 1 little-endian, 2 big-endian. Bom is set when
// a byte order mark begins the text.
int Utf16Order(std::string_view s, bool& bom) {
  bom = false;
  if (s.size() < 2) return 0;
  auto u = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (u(0) == 0xFF && u(1) == 0xFE) {
    bom = true;
    return 1;
  }
  if (u(0) == 0xFE && u(1) == 0xFF) {
    bom = true;
    return 2;
  }
  if (s.size() < 4) return 0;
  if (u(0) != 0 && u(1) == 0 && u(2) != 0 && u(3) == 0) return 1;
  if (u(0) == 0 && u(1) != 0 && u(2) == 0 && u(3) != 0) return 2;
  return 0;
}

std::string Utf16ToUtf8(std::string_view s, int order, bool bom) {
  std::u16string w;
  w.reserve(s.size() / 2);
  for (size_t i = bom ? 2 : 0; i + 1 < s.size(); i += 2) {
    auto lo = static_cast<unsigned char>(s[order == 1 ? i : i + 1]);
    auto hi = static_cast<unsigned char>(s[order == 1 ? i + 1 : i]);
    w += static_cast<char16_t>(lo | (hi << 8));
  }
  return UTF8Encode(w);
}

void PointAtSource(size_t offset) {
  HtmlScan.readPtr = HtmlScan.source.data() + offset;
  HtmlScan.endPtr = HtmlScan.source.data() + HtmlScan.source.size();
}

} // namespace

void PrepareSource() {
  std::string& s = HtmlScan.source;
  TProperties* root = PropStack.GetCount() > 0 ? PropStack.Items(0) : nullptr;

  // UTF-16 would lose every character to the NUL rule below: it becomes UTF-8 first.
  bool bom = false;
  int order = Utf16Order(s, bom);
  if (order != 0) {
    s = Utf16ToUtf8(s, order, bom);
    if (root) root->SetUtf8();
    HtmlScan.charsetFixed = true;
  }

  int replaced = 0;
  for (size_t at = s.find('\0'); at != std::string::npos; at = s.find('\0', at + 1)) {
    if (replaced == 100) {
      s.resize(at);
      break;
    }
    s[at] = ' ';
    ++replaced;
  }

  if (order == 0 && s.size() >= 4 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    if (root) root->SetUtf8();
    s.erase(0, 3);
    HtmlScan.sourcePos = 2;
    HtmlScan.charsetFixed = true;
  } else if (order == 0 && IsIso2022Jp(s)) {
    s = Iso2022JpToShiftJis(s);
    HtmlScan.jisConverted = true;
    if (root) root->SetCharset(ShiftJisCharset);
  }
  HtmlScan.included.clear();
  HtmlScan.includePtr = HtmlScan.includeEnd = nullptr;
  PointAtSource(0);
}

bool FindCharsetName(const std::string& text, uint8_t& charset, int32_t& codePage) {
  std::string lower = LowerCase(text);
  for (const TCharsetRow& row : CharsetRows) {
    if (lower.find(row.name) == std::string::npos) continue;
    codePage = row.codePage;
    if (row.charset != EucJpMarker) {
      charset = row.charset;
      return true;
    }
    if (!HtmlScan.jisConverted) {
      size_t offset = static_cast<size_t>(HtmlScan.readPtr - HtmlScan.source.data());
      HtmlScan.source = EucJpToShiftJis(HtmlScan.source);
      PointAtSource(offset);
      HtmlScan.jisConverted = true;
    }
    charset = ShiftJisCharset;
    return true;
  }
  return false;
}

bool AsciiIsItself(int32_t codePage) {
  if (codePage == static_cast<int32_t>(CP_UTF8)) return true;
  const UINT acp = GetACP();
  if (codePage == static_cast<int32_t>(CP_ACP) && acp == CP_UTF8) return true;
  // The answer is found by converting each byte once and remembered with the system page,
  // which a code page the conversion does not know falls back to, so it cannot go stale.
  struct TAnswer {
    int32_t codePage;
    UINT acp;
    bool itself;
  };
  static std::vector<TAnswer> answers;
  for (const TAnswer& answer : answers)
    if (answer.codePage == codePage && answer.acp == acp) return answer.itself;
  // Pages with shift sequences are never taken byte by byte, whatever single bytes give.
  auto shifts = [](UINT page) {
    return page == 65000 || (page >= 50220 && page <= 50229) || page == 52936;
  };
  bool itself = !shifts(acp) && !shifts(static_cast<UINT>(codePage));
  for (int b = 1; b < 0x80 && itself; ++b)
    itself = ToWideWithCodePage(codePage, std::string(1, static_cast<char>(b))) ==
             std::u16string(1, static_cast<char16_t>(b));
  // A few pages per process are met; the list stays short.
  if (answers.size() < 64) answers.push_back({codePage, acp, itself});
  return itself;
}

void ApplyCharset(TProperties* properties, uint8_t charset, int32_t codePage) {
  properties->SetCharset(charset);
  if (codePage != 0) {
    properties->codePage = codePage;
    properties->RenewIdentity();
  }
}
