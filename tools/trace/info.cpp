// The trace summary, from the records played as calls. GP0 packets are cut by the plugin's own
// assembler (port_commands.h) and GP1 display requests decoded as the plugin decodes them, so
// the counts and modes are what the plugin saw.
#include "tools/trace/info.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "GPU/display_state.h"
#include "tools/trace/player.h"
#include "tools/trace/port_commands.h"

namespace trace {

namespace {

std::string mode(const DisplaySettings& d, bool anySet) {
  if (!anySet) return "no display command before it";
  char line[160];
  std::snprintf(line, sizeof line, "start (%d, %d), %d x %d%s, %s, %s", d.startX, d.startY, d.width,
                d.doubleHeight ? 2 * d.height : d.height, d.doubleHeight ? " (double height)" : "",
                d.is24Bit ? "24-bit" : "15-bit", d.interlace ? "interlaced" : "not interlaced");
  return line;
}

// Appends a formatted line, however long (a path can be).
[[gnu::format(printf, 2, 3)]] void add(std::string& out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::vsnprintf(&out[at], size_t(n) + 1, format, again);
    out.resize(at + size_t(n));
  }
  va_end(again);
}

// The words and bytes the records carry, and the port and display state the plugin reaches.
struct Summary : Visitor {
  uint64_t gp0Words = 0, ramBytes = 0;
  PortCommands port;
  DisplaySettings requested{}, first{}, last{};
  bool anySet = false, firstSet = false, lastSet = false, blanked = false;

  void write_data(uint32_t word) override {
    ++gp0Words;
    port.word(word);
  }
  void write_status(uint32_t word) override {
    anySet = display_request(word, requested) || anySet;
    port.gp1(word);
  }
  void read_data(uint32_t) override { port.read_data(); }
  void set_mode(uint32_t mode) override { port.set_mode(mode); }
  void ram_write(uint32_t, const uint8_t*, uint32_t count) override { ramBytes += count; }
  void dma_chain(uint32_t* ram, uint32_t address) override { port.list(ram, address); }
  void vblank() override {
    if (!blanked) {
      first = requested;
      firstSet = anySet;
      blanked = true;
    }
    last = requested;
    lastSet = anySet;
  }
};

}  // namespace

bool info(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;

  Player player(reader);
  Summary summary;
  player.play_all(summary);
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }

  out.clear();
  add(out, "trace %s\n", path.c_str());
  add(out, "version %u\n", unsigned(kVersion));
  add(out, "size %" PRIu64 " bytes\n", reader.checked_bytes());
  add(out, "frames %" PRIu64 " (vertical blanks)\n", reader.checked_frames());
  add(out, "records by type:\n");
  for (int t = 1; t < kTypeSlots; ++t) {
    const uint64_t records = reader.checked_records(Type(t));
    if (records == 0) continue;
    add(out, "  %-15s %12" PRIu64, type_name(Type(t)), records);
    if (Type(t) == Type::Gp0Words) add(out, " (%" PRIu64 " words on the data port in all)", summary.gp0Words);
    if (Type(t) == Type::RamWrite) add(out, " (%" PRIu64 " bytes)", summary.ramBytes);
    out += "\n";
  }
  add(out, "GP0 commands started on the data port, by command byte (the words of display lists are not counted):\n");
  const PortCommands& port = summary.port;
  for (int c = 0; c < 256; ++c)
    if (port.started[c]) add(out, "  0x%02X %12" PRIu64 "\n", unsigned(c), port.started[c]);
  if (port.pixelWords) add(out, "  image upload pixel words %" PRIu64 "\n", port.pixelWords);
  if (port.dropped) add(out, "  words the plugin drops %" PRIu64 "\n", port.dropped);
  if (!summary.blanked) {
    add(out, "display mode: no frames\n");
  } else {
    add(out, "display mode at the first frame: %s\n", mode(summary.first, summary.firstSet).c_str());
    add(out, "display mode at the last frame: %s\n", mode(summary.last, summary.lastSet).c_str());
  }
  return true;
}

}  // namespace trace
