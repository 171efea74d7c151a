// The real platform: the seam's services over Win32. The only code that includes
// Windows headers.
#include <windows.h>

#include "platform/platform.h"

void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption) {
  MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}
