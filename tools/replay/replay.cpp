// The replay loop shared by both hosts.
#include "tools/replay/replay.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/trace/player.h"

namespace {

// Plays a recording through a table of function pointers and gathers what happened in a
// ReplayStats. A player walks the records and calls ReplayCalls, which forwards each one to the
// plugin, compares reads with the recorded values and counts frames and polygons. Around that loop
// stand the steps of a tool's run: parse_options, then check_and_enter, which opens the Recording
// that replay consumes, and at the end report, which turns the statistics into an exit code. The
// BMP reader and writer share one layout, with pixels in memory as 0x00RRGGBB, top row first.
void mismatch(ReplayStats& s, uint64_t index, const char* what, uint32_t got, uint32_t seen) {
  ++s.mismatches;
  // The count above goes on past ten; only the stored lines are capped, so a replay that differs
  // everywhere does not fill memory with text.
  if (s.firstMismatches.size() >= 10) return;
  char line[160];
  std::snprintf(line, sizeof line, "record %llu: %s gave 0x%08x, the recording saw 0x%08x",
                static_cast<unsigned long long>(index), what,
                static_cast<unsigned>(got), static_cast<unsigned>(seen));
  s.firstMismatches.push_back(line);
}

// The records as the exports' calls. A presentation (inside a GP1 write, a blank or a key)
// resets the plugin's polygon count; what it had counted before each such call is kept.
class ReplayCalls : public trace::Visitor {
 public:
  // `player` names the record of a read that differed; a dump's player has none to name, and
  // its reads compare nothing.
  ReplayCalls(const trace::Player* player, const ReplayApi& api, ReplayStats& s) : player_(player), api_(api), s_(s) {}

  void write_data(uint32_t word) override { api_.writeData(word); }
  void write_status(uint32_t word) override {
    around_presentation([&] { api_.writeStatus(word); });
  }
  void read_data(uint32_t seen) override { check("data read", api_.readData(), seen); }
  // The read is still made, because the recorded host made it; there is just no value to compare.
  void read_unseen() override { api_.readData(); }
  void read_status(uint32_t seen) override { check("status read", api_.readStatus(), seen); }
  void get_mode(uint32_t seen) override { check("mode read", api_.getMode(), seen); }
  void set_mode(uint32_t mode) override { api_.setMode(mode); }
  void dma_chain(uint32_t* ram, uint32_t address) override { api_.dmaChain(ram, address); }
  void vblank() override {
    around_presentation([&] { api_.updateLace(); });
    // Counted before the hook runs, so the first blank is reported as frame 1.
    ++s_.frames;
    if (api_.afterFrame) api_.afterFrame(s_.frames);
  }
  void key_down(uint32_t key) override {
    around_presentation([&] { api_.keyDown(key); });
  }
  void modifiers(uint8_t bits) override { api_.modifiers(bits); }

  // The finished presentations plus what the plugin has counted since the last one, which no reset
  // has moved into pendingPolygons_ yet.
  uint64_t polygons() const { return pendingPolygons_ + (api_.polygons ? api_.polygons() : 0); }

 private:
  // A reset shows as a counter that went down across the call. With 120 before and 0 after, 120 is
  // added to the pending sum; with 120 before and 120 after, nothing was presented and the
  // polygons stay in the plugin's own counter, so they are not counted twice.
  template <class Call>
  void around_presentation(Call&& call) {
    const uint32_t before = api_.polygons ? api_.polygons() : 0;
    call();
    if (api_.polygons && api_.polygons() < before) pendingPolygons_ += before;
  }
  void check(const char* what, uint32_t got, uint32_t seen) {
    if (got != seen) mismatch(s_, player_ ? player_->record() : 0, what, got, seen);
  }

  const trace::Player* player_;
  const ReplayApi& api_;
  ReplayStats& s_;
  uint32_t pendingPolygons_ = 0;
};

}  // namespace

// The time covers all of play_all, including the afterFrame hook, so taking screenshots lowers the
// reported speed. The error and the polygon total are read only after the loop, when both are
// final.
ReplayStats replay(trace::Reader& t, const ReplayApi& api) {
  ReplayStats s;
  trace::Player player(t);
  ReplayCalls calls(&player, api, s);
  const auto start = std::chrono::steady_clock::now();
  player.play_all(calls);
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.error = t.error();
  s.polygons = calls.polygons();
  return s;
}

ReplayStats replay(gpudump::Reader& d, const ReplayApi& api) {
  ReplayStats s;
  gpudump::Player player(d);
  ReplayCalls calls(nullptr, api, s);
  const auto start = std::chrono::steady_clock::now();
  player.play_all(calls);
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.error = d.error();
  s.polygons = calls.polygons();
  return s;
}

// Anything sniff accepts that is not a dump goes to the trace reader. isDump is set before either
// reader opens, and checked_frames() and replay() pick the reader by it, so they are meaningful
// only after this has returned true.
bool Recording::open(const std::string& path, std::string& error) {
  gpudump::Format format = gpudump::Format::Unknown;
  if (!gpudump::sniff(path, format, error)) return false;
  isDump = format == gpudump::Format::Dump;
  if (isDump) return dump.open(path, error) && dump.check(error);
  return trace.open(path, error) && trace.check(error);
}

ReplayStats replay(Recording& r, const ReplayApi& api) { return r.isDump ? replay(r.dump, api) : replay(r.trace, api); }

