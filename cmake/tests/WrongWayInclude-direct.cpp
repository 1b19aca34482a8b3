// A fixture of the layering check's own test, never compiled: a file of a target that links
// only the run-time, including one header of the run-time and one of the widget layer.
#include "platform/rtl/SysUtils.h"
#include "widgets/UcForms.h"
