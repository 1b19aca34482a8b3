// Tests of the template expander: parameters, sections, comment lines, nowiki, the loop
// check, the block-marker rule, raw calls, the registry of parser functions, the budgets
// that stop runaway pages, and the release of every fetched article.
#include "wiki/mwIs.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwUtils.h"
#include "wiki/tests/MemoryWiki.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture templates every case can call.
void AddFixturePages(TMemoryWiki& wiki) {
  // {{{1}}} has no default here, so a call that leaves the argument out gets the parameter back as
  // written. The brackets show where the value begins and ends, which makes untrimmed blanks
  // visible: "{{Echo1| y }}" gives "[ y ]".
  wiki.AddPage("Template:Echo1", "[{{{1}}}]");
  wiki.AddPage("Template:Named", "[{{{x}}}]");
  wiki.AddPage("Template:Spaced", "[{{{ x }}}]");
  wiki.AddPage("Template:Def", "{{{1|dflt}}}-{{{name|none}}}");
  wiki.AddPage("Template:Two", "{{{1}}}/{{{2}}}/{{{3|}}}");
  // Hands its own parameter on to a second template, so the inner value has to be resolved with
  // the arguments of the Nest call: "{{Nest|v}}" gives "<[v]>".
  wiki.AddPage("Template:Nest", "<{{Echo1|{{{1}}}}}>");
  wiki.AddPage("Template:Pass", "{{{1}}}");
  wiki.AddPage("Template:Inc", "<noinclude>x</noinclude>y");
  wiki.AddPage("Template:IncOnly", "<includeonly>x</includeonly>y");
  wiki.AddPage("Template:Only", "a<onlyinclude>b</onlyinclude>c<onlyinclude>d</onlyinclude>");
  // The two loop fixtures differ in where the loop closes. Loop calls itself straight from its
  // body, while LoopA does so inside an argument that it passes to Pass.
  wiki.AddPage("Template:Loop", "L{{Loop}}");
  wiki.AddPage("Template:LoopA", "{{Pass|{{LoopA}}}}");
  wiki.AddPage("Template:Table", "{|\n|x\n|}");
  // Star and Table begin with a character that has meaning only at the start of a line. The block
  // cases use them to see whether a line break is put before the expansion.
  wiki.AddPage("Template:Star", "* item");
  wiki.AddPage("Template:Plain", "plain");
  wiki.AddPage("Template:Raw", "'''b''' [[x]]");
  wiki.AddPage("Template:Page", "{{PAGENAME}}");
  wiki.AddPage("Template:Redir", "#REDIRECT [[Template:Echo1]]");
  wiki.AddPage("Template:Nowiki", "<nowiki>{{{1}}}</nowiki>{{{1}}}");
  // The comment stands alone on its line, so the line goes with it and the body expands to "a",
  // one break and "b".
  wiki.AddPage("Template:Comment", "a\n<!-- c -->\nb");
  wiki.AddPage("Template:Empty", "");
  wiki.AddPage("Foo", "main foo");
  wiki.AddPage("User:Guide/Step", "step");
  wiki.AddPage("User:Guide/Other", "other");
}

// One row of the expansion table. Page is the title that Text is expanded for: it answers
// {{PAGENAME}} and is the base for subpage names such as {{/Step}}. Name becomes part of the
// test's name, so it must be unique and made of letters, digits and underscores.
struct ExpandCase {
  const char* Name;
  const char* Page;
  const char* Text;
  const char* Expected;
};

// The marker that follows the link to the looping template. The DirectLoop row spells out the same
// text, so a change of wording has to be made in both places.
const char* const kLoop = "<!-- WARNING: template loop detected -->";

class ExpandTest : public testing::TestWithParam<ExpandCase> {};

// The wiki is built anew for each row, so Held starts fresh and a count other than zero afterwards
// belongs to this row's expansion.
TEST_P(ExpandTest, WritesExpectedText) {
  const ExpandCase& c = GetParam();
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  EXPECT_EQ(ExpandPage(wiki, c.Page, c.Text), c.Expected);
  EXPECT_EQ(wiki.Held, 0) << "every fetched article is released";
}

