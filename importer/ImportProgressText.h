// The texts of an import's progress, shared by the importer's window and the command-line
// tool: the stage line, the speed and remaining-time line, the engine's memory line, the
// completion line, and the duration format they use. The arithmetic is done once here so
// that both show the same figures.
#pragma once

#include "importer/ImporterThread.h"

#include <cstdint>
#include <string>

// "1 h 5 s " style: the hours, minutes and seconds of Milliseconds, each followed by a
// blank and only when not 0; "0 s " below one second; "days" for 0xFFFFFFFF (unknown).
std::u16string FormatDuration(uint32_t Milliseconds);

// Pages per second between two reports: round(Pages / ElapsedMs x 1000), halves to even;
// an elapsed time of 0 counts as 1 ms.
uint32_t ImportSpeed(uint32_t Pages, uint32_t ElapsedMs);
// The time left when SinceStartMs gave Percent: round(SinceStartMs x (100 - Percent) /
// Percent), at most 0xFFFFFFFE; 0xFFFFFFFF (unknown) when Percent is 0.
uint32_t RemainingTime(uint32_t SinceStartMs, double Percent);

// The first line of a report: "Inserting page: " and the title (stage 0), "Creating indexes
// ..." (stage 1) or "Committing memory to disk ..." (stage 2).
std::u16string ProgressStageText(const TProgressDetails& Details);
// "Current speed: %d pages per second, %s remaining".
std::u16string ProgressSpeedText(uint32_t Speed, uint32_t RemainingMs);
// "Database RAM in use: %f, max: %f" in MiB with two decimals.
std::u16string ProgressMemoryText(int64_t MemoryUsed, int64_t MemoryHighwater);
// "%d pages imported in %s".
std::u16string CompletionText(uint32_t PageCount, uint32_t ElapsedMs);
