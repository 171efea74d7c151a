// The functions the emulator host calls. C linkage; stdcall on Windows, where the export
// table gives them their undecorated names.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define GPU_CALL __stdcall
#else
#define GPU_CALL
#endif

extern "C" {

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
