// Tests of the parser functions through the template expander: each case expands a page
// text in an in-memory wiki with the clock fixed, so the date functions and the time
// magic words are reproducible, and compares the whole output.
#include "wiki/mwFunctions.h"
#include "wiki/mwUtils.h"
#include "wiki/tests/MemoryWiki.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 2009-02-13 23:31:30, Unix time 1234567890, as the run-time's date-time value.
const TDateTime kClock = 25569.0 + 1234567890.0 / 86400.0;

// Expands wiki texts that call parser functions and compares the complete output with a table row.
// Expand builds a fresh wiki with a handful of pages for each call, fixes the clock, runs the
// expander and checks that nothing stays held. The tables group the rows by subject and feed one
// parameterized test. Separate tests compare the registered functions with their table and check
// the limit on padding widths.
struct FunctionCase {
  // Becomes part of the gtest name, so it must be unique within its table and use just letters,
  // digits and underscores. The same name may occur in two tables, as Overflow does, because the
  // instantiation prefix differs.
  const char* Name;
  // Language code for the wiki. It changes number separators, as in 1.234,5 for de, and the names
  // of days and months.
  const char* Language;
  const char* Text;
  const char* Expected;
};

// Returns the expansion of the text as it would appear on the page "Test page". The pages added
// here are part of what the rows expect, so a change to them can break rows in several tables.
std::string Expand(const char* language, const std::string& text) {
  TMemoryWiki wiki;
  wiki.SetLanguage(language);
  wiki.FirstLetterCase = true;
  // The content is 8 bytes long, which the PAGESIZE row relies on.
  wiki.AddPage("Foo", "main foo");
  // The square brackets make an expanded argument visible: {{Show|y}} gives [y].
  wiki.AddPage("Template:Show", "[{{{1}}}]");
  // Titled like a function call, so that {{ns:xyz}} has a template to fall back on when the
  // namespace name is unknown. An unknown number such as 99 gives an empty text instead.
  wiki.AddPage("Template:Ns:xyz", "template ns");
  // Target of {{fullurl:}}, which without a title is expanded as a template of that name.
  wiki.AddPage("Template:Fullurl:", "template fullurl");
  // Must be alive while ExpandPage runs, because the date functions and time magic words read the
  // clock during expansion.
  TScopedClock clock(kClock);
  std::string result = ExpandPage(wiki, "Test page", text);
  // The expander has to bring this count back to zero by the time it returns. A non-fatal check is
  // needed here, since gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(wiki.Held, 0) << text;
  return result;
}

class FunctionsTest : public testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionsTest, WritesExpectedText) {
  const FunctionCase& c = GetParam();
  EXPECT_EQ(Expand(c.Language, c.Text), c.Expected) << c.Text;
}

// Passed to each instantiation so that gtest shows the row's own name instead of its index.
std::string CaseName(const testing::TestParamInfo<FunctionCase>& info) {
  return info.param.Name;
}

