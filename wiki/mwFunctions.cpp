// The parser functions of the wiki engine and their registration with the expander.
//
// Argument 0 is the text after the function's ":" (already expanded); the arguments after
// "|" are expanded only when a function asks for them, so an untaken branch of #if or
// #switch costs nothing. The texts a function takes from the expander are owned copies,
// held by TOwnedSlice so that an exception of the wiki (a database error) or of the
// writer leaks nothing.
#include "wiki/mwFunctions.h"

#include "datelib/DateLib.h"
#include "wiki/mwExpression.h"
#include "wiki/mwIs.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWiki.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

// Ties the names that wiki text calls to C++ callbacks and implements those callbacks. The
// expander calls one with the parsed call; the callback picks arguments by number, has the
// expander expand what it needs, and puts its result in the writer. The conditional functions work
// out an argument number and leave the output to AddBranch, which writes nothing for a missing
// argument. Dates run from ParseTime or NewClockTime into TTimeFormatter. Failures become error
// markup in the output, which #iferror later finds by searching its expanded text.
const mwParserFunctionEntry mwParserFunctionTable[30] = {
    {"anchorencode", true, mwFnAnchorEncode},
    {"DEFAULTSORT", false, mwFnDefaultSort},
    {"DEFAULTSORTKEY", false, mwFnDefaultSort},
    {"DEFAULTCATEGORYSORT", false, mwFnDefaultSort},
    {"SORTIERUNG", false, mwFnDefaultSort},
    {"DISPLAYTITLE", false, mwFnDisplayTitle},
    {"formatnum", true, mwFnFormatNum},
    {"fullurl", true, mwFnFullUrl},
    {"int", true, mwFnInt},
    {"lc", true, mwFnLc},
    {"lcfirst", true, mwFnLcFirst},
    {"ns", true, mwFnNs},
    {"NUMBEROFEDITS", true, mwFnNumberOfEdits},
    {"padleft", true, mwFnPadLeft},
    {"padright", true, mwFnPadRight},
    {"PAGESIZE", true, mwFnPageSize},
    {"PAGESINCATEGORY", true, mwFnPagesInCategory},
    {"#tag", true, mwFnTag},
    {"uc", true, mwFnUc},
    {"ucfirst", true, mwFnUcFirst},
    {"urlencode", true, mwFnUrlEncode},
    {"#expr", true, mwFnExpr},
    {"#if", true, mwFnIf},
    {"#ifeq", true, mwFnIfEq},
    {"#iferror", true, mwFnIfError},
    {"#ifexist", true, mwFnIfExist},
    {"#ifexpr", true, mwFnIfExpr},
    {"#switch", true, mwFnSwitch},
    {"#time", true, mwFnTime},
    {"#titleparts", true, mwFnTitleParts},
};

void mwRegisterParserFunctions(TmwTemplate& tpl) {
  // The row count is fixed at 30 here and in the header. A new row needs both numbers raised: too
  // many rows do not compile, while too few leave entries with a null name and callback that this
  // loop would still register.
  for (const mwParserFunctionEntry& entry : mwParserFunctionTable)
    tpl.RegisterFunction(entry.Name, entry.CaseInsensitive, entry.Callback);
}

namespace {

// An owned copy from the expander (ArgText and the like), freed when it goes.
class TOwnedSlice {
public:
  // Takes over the slice: from here on the destructor frees it, so the caller must not free it
  // too.
  explicit TOwnedSlice(mwSliceRec s) : S(s) {}
  // Two holders of one slice would free the same text twice, hence no copies.
  TOwnedSlice(const TOwnedSlice&) = delete;
  TOwnedSlice& operator=(const TOwnedSlice&) = delete;
  ~TOwnedSlice() { mwFreeSlice(S); }

