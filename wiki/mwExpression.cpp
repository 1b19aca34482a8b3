// The expression evaluator: a recursive-descent parser over one shared token state.
// Each level of precedence is one routine; two-operand levels loop while the current
// token is one of their operators, so they associate to the left. The first error
// records its message and turns the token into an error token; from then on every level
// returns what it has without reading further.
//
// No arithmetic fault traps: overflow gives INF, an undefined result NAN, and every
// value that must become an integer is range-checked before it is converted.
#include "wiki/mwExpression.h"

#include "wiki/mwIs.h"
#include "wiki/mwUtils.h"

#include <cmath>
#include <cstdint>

const char* const mwExpressionWords[20] = {"abs", "and", "acos",  "asin",  "atan", "ceil", "cos",
                                           "div", "e",   "exp",   "floor", "ln",   "mod",  "not",
                                           "or",  "pi",  "round", "sin",   "tan",  "trunc"};

namespace {

enum class Token {
  End,
  Error,
  Number,
  Open,
  Close,
  Or,
  And,
  Equal,
  NotEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  Round,
  Plus,
  Minus,
  Times,
  Divide,
  Mod,
  Power,
  Not,
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Exp,
  Ln,
  Abs,
  Floor,
  Trunc,
  Ceil,
  E
};

// The token of each entry of mwExpressionWords; "pi" is a number.
const Token kWordTokens[20] = {
    Token::Abs,    Token::And,    Token::Acos,  Token::Asin,  Token::Atan, Token::Ceil, Token::Cos,
    Token::Divide, Token::E,      Token::Exp,   Token::Floor, Token::Ln,   Token::Mod,  Token::Not,
    Token::Or,     Token::Number, Token::Round, Token::Sin,   Token::Tan,  Token::Trunc};

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kE = 2.718281828459045235360287471352662498L;
// 2^63: extended values in (-2^63, 2^63) truncate to a 64-bit integer.
constexpr long double kInt64Bound = 9223372036854775808.0L;
constexpr long double kTwoTo32 = 4294967296.0L;

// 10^-13 to 10^37, the scales of "round".
const long double kPowersOfTen[51] = {
    1e-13L, 1e-12L, 1e-11L, 1e-10L, 1e-9L, 1e-8L, 1e-7L, 1e-6L, 1e-5L, 1e-4L, 1e-3L, 1e-2L, 1e-1L,
    1e0L,   1e1L,   1e2L,   1e3L,   1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L,
    1e13L,  1e14L,  1e15L,  1e16L,  1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L,
    1e26L,  1e27L,  1e28L,  1e29L,  1e30L, 1e31L, 1e32L, 1e33L, 1e34L, 1e35L, 1e36L, 1e37L};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Base to a whole power by repeated squaring; a negative exponent gives the reciprocal.
long double IntPower(long double base, int64_t exponent) {
  uint64_t n = exponent < 0 ? static_cast<uint64_t>(-exponent) : static_cast<uint64_t>(exponent);
  long double result = 1;
  while (n != 0) {
    if (n & 1) result *= base;
    n >>= 1;
    if (n != 0) base *= base;
  }
  return exponent < 0 ? 1 / result : result;
}

// Base to the power Exponent: by IntPower for whole exponents up to 2147483647 in
// magnitude, else through the logarithm (0 for a base of 0; NAN for a negative base).
long double Power(long double base, long double exponent) {
  if (std::fabs(exponent) <= 2147483647.0L && exponent == std::trunc(exponent))
    return IntPower(base, static_cast<int64_t>(exponent));
  if (base == 0) return 0;
  return std::exp2(exponent * std::log2(base));
}

// The low 32 bits, as a signed number, of the whole number X (finite).
int32_t Low32(long double x) {
  long double low = std::fmod(x, kTwoTo32); // exact, in (-2^32, 2^32)
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

// The decimal place of "round": the operand truncated to a 64-bit integer, its low 32
// bits as a signed number, limited to -37..13. Operands beyond the 64-bit range take the
// limit of their sign.
int32_t RoundDigits(long double x) {
  if (!(std::fabs(x) < kInt64Bound)) return x < 0 ? -37 : 13;
  int32_t digits = Low32(std::trunc(x));
  return digits < -37 ? -37 : digits > 13 ? 13 : digits;
}

// Left rounded half away from zero at decimal place Digits.
long double RoundAt(long double left, long double digits) {
  if (std::isnan(digits)) return digits;
  long double scale = kPowersOfTen[13 - RoundDigits(digits)];
  long double x = left / scale;
  long double whole = std::trunc(x);
  if (std::fabs(x - whole) >= 0.5L) whole += x > 0 ? 1 : -1;
  return scale * whole;
}

// "floor" and "ceil": the whole part's low 32 bits as a signed number, minus 1 (Down) for
// a negative fraction or plus 1 (up) for a positive one.
long double FloorCeil(long double x, bool down) {
  if (!std::isfinite(x)) return x;
  long double whole = std::trunc(x);
  long double result = Low32(whole);
  if (down && x < whole) result -= 1;
  if (!down && x > whole) result += 1;
  return result;
}

class TExpressionParser {
public:
  TExpressionParser(const mwSliceRec& text, std::string& message)
      : FRest(text), FMessage(message) {}

  bool Evaluate(long double& value) {
    Next();
    if (FToken == Token::End) return false;
    value = ParseOr();
    return FToken == Token::End;
  }

private:
  void Fail(const std::string& message) {
    if (FToken == Token::Error) return;
    FToken = Token::Error;
    FMessage = message;
  }

  // Enters one more level of nesting; False (with the error) past the limit.
  bool Enter() {
    if (++FDepth <= mwExpressionMaxDepth) return true;
    Fail(mwExpressionTooDeep);
    return false;
  }

  // Digits at the read position into a value, each step Value * 10 + digit; the number
  // of digits read goes to Count.
  long double ReadDigits(uint32_t& count) {
    long double value = 0;
    count = 0;
    while (FRest.Len > 0 && IsDigit(*FRest.Text)) {
      value = value * 10 + (*FRest.Text - '0');
      mwSliceNext(FRest);
      ++count;
    }
    return value;
  }

  long double ReadFraction() {
    uint32_t count;
    long double fraction = ReadDigits(count);
    for (uint32_t i = 0; i < count; ++i)
      fraction /= 10;
    return fraction;
  }

  void ReadWord() {
    uint32_t len = 0;
    while (len < FRest.Len && IsLetter(FRest.Text[len]))
      ++len;
    for (int i = 0; i < 20; ++i) {
      if (mwCompareTextZ(FRest.Text, len, mwExpressionWords[i]) == 0) {
        FToken = kWordTokens[i];
        if (FToken == Token::Number) FNumber = kPi;
        mwSliceAdvance(FRest, len);
        return;
      }
    }
    std::string word;
    for (uint32_t i = 0; i < len; ++i)
      word += mwAsciiLower(FRest.Text[i]);
    Fail("Unrecognized word \"" + word + "\"");
  }

  // Reads the next token into FToken (and FNumber).
  void Next() {
    mwSkipWhile(FRest, TmwIs::WhiteSpace);
    if (FRest.Len == 0) {
      FToken = Token::End;
      return;
    }
    char c = *FRest.Text;
    if (IsDigit(c)) {
      uint32_t count;
      FNumber = ReadDigits(count);
      if (mwEatChar(FRest, '.')) FNumber += ReadFraction();
      FToken = Token::Number;
      return;
    }
    if (c == '.') {
      mwSliceNext(FRest);
      FNumber = ReadFraction();
      FToken = Token::Number;
      return;
    }
    if (IsLetter(c)) {
      ReadWord();
      return;
    }
    if (mwSliceBeginsWith(FRest, "\xE2\x88\x92")) {
      mwSliceAdvance(FRest, 3);
      FToken = Token::Minus;
      return;
    }
    mwSliceNext(FRest);
    char after = FRest.Len > 0 ? *FRest.Text : '\0';
    switch (c) {
    case '(':
      FToken = Token::Open;
      return;
    case ')':
      FToken = Token::Close;
      return;
    case '*':
      FToken = Token::Times;
      return;
    case '+':
      FToken = Token::Plus;
      return;
    case '-':
      FToken = Token::Minus;
      return;
    case '/':
      FToken = Token::Divide;
      return;
    case '^':
      FToken = Token::Power;
      return;
    case '=':
      FToken = Token::Equal;
      return;
    case '<':
      FToken = after == '=' ? Token::LessEqual : after == '>' ? Token::NotEqual : Token::Less;
      if (FToken != Token::Less) mwSliceNext(FRest);
      return;
    case '>':
      FToken = Token::Greater;
      if (mwEatChar(FRest, '=')) FToken = Token::GreaterEqual;
      return;
    case '!':
      if (mwEatChar(FRest, '=')) {
        FToken = Token::NotEqual;
        return;
      }
      break;
    default:
      break;
    }
    Fail(std::string("Unrecognized punctuation character \"") + c + "\"");
  }

  // Level 1.
  long double ParseOr() {
    long double left = ParseAnd();
    while (FToken == Token::Or) {
      Next();
      long double right = ParseAnd();
      if (FToken == Token::Error) break;
      left = (left != 0 || right != 0) ? 1 : 0;
    }
    return left;
  }

  // Level 2.
  long double ParseAnd() {
    long double left = ParseComparison();
    while (FToken == Token::And) {
      Next();
      long double right = ParseComparison();
      if (FToken == Token::Error) break;
      left = (left != 0 && right != 0) ? 1 : 0;
    }
    return left;
  }

  static bool Equal(long double left, long double right) {
    if (left == right) return true;
    return right != 0 && std::fabs(1 - left / right) <= 1e-17L;
  }

  // Level 3.
  long double ParseComparison() {
    long double left = ParseRound();
    for (;;) {
      Token op = FToken;
      if (op != Token::Equal && op != Token::NotEqual && op != Token::Less &&
          op != Token::Greater && op != Token::LessEqual && op != Token::GreaterEqual)
        return left;
      Next();
      long double right = ParseRound();
      if (FToken == Token::Error) return left;
      bool result = false;
      switch (op) {
      case Token::Equal:
        result = Equal(left, right);
        break;
      case Token::NotEqual:
        result = !Equal(left, right);
        break;
      case Token::Less:
        result = left < right;
        break;
      case Token::Greater:
        result = left > right;
        break;
      case Token::LessEqual:
        result = left <= right;
        break;
      default:
        result = left >= right;
        break;
      }
      left = result ? 1 : 0;
    }
  }

  // Level 4.
  long double ParseRound() {
    long double left = ParseSum();
    while (FToken == Token::Round) {
      Next();
      long double right = ParseSum();
      if (FToken == Token::Error) break;
      left = RoundAt(left, right);
    }
    return left;
  }

  // Level 5.
  long double ParseSum() {
    long double left = ParseProduct();
    while (FToken == Token::Plus || FToken == Token::Minus) {
      bool plus = FToken == Token::Plus;
      Next();
      long double right = ParseProduct();
      if (FToken == Token::Error) break;
      left = plus ? left + right : left - right;
    }
    return left;
  }

  // Level 6.
  long double ParseProduct() {
    long double left = ParsePower();
    while (FToken == Token::Times || FToken == Token::Divide || FToken == Token::Mod) {
      Token op = FToken;
      Next();
      long double right = ParsePower();
      if (FToken == Token::Error) break;
      if (op == Token::Times) {
        left = left * right;
      } else if (op == Token::Divide) {
        if (right == 0) {
          Fail("Division by zero");
          break;
        }
        left = left / right;
      } else {
        // The remainder of the truncating division of the whole parts; fmod is exact, so
        // within the 64-bit range this is the integer remainder, and beyond it is defined.
        long double divisor = std::trunc(right);
        if (divisor == 0) {
          Fail("Division by zero");
          break;
        }
        left = std::fmod(std::trunc(left), divisor);
      }
    }
    return left;
  }

  // Level 7.
  long double ParsePower() {
    long double left = ParsePrefix();
    while (FToken == Token::Power) {
      Next();
      long double right = ParsePrefix();
      if (FToken == Token::Error) break;
      left = Power(left, right);
    }
    return left;
  }

  // Level 8: a prefix function applied to an operand of this same level.
  long double ParsePrefix() {
    Token op = FToken;
    if (op != Token::Not && op != Token::Sin && op != Token::Cos && op != Token::Tan &&
        op != Token::Asin && op != Token::Acos && op != Token::Atan && op != Token::Exp &&
        op != Token::Ln && op != Token::Abs && op != Token::Floor && op != Token::Trunc &&
        op != Token::Ceil)
      return ParseExponent();
    if (!Enter()) return 0;
    Next();
    long double x = ParsePrefix();
    --FDepth;
    if (FToken == Token::Error) return x;
    switch (op) {
    case Token::Not:
      return x == 0 ? 1 : 0;
    case Token::Sin:
      return std::sin(x);
    case Token::Cos:
      return std::cos(x);
    case Token::Tan:
      return std::tan(x);
    case Token::Atan:
      return std::atan(x);
    case Token::Asin:
      if (x < -1 || x > 1) Fail("Invalid argument for asin: < -1 or > 1");
      return std::asin(x);
    case Token::Acos:
      if (x < -1 || x > 1) Fail("Invalid argument for acos: < -1 or > 1");
      return std::acos(x);
    case Token::Exp:
      return std::exp(x);
    case Token::Ln:
      if (x <= 0) Fail("Invalid argument for ln: <= 0");
      return std::log(x);
    case Token::Abs:
      return std::fabs(x);
    case Token::Floor:
      return FloorCeil(x, true);
    case Token::Ceil:
      return FloorCeil(x, false);
    default:
      return std::trunc(x);
    }
  }

  // Level 9: Left "e" Right is Left * 10^Right.
  long double ParseExponent() {
    long double left = ParseSign();
    while (FToken == Token::E) {
      Next();
      long double right = ParseSign();
      if (FToken == Token::Error) break;
      left = left * Power(10, right);
    }
    return left;
  }

  // Level 10: prefix signs.
  long double ParseSign() {
    if (FToken != Token::Minus && FToken != Token::Plus) return ParseOperand();
    bool minus = FToken == Token::Minus;
    if (!Enter()) return 0;
    Next();
    long double x = ParseSign();
    --FDepth;
    return minus ? -x : x;
  }

  // Level 11: a number, "e", or an expression in brackets.
  long double ParseOperand() {
    long double value = 0;
    switch (FToken) {
    case Token::Number:
      value = FNumber;
      break;
    case Token::E:
      value = kE;
      break;
    case Token::Open:
      if (!Enter()) return 0;
      Next();
      value = ParseOr();
      --FDepth;
      if (FToken != Token::Close) {
        Fail("Unclosed bracket");
        return value;
      }
      break;
    default:
      Fail("Factor expected");
      return 0;
    }
    Next();
    return value;
  }

  mwSliceRec FRest;
  std::string& FMessage;
  Token FToken = Token::End;
  long double FNumber = 0;
  int FDepth = 0;
};

} // namespace

bool mwEvaluateExpression(const mwSliceRec& text, long double& value, std::string& message) {
  message.clear();
  TExpressionParser parser(text, message);
  return parser.Evaluate(value);
}