// #ifeq compares trimmed texts and not numbers, so 01 and 1 differ. In #switch an unnamed value
// that matches falls through to the next named one: b in a=1|b|c=2|3 gives 2. A last unnamed value
// is the default, while #default counts only in last place. #iferror without an error and without
// an else branch returns the tested text itself, trimmed. A NAN condition in #ifexpr counts as
// true.
const FunctionCase kConditions[] = {
    {"IfEmpty", "en", "{{#if: |yes|no}}", "no"},
    {"IfSet", "en", "{{#if:x|yes}}", "yes"},
    {"IfEmptyNoElse", "en", "{{#if:|yes}}", ""},
    {"IfNamedBranch", "en", "{{#if:x| a = b }}", "a = b"},
    {"IfBranchTrimmed", "en", "{{#if:x|\n yes \t|no}}", "yes"},
    {"IfUntakenBranchNotExpanded", "en", "{{#if:x|a|{{Show|b}}}}", "a"},
    {"IfCase", "en", "{{#IF:x|yes}}", "yes"},
    {"IfEqText", "en", "{{#ifeq:01|1|yes|no}}", "no"},
    {"IfEqTrimmed", "en", "{{#ifeq: a |a|yes|no}}", "yes"},
    {"IfEqNoElse", "en", "{{#ifeq:a|b|yes}}", ""},
    {"IfEqOneArgument", "en", "{{#ifeq:a}}", ""},
    {"IfEqNamed", "en", "{{#ifeq:x=1|x=1|yes|no}}", "yes"},
    {"IfErrorExpr", "en", "{{#iferror:{{#expr:1/0}}|bad|good}}", "bad"},
    {"IfErrorNone", "en", "{{#iferror:{{#expr:1+1}}|bad|good}}", "good"},
    {"IfErrorNoneNoElse", "en", "{{#iferror: fine |bad}}", "fine"},
    {"IfErrorTag", "en", "{{#iferror:{{#tag:}}|bad}}", "bad"},
    {"IfErrorTime", "en", "{{#iferror:{{#time:Y|junk}}|bad}}", "bad"},
    {"IfErrorNoBranch", "en", "{{#iferror:{{#expr:1/0}}}}", ""},
    {"IfExist", "en", "{{#ifexist:Foo|yes|no}}", "yes"},
    {"IfExistTrimmed", "en", "{{#ifexist: Foo |yes|no}}", "yes"},
    {"IfExistNotNormalized", "en", "{{#ifexist:foo|yes|no}}", "no"},
    {"IfExistOneArgument", "en", "{{#ifexist:Foo}}", ""},
    {"IfExprTrue", "en", "{{#ifexpr:1 > 0|a|b}}", "a"},
    {"IfExprFalse", "en", "{{#ifexpr: 0 |a|b}}", "b"},
    {"IfExprEmpty", "en", "{{#ifexpr:|a|b}}",
     "<strong class=\"error\">Expression error: </strong>"},
    {"IfExprError", "en", "{{#ifexpr:1/0|a|b}}",
     "<strong class=\"error\">Expression error: Division by zero</strong>"},
    {"IfExprNan", "en", "{{#ifexpr:(-8)^(1/3)|a|b}}", "a"},
    {"SwitchFallThrough", "en", "{{#switch:b|a=1|b|c=2|3}}", "2"},
    {"SwitchLastUnnamedDefault", "en", "{{#switch:z|a=1|3}}", "3"},
    {"SwitchDefaultNotLast", "en", "{{#switch:z|#default=d|a=1}}", ""},
    {"SwitchDefaultLast", "en", "{{#switch:z|a=1|#Default=d}}", "d"},
    {"SwitchNamedMatch", "en", "{{#switch: a |a = one |#default=d}}", "one"},
    {"SwitchKeyTrimmed", "en", "{{#switch:a|\n a \n= one|b=2}}", "one"},
    {"SwitchFirstMatchWins", "en", "{{#switch:a|a=1|a=2}}", "1"},
    {"SwitchNoArguments", "en", "{{#switch:a}}", ""},
    {"SwitchMatchedLastUnnamed", "en", "{{#switch:b|a=1|b}}", "b"},
    {"SwitchNoMatch", "en", "{{#switch:q|a=1|b=2}}", ""},
    {"SwitchExpandedValue", "en", "{{#switch:x|x={{Show|y}}}}", "[y]"},
};
INSTANTIATE_TEST_SUITE_P(Conditions, FunctionsTest, testing::ValuesIn(kConditions), CaseName);

