// Splitting general URLs (see urlutil.h).
#include "wiki/urlutil.h"

#include "platform/rtl/SysUtils.h"

// ParseURL cuts a URL from left to right: protocol, user information, host with port, then path
// and parameters. Each step works on what the previous one left over. Both splitters return the
// whole text when the delimiter is absent, so callers that must tell the cases apart search for it
// themselves.
std::string SeparateLeft(const std::string& value, const std::string& delimiter) {
  const size_t p = value.find(delimiter);
  return p == std::string::npos ? value : value.substr(0, p);
}

std::string SeparateRight(const std::string& value, const std::string& delimiter) {
  const size_t p = value.find(delimiter);
  return p == std::string::npos ? value : value.substr(p + delimiter.size());
}

std::string ParseURL(const std::string& url, std::string& prot, std::string& user,
                     std::string& pass, std::string& host, std::string& port, std::string& path,
                     std::string& para) {
  // These outputs are overwritten before url is read, so none of them may be the same string as
  // url.
  prot = "http";
  user.clear();
  pass.clear();
  para.clear();
  port = "80";

  std::string rest = url;
  if (url.find("://") != std::string::npos) {
    prot = SeparateLeft(url, "://");
    rest = SeparateRight(url, "://");
  }
  // Only the comparison ignores case; prot keeps the spelling given.
  const std::string upper = UpperCase(prot);
  if (upper == "HTTPS")
    port = "443";
  else if (upper == "FTP")
    port = "21";

  const size_t at = rest.find('@');
  const size_t slash = rest.find('/');
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    const std::string userInfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (userInfo.find(':') != std::string::npos) {
      user = SeparateLeft(userInfo, ":");
      pass = SeparateRight(userInfo, ":");
    } else {
      user = userInfo;
    }
  }

  std::string hostPart = rest;
  std::string pathPart;
  if (rest.find('/') != std::string::npos) {
    hostPart = SeparateLeft(rest, "/");
    pathPart = SeparateRight(rest, "/");
  }

  // Handled first because the address itself contains colons: "[::1]:8080" gives host "::1" and
  // port "8080".
  if (!hostPart.empty() && hostPart[0] == '[') {
    host = SeparateLeft(hostPart, "]").substr(1);
    const std::string after = SeparateRight(hostPart, "]");
    if (hostPart.find(']') != std::string::npos && !after.empty() && after[0] == ':')
      port = after.substr(1);
  } else if (hostPart.find(':') != std::string::npos) {
    host = SeparateLeft(hostPart, ":");
    port = SeparateRight(hostPart, ":");
  } else {
    host = hostPart;
  }

  // Built before the parameters are cut off: "h/w?t=A" returns "/w?t=A", with path "/w" and para
  // "t=A".
  const std::string result = "/" + pathPart;
  if (pathPart.find('?') != std::string::npos) {
    path = "/" + SeparateLeft(pathPart, "?");
    para = SeparateRight(pathPart, "?");
  } else {
    path = result;
  }
  if (host.empty()) host = mwLocalHostName;
  return result;
}
