// The clipboard as the framework offers it: text in and out (ANSI), formats, and nested
// Open/Close around several operations.
#pragma once

#include "platform/framework/Component.h"
#include "platform/win/WinUser.h"

#include <string>

VELLUMOR_DECLARE_EXCEPTION(EClipboardException, Exception);

class TClipboard : public TPersistent {
public:
  // Opens the clipboard for a run of operations (nested calls count); EClipboardException
  // "Cannot open clipboard" when another window holds it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(UINT format);
  std::string GetAsText();
  void SetAsText(const std::string& value);

private:
  int FOpenRefCount = 0;
  bool FEmptied = false;
};

// The program's clipboard object.
TClipboard* Clipboard();
