// The program-wide values: who the program is, where it writes, and what the benchmark reads.
// They live here rather than in the main window so that the logic can read them without a window.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

// Identity strings, written once while the main window is created and read-only afterwards.
extern QString AppCompany;
extern QString AppProduct;
extern QString AppTitle;   // AppCompany + " - " + AppProduct: the caption and the "appname=" field
extern QString AppVersion; // "major.minor" of the program file's version
// The folder, with a trailing separator, into which the program writes its files.
extern QString DataFolder;
// Available physical memory in GiB, refreshed by the memory monitor.
extern double AvailableGB;
// Passes of a benchmark run. Written on the main thread, read by the benchmark worker.
extern std::atomic<std::int32_t> RepeatCount;
