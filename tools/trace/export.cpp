// Writing a trace as a GPU dump. A dump plays every word through the data port, where the
// plugin's display-list walk hands each packet straight to its handler: so a list's packets
// must reach the port's assembler as whole commands, never as pixels of an image upload the
// port has open. Where one is open (from the port, or opened by a list's own 0xA0 packet),
// GP1 0x04 with parameter 0 stops it before the list's packet, and parameter 2 takes it up
// again after the list where the plugin, playing the trace, is left uploading.
#include "tools/trace/export.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"
#include "tools/trace/player.h"
#include "tools/trace/port_commands.h"
#include "tools/trace/trace.h"

namespace trace {

namespace {

constexpr uint32_t kStopUpload = 0x04000000u, kResumeUpload = 0x04000002u;

// The dump being written, with the data port as the plugin has it when it plays the trace
// (`original`) and when it plays the dump (`port`): both the plugin's own port model.
struct Out {
  gpudump::Writer writer;
  PortCommands original, port;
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
  void read() {
    writer.read_back(1);
    port.read_data();
    original.read_data();
  }

  void display_list(const uint32_t* ram, uint32_t address) {
    if (port.packet_open()) ++listsInsideCommand;
    bool stopped = false;
    display_list::walk_packets(
        ram, address, [](uint8_t command) { return uint32_t(gp0_packet_words(command)); },
        [&](uint32_t pos, uint8_t, uint32_t size) {
          if (port.uploading()) {
            gp1(kStopUpload);
            ++bracketWords;
            stopped = true;
          }
          for (uint32_t i = 0; i < size; ++i) gp0(ram[display_list::word_after(pos, i)]);
          listWords += size;
        });
    original.list(ram, address);
    // The upload the plugin is left with after the list, taken up again in the dump.
    if (stopped && original.uploading() && !port.uploading()) {
      gp1(kResumeUpload);
      ++bracketWords;
    }
  }
};

// The trace's calls, as the one player makes them, written to the dump; those it cannot hold
// counted by record type.
struct ExportCalls : Visitor {
  Out& out;
  uint64_t dropped[kTypeSlots] = {}, ramWrites = 0, lists = 0;

  explicit ExportCalls(Out& o) : out(o) {}
  void write_data(uint32_t word) override {
    out.gp0(word);
    out.original.word(word);
    ++out.gp0Words;
  }
  void write_status(uint32_t word) override {
    out.gp1(word);
    out.original.gp1(word);
    ++out.gp1Words;
  }
  void read_data(uint32_t) override {
    out.read();
    ++out.reads;
  }
  void read_status(uint32_t) override { ++dropped[int(Type::ReadStatus)]; }
  void get_mode(uint32_t) override { ++dropped[int(Type::GetMode)]; }
  void set_mode(uint32_t mode) override {
    out.original.set_mode(mode);
    ++dropped[int(Type::SetMode)];
  }
  void ram_write(uint32_t, const uint8_t*, uint32_t) override { ++ramWrites; }
  void dma_chain(uint32_t* ram, uint32_t address) override {
    out.display_list(ram, address);
    ++lists;
  }
  void vblank() override {
    out.writer.vblank();
    ++out.frames;
  }
  void key_down(uint32_t) override { ++dropped[int(Type::KeyDown)]; }
  void modifiers(uint8_t) override { ++dropped[int(Type::Modifiers)]; }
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

  ExportCalls calls(out);
  Player player(reader);
  player.play_all(calls);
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
                calls.lists, out.listWords, calls.ramWrites);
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
  for (uint64_t n : calls.dropped) lost += n;
  if (lost == 0) {
    report += "  nothing dropped\n";
  } else {
    report += "  dropped, records the format cannot hold:";
    const char* sep = " ";
    for (int t = 0; t < kTypeSlots; ++t) {
      if (!calls.dropped[t]) continue;
      std::snprintf(line, sizeof line, "%s%" PRIu64 " %s", sep, calls.dropped[t], type_name(Type(t)));
      report += line;
      sep = ", ";
    }
    report += "\n";
  }
  return true;
}

}  // namespace trace