// Where an argument name occurs twice, position in the call decides. In
// "{{Two|a|b|c|d|e|f|g|h|1=x| 2 =y}}" the unnamed values first set 1 to a, 2 to b and 3 to c, then
// the named ones replace 1 and 2, giving "x/y/c". In "{{Two|2=z|a|b|...}}" the unnamed b comes
// later than z and wins, giving "a/b/c". Input that cannot be resolved, such as unclosed braces or
// an empty name, is expected back unchanged.
const ExpandCase kExpandCases[] = {
    // Parameters
    {"ParamAtPageLevel", "P", "{{{1}}}", "{{{1}}}"},
    {"ParamDefaultAtPageLevel", "P", "{{{1|x}}}", "x"},
    {"ParamNamedDefaultKeepsEquals", "P", "{{{1|a=b}}}", "a=b"},
    {"ParamDefaultTrimmed", "P", "{{{1|  x  }}}", "x"},
    {"LaterSameNameWins", "P", "{{Echo1|a|1=b}}", "[b]"},
    {"LaterUnnamedWins", "P", "{{Echo1|1=b|a}}", "[a]"},
    {"NamedValueTrimmed", "P", "{{Named| x = y }}", "[y]"},
    {"UnnamedValueNotTrimmed", "P", "{{Echo1| y }}", "[ y ]"},
    {"ParamNameTrimmed", "P", "{{Spaced|x=1}}", "[1]"},
    {"DefaultsInBody", "P", "{{Def}}", "dflt-none"},
    {"NamedAndUnnamedCountedApart", "P", "{{Def|name=n|a}}", "a-n"},
    {"EmptyDefault", "P", "{{Two|a|b}}", "a/b/"},
    {"MissingParamInBody", "P", "{{Two|a}}", "a/{{{2}}}/"},
    // Many arguments: the last of a name still wins, named or not, names trimmed.
    {"ManyArgsLastWins", "P", "{{Two|a|b|c|d|e|f|g|h|1=x| 2 =y}}", "x/y/c"},
    {"ManyArgsNamedThenUnnamed", "P", "{{Two|2=z|a|b|c|d|e|f|g|h}}", "a/b/c"},
    {"ValueInCallerContext", "P", "{{Echo1|{{{1}}}}}", "[{{{1}}}]"},
    {"NestedParameter", "P", "{{Nest|v}}", "<[v]>"},
    {"NestedCallInArgument", "P", "{{Echo1|{{Echo1|z}}}}", "[[z]]"},
    {"SameTemplateInArgumentOfBody", "P", "{{Nest|{{Nest|w}}}}", "<[<[w]>]>"},
    {"NameBuiltFromParameter", "P", "{{Echo{{{n|1}}}|z}}", "[z]"},
    {"TemplateNamedByParameter", "P", "{{{{{x|Echo1}}}|q}}", "[q]"},
    {"BraceParamBrace", "P", "{{{{x}}}}", "{{{{x}}}}"},
    {"BraceThenTemplate", "P", "{{{Plain}}", "{plain"},
    {"ArgumentWithLink", "P", "{{Echo1|[[a|b]]}}", "[[[a|b]]]"},
    {"UnclosedAtEnd", "P", "x{{{", "x{{{"},
    {"UnclosedLinkInParam", "P", "{{{x|[[y}}}", "{{{x|[[y}}}"},
    {"UnclosedCall", "P", "{{Echo1|a", "{{Echo1|a"},
    {"SingleBraces", "P", "{a}", "{a}"},
    // Templates and titles
    {"MissingTemplate", "P", "{{Missing}}", "[[:Template:Missing]]"},
    {"EmptyName", "P", "{{}}", "{{}}"},
    {"EmptyNameWithArgs", "P", "{{ |a}}", "{{ |a}}"},
    {"MainNamespacePage", "P", "{{:Foo}}", "main foo"},
    {"FirstLetterCase", "P", "{{plain}}", "plain"},
    {"Redirect", "P", "{{Redir|r}}", "[r]"},
    {"EmptyTemplate", "P", "a{{Empty}}b", "ab"},
    {"Subpage", "User:Guide", "{{/Step}}", "step"},
    {"ParentPage", "User:Guide/Step", "{{../Other}}", "other"},
    {"SubpageInsideTemplateUsesPage", "User:Guide", "{{Pass|{{/Step}}}}", "step"},
    {"SubpageOutsideSubpageNamespace", "P", "{{/Step}}", "[[:Template:/Step]]"},
    // Sections
    {"NoIncludeOnPage", "P", "<noinclude>x</noinclude>y", "xy"},
    {"NoIncludeIncluded", "P", "{{Inc}}", "y"},
    {"IncludeOnlyOnPage", "P", "<includeonly>x</includeonly>y", "y"},
    {"IncludeOnlyIncluded", "P", "{{IncOnly}}", "xy"},
    {"OnlyIncludeFirstSection", "P", "{{Only}}", "b"},
    {"OnlyIncludeOnPage", "P", "a<onlyinclude>b</onlyinclude>c", "abc"},
    {"TagsAnyCaseWithComment", "P", "<NoInclude <!--x--> >x</NOINCLUDE>y", "xy"},
    {"UnterminatedIncludeOnly", "P", "a<includeonly>b{{Plain}}", "a"},
    {"NowikiUnchanged", "P", "<nowiki>{{Plain}}</nowiki>{{Plain}}",
     "<nowiki>{{Plain}}</nowiki>plain"},
    {"NowikiInBody", "P", "{{Nowiki|a}}", "<nowiki>{{{1}}}</nowiki>a"},
    {"UnterminatedNowiki", "P", "<nowiki>{{Plain}}", "<nowiki>{{Plain}}"},
    // Comments
    {"CommentRemoved", "P", "a<!-- x -->b<!--y--><!--z-->c", "abc"},
    {"UnterminatedComment", "P", "a<!-- {{Plain}}", "a<!-- plain"},
    {"CommentLineVanishes", "P", "a\n  <!-- note -->  \nb", "a\nb"},
    {"CommentLineCrLf", "P", "a\r\n<!-- n -->\r\nb", "a\r\nb"},
    {"CommentAfterTextKeepsBreak", "P", "a\nx <!-- note -->\nb", "a\nx \nb"},
    {"CommentOnFirstLineKeepsBreak", "P", "<!-- note -->\nb", "\nb"},
    {"TwoCommentsKeepBreak", "P", "a\n<!--1--><!--2-->\nb", "a\n\nb"},
    {"CommentLineInBody", "P", "{{Comment}}", "a\nb"},
    {"CommentInCall", "P", "{{Echo1<!-- c -->|a}}", "[a]"},
    // Loops
    {"DirectLoop", "P", "{{Loop}}", "L[[Loop]]<!-- WARNING: template loop detected -->"},
    // Block markers
    {"BlockAfterText", "P", "x{{Table}}", "x\n{|\n|x\n|}"},
    {"BlockAtLineStart", "P", "x\n{{Star}}", "x\n* item"},
    {"BlockAtPageStart", "P", "{{Star}}", "* item"},
    {"NoBlockNoBreak", "P", "x{{Plain}}", "xplain"},
    // Raw
    {"Raw", "P", "{{raw:Raw}}", "&#39;&#39;&#39;b&#39;&#39;&#39; &#91;&#91;x&#93;&#93;"},
    {"RawMissing", "P", "{{RAW:Nothing}}", "[[:Template:Nothing]]"},
    // Magic words versus calls
    {"MagicWordTrimmed", "Talk:Some page", "{{ PAGENAME }}", "Some page"},
    {"MagicWordWithArgIsTemplate", "P", "{{PAGENAME|x}}", "[[:Template:PAGENAME]]"},
    {"MagicWordLowerCaseIsTemplate", "P", "{{pagename}}", "[[:Template:Pagename]]"},
    {"PageNameInsideTemplate", "My page", "{{Page}}", "My page"},
};

