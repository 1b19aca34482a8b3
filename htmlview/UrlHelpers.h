// String functions on addresses: the base of an address, a relative address made absolute
// against a base (with "/../" and "/./" removed), the test for a full address, and the
// split of an address into protocol, user, password, host, port and path. The CSS parser
// resolves url() values with them. All work on 8-bit strings, compare with letter case
// except where stated, and keep no state.
#pragma once

#include <cstdint>
#include <string>

// The address trimmed and without its query, up to and including the last "/" after its
// "//" (or after its first character when it has none); with a "/" appended when there is
// no such "/". "http://host/a/b.html" gives "http://host/a/", "http://host" "http://host/".
std::string BaseOfUrl(const std::string& url);

// Relative made absolute against Base, which is taken as a folder. A relative address that
// does not begin with "/" is appended to the base; one beginning with "//" takes the base's
// protocol; one beginning with "/" replaces the base's path. Then each "/../" removes the
// segment before it, but never the part up to the host, and each "/./" becomes "/".
std::string CombineUrl(const std::string& base, const std::string& relative);

// True for an address that carries its own protocol: "://" before its first "/" (in the part
// before any "?"), or "mailto:" anywhere in any letter case.
bool IsFullUrl(const std::string& url);

// The protocol of the address without its query, lower-cased.
std::string GetProtocol(const std::string& url);

// Splits an address. An address beginning with "/" is an http address: "/p" is a path,
// "//host/p" the host "host" with the path "/p"; "http:" and "mailto:" without "//" are
// understood too. The authority "user:password@host:port" is split at its last "@" and
// last ":". Every part is empty when absent.
void ParseUrl(const std::string& url, std::string& protocol, std::string& user,
              std::string& password, std::string& host, std::string& port, std::string& path);

// The 1-based position of the last occurrence of Sub in Text; 0 when there is none.
int32_t LastPos(const std::string& sub, const std::string& text);
