// The plugin's identification exports, the self-test and the library entry point, which
// keeps the module handle that the dialogs are loaded from.
#include "GPU/identification.h"

#include "GPU/exports.h"

PlatModule moduleInstance = nullptr;

int32_t library_entry(PlatModule instance) {
  if (instance) moduleInstance = instance;
  return 1;
}

#if defined(_WIN32)
// Called by the system loader (through the runtime's start-up code) for every attach and
// detach, of the process and of each thread.
extern "C" int __stdcall DllMain(void* instance, unsigned long, void*) { return library_entry(instance); }
#endif

int32_t GPU_CALL CVNgetLibType() { return kLibraryType; }
const char* GPU_CALL CVNgetLibName() { return kLibraryName; }
uint32_t GPU_CALL CVNgetLibVersion() { return kLibraryVersion; }

int32_t GPU_CALL GPUtest() { return 0; }
