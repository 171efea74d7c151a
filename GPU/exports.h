// The functions the emulator host calls. C linkage; stdcall on Windows, where the export
// table gives them their undecorated names.
#pragma once

#include <cstdint>

#include "platform/platform.h"

#if defined(_WIN32)
#define GPU_CALL __stdcall
#else
#define GPU_CALL
#endif

extern "C" {

// Identification: plugin type 2 (a GPU), the library name, the library version (which numbers
// the release; GPU/identification.h).
int32_t GPU_CALL CVNgetLibType();
const char* GPU_CALL CVNgetLibName();
uint32_t GPU_CALL CVNgetLibVersion();

// Life cycle: once after load, per emulation run on the host's main window, before unload.
int32_t GPU_CALL GPUinit();
int32_t GPU_CALL GPUshutdown();
int32_t GPU_CALL GPUopen(PlatWindow window);
int32_t GPU_CALL GPUclose();
// Answers a question of the host about the running display: 1 for a known type, else 0.
// The types: the number of pictures presented so far, and whether the screen is a 24- or
// 32-bit one whose red is not in the lowest byte.
constexpr int32_t kUserDataPresentations = 1;
constexpr int32_t kUserDataOtherScreen = 2;
int32_t GPU_CALL GPUgetUserData(int32_t type, uint32_t* out, void* unused);

// The configuration dialog, the About box, the self-test.
int32_t GPU_CALL GPUconfigure();
int32_t GPU_CALL GPUabout();
int32_t GPU_CALL GPUtest();

// GP1 control port and status word.
void GPU_CALL GPUwriteStatus(uint32_t word);
uint32_t GPU_CALL GPUreadStatus();

// One emulated vertical blank.
void GPU_CALL GPUupdateLace();

// GP0 data port: one word, a command word or a word of an upload.
void GPU_CALL GPUwriteData(uint32_t word);
// GP0 data port read: two pixels of an active download, else the last data word.
uint32_t GPU_CALL GPUreadData();
// The data-port transfer mode word.
uint32_t GPU_CALL GPUgetMode();
void GPU_CALL GPUsetMode(uint32_t mode);
// Walks a display list in the host's image of console RAM from byte address `addr`.
int32_t GPU_CALL GPUdmaChain(uint32_t* baseAddrL, uint32_t addr);

}
