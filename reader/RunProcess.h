// Running an outside program with its standard output captured into a stream.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <string>
#include <vector>

// Starts the program Args[0] (a name without a folder is searched in the program's folder,
// the current folder and the search path) with the arguments Args, never through a shell,
// its standard input and error unset and its standard output written into Target until it
// closes it; then waits for it to end. Returns its exit code; -1 when it cannot be
// started or its exit code cannot be read, the system's error code when the pipe cannot
// be made. Abort, when given, is cleared first; when another party sets it while the
// output is read, the program is ended with the exit code 1223 (the code of a cancelled
// operation).
int32_t RunProcessToStream(const std::vector<std::u16string>& Args, TStream& Target, bool* Abort);
