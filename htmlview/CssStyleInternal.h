// Helpers shared by the sources of the style model (and the CSS parser), not part of its
// interface.
#pragma once

#include <cstdint>
#include <string>

// The value of a whole text that is a decimal floating-point number (leading "+" or "-",
// digits, ".", exponent); 0 for any other text, also for infinities.
double ParseCssNumber(const std::string& text);
// The same, answering whether the text is such a number.
bool TryCssNumber(const std::string& text, double& value);
// Rounds to the nearest integer, halves to even; clamped to the 32-bit range, NaN gives 0.
int32_t RoundToInt(double v);
