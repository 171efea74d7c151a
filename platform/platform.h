// The platform seam: every outside service the plugin calls, described by the effect the
// plugin relies on and expressed in the project's own types. Two backends implement it:
// platform/win32 (the real system) and platform/sim (a deterministic in-process model).
#pragma once

#include <cstdint>

// Opaque handle of a top-level window (the host's window on Windows).
using PlatWindow = void*;

// Shows a modal message box with a single OK button, owned by `owner` (may be none),
// and returns once the user has closed it. `text` and `caption` are shown as they are.
void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption);