// GoogleTest calls this for the last part of the test name, so a failing row is reported by its
// Name and not by a number.
std::string CaseName(const testing::TestParamInfo<ExpandCase>& info) {
  return info.param.Name;
}

// The full names read like Template/ExpandTest.WritesExpectedText/EmptyName, which is the form a
// test filter has to match.
INSTANTIATE_TEST_SUITE_P(Template, ExpandTest, testing::ValuesIn(kExpandCases), CaseName);

// LoopA is still being expanded when the argument it gave to Pass calls LoopA again, so the loop
// check must also cover calls made from arguments. Neither body adds text of its own, so the
// output is just the link and the marker.
TEST(TemplateLoop, LoopThroughArgument) {
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  EXPECT_EQ(ExpandPage(wiki, "P", "{{LoopA}}"), std::string("[[LoopA]]") + kLoop);
  EXPECT_EQ(wiki.Held, 0);
}

// A parser function for the tests: writes "<" argument 0 ">" and the trimmed text of
// the argument named by argument 0 when it is a number.
bool EchoFunction(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer) {
  // The angle brackets make the blanks of argument 0 visible: "{{#echo: a }}" gives "< a>", with
  // the left blank kept and the right one gone.
  writer->AddChar('<');
  // Argument 0 arrives already expanded, so its Value can be written directly:
  // "{{#echo:{{Plain}}}}" gives "<plain>". The later arguments have to be asked for through
  // ArgTextTrimmed.
  writer->AddSlice(mwNthArg(call, 0)->Value);
  writer->AddChar('>');
  uint32_t n = 0;
  mwSliceRec first = mwNthArg(call, 0)->Value;
  // The parsed length must equal the whole argument, so text with anything after the digits is not
  // taken as a number. The test for n > 0 keeps an empty argument or a zero from selecting
  // argument 0 itself.
  if (mwParseCardinal(first, n) == first.Len && n > 0) {
    // Asking for the text is what expands the argument. In "{{#echo:2|{{Plain}}| {{Echo1|q}} }}"
    // the argument numbered 2 is asked for and Plain is not, so one template page is fetched and
    // the output is "<2>[q]".
    mwSliceRec text = tpl->ArgTextTrimmed(mwNthArg(call, static_cast<int32_t>(n)), mwTrimSet);
    writer->AddSlice(text);
    // The caller owns the returned text and frees it, after the writer has been given it.
    mwFreeSlice(text);
  }
  // True tells the expander that the call is answered, so no template of that name is looked up.
  return true;
}

