// Writing a trace as a GPU dump. A dump plays every word through the data port, where the
// plugin's display-list walk hands each packet straight to its handler: so a list's packets
// must reach the port's assembler as whole commands, never as pixels of an image upload the
// port has open. Where one is open (from the port, or opened by a list's own 0xA0 packet),
// GP1 0x04 with parameter 0 stops it before the list's packet and parameter 2 takes it up
// again after the list, which is what the plugin's transfer mode does on its own.
#include "tools/trace/export.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"
#include "tools/trace/port_commands.h"
#include "tools/trace/trace.h"

namespace trace {

namespace {

constexpr uint32_t kStopUpload = 0x04000000u, kResumeUpload = 0x04000002u;

// The dump being written, and the data port's state as a player of it will have it.
struct Out {
  gpudump::Writer writer;
  PortCommands port;  // the words the dump sends to port 0, as the plugin's assembler cuts them
  uint64_t gp0Words = 0, gp1Words = 0, listWords = 0, bracketWords = 0, reads = 0, frames = 0;
  uint64_t listsInsideCommand = 0;

  explicit Out(ByteSink& sink, gpudump::HeaderForm form) : writer(sink, form) {}

  void gp0(uint32_t w) {
    writer.gp0(w);
    port.word(w);
  }
  void gp1(uint32_t w) {
    writer.gp1(w);
    port.gp1(w);
  }
  bool upload_open() const { return port.routed && port.uploadLeft > 0; }

  void display_list(const std::vector<uint32_t>& ram, uint32_t address) {
    // The plugin's transfer mode after the list: set by the last of its packets that sets
    // one (an upload or a download), else as before the list.
    const bool openBefore = upload_open();
    int lastTransfer = -1;
    bool stopped = false;
    if (port.expected != 0) ++listsInsideCommand;
    display_list::walk_packets(
        ram.data(), address, [](uint8_t command) { return uint32_t(gp0_packet_words(command)); },
        [&](uint32_t pos, uint8_t command, uint32_t size) {
          if (upload_open()) {
            gp1(kStopUpload);
            ++bracketWords;
            stopped = true;
          }
          for (uint32_t i = 0; i < size; ++i) gp0(ram[display_list::word_after(pos, i)]);
          listWords += size;
          if (command == 0xA0 || command == 0xC0) lastTransfer = command;
        });
    const bool openAfter = lastTransfer == 0xA0 || (lastTransfer < 0 && openBefore);
    if (stopped && openAfter && !upload_open()) {
      gp1(kResumeUpload);
      ++bracketWords;
    }
  }
};

}  // namespace

bool export_dump(const std::string& tracePath, const std::string& outPath, gpudump::HeaderForm form,
                 std::string& report, std::string& error) {
  Reader reader;
  if (!reader.open(tracePath, error) || !reader.check(error)) return false;
  ByteSink sink;
  if (!sink.open(outPath, compression_for_name(outPath), error)) return false;

  Out out(sink, form);
  out.writer.gpu_version(2);
  out.writer.text(gpudump::Packet::Comment, "Lumevo " LUMEVO_VERSION_TEXT " (lumevo_trace export)");
  // Our traces begin with the plugin's own first state: nothing to restore.
  out.writer.trace_begin();

  std::vector<uint32_t> ram(kRamBytes / 4, 0);
  uint64_t dropped[13] = {}, ramWrites = 0, lists = 0;
  Record r;
  while (reader.next(r)) {
    switch (r.type) {
      case Type::Gp0Word:
        out.gp0(r.value);
        ++out.gp0Words;
        break;
      case Type::Gp0Words:
        for (uint32_t i = 0; i < r.count; ++i) out.gp0(reader.word());
        out.gp0Words += r.count;
        break;
      case Type::Gp1Word:
        out.gp1(r.value);
        ++out.gp1Words;
        break;
      case Type::ReadData:
        out.writer.read_back(1);
        ++out.reads;
        break;
      case Type::RamWrite:
        reader.bytes(reinterpret_cast<uint8_t*>(ram.data()) + r.value, r.count);
        ++ramWrites;
        break;
      case Type::DmaChain:
        out.display_list(ram, r.value);
        ++lists;
        break;
      case Type::VBlank:
        out.writer.vblank();
        ++out.frames;
        break;
      case Type::ReadStatus: case Type::GetMode: case Type::SetMode: case Type::KeyDown: case Type::Modifiers:
        ++dropped[int(r.type)];
        break;
    }
  }
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }
  if (!out.writer.flush() || !sink.finish()) {
    error = sink.error().empty() ? "cannot write " + outPath : sink.error();
    return false;
  }

  char line[512];
  report.clear();
  const Compression c = compression_for_name(outPath);
  std::snprintf(line, sizeof line, "wrote %s: a GPU dump with %s%s%s, %" PRIu64 " bytes (%" PRIu64 " before compression)\n",
                outPath.c_str(),
                form == gpudump::HeaderForm::Standard ? "the standard 16-byte header (PSXGPUDUMPv1r1)"
                                                      : "DuckStation's 14-byte header (PSXGPUDUMPv1)",
                c == Compression::None ? "" : ", compressed with ", compression_name(c), sink.bytes_out(), sink.bytes_in());
  report += line;
  std::snprintf(line, sizeof line,
                "  %" PRIu64 " frames, %" PRIu64 " GP0 words from the data port, %" PRIu64 " GP1 words, %" PRIu64
                " data reads as read-back counts\n",
                out.frames, out.gp0Words, out.gp1Words, out.reads);
  report += line;
  std::snprintf(line, sizeof line,
                "  %" PRIu64 " display lists as %" PRIu64 " port 0 words, walked in the RAM image that %" PRIu64
                " RAM writes built\n",
                lists, out.listWords, ramWrites);
  report += line;
  if (out.bracketWords) {
    std::snprintf(line, sizeof line,
                  "  %" PRIu64 " GP1 0x04 words added around display-list packets, so that an open image upload does not take them\n",
                  out.bracketWords);
    report += line;
  }
  if (out.listsInsideCommand) {
    std::snprintf(line, sizeof line,
                  "  %" PRIu64 " display lists begun inside an unfinished data-port command: in the dump their words join it\n",
                  out.listsInsideCommand);
    report += line;
  }
  uint64_t lost = 0;
  for (uint64_t n : dropped) lost += n;
  if (lost == 0) {
    report += "  nothing dropped\n";
  } else {
    report += "  dropped, records the format cannot hold:";
    const char* sep = " ";
    for (int t = 0; t < 13; ++t) {
      if (!dropped[t]) continue;
      std::snprintf(line, sizeof line, "%s%" PRIu64 " %s", sep, dropped[t], type_name(Type(t)));
      report += line;
      sep = ", ";
    }
    report += "\n";
  }
  return true;
}

}  // namespace trace
