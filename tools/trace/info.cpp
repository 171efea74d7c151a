// The trace summary. GP0 packets are cut by the plugin's own assembler (port_commands.h) and GP1
// display requests decoded as the plugin decodes them, so the counts and modes are what the
// plugin saw.
#include "tools/trace/info.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "GPU/display_state.h"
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

}  // namespace

bool info(const std::string& path, std::string& out, std::string& error, size_t bufferBytes) {
  Reader reader(bufferBytes);
  if (!reader.open(path, error) || !reader.check(error)) return false;

  uint64_t records[kTypes] = {}, gp0Words = 0, ramBytes = 0;
  PortCommands port;
  DisplaySettings requested{}, first{}, last{};
  bool anySet = false, firstSet = false, lastSet = false, blanked = false;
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
        anySet = display_request(r.value, requested) || anySet;
        port.gp1(r.value);
        break;
      case Type::ReadData: port.read_data(); break;
      case Type::SetMode: port.set_mode(r.value); break;
      case Type::RamWrite: ramBytes += r.count; break;
      case Type::VBlank:
        if (!blanked) {
          first = requested;
          firstSet = anySet;
          blanked = true;
        }
        last = requested;
        lastSet = anySet;
        break;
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
  add(out, "size %" PRIu64 " bytes\n", reader.checked_bytes());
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
  for (int c = 0; c < 256; ++c)
    if (port.started[c]) add(out, "  0x%02X %12" PRIu64 "\n", unsigned(c), port.started[c]);
  if (port.pixelWords) add(out, "  image upload pixel words %" PRIu64 "\n", port.pixelWords);
  if (port.dropped) add(out, "  words the plugin drops %" PRIu64 "\n", port.dropped);
  if (!blanked) {
    add(out, "display mode: no frames\n");
  } else {
    add(out, "display mode at the first frame: %s\n", mode(first, firstSet).c_str());
    add(out, "display mode at the last frame: %s\n", mode(last, lastSet).c_str());
  }
  return true;
}

}  // namespace trace
