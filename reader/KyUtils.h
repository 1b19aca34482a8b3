// Small path and token routines on byte strings, used by the placement routines and the
// reader's caption. Paths follow this platform: "/" is the only path delimiter, so a dot
// in a folder name ("/opt/v1.1/Vellumor") is never taken for an extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Name with its extension (from the last "." after the last "/") replaced by Ext; Ext is
// appended when the name has none.
std::string ChangeFileExtAnsi(const std::string& name, const std::string& ext);
// The text after the last "/"; the whole text when there is none.
std::string ExtractFileNameAnsi(const std::string& path);
// The text from the 1-based position Pos up to the next byte of Delimiters. Pos becomes
// the position after that delimiter, or 0 when the text ended first. An empty Text, or a
// Pos below 1 or beyond the text, gives an empty result and Pos -1.
std::string ExtractTokenAnsi(const std::string& text, std::string_view delimiters, int32_t& pos);
