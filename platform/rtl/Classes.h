// The class library's general classes. For now: the stream exceptions and their texts;
// the stream family, string lists and components grow here.
#pragma once

#include "platform/rtl/SysUtils.h"

VELLUMOR_DECLARE_EXCEPTION(EStreamError, Exception);
VELLUMOR_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
VELLUMOR_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
VELLUMOR_DECLARE_EXCEPTION(EReadError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EWriteError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EListError, Exception);
VELLUMOR_DECLARE_EXCEPTION(EStringListError, Exception);

// Resource strings of the class library.
inline constexpr const char* SFCreateError = "Cannot create file %s";
inline constexpr const char* SFOpenError = "Cannot open file %s";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted string list";
