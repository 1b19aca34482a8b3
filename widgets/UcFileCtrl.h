// The widget layer's folder browser: the shell's folder chooser with a wide caption,
// root and folder.
#pragma once

#include <string>

// Lets the user choose a folder below root (empty: the whole file system), starting at
// directory when that folder exists (otherwise directory is cleared first). True when a
// folder was chosen; directory then holds it. Without wide platform calls the
// framework's ANSI folder selection is used.
bool WideSelectDirectory(const std::u16string& caption, const std::u16string& root,
                         std::u16string& directory);
