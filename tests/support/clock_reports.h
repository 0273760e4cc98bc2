// The reports tests expect, built by the program's own formatter: its bytes
// are pinned once, in tests/batch/clock_report_test.cpp, and every other test
// compares with what it gives.
#ifndef KORVAN_TESTS_SUPPORT_CLOCK_REPORTS_H
#define KORVAN_TESTS_SUPPORT_CLOCK_REPORTS_H

#include <cstdint>
#include <string>

#include "batch/clock_report.h"

/// `report` as a report file receives it: each line feed as CR LF.
inline std::string OnDisk(const ClockReport& report) {
    std::string bytes;
    for (const char c : report) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

/// The report of the simulated library's first built-in device, the Vireo
/// card, with these 2D clocks (10 kHz) and its 3D set at its defaults.
/// tests/support/vireo-default-report.txt holds it with every default, for
/// the tests that cannot call the formatter.
inline ClockReport VireoReport(uint32_t engine = 81000, uint32_t memory = 90000) {
    return FormatClockReport(engine, memory, true, 108000, 112500);
}

#endif  // KORVAN_TESTS_SUPPORT_CLOCK_REPORTS_H