  // The destructor frees exactly this record, so it has to stay as the expander returned it. Code
  // that trims or advances works on a copy of the record, which is only a view and must not
  // outlive the holder.
  mwSliceRec S;
};

const mwCharSet kBlankSet = mwCharSet::Of("\t ");
const mwCharSet kDigitSet = mwCharSet::Range('0', '9');
// Both prefixes stop before the closing bracket, so markup with further attributes after the class
// is found too. The error texts written in this file begin with one of them; changing either side
// alone would blind #iferror.
const char kErrorStrong[] = "<strong class=\"error\"";
const char kErrorSpan[] = "<span class=\"error\"";

// Argument N written as a branch: expanded, a named one as "name=value" without leading
// blanks in the name and trailing ones in the value, an unnamed one trimmed. Nothing when
// there is no argument N.
void AddBranch(TmwTemplate* tpl, TmwWriter* writer, mwTemplateArgRec* arg) {
  // Lets callers pass a branch number unchecked: an #if without an else part ends here with no
  // output.
  if (!arg) return;
  // Expansion has to come first, as the writer call below is handed only the argument record and
  // no expander.
  tpl->ExpandArg(arg);
  mwWriterAddArgument(*writer, arg, mwTrimSet);
}

void AddBranch(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer, int32_t n) {
  AddBranch(tpl, writer, mwNthArg(call, n));
}

// The text of argument N (expanded, "name=value" for a named one), untrimmed.
mwSliceRec ArgText(mwTemplateCallRec* call, TmwTemplate* tpl, int32_t n) {
  return tpl->ArgText(mwNthArg(call, n));
}

// Like ArgText, but trimmed by the expander; the result is an owned copy as well and belongs in a
// TOwnedSlice.
mwSliceRec ArgTextTrimmed(mwTemplateCallRec* call, TmwTemplate* tpl, int32_t n) {
  return tpl->ArgTextTrimmed(mwNthArg(call, n), mwTrimSet);
}

// The slice without its leading bytes of Set.
mwSliceRec TrimLeft(mwSliceRec s, const mwCharSet& set) {
  // Moves only the by-value copy of the record, so the caller's owning slice still points at the
  // start of its text.
  mwTrimLeftBuf(s.Text, s.Len, set);
  return s;
}

// The message is HTML-escaped because it may quote characters of the wiki text; the tag around it
// is what #iferror recognises.
void AddExpressionError(TmwWriter* writer, const std::string& message) {
  writer->AddStr("<strong class=\"error\">Expression error: ");
  writer->AddHtmlStr(message);
  writer->AddStr("</strong>");
}

// Lower- or upper-cases the first character of the trimmed text of argument 0.
void AddFirstMapped(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer,
                    uint32_t (*map)(uint32_t)) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  mwSliceRec s = text.S;
  mwTrimSlice(s, mwTrimSet);
  uint32_t codePoint = 0;
  int32_t len = s.Len > 0 ? mwUtf8Decode(s.Text, s.Len, codePoint) : 0;
  // With an empty text, or a first character that does not decode, nothing is mapped and the text
  // goes out as it is. Otherwise the mapped character replaces all its bytes: for "élan" the two
  // bytes of "é" are skipped and "lan" follows.
  if (len > 0) {
    writer->AddCodePoint(map(codePoint));
    mwSliceAdvance(s, static_cast<uint32_t>(len));
  }
  // Writes the rest through the trimmed view, which is still backed by the holder above.
  writer->AddSlice(s);
}

// padleft and padright: the trimmed text of 0 padded to the width of argument 1 (at most
// 500 bytes) with the first byte of argument 2 ("0" by default).
void AddPadded(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer, bool left) {
  TOwnedSlice text(ArgTextTrimmed(call, tpl, 0));
  uint32_t width = 0;
  bool hasWidth = false;
  if (mwTemplateArgRec* widthArg = mwNthArg(call, 1)) {
    TOwnedSlice widthText(tpl->ArgText(widthArg));
    mwSliceRec s = TrimLeft(widthText.S, mwTrimSet);
    for (uint32_t i = 0; i < s.Len && kDigitSet.Contains(s.Text[i]); ++i) {
      // Capping at every digit, not at the end, keeps the product small however many digits
      // follow: "6000" runs 6, 60, 500 (from 600), 500 (from 5000).
      width = std::min<uint32_t>(width * 10 + static_cast<uint32_t>(s.Text[i] - '0'), 500);
      // Stays false when the width does not start with a digit; the text is then written without
      // padding.
      hasWidth = true;
    }
  }
  char pad = '0';
  if (mwTemplateArgRec* padArg = mwNthArg(call, 2)) {
    TOwnedSlice padText(tpl->ArgText(padArg));
    mwSliceRec s = TrimLeft(padText.S, mwTrimSet);
    // A pad argument that is empty or blank keeps the "0".
    if (s.Len > 0) pad = *s.Text;
  }
  // The comparison comes before the subtraction because both are unsigned: a text longer than the
  // width would otherwise wrap to a huge count. "7" with width 3 gives 2, so padleft writes "007".
  uint32_t count = hasWidth && text.S.Len < width ? width - text.S.Len : 0;
  if (left) writer->AddChars(pad, count);
  writer->AddSlice(text.S);
  if (!left) writer->AddChars(pad, count);
}

