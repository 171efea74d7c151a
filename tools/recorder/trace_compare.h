// Whether two traces carry the same GPU traffic: the same calls in the same order with the
// same words, values, keys and SHIFT / CTRL changes, and every display list walking the same
// words. How the GP0 words are grouped into records, and how the RAM the lists walk was
// written, may differ: a recording holds only the words of each list's walk.
#pragma once

#include <string>

#include "tools/trace/trace.h"

namespace recorder {

// Compares two checked traces from their first records, reading both in step (memory does
// not grow with their length). False with one line naming the first difference, or the
// reading fault.
bool same_traffic(trace::Reader& a, trace::Reader& b, std::string& difference);

}  // namespace recorder
