// A summary of a GPU trace or a GPU dump, for `lumevo_trace info`: what a recording holds
// before anyone replays it.
#pragma once

#include <cstddef>
#include <string>

#include "tools/trace/trace.h"

namespace trace {

// Checks the whole trace at `path` (or the dump: the format is told by the first bytes, after
// decompression) and describes it as lines of text in `out`: the header,
// the size, the frames, the records by type, the GP0 commands started on the data port by
// command byte, and the display mode at the first and the last vertical blank. On a fault
// returns false with the reader's one line in `error`.
bool info(const std::string& path, std::string& out, std::string& error,
          size_t bufferBytes = Reader::kDefaultBufferBytes);

}  // namespace trace
