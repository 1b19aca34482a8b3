// The widget layer's lowest text routines: conversion between wide strings (UTF-16
// units) and byte strings of a code page, with the layer's own codec for UTF-7
// (65000, after RFC 2152), the run-time's for UTF-8 (65001) and the platform's for every
// other code page; the code page of the keyboard; swapping the byte order of UTF-16 text;
// and the program's command line read as wide text.
#pragma once

#include "platform/rtl/WinBase.h"

#include <cstdint>
#include <string>
#include <string_view>

// 65000: DecodeUtf7Text; 65001: DecodeUtf8Text; any other code page: the platform's
// conversion (an invalid code page gives the empty string).
std::u16string CodePageTextToWide(std::string_view text, UINT codePage);
// 65000: EncodeUtf7Text; 65001: EncodeUtf8Text; any other: the platform's conversion,
// characters the code page lacks becoming its default character ("?").
std::string WideToCodePageText(std::u16string_view text, UINT codePage);

// The run-time's UTF-8 (UTF8Encode): a surrogate pair becomes one four-byte sequence,
// a lone surrogate U+FFFD.
std::string EncodeUtf8Text(std::u16string_view text);
// The run-time's UTF-8 (UTF8Decode): a four-byte sequence becomes a surrogate pair; each
// maximal ill-formed part (overlong forms, encoded surrogates, a truncated sequence, a
// stray continuation byte) becomes one U+FFFD.
std::u16string DecodeUtf8Text(std::string_view text);

// UTF-7 with the optional direct characters written directly; raises EUcInternalError
// "Buffer overflow" should the target ever be full.
std::string EncodeUtf7Text(std::u16string_view text);
// Raises EUcGeneralError "Invalid UTF7" for text that is not UTF-7.
std::u16string DecodeUtf7Text(std::string_view text);

// Results of the UTF-7 buffer routines.
constexpr int Utf7Done = 0;
constexpr int Utf7Invalid = 1;
constexpr int Utf7TargetFull = 2;

// Encodes [source, sourceEnd) into [target, targetEnd); optionalDirect writes the
// optional direct characters directly, alwaysTerminate ends every base64 run with "-".
// Both pointers are left where the routine stopped.
int EncodeUtf7Buffer(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                     const char* targetEnd, bool optionalDirect, bool alwaysTerminate);
// Decodes [source, sourceEnd) into [target, targetEnd); Utf7Invalid is reported after
// the whole source was converted as far as it goes.
int DecodeUtf7Buffer(const char*& source, const char* sourceEnd, char16_t*& target,
                     const char16_t* targetEnd);

// The system ANSI code page as it was when the layer started.
UINT DefaultAnsiCodePage();
// The ANSI code page of a locale; GetACP when the platform gives no number.
UINT CodePageOfLocale(LCID locale);
UINT CodePageOfKeyboard();
// A typed character: codes of 256 and more as they are, a byte widened in the keyboard's
// code page (the byte's own value when that code page cannot convert it alone).
char16_t WideCharFromKeyboard(uint16_t code);

// Swaps the bytes of each unit in place up to (not including) the first zero unit.
void SwapUtf16ByteOrder(char16_t* text);

// Reads the parameter that starts at position (0-based) in a command line and leaves
// position after it. Blanks, control characters and pairs of double quotes before it
// are skipped, so an empty parameter is read only at the end of the line. A double
// quote opens or closes a stretch in which blanks belong to the parameter; backslashes
// are ordinary characters except before a double quote, where 2n of them stand for n
// and the quote keeps its role, and 2n + 1 stand for n and a literal double quote.
std::u16string WideNextParam(std::u16string_view line, size_t& position);
// Parameter index of the command line: 0 the program's module file name, 1 and more the
// parameters after the program name; empty when there are fewer.
std::u16string WideParamStr(int32_t index);
