// The inspector's C interface over the command ports (see core_api.h): the plugin started
// as the native replay host starts it, the console RAM image the display lists are walked
// in, and the playing of a trace held in memory, frame by frame.
#include "tools/inspector/core_api.h"

#include <cstring>
#include <string>
#include <vector>

#include "GPU/display_state.h"
#include "GPUEmu/gpuemu.h"
#include "platform/platform.h"
#include "tools/replay/plugin_host.h"
#include "tools/trace/trace.h"

namespace {

constexpr const char* kTool = "lumevo_inspector";

bool started = false;
ReplayApi api{};
uint32_t frames = 0;
std::vector<uint32_t> ram(trace::kRamBytes / 4, 0);
LumevoDisplay display{};

// The loaded trace: its own copy of the bytes, which the reader reads in place.
std::vector<uint8_t> traceBytes;
trace::Reader reader;
bool traceLoaded = false;
std::string traceError;
uint32_t frameSnapshots = 0;
uint32_t mismatches = 0;

}  // namespace

int32_t lumevo_core_start() {
  if (started) return -1;
  if (!plugin_start(kTool, std::string(), HostSettings{}, api)) return -1;
  started = true;
  return 0;
}

void lumevo_gp0(const uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) api.writeData(words[i]);
}
void lumevo_gp1(uint32_t word) { api.writeStatus(word); }
uint32_t lumevo_read_data() { return api.readData(); }
uint32_t lumevo_read_status() { return api.readStatus(); }
uint32_t lumevo_get_mode() { return api.getMode(); }
void lumevo_set_mode(uint32_t mode) { api.setMode(mode); }

int32_t lumevo_ram_write(uint32_t address, const uint8_t* bytes, uint32_t count) {
  if (address > trace::kRamBytes || count > trace::kRamBytes - address) return -1;
  std::memcpy(reinterpret_cast<uint8_t*>(ram.data()) + address, bytes, count);
  return 0;
}

void lumevo_display_list(uint32_t address) { api.dmaChain(ram.data(), address); }

// After each blank the simulated platform's record of sleeps is dropped, as in the replay
// tools, so a trace of any length plays in flat memory.
void lumevo_vblank() {
  api.updateLace();
  plugin_pump();
  ++frames;
}

void lumevo_key_down(uint32_t key) { api.keyDown(key); }
void lumevo_modifiers(uint32_t bits) { api.modifiers(uint8_t(bits)); }

uint32_t lumevo_frames() { return frames; }

const uint16_t* lumevo_vram() { return psxVram; }

const LumevoDisplay* lumevo_display() {
  const DisplaySettings& d = displayState.current;
  display = {d.startX, d.startY, d.width, d.height, d.is24Bit ? 1 : 0, d.interlace ? 1 : 0,
             displayState.interlaceField};
  return &display;
}

int32_t lumevo_trace_load(const uint8_t* bytes, uint32_t size) {
  traceBytes.assign(bytes, bytes + size);
  reader.open(traceBytes.data(), traceBytes.size());
  traceError.clear();
  traceLoaded = reader.check(traceError);
  return traceLoaded ? 0 : -1;
}

const char* lumevo_trace_error() { return traceError.c_str(); }

int32_t lumevo_trace_play_frame() {
  if (!traceLoaded) {
    if (traceError.empty()) traceError = "no trace loaded";
    return -1;
  }
  frameSnapshots = 0;
  trace::Record r;
  while (reader.next(r)) {
    switch (r.type) {
      case trace::Type::Gp0Word: api.writeData(r.value); break;
      case trace::Type::Gp0Words:
        for (uint32_t k = 0; k < r.count; ++k) {
          const uint32_t word = reader.word();
          if (!reader.error().empty()) break;
          api.writeData(word);
        }
        break;
      case trace::Type::Gp1Word: api.writeStatus(r.value); break;
      case trace::Type::ReadData: mismatches += api.readData() != r.value; break;
      case trace::Type::ReadStatus: mismatches += api.readStatus() != r.value; break;
      case trace::Type::GetMode: mismatches += api.getMode() != r.value; break;
      case trace::Type::SetMode: api.setMode(r.value); break;
      case trace::Type::RamWrite: reader.bytes(reinterpret_cast<uint8_t*>(ram.data()) + r.value, r.count); break;
      case trace::Type::DmaChain: api.dmaChain(ram.data(), r.value); break;
      case trace::Type::VBlank: lumevo_vblank(); return 1;
      case trace::Type::KeyDown:
        if (r.value == PLAT_VK_F8) ++frameSnapshots;
        api.keyDown(r.value);
        break;
      case trace::Type::Modifiers: api.modifiers(uint8_t(r.value)); break;
    }
  }
  if (!reader.error().empty()) {
    traceError = reader.error();
    traceLoaded = false;
    return -1;
  }
  return 0;
}

uint32_t lumevo_trace_frame_snapshots() { return frameSnapshots; }
uint32_t lumevo_trace_mismatches() { return mismatches; }
