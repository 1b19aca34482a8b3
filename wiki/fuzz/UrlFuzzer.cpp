// Feeds arbitrary bytes to the URL routines and to the inflater of stored texts: none may
// crash, read outside its input or loop, and the checks below hold for every input: "%"
// coding and search URLs give back exactly what went in, and inflated text stays within
// its limit.
#include "wiki/mwUriCommand.h"
#include "wiki/mwWikiDB.h"
#include "wiki/urlcode.h"
#include "wiki/urlutil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);

  mwCommand command;
  ParseUriCommand(text, command);
  if (command.Title.size() > size || command.Search.size() > size) std::abort();
  ParseUriCommand("/wiki/" + text, command);
  ParseUriCommand("/w/index.php?" + text, command);

  if (DecodeURL(EncodeURL(text)) != text) std::abort();
  if (DecodeURL(text).size() > size) std::abort();
  for (bool fullText : {false, true}) {
    ParseUriCommand(BuildSearchUrl(text, fullText), command);
    if (command.Search != text || command.FullText != fullText) std::abort();
  }

  std::string prot, user, pass, host, port, path, para;
  const std::string result = ParseURL(text, prot, user, pass, host, port, path, para);
  if (result.empty() || result[0] != '/' || path.empty() || path[0] != '/') std::abort();

  try {
    if (InflateText(text.data(), static_cast<int32_t>(size)).size() > mwInflateLimit) std::abort();
  } catch (const EmwError&) {
  }
  return 0;
}