// ---------------------------------------------------------------------------
// #time

// The writer of one #time format; Roman is set by "xr" and used by the next number.
struct TTimeFormatter {
  // The three pointers are borrowed and must stay valid while the format is written; mwFnTime
  // keeps the time record alive for that.
  TmwWriter* Writer;
  const TmwWiki* Wiki;
  const DateLibTime* Time;
  // Survives letters that write no number through Number: in "xrF Y" the month name passes and the
  // year comes out Roman.
  bool Roman = false;

  // Every number that "xr" may turn Roman has to go through here. The digit count applies to plain
  // numbers only, and the flag is cleared after one use.
  void Number(int64_t value, uint32_t digits) {
    if (Roman) {
      Writer->AddRoman(value);
      Roman = false;
    } else {
      Writer->AddInteger(value, digits);
    }
  }

  void Letter(char c);
  void Write(mwSliceRec format);
};

void TTimeFormatter::Letter(char c) {
  const DateLibTime& t = *Time;
  // The 12-hour clock has no zero: hours 0 and 12 both give 12, and 13 gives 1.
  const int64_t hour12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
  switch (c) {
  case 'Y':
    Number(t.Year, 4);
    break;
  case 'y':
    Number(t.Year % 100, 2);
    break;
  case 'n':
    Number(t.Month, 0);
    break;
  case 'm':
    Number(t.Month, 2);
    break;
  case 'M':
    // Month and day names for single letters come from the wiki, unlike those of "r", which come
    // from fixed tables.
    Writer->AddStr(Wiki->GetShortMonthName(static_cast<int32_t>(t.Month)));
    break;
  case 'F':
    Writer->AddStr(Wiki->GetMonthName(static_cast<int32_t>(t.Month)));
    break;
  case 'W': {
    int64_t week = 0, weekYear = 0;
    // Only the week number is written, so near New Year it can belong to another year than "Y"
    // shows: 1 January 2021 gives week 53.
    DateLibIsoWeekDate(t.Year, t.Month, t.Day, &week, &weekYear);
    Number(week, 2);
    break;
  }
  case 'j':
    Number(t.Day, 0);
    break;
  case 'd':
    Number(t.Day, 2);
    break;
  case 'z':
    Number(DateLibDayOfYear(t.Year, t.Month, t.Day), 0);
    break;
  case 'D':
    Writer->AddStr(
        Wiki->GetShortDayName(static_cast<int32_t>(DateLibDayOfWeek(t.Year, t.Month, t.Day))));
    break;
  case 'l':
    Writer->AddStr(
        Wiki->GetDayName(static_cast<int32_t>(DateLibDayOfWeek(t.Year, t.Month, t.Day))));
    break;
  case 'N':
    Number(DateLibIsoDayOfWeek(t.Year, t.Month, t.Day), 0);
    break;
  case 'w':
    Number(DateLibDayOfWeek(t.Year, t.Month, t.Day), 0);
    break;
  case 'a':
    Writer->AddStr(t.Hour < 12 ? "am" : "pm");
    break;
  case 'A':
    Writer->AddStr(t.Hour < 12 ? "AM" : "PM");
    break;
  case 'g':
    Number(hour12, 0);
    break;
  case 'h':
    Number(hour12, 2);
    break;
  case 'G':
    Number(t.Hour, 0);
    break;
  case 'H':
    Number(t.Hour, 2);
    break;
  case 'i':
    Number(t.Minute, 2);
    break;
  case 's':
    Number(t.Second, 2);
    break;
  case 'U':
    Number(t.UnixSeconds, 0);
    break;
  case 'L': {
    const uint16_t year = static_cast<uint16_t>(t.Year);
    Number(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 1 : 0, 0);
    break;
  }
  case 't':
    Number(DateLibDaysInMonth(t.Year, t.Month), 0);
    break;
  case 'c':
    // The composite formats "c" and "r" write their numbers directly, past Number, so a pending
    // "xr" neither garbles them nor is used up. Their zero offset is constant text.
    Writer->AddInteger(t.Year, 4);
    Writer->AddChar('-');
    Writer->AddInteger(t.Month, 2);
    Writer->AddChar('-');
    Writer->AddInteger(t.Day, 2);
    Writer->AddChar('T');
    Writer->AddInteger(t.Hour, 2);
    Writer->AddChar(':');
    Writer->AddInteger(t.Minute, 2);
    Writer->AddChar(':');
    Writer->AddInteger(t.Second, 2);
    Writer->AddStr("+00:00");
    break;
  case 'r':
    Writer->AddStr(mwShortDayNames[DateLibDayOfWeek(t.Year, t.Month, t.Day)]);
    Writer->AddStr(", ");
    Writer->AddInteger(t.Day, 2);
    Writer->AddChar(' ');
    // The table counts from 0 and months from 1. ParseTime lets only months 1 to 12 through, which
    // keeps this index in range.
    Writer->AddStr(mwShortMonthNames[t.Month - 1]);
    Writer->AddChar(' ');
    Writer->AddInteger(t.Year, 4);
    Writer->AddChar(' ');
    Writer->AddInteger(t.Hour, 2);
    Writer->AddChar(':');
    Writer->AddInteger(t.Minute, 2);
    Writer->AddChar(':');
    Writer->AddInteger(t.Second, 2);
    Writer->AddStr(" +0000");
    break;
  default:
    // Blanks, punctuation and letters without a meaning stand for themselves. Text in UTF-8 passes
    // byte by byte and arrives whole.
    Writer->AddChar(c);
    break;
  }
}

