// The machine's memory status: a record of the wrong size is refused, and the figures of a
// good call are consistent with each other and with the system's own counters.
#include "platform/rtl/WinBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(GlobalMemoryStatusEx, RefusesRecordsOfTheWrongSize) {
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (DWORD length : {DWORD(0), DWORD(sizeof(MEMORYSTATUSEX) - 8), DWORD(32)}) {
    MEMORYSTATUSEX status{};
    status.dwLength = length;
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&status)) << length;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(status.ullTotalPhys, 0u);
  }
}

TEST(GlobalMemoryStatusEx, FiguresAreSixtyFourBitAndConsistent) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  // The total agrees with the page count the C library reports, to within the memory the
  // kernel keeps for itself.
  const uint64_t pages = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                         static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
  EXPECT_LE(status.ullTotalPhys, pages + pages / 10);
  EXPECT_GE(status.ullTotalPhys, pages - pages / 10);
  EXPECT_GT(status.ullAvailPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_GE(status.ullAvailPageFile, status.ullAvailPhys);
  EXPECT_LE(status.ullAvailPageFile, status.ullTotalPageFile);
  EXPECT_GT(status.ullTotalVirtual, uint64_t(1) << 32);
  EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);
  EXPECT_EQ(status.ullAvailExtendedVirtual, 0u);
}
