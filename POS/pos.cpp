// Message boxes and the host-window store.
#include "POS/pos.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Keeps one window handle that later message boxes use as their owner. Boxes are formatted into
// fixed stack buffers, and POS_Error goes through POS_MessageBox, so both share the same caption
// rule.
PlatWindow hostWindow = nullptr;

constexpr int kTextSize = 2048;
constexpr int kCaptionSize = 1024;
}  // namespace

void POS_SetHostWindow(PlatWindow window) { hostWindow = window; }
PlatWindow POS_GetHostWindow() { return hostWindow; }

void POS_MessageBox(const char* source, int32_t line, const char* format, ...) {
  char text[kTextSize];
  char caption[kCaptionSize];

  // Bounded formatting: an over-long text is cut, never written past the buffer.
  va_list args;
  va_start(args, format);
  // Keeps the text a valid empty string when format is null and the formatting is skipped.
  text[0] = '\0';
  if (format) std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  if (line >= 0)
    std::snprintf(caption, sizeof caption, "%s : %ld", source ? source : "", static_cast<long>(line));
  else
    std::snprintf(caption, sizeof caption, "%s", source ? source : "");

  PLAT_MessageBox(hostWindow, text, caption);
}

void POS_Error(const char* source, int32_t line, const char* message) {
  // The fixed "%s" keeps percent signs in message literal.
  POS_MessageBox(source, line, "%s", message ? message : "");
}