// Consumes the format from the front: a backslash protects the next byte, quotes protect a
// stretch, "x" starts a two-letter code, and the rest goes to Letter. The slice is a by-value
// view, so the caller's text is not changed.
void TTimeFormatter::Write(mwSliceRec format) {
  while (format.Len > 0) {
    char c = *format.Text;
    mwSliceNext(format);
    if (c == '\\') {
      // A backslash at the very end has nothing to protect and is written itself.
      Writer->AddChar(format.Len > 0 ? *format.Text : c);
      if (format.Len > 0) mwSliceNext(format);
    } else if (c == '"') {
      // The position counts from 1, with 0 for none. In the format "at" H, quotes included, the
      // closing quote is at 3 after the opening one: two bytes are written and three skipped.
      uint32_t close = mwPosChar(format.Text, format.Len, '"');
      if (close == 0) {
        // An opening quote without a partner is plain text, and what follows it is still read as
        // format letters.
        Writer->AddChar(c);
      } else {
        Writer->AddBuf(format.Text, close - 1);
        mwSliceAdvance(format, close);
      }
    } else if (c == 'x') {
      if (format.Len == 0) {
        Writer->AddChar(c);
      } else {
        char next = *format.Text;
        mwSliceNext(format);
        // "xr" writes nothing itself and "xx" gives a literal x. Any other letter after "x" is
        // swallowed together with it.
        if (next == 'r') Roman = true;
        if (next == 'x') Writer->AddChar('x');
      }
    } else {
      Letter(c);
    }
  }
}

// A new time record with the local clock's date and time taken as UTC.
DateLibTime* NewClockTime() {
  // The caller owns the record and frees it with DateLibFreeTime.
  DateLibTime* now = DateLibNewTime();
  DateLibUnixToGmt(now, DateTimeToUnixSeconds(mwNow()));
  return now;
}

// Parses a date text; the time, or nullptr when it has errors, an hour, minute or second
// out of range, or a value beyond what the calendar can hold.
DateLibTime* ParseTime(const mwSliceRec& text) {
  DateLibErrors* errors = nullptr;
  DateLibTime* time =
      DateLibStrToTime(text.Text, static_cast<int32_t>(text.Len), &errors, &DateLibBuiltinDb);
  bool accepted = false;
  if (errors->ErrorCount == 0) {
    DateLibTime* now = NewClockTime();
    // The current clock time is the source for what the text left open. It is a temporary record,
    // freed as soon as the holes are filled.
    DateLibFillHoles(time, now, 0);
    DateLibFreeTime(now);
    if (DateLibValidTime(time->Hour, time->Minute, time->Second)) {
      // Has to run before the test below, which reads the seconds it computes.
      DateLibUpdateUnixTime(time, nullptr);
      // Seconds at the ends of the 64-bit range are saturated sums: the date overflowed.
      accepted = time->UnixSeconds != std::numeric_limits<int64_t>::max() &&
                 time->UnixSeconds != std::numeric_limits<int64_t>::min() && time->Month >= 1 &&
                 time->Month <= 12;
    }
  }
  DateLibFreeErrors(errors);
  // The zone is released only after the Unix time has been worked out, and the pointer is cleared
  // so that the record keeps no reference to freed memory. This happens for accepted and rejected
  // dates alike.
  if (time->ZoneInfo) DateLibFreeZoneInfo(time->ZoneInfo);
  time->ZoneInfo = nullptr;
  if (accepted) return time;
  DateLibFreeTime(time);
  return nullptr;
}

