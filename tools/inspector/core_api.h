// The drawing core as the trace inspector drives it: a small C interface over the plugin's
// command ports, built natively and as WebAssembly from the same source. The plugin runs on
// the simulated platform with the settings of the replay tools (a window, stretch, no frame
// skip), so that what it draws does not depend on the machine; the page reads the video
// memory and the display state directly and builds the visible picture itself.
//
// One core per process or module instance: lumevo_core_start runs once, and a fresh core is
// a fresh instance (the plugin's state records and video memory live for the whole module).
#pragma once

#include <cstdint>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define LUMEVO_API EMSCRIPTEN_KEEPALIVE
#else
#define LUMEVO_API
#endif

extern "C" {

// Starts the core: the plugin initialised and opened on a window of the simulated platform.
// 0, or -1 when it was already started or its display did not open.
LUMEVO_API int32_t lumevo_core_start();

// The effect of one record, as the replay tools play it. The GP0 words go through the data
// port one by one (a command word or a word of an upload); the reads are answered by the
// core. A RAM write copies `count` bytes into the 2 MiB image of console RAM at `address`
// (-1, nothing copied, when it would reach past the image). A display list is walked in that
// image from byte address `address`.
LUMEVO_API void lumevo_gp0(const uint32_t* words, uint32_t count);
LUMEVO_API void lumevo_gp1(uint32_t word);
LUMEVO_API uint32_t lumevo_read_data();
LUMEVO_API uint32_t lumevo_read_status();
LUMEVO_API uint32_t lumevo_get_mode();
LUMEVO_API void lumevo_set_mode(uint32_t mode);
LUMEVO_API int32_t lumevo_ram_write(uint32_t address, const uint8_t* bytes, uint32_t count);
LUMEVO_API void lumevo_display_list(uint32_t address);
LUMEVO_API void lumevo_vblank();
// A key-down on the host window (F5-F9, SPACE) and the held modifiers (1 SHIFT, 2 CTRL):
// SHIFT held skips the drawing of display lists, so it changes the video memory.
LUMEVO_API void lumevo_key_down(uint32_t key);
LUMEVO_API void lumevo_modifiers(uint32_t bits);

// Vertical blanks played so far.
LUMEVO_API uint32_t lumevo_frames();

// The PSX plane of the video memory: 1024 x 512 pixels of 16 bits, row by row.
constexpr int32_t kLumevoVramWidth = 1024;
constexpr int32_t kLumevoVramHeight = 512;
LUMEVO_API const uint16_t* lumevo_vram();

// The display state in force (what the last commit of the GP1 programming made current):
// seven 32-bit integers in this order.
struct LumevoDisplay {
  int32_t startX, startY;  // top left of the visible picture in the PSX plane
  int32_t width, height;   // pixels and lines (the height doubled for double-height modes)
  int32_t is24Bit;         // 1: three bytes a pixel, 1.5 words of 16 bits
  int32_t interlace;       // 1: interlaced output
  int32_t field;           // 0 or 1, flipped at every blank of interlaced output
};
LUMEVO_API const LumevoDisplay* lumevo_display();

// A trace in memory: the bytes are copied and checked whole by trace::Reader. 0, or -1 with
// the reader's one line in lumevo_trace_error().
LUMEVO_API int32_t lumevo_trace_load(const uint8_t* bytes, uint32_t size);
LUMEVO_API const char* lumevo_trace_error();
// Plays the loaded trace's records up to and including the next vertical blank. 1 when a
// blank was played, 0 at the end of the trace (the records after its last blank played),
// -1 on a fault (lumevo_trace_error) or without a trace.
LUMEVO_API int32_t lumevo_trace_play_frame();
// F8 presses (snapshot requests) among the records of the last frame played.
LUMEVO_API uint32_t lumevo_trace_frame_snapshots();
// Reads of the trace whose answer differed from what the recording saw, so far.
LUMEVO_API uint32_t lumevo_trace_mismatches();
}