// Messages are escaped for HTML before they are wrapped in the error element: the quoted & of "1 &
// 2" becomes &quot;&amp;&quot;. An empty #expr gives an empty text, whereas an empty #ifexpr gives
// an error element with no message. 2^60 is 1152921504606846976 and is written with 15 significant
// digits and an exponent.
const FunctionCase kExpressions[] = {
    {"Third", "en", "{{#expr:1/3}}", "0.333333333333333"},
    {"Empty", "en", "{{#expr: }}", ""},
    {"Precedence", "en", "{{#expr: (1+2)*3 }}", "9"},
    {"Pi", "en", "{{#expr:pi}}", "3.14159265358979"},
    {"Tolerance", "en", "{{#expr:0.1+0.2 = 0.3}}", "1"},
    {"Large", "en", "{{#expr:2^60}}", "1.15292150460685E18"},
    {"Overflow", "en", "{{#expr:10^5000}}", "INF"},
    {"Undefined", "en", "{{#expr:(-8)^(1/3)}}", "NAN"},
    {"Word", "en", "{{#expr:foo}}",
     "<strong class=\"error\">Expression error: Unrecognized word &quot;foo&quot;</strong>"},
    {"Punctuation", "en", "{{#expr:1 & 2}}",
     "<strong class=\"error\">Expression error: Unrecognized punctuation character "
     "&quot;&amp;&quot;</strong>"},
    {"Leftover", "en", "{{#expr:1 2}}", "<strong class=\"error\">Expression error: </strong>"},
    {"Bracket", "en", "{{#expr:(1}}",
     "<strong class=\"error\">Expression error: Unclosed bracket</strong>"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, FunctionsTest, testing::ValuesIn(kExpressions), CaseName);

// Padding counts bytes and uses just the first byte of the pad text: a two-byte letter padded to 3
// gets one zero, and 7 padded to 3 with ab gives aa7. An unnamed #tag attribute takes its argument
// position as its name, hence 2="a". Case functions handle UTF-8 letters, leave \xC3\x9F as it is
// in upper case and pass a malformed byte through.
const FunctionCase kText[] = {
    {"PadLeft", "en", "{{padleft:7|3}}", "007"},
    {"PadLeftFirstByte", "en", "{{padleft:7|3|ab}}", "aa7"},
    {"PadRightLonger", "en", "{{padright:abc|2}}", "abc"},
    {"PadRight", "en", "{{padright: ab | 4 |-}}", "ab--"},
    {"PadNoWidth", "en", "{{padleft:7|x3}}", "7"},
    {"PadEmptyPad", "en", "{{padleft:7|3| }}", "007"},
    {"PadBytes", "en", "{{padleft:\xC3\xA4|3}}", "0\xC3\xA4"},
    {"LcFirst", "en",
     "{{lcfirst:\xC3\x84"
     "BC}}",
     "\xC3\xA4"
     "BC"},
    {"UcFirst", "en", "{{ucfirst: \xC3\xA9t\xC3\xA9 }}", "\xC3\x89t\xC3\xA9"},
    {"UcFirstMalformed", "en",
     "{{ucfirst:\xFF"
     "ab}}",
     "\xFF"
     "ab"},
    {"Uc", "en",
     "{{uc:stra\xC3\x9F"
     "e}}",
     "STRA\xC3\x9F"
     "E"},
    {"Lc", "en",
     "{{LC: \xC3\x84"
     "Bc }}",
     "\xC3\xA4"
     "bc"},
    {"AnchorEncode", "en", "{{anchorencode:a b(c)}}", "a_b.28c.29"},
    {"UrlEncode", "en", "{{urlencode:a b&c}}", "a+b%26c"},
    {"UrlEncodeNamed", "en", "{{urlencode:x|y=z}}", "x"},
    {"FormatNumEn", "en", "{{formatnum: 1,234.5 }}", "1,234.5"},
    {"FormatNumDe", "de", "{{formatnum:1,234.5}}", "1.234,5"},
    {"FullUrl", "en", "{{fullurl:main page|action=edit}}", "http://Main_page&action=edit"},
    {"FullUrlEscaped", "en", "{{fullurl:a b?c}}", "http://A_b%3Fc"},
    {"FullUrlNoTitle", "en", "{{fullurl:}}", "template fullurl"},
    {"IntLang", "de", "{{int:LANG}}", "de"},
    {"IntOther", "en", "{{int:other}}", ""},
    {"NsNumber", "en", "{{ns:10}}", "Template"},
    {"NsName", "en", "{{ns: template}}", "Template"},
    {"NsNegative", "en", "{{ns:-1}}", "Special"},
    {"NsUnknownId", "en", "{{ns:99}}", ""},
    {"NsUnknownName", "en", "{{ns:xyz}}", "template ns"},
    {"NumberOfEdits", "en", "{{NUMBEROFEDITS:x}}", "1"},
    {"PagesInCategory", "en", "{{pagesincategory:x}}", "0"},
    {"PageSize", "en", "{{PAGESIZE:Foo}}", "8"},
    {"PageSizeMissing", "en", "{{PAGESIZE:Missing}}", "0"},
    {"DefaultSort", "en", "a{{DEFAULTSORT:key}}b{{DEFAULTSORTKEY:k}}{{DEFAULTCATEGORYSORT:k}}",
     "ab"},
    {"SortierungDisplayTitle", "en", "a{{SORTIERUNG:k}}{{DISPLAYTITLE:''T''}}b", "ab"},
    {"TagEmpty", "en", "{{#tag:br}}", "<br/>"},
    {"TagNamed", "en", "{{#tag:ref|Text|name=a}}", "<ref name=\"a\">Text</ref>"},
    {"TagUnnamed", "en", "{{#tag:ref|Text|a}}", "<ref 2=\"a\">Text</ref>"},
    {"TagEscaped", "en", "{{#tag:ref| a=b |name= \"x&amp;y\" }}",
     "<ref name=\"&quot;x&amp;y&quot;\"> a=b </ref>"},
    {"TagNoName", "en", "{{#tag: |x}}", "<span class=\"error\">Unknown extension tag \"\"</span>"},
    {"TitlePartsCount", "en", "{{#titleparts:a/b/c/d|2}}", "a/b"},
    {"TitlePartsNegativeCount", "en", "{{#titleparts:a/b/c/d|-1}}", "a/b/c"},
    {"TitlePartsFirst", "en", "{{#titleparts:a/b/c/d|0|2}}", "b/c/d"},
    {"TitlePartsFromEnd", "en", "{{#titleparts:a/b/c/d|1|-2}}", "c"},
    {"TitlePartsFirstTooFar", "en", "{{#titleparts:a/b/c/d||9}}", ""},
    {"TitlePartsCountTooFar", "en", "{{#titleparts:a/b/c/d|-9}}", ""},
    {"TitlePartsFirstOne", "en", "{{#titleparts:a/b|0|1}}", "a/b"},
    {"TitlePartsMiddle", "en", "{{#titleparts:a/b/c|1|2}}", "b"},
    {"TitlePartsFirstFromEndMissing", "en", "{{#titleparts:a/b|0|-5}}", "a/b"},
};
// #titleparts takes a count and then a first part numbered from 1. A count of 0 or none means all
// the rest, and a negative count drops parts from the end, so -1 on a/b/c/d leaves a/b/c. A
// negative first part counts from the end: -2 picks c. Starting before the first part gives the
// whole title, starting after the last gives nothing.
INSTANTIATE_TEST_SUITE_P(Text, FunctionsTest, testing::ValuesIn(kText), CaseName);

// xr turns the next number into Roman digits and then ends: xrn n gives IV 4. The c format does
// not use it up, so in xrcY it still applies to the year. z counts days from 0, so 2008-12-31 is
// 365 in a leap year. A zone affects U alone: midnight at +0100 is -3600, yet H stays 00. A date
// without a time means midnight; a time without a date takes the clock's day.
const FunctionCase kTime[] = {
    {"Date", "en", "{{#time:Y-m-d|2008-07-04}}", "2008-07-04"},
    {"Roman", "en", "{{#time:xrY|2008-01-01}}", "MMVIII"},
    {"RomanOnce", "en", "{{#time:xrn n|2008-04-01}}", "IV 4"},
    {"Escapes", "en", "{{#time:\\Y \"Y\"|2008-07-04}}", "Y Y"},
    {"InvalidHour", "en", "{{#time:H:i|25:00}}",
     "<strong class=\"error\">Error: invalid time</strong>"},
    {"Junk", "en", "{{#time:Y|junk}}", "<strong class=\"error\">Error: invalid time</strong>"},
    {"ShortDayEn", "en", "{{#time:D|2008-07-04}}", "Fri"},
    {"ShortDayDe", "de", "{{#time:D|2008-07-04}}", "Fr"},
    {"NamesDe", "de", "{{#time:l, j. F|2008-07-04}}", "Freitag, 4. Juli"},
    {"RfcAlwaysEnglish", "de", "{{#time:r|2008-07-04 13:05:09}}",
     "Fri, 04 Jul 2008 13:05:09 +0000"},
    {"Iso", "en", "{{#time:c|2008-07-04 13:05:09}}", "2008-07-04T13:05:09+00:00"},
    {"IsoNotRoman", "en", "{{#time:xrcY|2008-07-04 13:05:09}}", "2008-07-04T13:05:09+00:00MMVIII"},
    {"Hours", "en", "{{#time:a A g h G H i s|2008-07-04 00:05:09}}", "am AM 12 12 0 00 05 09"},
    {"HoursPm", "en", "{{#time:a A g h G H|2008-07-04 15:00}}", "pm PM 3 03 15 15"},
    {"Calendar", "en", "{{#time:W N w z t L|2008-12-31}}", "01 3 3 365 31 1"},
    {"CalendarNoLeap", "en", "{{#time:W z t L|1900-02-10}}", "06 40 28 0"},
    {"Names", "en", "{{#time:n j y M F l|2008-07-04}}", "7 4 08 Jul July Friday"},
    {"Padded", "en", "{{#time:m d|2008-07-04}}", "07 04"},
    {"OtherLetters", "en", "{{#time:e T I O P Z o S|2008-07-04}}", "e T I O P Z o S"},
    {"XPrefixes", "en", "{{#time:xx xq x|2008-07-04}}", "x  x"},
    {"TrailingBackslash", "en", "{{#time:Y\\|2008-07-04}}", "2008\\"},
    {"UnclosedQuote", "en", "{{#time:\"e|2008-07-04}}", "\"e"},
    {"ZoneOnlyInUnix", "en", "{{#time:U H|1970-01-01 00:00:00 +0100}}", "-3600 00"},
    {"UnixSeconds", "en", "{{#time:U|2009-02-13 23:31:30}}", "1234567890"},
    {"Clock", "en", "{{#time:Y-m-d H:i:s}}", "2009-02-13 23:31:30"},
    {"ClockEmptyDate", "en", "{{#time:U| }}", "1234567890"},
    {"DateOnlyIsMidnight", "en", "{{#time:H:i:s|2008-07-04}}", "00:00:00"},
    {"TimeOnlyTakesToday", "en", "{{#time:Y-m-d H:i|10:15}}", "2009-02-13 10:15"},
    {"Relative", "en", "{{#time:Y-m-d|+1 day}}", "2009-02-14"},
    {"Tomorrow", "en", "{{#time:Y-m-d H|tomorrow}}", "2009-02-14 00"},
    {"Overflow", "en", "{{#time:Y|+9223372036854775807 years}}",
     "<strong class=\"error\">Error: invalid time</strong>"},
    {"MagicWords", "en", "{{CURRENTYEAR}}-{{CURRENTMONTH}}-{{CURRENTDAY}} {{CURRENTTIME}}",
     "2009-02-13 23:31"},
    {"MagicWordNames", "de", "{{CURRENTDAYNAME}} {{CURRENTMONTHNAME}}", "Freitag Februar"},
};
// Rows without a full date, such as Clock, Relative, Tomorrow, TimeOnlyTakesToday and the magic
// words, take their expected text from kClock and have to change along with it.
INSTANTIATE_TEST_SUITE_P(Time, FunctionsTest, testing::ValuesIn(kTime), CaseName);

// Every function of the table is registered under its name, with its case rule.
TEST(FunctionsRegistryTest, RegistersTheTable) {
  // Nothing is registered by hand: a newly constructed template must already hold the functions.
  TmwTemplate tpl;
  int count = 0;
  for (mwFunctionRec* rec = tpl.GetFunctions(); rec; rec = rec->Next)
    ++count;
  // A fixed number, to be raised when a function is added. It also catches an extra or doubly
  // registered record, which the loop below cannot notice because it walks the table and not the
  // list.
  EXPECT_EQ(count, 30);
  for (const mwParserFunctionEntry& entry : mwParserFunctionTable) {
    mwFunctionRec* rec =
        tpl.FindFunction(entry.Name, static_cast<uint32_t>(std::strlen(entry.Name)));
    // Ends the test on a missing function, since the next lines dereference the record.
    ASSERT_NE(rec, nullptr) << entry.Name;
    EXPECT_EQ(rec->Callback, entry.Callback) << entry.Name;
    EXPECT_EQ(rec->CaseInsensitive, entry.CaseInsensitive) << entry.Name;
  }
  // Names without the case rule match only as written, so the lower-case form of DEFAULTSORT is
  // not found. #SWITCH in the next check does have the rule and is found in capitals.
  EXPECT_EQ(tpl.FindFunction("defaultsort", 11), nullptr);
  EXPECT_NE(tpl.FindFunction("#SWITCH", 7), nullptr);
}

// Widths of any size give at most 500 bytes, also those that wrap a 32-bit counter.
TEST(FunctionsPadTest, WidthIsLimited) {
  // 499 zeros and the one byte of x make up the limit of 500.
  EXPECT_EQ(Expand("en", "{{padleft:x|99999999999}}"), std::string(499, '0') + "x");
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1, the length x already has, and no padding
  // would be added; the full 499 bytes show that the width is limited before it can wrap.
  EXPECT_EQ(Expand("en", "{{padright:x|4294967297|-}}"), "x" + std::string(499, '-'));
}

} // namespace
