// The batch: what the command line asked for, carried out on the selected
// device without showing the main dialog. It is the dialog's own operation
// (ClockDialog::RunBatch); the logic lives here over a small host interface so
// that it runs without any window.
#ifndef KORVAN_BATCH_BATCH_RUN_H
#define KORVAN_BATCH_BATCH_RUN_H

#include <optional>
#include <string>

#include "batch/batch_options.h"
#include "batch/clock_report.h"
#include "clocklib/clock_library.h"

/// What the batch and the clock report need from the dialog that runs them.
class BatchHost {
  public:
    virtual ~BatchHost() = default;
    /// The device the dialog has selected, looked up afresh before every
    /// library call; nullptr when there is none.
    virtual DeviceRecord* SelectedDevice() = 0;
    /// Whether the selected device has a 3D clock set, as the dialog shows it.
    virtual bool Supports3D() const = 0;
    /// A modal box owned by the dialog; a null caption means the application's name.
    virtual void ShowMessage(const std::string& text, const char* caption, unsigned type) = 0;
    /// Ends the program's message loop once control returns to it.
    virtual void PostQuit() = 0;
};

/// What the batch leaves for the end of the run to judge.
struct BatchResult {
    /// False when the report file could not be written; a warning said why.
    bool reportFileWritten = true;
};

/// The report of the selected device's clocks, with its 3D set when the
/// host says it has one, read afresh; nothing when no device is selected.
std::optional<ClockReport> ReadClockReport(BatchHost& host);

/// Carries out `options` in a fixed order and ends the run. Results of the
/// clock library are not examined.
BatchResult CarryOutBatch(const BatchOptions& options, BatchHost& host);

#endif  // KORVAN_BATCH_BATCH_RUN_H
