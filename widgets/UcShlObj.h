// The widget layer's binding of the shell's item functions: a shell item made from a
// parsing name, for the item-based file dialog.
#pragma once

#include "platform/win/CommDlg.h"

// The shell item of path (SHCreateItemFromParsingName): the function's result, and the
// interface in out; E_NOTIMPL on a system whose shell lacks the function.
HRESULT WideSHCreateItemFromParsingName(LPCWSTR path, void* bindContext, const IID& iid,
                                        void** out);
