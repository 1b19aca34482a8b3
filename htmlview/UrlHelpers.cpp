// Address helpers of the viewer: base addresses, combining a base with a relative address,
// full-address tests and splitting an address into its parts.
#include "htmlview/UrlHelpers.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Everything before the first "?".
std::string WithoutQuery(const std::string& url) {
  return url.substr(0, url.find('?'));
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Removes "/../" with the segment before it and turns "/./" into "/", in one pass. Root is
// the index of the "/" that ends the host part: a "/../" at or before it loses its "../"
// only. When no "/" comes before a "/../" the removal of "/../" stops there.
std::string RemoveDotSegments(const std::string& s, size_t root) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  bool parentsDone = false;
  while (i < s.size()) {
    if (!parentsDone && s.compare(i, 4, "/../") == 0) {
      // The text before this "/../" is out, which holds none; after a removal the next one
      // can only begin at the "/" that ends this one, so reading goes on from there.
      if (out.size() <= root) {
        i += 3;
        continue;
      }
      size_t previous = out.rfind('/');
      if (previous != std::string::npos) {
        out.resize(previous);
        i += 3;
        continue;
      }
      parentsDone = true;
    }
    if (s.compare(i, 3, "/./") == 0) {
      i += 2;
      continue;
    }
    out += s[i++];
  }
  return out;
}

} // namespace

std::string BaseOfUrl(const std::string& url) {
  std::string s = WithoutQuery(Trim(url));
  size_t from = s.find("//");
  from = from == std::string::npos ? 1 : from + 2;
  size_t slash = s.rfind('/');
  if (slash != std::string::npos && slash >= from) return s.substr(0, slash + 1);
  return s + "/";
}

bool IsFullUrl(const std::string& url) {
  std::string s = WithoutQuery(url);
  size_t scheme = s.find("://");
  if (scheme != std::string::npos && scheme < s.find('/')) return true;
  return LowerCase(s).find("mailto:") != std::string::npos;
}

void ParseUrl(const std::string& url, std::string& protocol, std::string& user,
              std::string& password, std::string& host, std::string& port, std::string& path) {
  protocol.clear();
  user.clear();
  password.clear();
  host.clear();
  port.clear();
  path.clear();
  if (url.empty()) return;
  std::string rest;
  size_t scheme = url.find("://");
  if (scheme != std::string::npos) {
    protocol = url.substr(0, scheme);
    rest = url.substr(scheme + 3);
  } else if (url[0] == '/') {
    protocol = "http";
    if (url.size() < 2 || url[1] != '/') {
      path = url;
      return;
    }
    rest = url.substr(2); // "//host/path": both slashes go, the host follows
  } else if (LowerCase(url.substr(0, 5)) == "http:") {
    protocol = "http";
    if (url.size() > 6 && url[6] != '/') {
      path = url.substr(5);
      return;
    }
    rest = url.size() > 6 ? url.substr(6) : std::string();
  } else if (LowerCase(url.substr(0, 7)) == "mailto:") {
    protocol = "mailto";
    rest = url.substr(url.find(':') + 1);
  } else {
    rest = url;
  }

  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) path = rest.substr(slash);
  // 1-based positions of the last ":" and "@" of the authority; 0 when absent.
  size_t colon = authority.rfind(':') + 1;
  size_t at = authority.rfind('@') + 1;
  if (colon == 0 && at == 0) {
    host = authority;
    return;
  }
  if (at < colon) {
    port = authority.substr(colon);
    host = authority.substr(at, colon - 1 - at);
    if (at == 0) return;
  } else {
    host = authority.substr(at);
  }
  std::string userInfo = authority.substr(0, at - 1);
  size_t split = userInfo.find(':');
  user = userInfo.substr(0, split);
  if (split != std::string::npos) password = userInfo.substr(split + 1);
}

std::string GetProtocol(const std::string& url) {
  std::string protocol, user, password, host, port, path;
  ParseUrl(WithoutQuery(url), protocol, user, password, host, port, path);
  return LowerCase(protocol);
}

std::string CombineUrl(const std::string& base, const std::string& relative) {
  std::string b = Trim(base);
  std::string protocol = GetProtocol(b);

  // The "/" that ends the host part.
  size_t root;
  size_t scheme = b.find("://");
  if (StartsWith(b, "file:///")) {
    root = b.find('/', 8);
    if (root == std::string::npos) root = 7;
  } else {
    root = b.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (root == std::string::npos) {
      b += '/';
      root = b.size() - 1;
    }
  }
  if (b.empty() || b.back() != '/') b += '/';

  std::string r = Trim(relative);
  std::string combined;
  if (r.empty() || r[0] != '/')
    combined = b + r;
  else if (StartsWith(r, "//"))
    combined = protocol == "file" ? "file:///" + r : protocol + ":" + r;
  else
    combined = b.substr(0, root + 1) + r.substr(1);
  return RemoveDotSegments(combined, root);
}

int32_t LastPos(const std::string& sub, const std::string& text) {
  if (sub.empty()) return 0;
  size_t at = text.rfind(sub);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}
