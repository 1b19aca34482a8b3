// Test helpers: one-line descriptions of parsed times and their messages, so a table of
// cases can state a whole result as one expected string.
#pragma once

#include "datelib/DateLib.h"

#include <string>

// A field, or "?" while it holds the unset marker.
inline std::string DescribeField(int64_t v) {
  return v == DateLibUnset ? "?" : std::to_string(v);
}

// "Y-M-D H:M:S" of the calendar fields.
inline std::string DescribeFields(const DateLibTime* t) {
  return DescribeField(t->Year) + "-" + DescribeField(t->Month) + "-" + DescribeField(t->Day) +
         " " + DescribeField(t->Hour) + ":" + DescribeField(t->Minute) + ":" +
         DescribeField(t->Second);
}

// " E[message@position]" for every error, then " W[...]" for every warning.
inline std::string DescribeMessages(const DateLibErrors* e) {
  std::string s;
  for (int i = 0; i < e->ErrorCount; ++i)
    s += std::string(" E[") + e->Errors[i].Message + "@" + std::to_string(e->Errors[i].Position) +
         "]";
  for (int i = 0; i < e->WarningCount; ++i)
    s += std::string(" W[") + e->Warnings[i].Message + "@" +
         std::to_string(e->Warnings[i].Position) + "]";
  return s;
}
