// Fuzz target for the free-form date parser: arbitrary text is parsed, completed from a
// reference time and converted to Unix seconds and back, as the wiki engine's #time does.
#include "datelib/DateLib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  DateLibErrors* errors = nullptr;
  DateLibTime* t = DateLibStrToTime(reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                                    &errors, &DateLibBuiltinDb);
  for (int32_t i = 0; i < errors->ErrorCount; ++i)
    if (errors->Errors[i].Position < 0 || errors->Errors[i].Position > int32_t(size) + 1)
      __builtin_trap();
  DateLibFreeErrors(errors);

  DateLibTime* now = DateLibNewTime();
  DateLibUnixToGmt(now, 1215180000);
  DateLibFillHoles(t, now, 0);
  DateLibUpdateUnixTime(t, nullptr);
  DateLibUnixToGmt(now, t->UnixSeconds);
  DateLibUnixToLocal(t, t->UnixSeconds);
  DateLibFreeZoneInfo(t->ZoneInfo);
  DateLibFreeTime(t);
  DateLibFreeTime(now);
  return 0;
}
