// Message boxes and the host-window store shared by every module.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The window the host handed to GPUopen; owner of every message box. None before the first open.
void POS_SetHostWindow(PlatWindow window);
PlatWindow POS_GetHostWindow();

// Formats `format` with printf rules into the text of a modal box owned by the host window.
// The caption is "<source> : <line>" for a line of 0 or more, and `source` itself (a title)
// for a negative line. Returns when the box is closed.
void POS_MessageBox(const char* source, int32_t line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Reports `message` (shown as it is, never taken as a format) under "<source> : <line>".
void POS_Error(const char* source, int32_t line, const char* message);