// Writes nothing and returns false, which sends the call on to the template lookup:
// "{{decline:x}}" ends as a link to the missing page Template:Decline:x after one fetch.
bool DeclineFunction(mwTemplateCallRec*, TmwTemplate*, TmwWriter*) {
  return false;
}

// Its output starts with a list marker, to show that the line break rule covers the text of
// functions as well as that of templates.
bool BlockFunction(mwTemplateCallRec*, TmwTemplate*, TmwWriter* writer) {
  writer->AddStr("* x");
  return true;
}

// One row for the registered functions. The fetch count is checked beside the text because it
// shows work the text cannot: an argument that is expanded and then dropped would leave the output
// right and the count wrong.
struct FunctionCase {
  const char* Name;
  const char* Text;
  const char* Expected;
  int32_t Fetches; // template pages fetched
};

class FunctionCallTest : public testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionCallTest, CallsRegisteredFunctions) {
  const FunctionCase& c = GetParam();
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  // Clearing first leaves a registry of exactly the three functions below, so a row cannot be
  // answered by another function.
  tpl.ClearFunctions();
  // The second parameter says whether the name matches in any case. It is true for "#echo", so
  // "{{#ECHO:x}}" finds it, and false for "decline", so "{{DECLINE:x}}" goes to the template
  // lookup.
  tpl.RegisterFunction("#echo", true, EchoFunction);
  tpl.RegisterFunction("decline", false, DeclineFunction);
  tpl.RegisterFunction("block", false, BlockFunction);
  TmwWriter writer;
  tpl.Expand("P", c.Text, &writer);
  EXPECT_EQ(writer.GetAsString(), c.Expected);
  // A lookup of a page that does not exist counts too, which is why the declined rows expect 1.
  EXPECT_EQ(wiki.Fetches, c.Fetches);
  EXPECT_EQ(wiki.Held, 0);
}

