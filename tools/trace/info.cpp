// The trace summary, from the records played as calls. GP0 packets are cut by the plugin's own
// assembler (port_commands.h) and GP1 display requests decoded as the plugin decodes them, so
// the counts and modes are what the plugin saw.
#include "tools/trace/info.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "GPU/display_state.h"
#include "tools/trace/gpudump.h"
#include "tools/trace/player.h"
#include "tools/trace/port_commands.h"

namespace trace {

namespace {

// The display settings as one phrase for the summary. `anySet` separates settings that were
// requested from ones still at their defaults, which would otherwise print as if a command had
// chosen them. With `doubleHeight` the stored height is half of what is printed: a height of 240
// comes out as "480 (double height)".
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
  // The text is formatted twice, first into nothing to learn its length, then into `out`. The
  // first pass uses up `args`, so the second needs its own copy. Because `out` may be reallocated
  // in between, no argument may point into `out` itself.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const size_t at = out.size();
    // One byte more than the text, for the terminating zero that vsnprintf writes; the resize
    // after it cuts that byte off again, so that the next line is appended directly to the text.
    out.resize(at + size_t(n) + 1);
    std::vsnprintf(&out[at], size_t(n) + 1, format, again);
    out.resize(at + size_t(n));
  }
  va_end(again);
}

// The words and bytes the records carry, and the port and display state the plugin reaches.
struct Summary : Visitor {
  // `gp0Words` grows by one for each word written to the data port, whether it came from a
  // single-word record or from a longer run. The words of display lists arrive through `dma_chain`
  // and are not in it.
  uint64_t gp0Words = 0, ramBytes = 0;
  PortCommands port;
  // `requested` follows the display commands as they are played; `first` and `last` are copies
  // taken at vertical blanks. Commands after the final blank therefore don't show in the summary,
  // and with a single blank both copies are equal.
  DisplaySettings requested{}, first{}, last{};
  bool anySet = false, firstSet = false, lastSet = false, blanked = false;

  void write_data(uint32_t word) override {
    ++gp0Words;
    port.word(word);
  }
  void write_status(uint32_t word) override {
    // The call must stay on the left of `||`: the other way round it would be skipped once
    // `anySet` is true, and `requested` would stop following later commands.
    anySet = display_request(word, requested) || anySet;
    port.gp1(word);
  }
  void read_data(uint32_t) override { port.read_data(); }
  // Reads go to the assembler as well, with or without a recorded answer, so that it meets them in
  // the same order among the writes as the plugin does.
  void read_unseen() override { port.read_data(); }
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

// The commands started on the data port by command byte, the words that were none, and the
// display mode at the first and the last blank: the end of either summary.
void print_port_and_modes(std::string& out, const Summary& summary) {
  // Needs a summary that has been played to the end; both formats fill it through the same
  // visitor, so this part reads the same for either.
  const PortCommands& port = summary.port;
  for (int c = 0; c < 256; ++c)
    if (port.started[c]) add(out, "  0x%02X %12" PRIu64 "\n", unsigned(c), port.started[c]);
  if (port.pixelWords) add(out, "  image upload pixel words %" PRIu64 "\n", port.pixelWords);
  if (port.dropped) add(out, "  words the plugin drops %" PRIu64 "\n", port.dropped);
  // Without a blank neither copy of the settings was ever taken, so there is no mode to print.
  if (!summary.blanked) {
    add(out, "display mode: no frames\n");
  } else {
    add(out, "display mode at the first frame: %s\n", mode(summary.first, summary.firstSet).c_str());
    add(out, "display mode at the last frame: %s\n", mode(summary.last, summary.lastSet).c_str());
  }
}

void print_size(std::string& out, uint64_t bytes, Compression c) {
  if (c != Compression::None) add(out, "compression %s\n", compression_name(c));
  add(out, "size %" PRIu64 " bytes%s\n", bytes, c != Compression::None ? " (decompressed)" : "");
}

// Goes over the dump twice: `check` gathers the header, texts and packet counts, then the player
// drives the visitor for the commands and display modes. `out` is left untouched until both passes
// have succeeded.
bool info_dump(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  gpudump::Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;
  gpudump::Player player(reader);
  Summary summary;
  player.play_all(summary);
  // `play_all` stops both at the end and on a fault, and its result is not looked at here; the
  // reader's error tells the two apart.
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }

