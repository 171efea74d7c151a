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

// The video memory: the PSX plane, 1024 x 512 pixels of 16 bits row by row, followed by the
// display plane of the same size (the same pictures in the display format, where the drawing
// lands).
constexpr int32_t kLumevoVramWidth = 1024;
constexpr int32_t kLumevoVramHeight = 512;
constexpr int32_t kLumevoVramPlanes = 2;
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

// The primitives draw into the display plane (rows 512-1023 of the array, in the display's
// format); uploads write both planes, and a 24-bit picture is read from the PSX plane. The
// page reads video memory through these, as the console sees it.
// A pixel of video memory (x 0-1023, y 0-511) as a console pixel: red bits 0-4, green 5-9,
// blue 10-14, the mask bit 15.
LUMEVO_API uint32_t lumevo_pixel(uint32_t x, uint32_t y);
// The pictures the page shows, as RGBA bytes (four a pixel, alpha 255), each 5-bit level
// widened to 8 bits by repeating its top bits. lumevo_picture: the visible picture of the
// display state in force, width x height pixels from the display start (wrapping inside the
// plane), 15- or 24-bit; 0 x 0 when the display has no size. lumevo_vram_rgba: the whole
// of video memory, 1024 x 512, every pixel read as 15-bit (lumevo_pixel).
LUMEVO_API const uint8_t* lumevo_picture();
LUMEVO_API const uint8_t* lumevo_vram_rgba();
// The drawing state in force, ten 32-bit integers: the drawing area's inclusive bounds
// left, top, right, bottom, the texture page origin x, y, the drawing offset x, y, the
// texture depth (0 4-bit, 1 8-bit, 2 15-bit) and the blend mode (0 average, 1 add,
// 2 subtract, 3 add a quarter).
LUMEVO_API const int32_t* lumevo_draw_state();

// A recording in memory: one of our traces, checked whole by trace::Reader, or a GPU dump
// (.psxgpu, told by its first bytes), checked whole by gpudump::Reader and played as the
// replay tools play it. Either lumevo_trace_load with all its
// bytes, or in pieces: lumevo_trace_reserve(size) gives room for `size` bytes in the
// module's memory (null when it cannot be had), the page copies the file's pieces into it,
// and lumevo_trace_check reads them. 0, or -1 with the reader's one line in
// lumevo_trace_error().
LUMEVO_API int32_t lumevo_trace_load(const uint8_t* bytes, uint32_t size);
LUMEVO_API uint8_t* lumevo_trace_reserve(uint32_t size);
LUMEVO_API int32_t lumevo_trace_check();
// A trace in a file instead, opened and checked: it is read in pieces through the reader's
// buffer, never held whole (the page mounts the user's file in its worker's file system).
LUMEVO_API int32_t lumevo_trace_open(const char* path);
LUMEVO_API const char* lumevo_trace_error();
// What the page's header shows of the loaded recording: "name: value" lines, its format and
// for a dump the information packets (game ID, video format, comments, GPU version, interlace
// fields), which are shown, not played.
LUMEVO_API const char* lumevo_trace_header();
// After the module's memory was put back to a copy taken between two frames (the page's
// checkpoints), the trace's file moved to where the reader put back stands: the file's
// place is the one state of the core held outside the module's memory. 0, or -1 with the
// error.
LUMEVO_API int32_t lumevo_trace_resume();
// The parts of the module's memory that nothing the core plays depends on, which a copy of
// its state may leave out: the pictures built for the page (built afresh by each call) and
// the simulated screen the plugin presents to (written, never read back). Ranges of an
// address in the module's memory and a size in bytes, lumevo_scratch_count() of them, as
// they are at the call.
struct LumevoRange {
  uintptr_t at;
  uint32_t bytes;
};
LUMEVO_API const LumevoRange* lumevo_scratch();
LUMEVO_API uint32_t lumevo_scratch_count();
// How far the player has read the loaded trace: the offset of its next byte (after a blank,
// the byte after the blank's record; the file's size once it has all played). A double, exact
// for any file size: the page spaces its checkpoints by it.
LUMEVO_API double lumevo_trace_offset();
// Plays the loaded trace's records up to and including the next vertical blank. 1 when a
// blank was played, 0 at the end of the trace (the records after its last blank played),
// -1 on a fault (lumevo_trace_error) or without a trace.
LUMEVO_API int32_t lumevo_trace_play_frame();
// Plays the loaded trace up to the end of the next GP0 command (its last word, the last
// pixel word of an image upload or the record that stops its words going to it, or one
// packet of a display list): 2, or what
// lumevo_trace_play_frame returns when a blank, the end or a fault comes first.
LUMEVO_API int32_t lumevo_trace_play_command();
// F8 presses (snapshot requests) among the records of the last frame played.
LUMEVO_API uint32_t lumevo_trace_frame_snapshots();
// Reads of the trace whose answer differed from what the recording saw, so far.
LUMEVO_API uint32_t lumevo_trace_mismatches();

// The GP0 commands the core ran since the frame began (since the last blank), in order,
// from the data port and from display lists alike: their words (an image upload's pixel
// words left out) and one entry for each. A command begun before the blank is the frame's
// first. At most kLumevoFrameWordsMax words are kept; `overflow` counts the commands beyond.
constexpr uint32_t kLumevoFrameWordsMax = 1u << 20;
struct LumevoCommand {
  uint32_t first;     // index of its command word in lumevo_frame_words()
  uint32_t words;     // packet words kept
  uint32_t op;        // its operation, named by lumevo_gp0_op_name
  uint32_t source;    // 0 the data port, 1 a display list, 2 a display-list packet the plugin skipped (SHIFT)
};
LUMEVO_API const uint32_t* lumevo_frame_words();
LUMEVO_API const LumevoCommand* lumevo_frame_commands();
LUMEVO_API uint32_t lumevo_frame_command_count();
LUMEVO_API uint32_t lumevo_frame_overflow();
// The commands run in the frame by group, six counts: polygons, rectangles and sprites,
// lines, fills, copies, image uploads.
LUMEVO_API const uint32_t* lumevo_frame_counts();
// The name of an operation of GPU/gp0_commands.h ("" past the last), and the operation of a
// command byte.
LUMEVO_API const char* lumevo_gp0_op_name(uint32_t op);
LUMEVO_API uint32_t lumevo_gp0_op(uint32_t command);
}
