// What the plugin tells the host about itself, and the module handle of the loaded library.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Also the caption of the display failure messages.
constexpr const char* kLibraryName = "Orvelle Software Rendering Driver";
constexpr int32_t kLibraryType = 2;  // the host's code for a GPU plugin
constexpr uint32_t kLibraryVersion = 0x00010103;

// The library's module handle (its resources hold the dialog templates); none until the
// entry point has been given one.
extern PlatModule moduleInstance;

// The library entry point's work, whatever the reason of the call: records a non-null
// module handle. Reports success (1).
int32_t library_entry(PlatModule instance);
