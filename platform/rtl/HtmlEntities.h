// The named character references of HTML 4.01: its 252 names (Latin-1, symbols, special
// characters), compared with letter case, and the code point each stands for.
#pragma once

#include <cstddef>
#include <string_view>

// The longest of the names, in bytes.
constexpr size_t MaxHtmlEntityName = 8;

// The code point the reference Name (without "&" and ";") stands for; 0 when it names none.
char32_t FindHtmlEntity(std::string_view name);
