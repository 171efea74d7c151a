// Plays a GPU trace back through the plugin's exports. The same loop serves the native tool
// (the plugin linked in, the simulated platform) and the Win32 host (gpuLumevo.dll loaded at
// run time, a real window): each gives it the exports and its own way of delivering input.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/plugin_api.h"
#include "tools/trace/gpudump.h"
#include "tools/trace/trace.h"

// The plugin's exports (a replay calls those of the ports and the vertical blank) and the
// host's side.
struct ReplayApi : PluginExports {
  // Host side: a key-down message to the host window, the held modifiers, and a hook after
  // every vertical blank (frame numbers count from 1).
  void (*keyDown)(uint32_t key);
  void (*modifiers)(uint8_t bits);
  void (*afterFrame)(uint32_t frame);
  // Polygon commands drawn since the last presentation, where the host can see them.
  uint32_t (*polygons)();
};

struct ReplayStats {
  uint32_t frames = 0;        // vertical blanks
  uint64_t polygons = 0;      // 0 when the host cannot count them
  uint32_t mismatches = 0;    // reads that differed from the recording
  double seconds = 0;         // wall time of the replay
  std::vector<std::string> firstMismatches;  // the first few, one line each
  std::string error;          // a fault met while playing (the file changed since its check)
};

// A recording in either format, told by its first bytes (after decompression): one of our
// traces or a GPU dump.
struct Recording {
  trace::Reader trace;
  gpudump::Reader dump;
  bool isDump = false;

  // Opens and checks the file; false with the reader's one line.
  bool open(const std::string& path, std::string& error);
  uint64_t checked_frames() const { return isDump ? dump.checked_frames() : trace.checked_frames(); }
};

// Plays the records from where the reader stands (after check() or rewind(), the first) to
// the end of the trace.
ReplayStats replay(trace::Reader& t, const ReplayApi& api);
// The same for a dump's packets, through the same calls (gpudump::Player): its reads are made
// with nothing to compare.
ReplayStats replay(gpudump::Reader& d, const ReplayApi& api);
ReplayStats replay(Recording& r, const ReplayApi& api);

// The command line both hosts take: [--out DIR] [--screenshot N,N,...] [--vsync]
// [--fullscreen | --defaults] and their positional paths.
struct ReplayOptions {
  std::string out = ".";
  std::set<uint32_t> screenshots;  // frames after which to picture the window
  bool vsync = false;     // the plugin's wait at the blank kept: the console's pace
  bool fullScreen = false;
  bool defaults = false;  // the plugin's own settings, none written (VSync on among them)
  std::vector<std::string> paths;
};
bool parse_options(int argc, char** argv, ReplayOptions& options);

// Opens and checks the trace, refuses screenshots of frames it never reaches (0, or past its
// last), and makes the output folder (created if needed) the current one, where the plugin
// writes its snapshots. Prints one line and returns false on failure, before anything is
// played or created.
bool check_and_enter(const char* tool, const std::string& tracePath, const ReplayOptions& options, Recording& t);

// Prints the statistics line, the first mismatches and a fault met while playing; the exit
// code of the tool.
int report(const std::string& tracePath, const ReplayStats& s, bool countsPolygons);

// Writes a 24-bit BMP of `width` x `height` pixels given as 0x00RRGGBB, row by row.
bool write_bmp(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb);
// Reads back a picture in the layout write_bmp and the plugin's snapshots give it: an
// uncompressed 24-bit BMP, bottom row first, every row padded to 4 bytes. False for any
// other file, or one that ends before its pixels do.
bool read_bmp(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& rgb);
