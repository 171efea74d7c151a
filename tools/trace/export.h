// One of our traces written as a GPU dump (`lumevo_trace export`): the port words, each
// display list as the words the plugin's own walk takes from the RAM image, the vertical
// blanks and the data reads. What the dump cannot hold is counted for the report.
#pragma once

#include <cstdint>
#include <string>

#include "tools/trace/gpudump.h"

namespace trace {

// Reads the trace at `tracePath` (checked whole first) and writes the dump to `outPath`,
// compressed as its name asks (.zst, .xz), with the header `form`. On success `report` holds
// lines saying what was written and what was dropped; on failure `error` one line.
bool export_dump(const std::string& tracePath, const std::string& outPath, gpudump::HeaderForm form,
                 std::string& report, std::string& error);

}  // namespace trace