// Frees a time record when it goes.
struct TTimeHolder {
  DateLibTime* Time;
  ~TTimeHolder() { DateLibFreeTime(Time); }
};

} // namespace

// ---------------------------------------------------------------------------
// The functions

bool mwFnAnchorEncode(mwTemplateCallRec* call, TmwTemplate*, TmwWriter* writer) {
  // Uses the same "_" and "." pair as the heading anchors in the HTML renderer, so the result can
  // match a heading's anchor. No expander is needed, as argument 0 arrives expanded.
  mwWriterAddEncodedArgument(*writer, mwNthArg(call, 0), mwTrimSet, '_', '.');
  return true;
}

bool mwFnDefaultSort(mwTemplateCallRec*, TmwTemplate*, TmwWriter*) {
  // Answering true without output is what makes the call vanish; false would send it on to the
  // template lookup.
  return true;
}

bool mwFnDisplayTitle(mwTemplateCallRec*, TmwTemplate*, TmwWriter*) {
  return true;
}

bool mwFnFormatNum(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgTextTrimmed(call, tpl, 0));
  writer->AddTranslatedSlice(text.S, tpl->Wiki->GetNumberPairs());
  return true;
}

bool mwFnFullUrl(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgTextTrimmed(call, tpl, 0));
  // Both false answers come before the first write, so the template lookup that follows finds no
  // half-written output.
  if (text.S.Len == 0) return false;
  std::string title = tpl->Wiki->NormalizeTitle(text.S);
  if (title.empty()) return false;
  writer->AddStr("http://");
  writer->AddEncodedStrTrimmed(title, mwTrimSet, '_', '%');
  if (mwTemplateArgRec* query = mwNthArg(call, 1)) {
    writer->AddChar('&');
    // A query such as "action=edit" is parsed as a named argument; AddBranch puts name, "=" and
    // value together again.
    AddBranch(tpl, writer, query);
  }
  return true;
}

bool mwFnInt(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  // Any other message name gives an empty result, yet the call still counts as handled.
  if (mwSliceCompareTextZ(text.S, "lang") == 0) writer->AddStr(tpl->Wiki->GetLanguageCode());
  return true;
}

bool mwFnLc(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  writer->AddLowerSliceTrimmed(text.S, mwTrimSet);
  return true;
}

bool mwFnLcFirst(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  AddFirstMapped(call, tpl, writer, mwLowerCase);
  return true;
}

bool mwFnNs(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  mwSliceRec s = TrimLeft(text.S, mwTrimSet);
  if (s.Len == 0) return false;
  int32_t id = 0;
  // Takes a number first and tries the text as a canonical namespace name only when there is none.
  // When both fail nothing has been written, and the call is looked up as a template.
  if (mwParseInt(s, id) == 0 && !mwCanonicalNameSpaceIdBySlice(s, id)) return false;
  writer->AddStr(tpl->Wiki->NameSpaceNameById(id));
  return true;
}

bool mwFnNumberOfEdits(mwTemplateCallRec*, TmwTemplate*, TmwWriter* writer) {
  writer->AddChar('1');
  return true;
}

bool mwFnPadLeft(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  AddPadded(call, tpl, writer, true);
  return true;
}

bool mwFnPadRight(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  AddPadded(call, tpl, writer, false);
  return true;
}

bool mwFnPageSize(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice title(ArgText(call, tpl, 0));
  TmwWiki* wiki = tpl->Wiki;
  TmwArticle* article = wiki->GetArticleByTitle(title.S.Text, static_cast<int32_t>(title.S.Len));
  // The size is in bytes, 0 for a page that is not found. It must be read before the article is
  // released on the next line.
  int64_t size = article ? static_cast<int64_t>(article->Text.size()) : 0;
  if (article) wiki->ReleaseArticle(article);
  writer->AddInteger(size);
  return true;
}

