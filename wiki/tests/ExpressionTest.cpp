// Tests of the expression evaluator: each case gives a text and either the result as the
// number formatting writes it or the error message; faults that must not trap give INF
// or NAN; nesting past the limit fails with an error instead of exhausting the stack.
#include "wiki/mwExpression.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Evaluates short arithmetic texts and compares what comes back with a table row. Evaluate folds
// both outcomes, a formatted number or an error message, into one string, so a single
// parameterized test serves the success rows and the failure rows alike. The tables differ only in
// subject and are each bound to that test by an instantiation. A separate test builds deeply
// nested texts in code, because their length depends on the evaluator's limit.
struct ExprCase {
  const char* Text;
  bool Ok;
  const char* Expected; // the formatted value when Ok, else the message
};

// The formatted result or the message of one evaluation.
std::string Evaluate(const std::string& text, bool& ok) {
  long double value = 0;
  // Starts with a text that no row expects, so the evaluator must overwrite it on failure. Rows
  // such as "1 2" expect an empty message and would fail if the string were left untouched.
  std::string message = "stale";
  ok = mwEvaluateExpression(mwMakeSlice(text), value, message);
  if (!ok) return message;
  TmwWriter writer;
  // The expected numbers carry at most 15 significant digits without trailing zeros: 2^0.5 is
  // 1.41421356237310 at that length and so appears as 1.4142135623731.
  writer.AddFloat(value);
  return writer.GetAsString();
}

class ExpressionTest : public testing::TestWithParam<ExprCase> {};

TEST_P(ExpressionTest, EvaluatesOrFails) {
  const ExprCase& c = GetParam();
  bool ok = false;
  std::string result = Evaluate(c.Text, ok);
  // Checked apart from the text, because the string alone does not tell a message from a value.
  EXPECT_EQ(ok, c.Ok) << c.Text;
  EXPECT_EQ(result, c.Expected) << c.Text;
}

// Rows are chosen so that another grouping would give another result. 2^3^2 groups from the left,
// (2^3)^2 = 64 and not 2^9 = 512; a sign binds tighter than the power, so -2^2 is 4; 3 > 2 > 1
// becomes 1 > 1, which is 0.
const ExprCase kPrecedence[] = {
    {"1+2*3", true, "7"},
    {"2^3^2", true, "64"},
    {"-2^2", true, "4"},
    {"2*-3", true, "-6"},
    {"(1+2)*3", true, "9"},
    {"--2", true, "2"},
    {"+-+3", true, "-3"},
    {"10-4-3", true, "3"},
    {"24/4/3", true, "2"},
    {"3 > 2 > 1", true, "0"},
    {"1 or 0 and 0", true, "1"},
    {"not 0 + 1", true, "2"},
    {"sin cos 0", true, "0.841470984807897"},
    {"2 + 3 round 0", true, "5"},
    {"1 = 1 round 0", true, "1"},
    {"2e3", true, "2000"},
    {"2e-3", true, "0.002"},
    {"2 e 3 e 1", true, "20000"},
    {"-sin 1", false, "Factor expected"},
    {"2^-1", true, "0.5"},
    {"2^0.5", true, "1.4142135623731"},
    {"0^0", true, "1"},
    {"0^0.5", true, "0"},
};
// No name generator is passed, so gtest numbers the cases by position and inserting a row
// renumbers those after it. The text streamed by the expectations identifies a failing row.
INSTANTIATE_TEST_SUITE_P(Precedence, ExpressionTest, testing::ValuesIn(kPrecedence));

// mod cuts both operands to integers first: 7 mod 2.5 is 7 mod 2 = 1, and the sign follows the
// left operand. div is plain division, so 3 div 2 is 1.5. Halves round away from zero. floor and
// ceil results wrap to signed 32 bits: 3000000000 - 4294967296 = -1294967296.
const ExprCase kOperators[] = {
    {"7 mod 3", true, "1"},
    {"-7 mod 3", true, "-1"},
    {"7 mod -3", true, "1"},
    {"7.9 mod 3", true, "1"},
    {"7 mod 2.5", true, "1"},
    {"3 div 2", true, "1.5"},
    {"3 DIV 2", true, "1.5"},
    {"AbS -1 + NoT 0 + 7 MoD 4 + SIN 0 + Trunc 1.5", true, "6"},
    {"1.2345 round 2", true, "1.23"},
    {"2.5 round 0", true, "3"},
    {"-2.5 round 0", true, "-3"},
    {"1234 round -2", true, "1200"},
    {"1 round 99", true, "1"},
    {"1/3 round 99", true, "0.3333333333333"},
    {"1/3 round 4294967298", true, "0.33"},
    {"1234 round -99", true, "0"},
    {"5 round 1e30", true, "5"},
    {"not 0", true, "1"},
    {"not 3", true, "0"},
    {"1 and 0", true, "0"},
    {"0 or 2", true, "1"},
    {"0.1+0.2 = 0.3", true, "1"},
    {"0.1+0.2 != 0.3", true, "0"},
    {"2 != 3", true, "1"},
    {"2 <> 2", true, "0"},
    {"2 <= 2", true, "1"},
    {"2 >= 3", true, "0"},
    {"2 < 3", true, "1"},
    {"0 = 0", true, "1"},
    {"1 = 0", true, "0"},
    {"abs -3", true, "3"},
    {"floor -2.5", true, "-3"},
    {"floor 2.5", true, "2"},
    {"ceil 2.1", true, "3"},
    {"ceil -2.1", true, "-2"},
    {"trunc -2.7", true, "-2"},
    {"floor 3e9", true, "-1294967296"},
    {"ceil 4294967296.5", true, "1"},
    {"exp 0", true, "1"},
    {"ln e", true, "1"},
    {"atan 0", true, "0"},
    {"tan 0", true, "0"},
    {"asin 1", true, "1.5707963267949"},
    {"acos 1", true, "0"},
    {"pi", true, "3.14159265358979"},
    {"PI", true, "3.14159265358979"},
    {"pi = Pi", true, "1"},
    {"e", true, "2.71828182845905"},
    {"1.", true, "1"},
    {".5", true, "0.5"},
    {".", true, "0"},
    {"1 <!-- x --> + 1", true, "2"},
    {"5 \xE2\x88\x92 2", true, "3"},
    {" \t\r\n3 ", true, "3"},
};
INSTANTIATE_TEST_SUITE_P(Operators, ExpressionTest, testing::ValuesIn(kOperators));

