// The trace summary. GP0 packets are delimited by the plugin's own command rows and GP1 display
// requests decoded as the plugin decodes them, so the counts and modes are what the plugin saw.
#include "tools/trace/info.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "GPU/display_state.h"
#include "tools/trace/gpudump.h"
#include "tools/trace/port_commands.h"

namespace trace {

namespace {

constexpr int kTypes = 13;  // record types 1-12, indexed by their byte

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

// The display mode by the first and the last vertical blank, from the GP1 words before each.
struct DisplayModes {
  DisplaySettings requested{}, first{}, last{};
  bool anySet = false, firstSet = false, lastSet = false, blanked = false;

  void gp1(uint32_t word) { anySet = display_request(word, requested) || anySet; }
  void vblank() {
    if (!blanked) {
      first = requested;
      firstSet = anySet;
      blanked = true;
    }
    last = requested;
    lastSet = anySet;
  }
  void print(std::string& out) const {
    if (!blanked) {
      add(out, "display mode: no frames\n");
    } else {
      add(out, "display mode at the first frame: %s\n", mode(first, firstSet).c_str());
      add(out, "display mode at the last frame: %s\n", mode(last, lastSet).c_str());
    }
  }
};

// The commands started on the data port by command byte, and the words that were none.
void print_commands(std::string& out, const PortCommands& port) {
  for (int c = 0; c < 256; ++c)
    if (port.started[c]) add(out, "  0x%02X %12" PRIu64 "\n", unsigned(c), port.started[c]);
  if (port.pixelWords) add(out, "  image upload pixel words %" PRIu64 "\n", port.pixelWords);
  if (port.dropped) add(out, "  words the plugin drops %" PRIu64 "\n", port.dropped);
}

bool info_dump(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  gpudump::Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;

  uint64_t packets[256] = {}, words[256] = {}, restoreWords[2] = {};
  PortCommands port;
  DisplayModes modes;
  gpudump::Record r;
  while (reader.next(r)) {
    ++packets[r.type];
    words[r.type] += r.words;
    switch (gpudump::Packet(r.type)) {
      case gpudump::Packet::Gp0:
        for (uint32_t i = 0; i < r.words; ++i) port.word(reader.word());
        if (r.restore) restoreWords[0] += r.words;
        break;
      case gpudump::Packet::Gp1:
        for (uint32_t i = 0; i < r.words; ++i) {
          const uint32_t w = reader.word();
          modes.gp1(w);
          port.gp1(w);
        }
        if (r.restore) restoreWords[1] += r.words;
        break;
      case gpudump::Packet::VBlank: modes.vblank(); break;
      default: break;
    }
  }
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
  if (reader.compression() != Compression::None) add(out, "compression %s\n", compression_name(reader.compression()));
  add(out, "size %" PRIu64 " bytes%s\n", reader.checked_bytes(),
      reader.compression() != Compression::None ? " (decompressed)" : "");
  add(out, "frames %" PRIu64 " (vertical blanks)\n", reader.checked_frames());
  if (s.gpuVersion) {
    const char* name = gpudump::gpu_version_name(s.gpuVersion);
    add(out, "GPU version %s\n", *name ? name : ("unknown (" + std::to_string(s.gpuVersion) + ")").c_str());
  }
  if (!s.gameId.empty()) add(out, "game ID %s\n", s.gameId.c_str());
  if (!s.videoFormat.empty()) add(out, "video format %s\n", s.videoFormat.c_str());
  for (const std::string& c : s.comments) add(out, "comment %s\n", c.c_str());
  if (s.commentCount > s.comments.size())
    add(out, "  and %" PRIu64 " comments more\n", s.commentCount - s.comments.size());
  if (s.fieldPackets) add(out, "interlace field packets %" PRIu64 " (the first sets field %u)\n", s.fieldPackets, unsigned(s.firstField));
  add(out, "packets by type:\n");
  for (int t = 0; t < 256; ++t) {
    if (packets[t] == 0) continue;
    const char* name = gpudump::packet_name(uint8_t(t));
    add(out, "  0x%02X %-20s %12" PRIu64, unsigned(t), *name ? name : "unknown, skipped", packets[t]);
    if (t <= int(gpudump::Packet::Gp1)) add(out, " (%" PRIu64 " words)", words[t]);
    out += "\n";
  }
  add(out, "state restore before the trace begins: %" PRIu64 " port 0 words, %" PRIu64 " port 1 words\n",
      restoreWords[0], restoreWords[1]);
  add(out, "GP0 commands started on port 0, by command byte (the state restore's among them):\n");
  print_commands(out, port);
  modes.print(out);
  return true;
}

}  // namespace

bool info(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  gpudump::Format format = gpudump::Format::Unknown;
  if (!gpudump::sniff(path, format, error)) return false;
  if (format == gpudump::Format::Dump) return info_dump(path, out, error, bufferBytes);
  Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;

  uint64_t records[kTypes] = {}, gp0Words = 0, ramBytes = 0;
  PortCommands port;
  DisplayModes modes;
  Record r;
  while (reader.next(r)) {
    ++records[int(r.type)];
    switch (r.type) {
      case Type::Gp0Word:
        ++gp0Words;
        port.word(r.value);
        break;
      case Type::Gp0Words:
        gp0Words += r.count;
        for (uint32_t i = 0; i < r.count; ++i) port.word(reader.word());
        break;
      case Type::Gp1Word:
        modes.gp1(r.value);
        port.gp1(r.value);
        break;
      case Type::SetMode: port.set_mode(r.value); break;
      case Type::RamWrite: ramBytes += r.count; break;
      case Type::VBlank: modes.vblank(); break;
      default: break;
    }
  }
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }

  out.clear();
  add(out, "trace %s\n", path.c_str());
  add(out, "version %u\n", unsigned(kVersion));
  if (reader.compression() != Compression::None) add(out, "compression %s\n", compression_name(reader.compression()));
  add(out, "size %" PRIu64 " bytes%s\n", reader.checked_bytes(),
      reader.compression() != Compression::None ? " (decompressed)" : "");
  add(out, "frames %" PRIu64 " (vertical blanks)\n", reader.checked_frames());
  add(out, "records by type:\n");
  for (int t = 1; t < kTypes; ++t) {
    if (records[t] == 0) continue;
    add(out, "  %-15s %12" PRIu64, type_name(Type(t)), records[t]);
    if (Type(t) == Type::Gp0Words) add(out, " (%" PRIu64 " words on the data port in all)", gp0Words);
    if (Type(t) == Type::RamWrite) add(out, " (%" PRIu64 " bytes)", ramBytes);
    out += "\n";
  }
  add(out, "GP0 commands started on the data port, by command byte (the words of display lists are not counted):\n");
  print_commands(out, port);
  modes.print(out);
  return true;
}

}  // namespace trace
