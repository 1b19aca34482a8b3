// The expression evaluator behind {{#expr:...}} and {{#ifexpr:...}}: numbers, the
// constants pi and e, arithmetic with powers, remainders and rounding, comparisons and
// logical operators that give 1 or 0, and a dozen functions of one operand.
//
// Arithmetic is done in the 80-bit extended type (long double). Faults never trap: a
// result too large gives INF or -INF, an undefined one NAN.
#pragma once

#include "wiki/mwTypes.h"

#include <string>

// The 20 words of the language, lower case: "abs", "and", ... "trunc".
extern const char* const mwExpressionWords[20];

// The deepest nesting of brackets, prefix functions and prefix signs an expression may
// use; deeper input fails with mwExpressionTooDeep.
inline constexpr int mwExpressionMaxDepth = 256;
inline constexpr const char* mwExpressionTooDeep = "Expression nested too deeply";

// Evaluates Text. True with Value set when the whole text is one expression. False when
// it is not: Message then holds the error's text ("Division by zero", "Unclosed bracket",
// ...), or is empty for an empty text (blanks and comments only) and for input left
// over after a complete expression.
bool mwEvaluateExpression(const mwSliceRec& text, long double& value, std::string& message);
