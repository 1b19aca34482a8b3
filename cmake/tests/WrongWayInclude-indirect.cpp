// A fixture of the layering check's own test, never compiled: a file of a target that links
// only the run-time, including a header of the run-time and a header of the project that
// includes one of the widget layer.
#include "cmake/tests/WrongWayInclude.h"
#include "platform/rtl/SysUtils.h"
