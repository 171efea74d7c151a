// A file's version resource through the system's version functions (see platform/host.h).
// A file of its own in the host library, so that only the programs that read versions (the
// tests of the shipped DLLs) link it and import the system's version library.
#include <windows.h>

#include <cstdio>

#include "platform/host.h"

bool HOST_FileVersion(const char* path, const std::vector<std::string>& names, HostFileVersion& version) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return false;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed->dwSignature != 0xFEEF04BDu) return false;
  version.file = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS)};
  version.product = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                     HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
  version.strings.clear();
  // The strings are kept per language and code page; the translation list names the tables.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 2 * sizeof(WORD))
    return true;
  const auto* translation = static_cast<const WORD*>(value);
  char table[48];
  std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  for (const std::string& name : names) {
    if (VerQueryValueA(block.data(), (table + name).c_str(), &value, &length) && length > 0)
      version.strings[name] = static_cast<const char*>(value);
  }
  return true;
}
