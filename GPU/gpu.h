// State and internal routines of the command ports, shared within GPU/.
#pragma once

#include <cstdint>

#include "GPU/data_port.h"
#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"

// ---------------------------------------------------------------------------------------
// GP0 command table, packet assembler, display-list walker, frame skip
// ---------------------------------------------------------------------------------------

// Executes one complete packet; the packet's words follow `packet` contiguously.
using Gp0Handler = void (*)(const uint32_t* packet);

// The handler per command byte (packet sizes: gp0_packet_words).
struct Gp0CommandTable {
  Gp0Handler handler[256];
};
extern Gp0CommandTable gp0CommandTable;

// Commands that run while a display list's drawing is skipped: they change state or move
// video memory.
bool gp0_skip_safe(uint8_t command);

void gp0_nop(const uint32_t* packet);

// The host's RAM image is taken to be the console's 2 MiB; list addresses wrap inside it.
constexpr uint32_t kHostRamBytes = display_list::kRamBytes;
constexpr uint32_t kHostRamWords = display_list::kRamWords;
constexpr uint32_t kMaxListNodes = display_list::kMaxNodes;

// Frame skip (the state is FramePacing's).
enum FrameSkip : int { kSkipInStep = 0, kSkipLate = 1, kSkipSkipping = 2 };

// Decides at the start of a display list whether its frame is skipped.
void frame_skip_decide();

// ---------------------------------------------------------------------------------------
// Transfers between host and video memory
// ---------------------------------------------------------------------------------------

constexpr uint32_t kStatusInit = 0x74000000;
constexpr uint32_t kStatusDownloadReady = 0x08000000;  // bit 27

void gp0_vram_write(const uint32_t* packet);  // 0xA0
void gp0_vram_read(const uint32_t* packet);   // 0xC0


// ---------------------------------------------------------------------------------------
// State, one record per concern, each with its load-time values as member initialisers
// ---------------------------------------------------------------------------------------

// The command ports between calls (defined in GPU/transfer.cpp).
// The routing of data-port words (transfer mode, transfer position, packet) is the DataPort
// part, which the trace tools model with the same code (GPU/data_port.h).
struct PortState : DataPort {
  uint32_t lastDataWord = 0;  // the last data-port word, read back outside a download
  uint32_t GpuStatus = kStatusInit;
};
extern PortState ports;

// Vertical-blank timing and frame skip (defined in GPU/pacing.cpp).
struct FramePacing {
  bool skipFlag = false;              // drawing of display lists is being skipped
  int FrameSkipState = kSkipInStep;   // FrameSkip
  int skippedFrames = 0;              // skipped frames ended since the last reset; non-zero vetoes a skip
  bool skipKeyFlag = false;           // the skip key was down at the last presentation
  uint32_t previousLaceTime = 0;      // end of the previous GPUupdateLace, after its sleep; 0 before the first
};
extern FramePacing pacing;
