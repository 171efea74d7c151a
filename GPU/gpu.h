// State and internal routines of the command ports, shared within GPU/.
#pragma once

#include <cstdint>

#include "GPU/data_port.h"
#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"

// ---------------------------------------------------------------------------------------
// GP0 command table, packet assembler, display-list walker
// ---------------------------------------------------------------------------------------

// Executes one complete packet; the packet's words follow `packet` contiguously.
using Gp0Handler = void (*)(const uint32_t* packet);

// The handler per command byte (packet sizes: gp0_packet_words).
struct Gp0CommandTable {
  Gp0Handler handler[256];
};
extern Gp0CommandTable gp0CommandTable;

void gp0_nop(const uint32_t* packet);

// The host's RAM image is taken to be the console's 2 MiB; list addresses wrap inside it.
constexpr uint32_t kHostRamBytes = display_list::kRamBytes;
constexpr uint32_t kHostRamWords = display_list::kRamWords;
constexpr uint32_t kMaxListNodes = display_list::kMaxNodes;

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