  const gpudump::Summary& s = reader.summary();
  out.clear();
  add(out, "dump %s\n", path.c_str());
  if (s.form == gpudump::HeaderForm::Standard)
    add(out, "format GPU dump version %u revision %u (the standard 16-byte header)\n", unsigned(gpudump::kVersion),
        unsigned(s.revision));
  else
    add(out, "format GPU dump version %u (DuckStation's 14-byte header)\n", unsigned(gpudump::kVersion));
  print_size(out, reader.checked_bytes(), reader.compression());
  add(out, "frames %" PRIu64 " (vertical blanks)\n", reader.checked_frames());
  if (s.gpuVersion) {
    const char* name = gpudump::gpu_version_name(s.gpuVersion);
    // The temporary string lives until the end of this whole statement, so its characters are
    // still valid while `add` formats them. A value of 7 has no name and prints as "unknown (7)".
    add(out, "GPU version %s\n", *name ? name : ("unknown (" + std::to_string(s.gpuVersion) + ")").c_str());
  }
  if (!s.gameId.empty()) add(out, "game ID %s\n", s.gameId.c_str());
  if (!s.videoFormat.empty()) add(out, "video format %s\n", s.videoFormat.c_str());
  for (const std::string& c : s.comments) add(out, "comment %s\n", c.c_str());
  // Only the first few comments are kept but all are counted: with 8 kept out of 11 this says 3
  // more.
  if (s.commentCount > s.comments.size())
    add(out, "  and %" PRIu64 " comments more\n", s.commentCount - s.comments.size());
  if (s.fieldPackets)
    add(out, "interlace field packets %" PRIu64 " (the first sets field %u)\n", s.fieldPackets, unsigned(s.firstField));
  add(out, "packets by type:\n");
  for (int t = 0; t < 256; ++t) {
    if (s.packets[t] == 0) continue;
    const char* name = gpudump::packet_name(uint8_t(t));
    add(out, "  0x%02X %-20s %12" PRIu64, unsigned(t), *name ? name : "unknown, skipped", s.packets[t]);
    // `portWords` has just two entries, indexed by the packet types 0 and 1, so the test also
    // keeps the index in range.
    if (t <= int(gpudump::Packet::Gp1)) add(out, " (%" PRIu64 " words)", s.portWords[t]);
    out += "\n";
  }
  add(out, "state restore before the trace begins: %" PRIu64 " port 0 words, %" PRIu64 " port 1 words\n",
      s.restoreWords[0], s.restoreWords[1]);
  add(out, "GP0 commands started on port 0, by command byte (the state restore's among them):\n");
  print_port_and_modes(out, summary);
  return true;
}

}  // namespace

// Only a recognised dump takes the other branch; an unknown format is left to the trace reader,
// whose `open` and `check` decide on it.
bool info(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  gpudump::Format format = gpudump::Format::Unknown;
  if (!gpudump::sniff(path, format, error)) return false;
  if (format == gpudump::Format::Dump) return info_dump(path, out, error, bufferBytes);
  Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;

  Player player(reader);
  Summary summary;
  player.play_all(summary);
  // A file that passed the check is read again for playing, and that second reading can still
  // fail; half-filled counts are then not reported.
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }

  out.clear();
  add(out, "trace %s\n", path.c_str());
  add(out, "version %u\n", unsigned(kVersion));
  print_size(out, reader.checked_bytes(), reader.compression());
  add(out, "frames %" PRIu64 " (vertical blanks)\n", reader.checked_frames());
  add(out, "records by type:\n");
  for (int t = 1; t < kTypeSlots; ++t) {
    // The record counts come from the checking pass, the words and bytes beside them from playing.
    // Two single-word records and one run of 10 words show as 1 run with 12 words in all.
    const uint64_t records = reader.checked_records(Type(t));
    if (records == 0) continue;
    add(out, "  %-15s %12" PRIu64, type_name(Type(t)), records);
    if (Type(t) == Type::Gp0Words) add(out, " (%" PRIu64 " words on the data port in all)", summary.gp0Words);
    if (Type(t) == Type::RamWrite) add(out, " (%" PRIu64 " bytes)", summary.ramBytes);
    out += "\n";
  }
  add(out, "GP0 commands started on the data port, by command byte (the words of display lists are not counted):\n");
  print_port_and_modes(out, summary);
  return true;
}

}  // namespace trace