bool mwFnPagesInCategory(mwTemplateCallRec*, TmwTemplate*, TmwWriter* writer) {
  writer->AddChar('0');
  return true;
}

// Builds the tag as text: {{#tag:ref|note|name=a}} gives <ref name="a">note</ref>. Content is
// argument 1 and attributes are the arguments after it, so these are written first although they
// come later in the call.
bool mwFnTag(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice name(ArgTextTrimmed(call, tpl, 0));
  if (name.S.Len == 0) {
    writer->AddStr("<span class=\"error\">Unknown extension tag \"\"</span>");
    return true;
  }
  mwTemplateArgRec* content = mwNthArg(call, 1);
  writer->AddChar('<');
  writer->AddSlice(name.S);
  // No argument 1 at all gives a self-closing tag; an empty one still gives an opening and a
  // closing tag.
  if (!content) {
    writer->AddStr("/>");
    return true;
  }
  for (mwTemplateArgRec* attr = content->Next; attr; attr = attr->Next) {
    tpl->ExpandArg(attr);
    writer->AddChar(' ');
    writer->AddSlice(attr->Name);
    writer->AddStr("=\"");
    // Escaping keeps a quotation mark in the value from ending the attribute early.
    writer->AddHtmlSliceTrimmed(attr->Value, mwTrimSet);
    writer->AddChar('"');
  }
  writer->AddChar('>');
  TOwnedSlice text(tpl->ArgText(content));
  writer->AddSlice(text.S);
  writer->AddStr("</");
  writer->AddSlice(name.S);
  writer->AddChar('>');
  return true;
}

bool mwFnUc(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  writer->AddUpperSliceTrimmed(text.S, mwTrimSet);
  return true;
}

bool mwFnUcFirst(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  AddFirstMapped(call, tpl, writer, mwUpperCase);
  return true;
}

bool mwFnUrlEncode(mwTemplateCallRec* call, TmwTemplate*, TmwWriter* writer) {
  mwWriterAddEncodedArgument(*writer, mwNthArg(call, 0), mwTrimSet, '+', '%');
  return true;
}

bool mwFnExpr(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgTextTrimmed(call, tpl, 0));
  // An empty expression is no error here and gives an empty result; #ifexpr has no such shortcut
  // and hands its text to the evaluator as it is.
  if (text.S.Len == 0) return true;
  long double value = 0;
  std::string message;
  if (mwEvaluateExpression(text.S, value, message))
    writer->AddFloat(value);
  else
    AddExpressionError(writer, message);
  return true;
}

bool mwFnIf(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  mwTemplateArgRec* condition = mwNthArg(call, 0);
  // Reads the value without expanding it, since argument 0 is already expanded. Only emptiness
  // after trimming counts, so "0" selects the first branch.
  mwSliceRec s = condition->Value;
  mwTrimSlice(s, mwTrimSet);
  AddBranch(call, tpl, writer, s.Len > 0 ? 1 : 2);
  return true;
}

bool mwFnIfEq(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  // Without a second text there is nothing to compare, and the call gives nothing.
  if (!mwNthArg(call, 1)) return true;
  TOwnedSlice left(ArgText(call, tpl, 0));
  TOwnedSlice right(ArgText(call, tpl, 1));
  AddBranch(call, tpl, writer, mwSliceCompareTrimmed(left.S, right.S, mwTrimSet) == 0 ? 2 : 3);
  return true;
}

bool mwFnIfError(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgTextTrimmed(call, tpl, 0));
  bool error = mwPosBuf(text.S.Text, text.S.Len, kErrorStrong, sizeof kErrorStrong - 1) ||
               mwPosBuf(text.S.Text, text.S.Len, kErrorSpan, sizeof kErrorSpan - 1);
  if (error)
    AddBranch(call, tpl, writer, 1);
  else
    AddBranch(call, tpl, writer, mwNthArg(call, 2) ? 2 : 0);
  return true;
}

