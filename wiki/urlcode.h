// "%" escapes of URLs: EncodeTriplet writes the bytes of a set as a delimiter and two
// upper-case hexadecimal digits, DecodeTriplet turns such triplets back into bytes.
// EncodeURL and DecodeURL apply them with "%" and the bytes that must not stand bare in
// the reader's internal URLs. All routines work on byte strings (UTF-8) and keep no state.
#pragma once

#include "wiki/mwTypes.h"

#include <string>

// The bytes EncodeURL escapes: 0x00-0x20, the double quote, "%", "<", ">", "[" to the grave
// accent, and "{" to 0xFF.
inline constexpr mwCharSet mwUrlSpecialChars = mwCharSet::Range(0x00, 0x20) +
                                               mwCharSet::Of("\"%<>") + mwCharSet::Range('[', '`') +
                                               mwCharSet::Range('{', 0xFF);

// Value with each Delimiter followed by two hexadecimal digits turned into that byte. A
// Delimiter among the last two bytes ends the text (neither it nor what follows is kept);
// a Delimiter followed by CR or LF is a soft line break and is dropped with the line end
// (CR LF or LF CR as one); any other Delimiter is kept as it stands.
std::string DecodeTriplet(const std::string& value, char delimiter);
// DecodeTriplet(Value, '%').
std::string DecodeURL(const std::string& value);
// Value with every byte of Specials written as Delimiter and two upper-case hex digits.
std::string EncodeTriplet(const std::string& value, char delimiter, const mwCharSet& specials);
// EncodeTriplet(Value, '%', mwUrlSpecialChars).
std::string EncodeURL(const std::string& value);
