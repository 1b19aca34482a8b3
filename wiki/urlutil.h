// Splitting a general URL into protocol, user information, host, port, path and
// parameters, and the two string splitters it is built on. Nothing is decoded or
// validated; the reader uses the parts of the wiki's base address.
#pragma once

#include <string>

// The part of Value before the first occurrence of Delimiter; all of Value without one.
std::string SeparateLeft(const std::string& value, const std::string& delimiter);
// The part of Value after the first occurrence of Delimiter; all of Value without one.
std::string SeparateRight(const std::string& value, const std::string& delimiter);

// The loopback host name ParseURL gives a URL without a host.
inline constexpr const char* mwLocalHostName = "localhost";

// Splits URL: Prot ("http" when none is given), User and Pass (from user information before
// an "@" ahead of the first "/"), Host (an IPv6 address without its brackets; the loopback
// name when empty), Port (the one given, else "443" for https, "21" for ftp, "80"), Path
// ("/" and the path before any "?") and Para (after the "?"). Returns "/" followed by the
// path with its parameters.
std::string ParseURL(const std::string& url, std::string& prot, std::string& user,
                     std::string& pass, std::string& host, std::string& port, std::string& path,
                     std::string& para);
