// Texts of DirectDraw result codes, for the failure reports of the display modules.
#pragma once

#include <cstdint>

// "NAME\ndescription" of a DirectDraw result; "No error." for 0 and "Unrecognized error
// value." for a code it does not know. The text is constant.
const char* DD_ErrorName(int32_t result);
