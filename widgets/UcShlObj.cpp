// The shell's item functions, looked up once and kept.
#include "widgets/UcShlObj.h"

namespace {
using TSHCreateItemFromParsingName = HRESULT (*)(LPCWSTR, void*, const IID&, void**);
// The bound function; the platform's shell is linked in and always offers it.
TSHCreateItemFromParsingName gCreateItemFromParsingName = &SHCreateItemFromParsingName;
} // namespace

HRESULT WideSHCreateItemFromParsingName(LPCWSTR path, void* bindContext, const IID& iid,
                                        void** out) {
  return gCreateItemFromParsingName(path, bindContext, iid, out);
}
