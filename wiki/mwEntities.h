// Character references: recognises "&name;", "&#digits;" and "&#xhex;" at the start of
// UTF-8 text and tells their length and the code point they stand for. The named ones
// are exactly the 252 of HTML 4.01 (Latin-1, symbols, special characters), compared
// with letter case.
#pragma once

#include <cstdint>

// Each returns the bytes of the reference at the start of Text, from "&" to ";"
// inclusive, with CodePoint set; 0 when Text does not start with one (CodePoint is then
// not to be relied on). Only the first Len bytes are read.
uint32_t mwDecodeEntity(const char* text, uint32_t len, uint32_t& codePoint);
uint32_t mwDecodeNamedEntity(const char* text, uint32_t len, uint32_t& codePoint);
// Decimal or hexadecimal; values above 0x10FFFF are no reference, 0 and surrogates are.
uint32_t mwDecodeNumericEntity(const char* text, uint32_t len, uint32_t& codePoint);