bool write_bmp(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  // Rounds the row up to a multiple of 4 bytes: 5 pixels are 15 bytes, 15 + 3 = 18, and clearing
  // the low two bits gives 16. The padding byte stays 0 from the vector's fill.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  std::vector<uint8_t> file(54 + size_t(rowBytes) * uint32_t(height), 0);
  // Writes the value low byte first, whatever the byte order of the machine.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) file[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  file[26] = 1;
  file[28] = 24;
  for (int32_t y = 0; y < height; ++y) {
    // The file holds the bottom row first: with a height of 3, y = 0 goes to row 2 of the file and
    // y = 2 to row 0.
    uint8_t* row = &file[54 + size_t(height - 1 - y) * rowBytes];
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
      row[x * 3 + 0] = uint8_t(p);
      row[x * 3 + 1] = uint8_t(p >> 8);
      row[x * 3 + 2] = uint8_t(p >> 16);
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool read_bmp(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> file;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  constexpr size_t kHeaderBytes = 54;
  if (readError || file.size() < kHeaderBytes || file[0] != 'B' || file[1] != 'M') return false;
  // Assembles a little-endian number from its highest byte down: the bytes 36 00 00 00 (hex) give
  // 54. The size check above keeps every header field within the file.
  const auto get = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | file[at + size_t(k)];
    return v;
  };
  const uint32_t offset = get(10, 4), infoBytes = get(14, 4);
  const int32_t w = int32_t(get(18, 4)), h = int32_t(get(22, 4));
  // The sum is made in 64 bits, so a huge infoBytes cannot wrap and pass. A negative height, which
  // marks a top-down picture, is refused with the empty ones.
  if (infoBytes < 40 || offset < 14 + uint64_t(infoBytes) || w <= 0 || h <= 0 || get(26, 2) != 1 ||
      get(28, 2) != 24 || get(30, 4) != 0)
    return false;
  // In 64 bits: a header may claim any size, and the 32-bit build's size_t would wrap.
  const uint64_t rowBytes = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
  // The offset is tested first, so the subtraction cannot go below zero. The product fits too:
  // both sides are below 2^31, which keeps it under about 3 * 2^62. Passing here bounds every row
  // read below.
  if (offset > file.size() || rowBytes * uint64_t(h) > file.size() - offset) return false;
  width = w;
  height = h;
  rgb.assign(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = &file[offset + size_t(h - 1 - y) * size_t(rowBytes)];
    for (int32_t x = 0; x < w; ++x, row += 3)
      rgb[size_t(y) * size_t(w) + size_t(x)] = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
  }
  return true;
}

bool parse_options(int argc, char** argv, ReplayOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      options.out = argv[++i];
    } else if (a == "--screenshot" && i + 1 < argc) {
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        // For "3,7" the first pass stops at the comma with 3 and the next takes 7. In "3x" the
        // second pass starts at the x, converts nothing and is refused. A trailing comma is
        // accepted.
        const unsigned long long n = std::strtoull(p, &end, 10);
        // A frame past the 32-bit count is refused here rather than cut to another frame.
        if (end == p || n > UINT32_MAX) return false;
        options.screenshots.insert(uint32_t(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (a == "--vsync") {
      options.vsync = true;
    } else if (a == "--fullscreen") {
      options.fullScreen = true;
    } else if (a == "--defaults") {
      options.defaults = true;
    } else if (!a.empty() && a[0] != '-') {
      options.paths.push_back(a);
    } else {
      return false;
    }
  }
  // The defaults choose full screen themselves.
  return !(options.fullScreen && options.defaults);
}

// The trace is opened before the current folder changes, so a relative tracePath still refers to
// the folder the tool was started in.
bool check_and_enter(const char* tool, const std::string& tracePath, const ReplayOptions& options, Recording& t) {
  std::string error;
  if (!t.open(tracePath, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  // A screenshot of a frame the trace never reaches would otherwise be missing, silently,
  // after a whole replay.
  const uint64_t frames = t.checked_frames();
  std::string unreached;
  size_t count = 0;
  for (const uint32_t frame : options.screenshots) {
    // With 100 frames, a request for 0,50,101 keeps 50 and lists "0, 101" as unreached.
    if (frame != 0 && frame <= frames) continue;
    unreached += (count++ ? ", " : "") + std::to_string(frame);
  }
  if (count) {
    std::fprintf(stderr, "%s: no frame%s %s in the trace, which has %llu frame%s (--screenshot counts from 1)\n", tool,
                 count > 1 ? "s" : "", unreached.c_str(), static_cast<unsigned long long>(frames),
                 frames == 1 ? "" : "s");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  // This call overwrites ec, so only entering the folder decides: one that could not be created
  // fails here as well.
  std::filesystem::current_path(options.out, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot use the folder %s\n", tool, options.out.c_str());
    return false;
  }
  return true;
}

int report(const std::string& tracePath, const ReplayStats& s, bool countsPolygons) {
  // A replay too short for the clock to measure reports 0 instead of dividing by zero.
  const double fps = s.seconds > 0 ? s.frames / s.seconds : 0.0;
  if (countsPolygons) {
    std::printf("%s: %u frames, %llu polygons, replayed at %.0f frames per second (%.3f s)\n", tracePath.c_str(),
                s.frames, static_cast<unsigned long long>(s.polygons), fps, s.seconds);
  } else {
    std::printf("%s: %u frames, replayed at %.0f frames per second (%.3f s)\n", tracePath.c_str(), s.frames, fps,
                s.seconds);
  }
  for (const std::string& m : s.firstMismatches) std::fprintf(stderr, "%s\n", m.c_str());
  // A playing fault is reported ahead of the mismatch total and returns at once; the stored
  // mismatch lines have been printed by then.
  if (!s.error.empty()) {
    std::fprintf(stderr, "%s\n", s.error.c_str());
    return 1;
  }
  if (s.mismatches) {
    std::fprintf(stderr, "%u reads differed from the recording\n", s.mismatches);
    return 1;
  }
  return 0;
}