bool mwFnIfExist(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  // With no branch to write, the lookup of the title is spared.
  if (!mwNthArg(call, 1)) return true;
  TOwnedSlice title(ArgTextTrimmed(call, tpl, 0));
  bool exists = tpl->Wiki->TitleExists(title.S.Text, static_cast<int32_t>(title.S.Len));
  AddBranch(call, tpl, writer, exists ? 1 : 2);
  return true;
}

bool mwFnIfExpr(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  long double value = 0;
  std::string message;
  if (mwEvaluateExpression(text.S, value, message))
    AddBranch(call, tpl, writer, value != 0 ? 1 : 2);
  else
    AddExpressionError(writer, message);
  return true;
}

// Goes through the cases in order. An unnamed case that matches has no result of its own and
// borrows that of the next named one: {{#switch:b|a=1|b|c=3|4}} remembers "b" and then takes 3
// from "c". Without a match, the last argument serves as the default if it is unnamed or called
// "#default", so the value z gives 4.
bool mwFnSwitch(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  mwTemplateArgRec* first = mwNthArg(call, 1);
  if (!first) return true;
  TOwnedSlice value(ArgTextTrimmed(call, tpl, 0));
  mwTemplateArgRec* result = nullptr;
  mwTemplateArgRec* match = nullptr;
  mwTemplateArgRec* fallback = nullptr;
  for (mwTemplateArgRec* arg = first; arg; arg = arg->Next) {
    const bool last = arg->Next == nullptr;
    if (arg->Named) {
      mwSliceRec key = arg->Name;
      mwTrimSlice(key, mwTrimSet);
      if (match || mwSliceCompare(key, value.S) == 0) {
        result = arg;
        // Stopping here leaves the later cases unexpanded. The chosen value is expanded only after
        // the loop.
        break;
      }
      if (last && mwSliceCompareTextZ(key, "#default") == 0) fallback = arg;
    } else {
      // An unnamed case has to be expanded at once, because its value is what gets compared.
      tpl->ExpandArg(arg);
      if (mwSliceCompareTrimmed(arg->Value, value.S, mwTrimSet) == 0) match = arg;
      if (last) fallback = arg;
    }
  }
  if (!result) result = fallback;
  if (result) {
    tpl->ExpandArg(result);
    writer->AddSliceTrimmed(result->Value, mwTrimSet);
  }
  return true;
}

bool mwFnTime(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  // Owns the time record on every way out, including an exception while the format is expanded or
  // written.
  TTimeHolder time{nullptr};
  {
    TOwnedSlice date(ArgTextTrimmed(call, tpl, 1));
    if (date.S.Len > 0) {
      time.Time = ParseTime(date.S);
      if (!time.Time) {
        writer->AddStr("<strong class=\"error\">Error: invalid time</strong>");
        return true;
      }
    }
  }
  // Reached with no record only when the date argument is missing or blank; a date that fails to
  // parse has already returned.
  if (!time.Time) time.Time = NewClockTime();
  TOwnedSlice format(ArgTextTrimmed(call, tpl, 0));
  TTimeFormatter formatter{writer, tpl->Wiki, time.Time};
  formatter.Write(format.S);
  return true;
}

// Cuts at slashes, first the front and then the end. For "a/b/c" with count 1 and first 2: first
// becomes 1, the first slash is at 2, "b/c" remains, and its first slash, again at 2, leaves "b".
bool mwFnTitleParts(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  TOwnedSlice text(ArgText(call, tpl, 0));
  mwSliceRec title = TrimLeft(text.S, kBlankSet);
  int32_t count = 0, first = 0;
  {
    TOwnedSlice countText(ArgTextTrimmed(call, tpl, 1));
    TOwnedSlice firstText(ArgTextTrimmed(call, tpl, 2));
    mwParseInt(countText.S, count);
    mwParseInt(firstText.S, first);
  }
  if (first != 0) {
    // Parts are numbered from 1, but part N starts after slash N-1. Negative numbers are passed on
    // unchanged.
    if (first > 0) --first;
    if (uint32_t p = mwSlicePosCharNth(title, '/', first))
      mwSliceAdvance(title, p);
    else if (first > 0)
      title.Len = 0;
  }
  // Searches what the first cut left, so the count is relative to the starting part. A positive
  // count without a matching slash keeps all the rest; a negative one leaves nothing.
  if (uint32_t p = mwSlicePosCharNth(title, '/', count))
    title.Len = p - 1;
  else if (count < 0)
    title.Len = 0;
  writer->AddSlice(title);
  return true;
}
