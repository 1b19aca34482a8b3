// Helpers shared by the sources of the style model (and the CSS parser), not part of its
// interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The value of a whole text that is a decimal floating-point number (leading "+" or "-",
// digits, ".", exponent); 0 for any other text, also for infinities.
double ParseCssNumber(const std::string& text);
// The same, answering whether the text is such a number.
bool TryCssNumber(const std::string& text, double& value);
bool TryCssNumber(std::string_view text, double& value);
// Rounds to the nearest integer, halves to even; clamped to the 32-bit range, NaN gives 0.
int32_t RoundToInt(double v);
// Splits a CSS number-and-unit text: the longest leading floating-point number after
// blanks, cut at an "e" before its end (so 2em and 1.5ex keep their units), and the
// trimmed rest as the unit (whole and wholeNumber are left unset).
struct TCssNumberText;
TCssNumberText ReadCssNumberText(std::string_view text);
// TryCssNumber of the text without its leading and trailing blanks and controls.
bool TryWholeCssNumber(std::string_view text, double& value);