// The first fault met from the left wins, so 1/0 + foo reports the division and not the word. 5
// mod 0.5 counts as division by zero because the divisor is cut to 0. Words are reported in lower
// case. Blank input and text left over after a complete expression fail with an empty message.
const ExprCase kErrors[] = {
    {"5 mod 0", false, "Division by zero"},
    {"5 mod 0.5", false, "Division by zero"},
    {"1/0", false, "Division by zero"},
    {"(1/0)", false, "Division by zero"},
    {"1/0 + foo", false, "Division by zero"},
    {"asin 2", false, "Invalid argument for asin: < -1 or > 1"},
    {"acos -1.5", false, "Invalid argument for acos: < -1 or > 1"},
    {"ln 0", false, "Invalid argument for ln: <= 0"},
    {"foo", false, "Unrecognized word \"foo\""},
    {"FOO", false, "Unrecognized word \"foo\""},
    {"2 + piE", false, "Unrecognized word \"pie\""},
    {"1 % 2", false, "Unrecognized punctuation character \"%\""},
    {"!", false, "Unrecognized punctuation character \"!\""},
    {"1 <!-- x", false, "Unrecognized punctuation character \"!\""},
    {"(1", false, "Unclosed bracket"},
    {"((1)", false, "Unclosed bracket"},
    {"()", false, "Factor expected"},
    {"1+", false, "Factor expected"},
    {"*2", false, "Factor expected"},
    {"1 2", false, ""},
    {"1)", false, ""},
    {"", false, ""},
    {"   ", false, ""},
    {"<!-- x -->", false, ""},
};
INSTANTIATE_TEST_SUITE_P(Errors, ExpressionTest, testing::ValuesIn(kErrors));

// Faults that a trapping machine would raise: overflow gives INF, an undefined result
// NAN, and integer conversions of huge operands stay defined.
const ExprCase kFaults[] = {
    {"10^5000", true, "INF"},
    {"-10^5001", true, "-INF"},
    {"(-8)^(1/3)", true, "NAN"},
    {"0^-1", true, "INF"},
    {"10^5000 - 10^5000", true, "NAN"},
    {"trunc 1e30", true, "1E30"},
    {"2^70 mod 7", true, "2"},
    {"(0-9223372036854775808) mod -1", true, "0"},
    {"floor 1e30", true, "0"},
    {"ceil (10^5000)", true, "INF"},
    {"1e30 round 2", true, "1E30"},
    {"5 round (10^5000 - 10^5000)", true, "NAN"},
    {"10^5000 = 10^5000", true, "1"},
    {"1e4000 = 1e-4000", true, "0"},
    {"99999999999999999999999999999999999999999999999999", true, "1E50"},
};
// 10^5000 exceeds the largest 80-bit extended value, about 1.19E4932, while 1e4000 still fits.
// 2^70 mod 7 must be 2; keeping just the low 64 bits of 2^70 would leave 0.
INSTANTIATE_TEST_SUITE_P(Faults, ExpressionTest, testing::ValuesIn(kFaults));

// Brackets, prefix functions and signs nest up to the limit; one more level fails with
// an error (on every path that recurses), and a long input stays within the stack.
TEST(ExpressionTest, NestingIsLimited) {
  const int limit = mwExpressionMaxDepth;
  struct Shape {
    std::string Open, Close;
  };
  // One shape for each kind of nesting. The blanks after abs and not keep repeated words apart,
  // and prefix forms have nothing to close.
  const Shape shapes[] = {{"(", ")"}, {"-", ""}, {"abs ", ""}, {"not ", ""}};
  for (const Shape& shape : shapes) {
    std::string deepest, tooDeep;
    for (int i = 0; i < limit; ++i)
      deepest += shape.Open;
    deepest += "1";
    for (int i = 0; i < limit; ++i)
      deepest += shape.Close;
    bool ok = false;
    // The value is ignored, since it depends on the shape and, for signs and not, on whether the
    // limit is odd or even.
    Evaluate(deepest, ok);
    EXPECT_TRUE(ok) << shape.Open;
    // Wraps the text just accepted in one more level, so the two checks sit exactly on either side
    // of the limit.
    tooDeep = shape.Open + deepest + shape.Close;
    EXPECT_EQ(Evaluate(tooDeep, ok), mwExpressionTooDeep) << shape.Open;
    EXPECT_FALSE(ok);
  }
  bool ok = true;
  // The depth error has to come before the missing operand or bracket is noticed, as the text
  // holds nothing but opening brackets.
  EXPECT_EQ(Evaluate(std::string(1000000, '('), ok), mwExpressionTooDeep);
  EXPECT_EQ(Evaluate(std::string(1000000, '-') + "1", ok), mwExpressionTooDeep);
}

} // namespace
