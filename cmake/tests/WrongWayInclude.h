// A fixture of the layering check's own test: a header of no layer of its own that includes
// one of the widget layer, for a file whose target links only the run-time.
#include "widgets/UcForms.h"