// In the FunctionInTemplateBody row the call stands in an argument written on the page, where
// parameter 1 has no value, so {{{1}}} comes out as written and Pass accounts for the single
// fetch. In the NamedArgumentText row the text of an argument with an equals sign is the whole "a
// = b", name included. Without a colon "{{#echo}}" is no function call, and it is written back
// without a fetch.
const FunctionCase kFunctionCases[] = {
    {"ArgumentZeroUntrimmedLeft", "{{#echo: a }}", "< a>", 0},
    {"NameAnyCase", "{{#ECHO:x}}", "<x>", 0},
    {"ArgumentZeroExpanded", "{{#echo:{{Plain}}}}", "<plain>", 1},
    {"UnusedArgumentsNotExpanded", "{{#echo:x|{{Plain}}|{{Echo1|q}}}}", "<x>", 0},
    {"UsedArgumentExpandedOnce", "{{#echo:2|{{Plain}}| {{Echo1|q}} }}", "<2>[q]", 1},
    {"NamedArgumentText", "{{#echo:1| a = b }}", "<1>a = b", 0},
    {"FunctionInTemplateBody", "{{Pass|{{#echo:1|{{{1}}}}}}}", "<1>{{{1}}}", 1},
    {"DeclinedGoesToTemplate", "{{decline:x}}", "[[:Template:Decline:x]]", 1},
    {"ExactCaseRequired", "{{DECLINE:x}}", "[[:Template:DECLINE:x]]", 1},
    {"NoColonEmptyTitleWrittenBack", "{{#echo}}", "{{#echo}}", 0},
    {"BlockOutputAfterText", "a{{block:}}", "a\n* x", 0},
    {"BlockOutputAtLineStart", "a\n{{block:}}", "a\n* x", 0},
};

std::string FunctionCaseName(const testing::TestParamInfo<FunctionCase>& info) {
  return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Template, FunctionCallTest, testing::ValuesIn(kFunctionCases),
                         FunctionCaseName);

TEST(TemplateRegistry, RegisterAndFind) {
  TmwTemplate tpl;
  tpl.ClearFunctions();
  // An empty name is refused with a null result and adds no record, as the check of GetFunctions
  // at the end confirms.
  EXPECT_EQ(tpl.RegisterFunction("", true, EchoFunction), nullptr);
  mwFunctionRec* any = tpl.RegisterFunction("lc", true, EchoFunction);
  mwFunctionRec* exact = tpl.RegisterFunction("DEFAULTSORT", false, EchoFunction);
  ASSERT_NE(any, nullptr);
  ASSERT_NE(exact, nullptr);
  // The lookup goes by text and length, and the whole name has to match: "l" is too short and
  // "lcx" too long for "lc". Case is ignored for the record that was registered so and counts for
  // the other.
  struct {
    const char* Text;
    mwFunctionRec* Found;
  } const cases[] = {{"lc", any},
                     {"LC", any},
                     {"Lc", any},
                     {"lcx", nullptr},
                     {"l", nullptr},
                     {"DEFAULTSORT", exact},
                     {"defaultsort", nullptr},
                     {"", nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(tpl.FindFunction(c.Text, static_cast<uint32_t>(std::strlen(c.Text))), c.Found)
        << c.Text;
  // A second registration replaces only the callback.
  EXPECT_EQ(tpl.RegisterFunction("LC", false, DeclineFunction), any);
  // The second registration passed false, yet the record keeps its true, so an existing name
  // cannot have its case rule changed this way.
  EXPECT_TRUE(any->CaseInsensitive);
  EXPECT_EQ(any->Callback, &DeclineFunction);
  // The list starts with the newest record. It is still the one for DEFAULTSORT, so registering
  // "LC" again neither added a record nor moved the old one.
  EXPECT_EQ(tpl.GetFunctions(), exact);
}

// Covers the three outcomes of a fetch in one page: a plain template, a redirect and a missing
// page.
TEST(TemplateFetch, EventAndCounts) {
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  std::string log;
  // Each event becomes one entry of the log: the name asked for, "+" or "-" for found or not, then
  // the redirect's source and target around ">". For a page that is no redirect both are empty,
  // which gives "Template:Plain+>;". The log is captured by reference and must outlive the call of
  // Expand.
  tpl.OnTemplateFetched = [&](const std::string& name, TmwArticle* article, const std::string& from,
                              const std::string& target) {
    log += name + (article ? "+" : "-") + from + ">" + target + ";";
  };
  TmwWriter writer;
  tpl.Expand("P", "{{Plain}}{{Redir|1}}{{Gone}}", &writer);
  EXPECT_EQ(log, "Template:Plain+>;Template:Redir+Template:Redir>Template:Echo1;Template:Gone->;");
  // The missing page counts as a fetch but not as an expansion, hence 3 and 2. The redirect adds
  // one to each count, although its target is another page.
  EXPECT_EQ(tpl.GetStats().Fetches, 3);
  EXPECT_EQ(tpl.GetStats().Expansions, 2);
  EXPECT_EQ(wiki.Held, 0);
}

// An expander whose template "T" has another text at each fetch, of the same length.
class TChangingTemplate : public TmwTemplate {
public:
  TmwArticle* GetTemplate(const std::string& name) override {
    // Other names are reported as missing, and so is T once the texts are used up. The second text
    // relies on this, since it makes a call of a template named "1".
    if (name != "Template:T" || Fetched == Texts.size()) return nullptr;
    // The articles are held through pointers, so an address returned earlier stays valid when the
    // vector grows.
    Articles.push_back(std::make_unique<TmwArticle>());
    // Moving on at every successful fetch is what makes the next call of T see another body.
    Articles.back()->Text = Texts[Fetched++];
    return Articles.back().get();
  }
  std::vector<std::string> Texts;
  size_t Fetched = 0;
  std::vector<std::unique_ptr<TmwArticle>> Articles;
};

// What the expander keeps of a template's text for the page serves only that very text:
// a second fetch that gives other bytes is scanned anew.
TEST(TemplateFetch, KeptScansServeTheSameTextOnly) {
  TMemoryWiki wiki;
  TChangingTemplate tpl;
  tpl.Wiki = &wiki;
  // All three texts are nine characters long, so length alone cannot tell them apart. In the
  // second the braces close elsewhere: a plain "{", then a call of template "1", then "xx}". Brace
  // positions kept from the first text would be wrong there. The third is equal to the first
  // again, with a different text in between.
  tpl.Texts = {"{{{1}}}xx", "{{{1}}xx}", "{{{1}}}xx"};
  TmwWriter writer;
  tpl.Expand("P", "{{T|v}}{{T|v}}{{T|v}}", &writer);
  EXPECT_EQ(writer.GetAsString(), "vxx{[[:Template:1]]xx}vxx");
}

// A database error while a template is fetched leaves Expand; the articles fetched so far
// are handed back and the expander can expand the next page.
TEST(TemplateFetch, ErrorReleasesArticles) {
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  // Makes the fetch of this one title throw. It stands in the innermost argument of the page
  // below, so the exception has to pass through several nested expansions.
  wiki.FailTitle = "Template:Broken";
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  TmwWriter writer;
  EXPECT_THROW(tpl.Expand("P", "{{Nest|{{Pass|{{Echo1|{{Broken}}}}}}}}", &writer), Exception);
  EXPECT_EQ(wiki.Held, 0);
  // A fresh writer keeps anything written before the exception out of the second comparison.
  TmwWriter next;
  // Nest is used again on purpose: if the failed run had left it marked as being expanded, this
  // call would be reported as a loop.
  tpl.Expand("P", "{{Nest|a}}", &next);
  EXPECT_EQ(next.GetAsString(), "<[a]>");
  EXPECT_EQ(wiki.Held, 0);
}

TEST(TemplateWriter, ArgumentWriters) {
  mwTemplateArgRec named;
  named.Named = true;
  named.Name = mwMakeSlice("  a b ");
  named.Value = mwMakeSlice(" c d  ");
  // Named keeps its default here, so the argument counts as unnamed. Its Name holds the position
  // "1", which is not written: the output for it is just "e f".
  mwTemplateArgRec unnamed;
  unnamed.Name = mwMakeSlice("1");
  unnamed.Value = mwMakeSlice(" e f ");
  TmwWriter w;
  mwWriterAddArgument(w, &named, mwTrimSet);
  w.AddChar('|');
  mwWriterAddArgument(w, &unnamed, mwTrimSet);
  w.AddChar('|');
  // A null argument writes nothing, so the encoded text follows directly after the second bar.
  mwWriterAddArgument(w, nullptr, mwTrimSet);
  // Name and value are trimmed and joined as in the plain form, then encoded: blanks become the
  // first character given and other special characters are escaped with the second. "a b = c d"
  // turns into "a_b_%3D_c_d".
  mwWriterAddEncodedArgument(w, &named, mwTrimSet, '_', '%');
  EXPECT_EQ(w.GetAsString(), "a b = c d|e f|a_b_%3D_c_d");
}

// The budgets: a call past one is written as text after an error span, and the rest of
// the page still renders.
struct LimitCase {
  const char* Name;
  // One budget is set per row and the others keep their defaults, so an error span can be traced
  // to the budget under test.
  mwTemplateLimits Limits;
  std::string Text;
  const char* Error; // the error span's text, or empty
  const char* Tail;  // the output ends with this
};

// The three helpers exist so that a table row can state its single changed limit in place.
mwTemplateLimits WithDepth(int32_t depth) {
  mwTemplateLimits l;
  l.MaxDepth = depth;
  return l;
}
mwTemplateLimits WithExpansions(int64_t n) {
  mwTemplateLimits l;
  l.MaxExpansions = n;
  return l;
}
mwTemplateLimits WithSize(size_t size) {
  mwTemplateLimits l;
  l.MaxSize = size;
  return l;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i)
    r += s;
  return r;
}

class LimitTest : public testing::TestWithParam<LimitCase> {};

// A page over budget must still give usable output: the error span is there, the text after the
// failing call is kept, the size stays bounded and the articles are released.
TEST_P(LimitTest, StopsRunawayPages) {
  const LimitCase& c = GetParam();
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  // Builds a chain in which D0 calls D1 and so on to D30, each link writing one "d". Expanded in
  // full it gives thirty times "d" and then "end".
  for (int i = 0; i < 30; ++i)
    wiki.AddPage("Template:D" + std::to_string(i), "d{{D" + std::to_string(i + 1) + "}}");
  wiki.AddPage("Template:D30", "end");
  // Big holds 1000 characters, Big2 doubles that and Big4 doubles it again to 4000. One Big4
  // therefore fits a size limit of 5000 and exceeds one of 3000.
  wiki.AddPage("Template:Big", Repeat("0123456789", 100));
  wiki.AddPage("Template:Big2", "{{Big}}{{Big}}");
  wiki.AddPage("Template:Big4", "{{Big2}}{{Big2}}");
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  tpl.Limits = c.Limits;
  TmwWriter writer;
  tpl.Expand("P", c.Text, &writer);
  std::string out = writer.GetAsString();
  std::string error = std::string("<span class=\"error\">") + c.Error + "</span>";
  // An empty Error means that the row stays within its budget, and then no error span of any kind
  // may appear.
  if (*c.Error)
    EXPECT_NE(out.find(error), std::string::npos) << out.substr(0, 300);
  else
    EXPECT_EQ(out.find("class=\"error\""), std::string::npos) << out.substr(0, 300);
  // This has to stop the test on failure, because the subtraction in the next check would wrap
  // around if the output were shorter than the tail.
  ASSERT_GE(out.size(), std::strlen(c.Tail));
  EXPECT_EQ(out.substr(out.size() - std::strlen(c.Tail)), c.Tail);
  // Calls past a budget are written as text with escaped braces, where one "{" grows to the six
  // characters of "&#123;". The allowance of eight per input character leaves room for that on top
  // of the size limit.
  EXPECT_LE(out.size(), c.Limits.MaxSize + 8 * c.Text.size());
  EXPECT_EQ(wiki.Held, 0);
}

// With a depth of 10 the templates D0 to D9 expand and the call of D10 is written as text. With
// three expansions allowed the fourth {{Plain}} is the one written back. The 5000 nested calls
// still end in "]]]]", because the outer ones that fit the depth are completed.
const LimitCase kLimitCases[] = {
    {"ChainWithinDepth", WithDepth(100), "{{D0}}|after", "", "ddddddend|after"},
    {"ChainPastDepth", WithDepth(10), "{{D0}}|after", "Template nesting too deep",
     "&#123;&#123;D10}}|after"},
    {"NestedNamesPastDepth", WithDepth(100),
     Repeat("{{Echo1|", 5000) + "x" + Repeat("}}", 5000) + "|after", "Template nesting too deep",
     "]]]]|after"},
    {"ExpansionsWithinBudget", WithExpansions(3), "{{Plain}}{{Plain}}{{Plain}}|after", "",
     "plainplainplain|after"},
    {"ExpansionsPastBudget", WithExpansions(3), "{{Plain}}{{Plain}}{{Plain}}{{Plain}}|after",
     "Too many template expansions", "&#123;&#123;Plain}}|after"},
    {"SizeWithinBudget", WithSize(5000), "{{Big4}}|after", "", "789|after"},
    {"SizePastBudget", WithSize(3000), "{{Big4}}{{Big4}}|after", "Expanded page too large",
     "}}|after"},
};

std::string LimitCaseName(const testing::TestParamInfo<LimitCase>& info) {
  return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Template, LimitTest, testing::ValuesIn(kLimitCases), LimitCaseName);

// Unclosed calls make the brace scanners look ahead to the end of the text; the scan
// budget keeps the work linear in the size of the page.
TEST(TemplateComplexity, ScanningStaysLinear) {
  // The rows pair texts full of unclosed openings, where each opening invites a search to the end,
  // with long texts that must pass unhindered because their calls are closed.
  struct {
    std::string Text;
    bool Limited; // the scan budget runs out
  } const cases[] = {
      {Repeat("{{a", 20000), true},
      {Repeat("{{{a|", 20000), true},
      {Repeat("<!--", 20000) + Repeat("{{a<!--", 2000), true},
      {Repeat("{{Echo1|", 10) + Repeat("<!--", 2000) + Repeat("}}", 10), false},
      {Repeat("{{Plain}}", 20000), false},
      {"{{Echo1|<imagemap>" + Repeat("</imagemap", 20000) + "}}", false},
  };
  for (const auto& c : cases) {
    TMemoryWiki wiki;
    AddFixturePages(wiki);
    TmwTemplate tpl;
    tpl.Wiki = &wiki;
    // A small base makes the budget depend mainly on the text's size, so that pages of this length
    // can reach it.
    tpl.Limits.ScanBase = 100000;
    tpl.Limits.ScanFactor = 16;
    TmwWriter writer;
    tpl.Expand("P", c.Text, &writer);
    const mwTemplateStats& stats = tpl.GetStats();
    // The last scan may overshoot by what it skipped in one step.
    int64_t bound = 100000 + 17 * static_cast<int64_t>(c.Text.size() + stats.Expansions * 5);
    // For 20000 times "{{a" the text has 60000 characters and nothing expands, so the bound is
    // 100000 + 17 * 60000 = 1120000 steps. Searching to the end from every opening would take
    // hundreds of millions. The 5 per expansion is the length of Plain's body, which is scanned as
    // well.
    EXPECT_LE(stats.ScanSteps, bound) << c.Text.substr(0, 20);
    std::string out = writer.GetAsString();
    // Checked in both directions: the message must appear where the budget runs out and must be
    // absent elsewhere.
    EXPECT_EQ(out.find("Template scanning limit reached") != std::string::npos, c.Limited)
        << c.Text.substr(0, 20);
  }
}

// An expander or scanner that used a stack frame per level would crash here, so returning with
// some output is the whole test; the text itself is not compared.
TEST(TemplateComplexity, DeepNestingDoesNotOverflowTheStack) {
  TMemoryWiki wiki;
  AddFixturePages(wiki);
  const size_t n = 30000;
  // The third row puts the deep parameters inside an argument, so they are met while a template is
  // being expanded, and the last one never closes its openings.
  const std::string texts[] = {
      Repeat("{{", n) + "x" + Repeat("}}", n),
      Repeat("{{{", n) + "x" + Repeat("}}}", n),
      "{{Echo1|" + Repeat("{{{1|", n) + "x" + Repeat("}}}", n) + "}}",
      Repeat("[[{{", n),
  };
  for (const std::string& text : texts) {
    std::string out = ExpandPage(wiki, "P", text);
    EXPECT_FALSE(out.empty());
  }
  // The wiki is shared by all the texts, so this one check covers their articles together.
  EXPECT_EQ(wiki.Held, 0);
}

} // namespace
