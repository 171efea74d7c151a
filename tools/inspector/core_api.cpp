// The inspector's C interface over the command ports (see core_api.h): the plugin started
// as the native replay host starts it, the console RAM image the display lists are walked
// in, and the playing of a trace held in memory, frame by frame or command by command, with
// the log of the commands each frame ran.
#include "tools/inspector/core_api.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "GPU/display_list.h"
#include "GPU/display_state.h"
#include "GPU/gp0_commands.h"
#include "GPU/gpu.h"
#include "GPU/pacing.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/pixel_format.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "tools/replay/plugin_host.h"
#include "tools/trace/player.h"
#include "tools/trace/gpudump.h"
#include "tools/trace/port_commands.h"
#include "tools/trace/trace.h"

namespace {

constexpr const char* kTool = "lumevo_inspector";

bool started = false;
ReplayApi api{};
uint32_t frames = 0;
LumevoDisplay display{};
std::vector<uint8_t> picture;
std::vector<uint8_t> vramRgba(size_t(kLumevoVramWidth) * kLumevoVramHeight * 4);
int32_t drawStateOut[10];
LumevoRange scratch[3];

// The loaded trace: its own copy of the bytes, which the reader reads in place. The player's
// RAM image is the one the interface's own RAM writes and display lists use.
std::vector<uint8_t> traceBytes;
trace::Reader reader;
trace::Player player(reader);
uint32_t* const ram = player.ram();
// Or a GPU dump, told by the first bytes, played through the same calls.
gpudump::Reader dumpReader;
gpudump::Player dumpPlayer(dumpReader);
bool isDump = false;
std::string headerText;
bool traceLoaded = false;
std::string traceError;
uint32_t frameSnapshots = 0;
uint32_t mismatches = 0;

// The packets left of a display list (word index and size in the RAM image).
struct ListPacket {
  uint32_t pos, size;
};
std::vector<ListPacket> listPackets;
size_t listNext = 0;

// A display-list packet is run as a list of its own, one node holding just that packet, so
// that the player can stop after any command; the plugin's walk and frame-skip filter apply
// to it as to the whole list. An empty list first, so the filter's decision for the list is
// made once, as a whole list makes it.
uint32_t packetList[1 + kMaxPacketWords];

// The frame's command log (see core_api.h).
trace::PortCommands port;
std::vector<uint32_t> frameWords;
std::vector<LumevoCommand> frameCommands;
uint32_t frameOverflow = 0;
uint32_t frameCounts[6] = {};
bool atFrameStart = true;  // the next command played begins a frame's log
// A data-port command begun and not ended: its words are gathered here and logged when it
// ends, whole, in the frame it ends in and after any list packet run between its words.
bool portCommandOpen = false;
uint32_t portOp = 0;
uint32_t portWords[kMaxPacketWords];
uint32_t portWordCount = 0;

int count_group(Gp0Op op) {
  switch (op) {
    case Gp0Op::FlatTri: case Gp0Op::TexTri: case Gp0Op::FlatQuad: case Gp0Op::TexQuad:
    case Gp0Op::GouraudTri: case Gp0Op::GouraudTexTri: case Gp0Op::GouraudQuad: case Gp0Op::GouraudTexQuad:
      return 0;
    case Gp0Op::Rect: case Gp0Op::Sprite: case Gp0Op::Sprite8: case Gp0Op::Sprite16: return 1;
    case Gp0Op::Line: return 2;
    case Gp0Op::Fill: return 3;
    case Gp0Op::Copy: return 4;
    case Gp0Op::VramWrite: return 5;
    default: return -1;
  }
}

// A command that has run: counted, and logged with its words while they fit. Once one does
// not fit, none after it is logged either, so that the log is the frame's first commands.
void log_command(uint32_t op, uint32_t source, const uint32_t* words, uint32_t count) {
  if (source != 2) {
    const int group = count_group(Gp0Op(op));
    if (group >= 0) ++frameCounts[group];
  }
  if (frameOverflow > 0 || count > kLumevoFrameWordsMax - frameWords.size()) {
    ++frameOverflow;
    return;
  }
  frameCommands.push_back({uint32_t(frameWords.size()), count, op, source});
  frameWords.insert(frameWords.end(), words, words + count);
}

void begin_frame_log() {
  frameWords.clear();
  frameCommands.clear();
  frameOverflow = 0;
  for (uint32_t& c : frameCounts) c = 0;
}

// The data-port command begun has ended: logged with the words it gathered.
void end_port_command() {
  portCommandOpen = false;
  log_command(portOp, 0, portWords, portWordCount);
}

// One word to the data port; true when it ended a command.
bool port_word(uint32_t word) {
  api.writeData(word);
  switch (port.word(word).role) {
    case trace::PortCommands::Role::Dropped: return false;
    case trace::PortCommands::Role::Pixel: break;
    case trace::PortCommands::Role::Start:
      portOp = uint32_t(gp0_op(port.command()));
      portWordCount = 0;
      portCommandOpen = true;
      [[fallthrough]];
    case trace::PortCommands::Role::Part:
      // At most a packet's words: each packet's first word starts the count again.
      portWords[portWordCount++] = word;
      break;
  }
  if (!portCommandOpen || port.packet_open() || port.uploading()) return false;
  end_port_command();
  return true;
}

// An image upload whose words stop going to it before its last pixel word (GP1 0x04 with
// parameter 0, or a transfer mode without the upload bit) ends there: the words after it
// are commands again. True when it did.
bool end_stopped_upload() {
  if (!portCommandOpen || port.packet_open() || port.uploading()) return false;
  end_port_command();
  return true;
}

void play_list_packet(const ListPacket& p) {
  packetList[0] = (p.size << 24) | display_list::kEnd;
  for (uint32_t i = 0; i < p.size; ++i) packetList[1 + i] = ram[display_list::word_after(p.pos, i)];
  api.dmaChain(packetList, 0);
  const uint8_t command = uint8_t(packetList[1] >> 24);
  port.packet(command, packetList + 1);
  log_command(uint32_t(gp0_op(command)), frame_skip_drops(command) ? 2u : 1u, packetList + 1,
              p.size);
}

// The packets are cut by the plugin's command table, as its own walk cuts them: a list walked
// to its node bound reads up to 20 million words, each looked up once.
void begin_list(uint32_t address) {
  listPackets.clear();
  listNext = 0;
  display_list::walk_packets(
      ram, address, [](uint8_t command) { return uint32_t(gp0_packet_words(command)); },
      [](uint32_t pos, uint8_t, uint32_t size) { listPackets.push_back({pos, size}); });
  packetList[0] = display_list::kEnd;
  api.dmaChain(packetList, 0);
}

constexpr int32_t kCommandPlayed = 2;

// What stopped the player: a GP0 command ended, or a blank.
enum class Stop { None, Command, Blank };

// The records as the ports' calls, each telling the player where to stop.
class InspectorCalls : public trace::Visitor {
 public:
  Stop stop = Stop::None;

  void write_data(uint32_t word) override {
    if (port_word(word)) stop = Stop::Command;
  }
  void write_status(uint32_t word) override {
    api.writeStatus(word);
    port.gp1(word);
    if (end_stopped_upload()) stop = Stop::Command;
  }
  void read_data(uint32_t seen) override {
    mismatches += api.readData() != seen;
    port.read_data();
  }
  void read_unseen() override {
    api.readData();
    port.read_data();
  }
  void read_status(uint32_t seen) override { mismatches += api.readStatus() != seen; }
  void get_mode(uint32_t seen) override { mismatches += api.getMode() != seen; }
  void set_mode(uint32_t mode) override {
    api.setMode(mode);
    port.set_mode(mode);
    if (end_stopped_upload()) stop = Stop::Command;
  }
  void dma_chain(uint32_t*, uint32_t address) override { begin_list(address); }
  void vblank() override {
    lumevo_vblank();
    stop = Stop::Blank;
  }
  void key_down(uint32_t key) override {
    if (key == PLAT_VK_F8) ++frameSnapshots;
    api.keyDown(key);
  }
  void modifiers(uint8_t bits) override { api.modifiers(bits); }
};
InspectorCalls calls;

// The one record player: plays until the end of a GP0 command (2), a blank (1), the end of
// the trace (0) or a fault (-1). A display list's packets are played one at a time.
int32_t play() {
  if (!traceLoaded) {
    if (traceError.empty()) traceError = "no trace loaded";
    return -1;
  }
  for (;;) {
    if (listNext < listPackets.size()) {
      play_list_packet(listPackets[listNext++]);
      return kCommandPlayed;
    }
    calls.stop = Stop::None;
    const auto stop = [] { return calls.stop != Stop::None || listNext < listPackets.size(); };
    const trace::Player::Step step = isDump ? dumpPlayer.play_until(calls, stop) : player.play_until(calls, stop);
    if (step == trace::Player::Step::End) return 0;
    if (step == trace::Player::Step::Fault) {
      traceError = isDump ? dumpReader.error() : reader.error();
      traceLoaded = false;
      return -1;
    }
    if (calls.stop == Stop::Command) return kCommandPlayed;
    if (calls.stop == Stop::Blank) return 1;
  }
}

const char* const kOpNames[] = {
    "no-op", "fill", "flat triangle", "textured triangle", "flat quad", "textured quad", "Gouraud triangle",
    "Gouraud textured triangle", "Gouraud quad", "Gouraud textured quad", "line", "rectangle", "sprite",
    "8x8 sprite", "16x16 sprite", "copy", "image upload", "image download", "texture page", "texture window",
    "drawing area start", "drawing area end", "drawing offset", "mask setting",
};
static_assert(std::size(kOpNames) == size_t(Gp0Op::Mask) + 1);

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
  // A write of nothing may come with no bytes at all, which memcpy must not be given.
  if (count != 0) std::memcpy(reinterpret_cast<uint8_t*>(ram) + address, bytes, count);
  return 0;
}

void lumevo_display_list(uint32_t address) { api.dmaChain(ram, address); }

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
  // The lines the plugin shows, which a drawing area a little shorter than the display cuts.
  display = {d.startX, d.startY, d.width, d.height > 0 ? shown_height(d, drawState.areaRect.h) : d.height,
             d.is24Bit ? 1 : 0, d.interlace ? 1 : 0, displayState.interlaceField};
  return &display;
}

namespace {

uint8_t widen(uint32_t level5) { return uint8_t((level5 << 3) | (level5 >> 2)); }

void put_rgba(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = 255;
}

void put_psx(uint8_t* out, uint16_t p) {
  put_rgba(out, widen(PsxPixel::red(p)), widen(PsxPixel::green(p)), widen(PsxPixel::blue(p)));
}

// The console pixel of element `i` of the PSX plane, from its display-plane twin.
uint16_t console_pixel(size_t i) {
  const uint16_t p = psxVram[kDisplayPlaneOffset + i];
  return fillerSlots.displayType == Rgb565::displayType ? Rgb565::to_psx(p) : Rgb555::to_psx(p);
}

}  // namespace

uint32_t lumevo_pixel(uint32_t x, uint32_t y) {
  return console_pixel(size_t(y & (kLumevoVramHeight - 1)) * kLumevoVramWidth + (x & (kLumevoVramWidth - 1)));
}

const uint8_t* lumevo_picture() {
  const LumevoDisplay& d = *lumevo_display();
  const int32_t width = d.width > 0 && d.height > 0 ? d.width : 0, height = width ? d.height : 0;
  picture.assign(size_t(width) * size_t(height) * 4, 0);
  const uint8_t* plane = reinterpret_cast<const uint8_t*>(psxVram);
  constexpr int32_t rowBytes = kLumevoVramWidth * 2;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t row = (d.startY + y) & (kLumevoVramHeight - 1);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* out = &picture[(size_t(y) * size_t(width) + size_t(x)) * 4];
      if (d.is24Bit) {
        // Three bytes a pixel from the first 3-byte pixel shown, red first, wrapping in the row.
        const int32_t at = 3 * (shown_left_24(displayState.current) + x);
        const uint8_t* line = plane + size_t(row) * rowBytes;
        put_rgba(out, line[at % rowBytes], line[(at + 1) % rowBytes], line[(at + 2) % rowBytes]);
      } else {
        put_psx(out, console_pixel(size_t(row) * kLumevoVramWidth + size_t((d.startX + x) & (kLumevoVramWidth - 1))));
      }
    }
  }
  return picture.data();
}

const uint8_t* lumevo_vram_rgba() {
  for (size_t i = 0; i < size_t(kLumevoVramWidth) * kLumevoVramHeight; ++i) put_psx(&vramRgba[i * 4], console_pixel(i));
  return vramRgba.data();
}

const int32_t* lumevo_draw_state() {
  const DrawState& s = drawState;
  const int32_t out[10] = {s.areaLeft, s.areaTop, s.areaRight, s.areaBottom, s.texPageX,
                           s.texPageY, s.offsetX,  s.offsetY,   s.texMode,    s.blendMode};
  std::memcpy(drawStateOut, out, sizeof out);
  return drawStateOut;
}

int32_t lumevo_trace_load(const uint8_t* bytes, uint32_t size) {
  uint8_t* room = lumevo_trace_reserve(size);
  if (size != 0) std::memcpy(room, bytes, size);
  return lumevo_trace_check();
}

uint8_t* lumevo_trace_reserve(uint32_t size) {
  traceLoaded = false;
  traceBytes.assign(size, 0);
  return traceBytes.data();
}

namespace {

// What the page's header shows of the recording: its format and, for a dump, the
// information packets, one "name: value" line each.
void describe() {
  if (!isDump) {
    headerText = "format: Lumevo GPU trace version " + std::to_string(trace::kVersion) + "\n";
    return;
  }
  const gpudump::Summary& s = dumpReader.summary();
  headerText = s.form == gpudump::HeaderForm::Standard
                   ? "format: GPU dump version 1 revision " + std::to_string(s.revision) + "\n"
                   : std::string("format: GPU dump version 1 (DuckStation's header)\n");
  if (dumpReader.compression() != trace::Compression::None)
    headerText += std::string("compression: ") + trace::compression_name(dumpReader.compression()) + "\n";
  if (s.gpuVersion) {
    const char* name = gpudump::gpu_version_name(s.gpuVersion);
    headerText += "GPU: " + (*name ? std::string(name) : "unknown (" + std::to_string(s.gpuVersion) + ")") + "\n";
  }
  if (!s.gameId.empty()) headerText += "game ID: " + s.gameId + "\n";
  if (!s.videoFormat.empty()) headerText += "video format: " + s.videoFormat + "\n";
  for (const std::string& c : s.comments) headerText += "comment: " + c + "\n";
  if (s.fieldPackets)
    headerText += "interlace fields: " + std::to_string(s.fieldPackets) + " packets, the first field " +
                  std::to_string(s.firstField) + "\n";
}

// The check of the source just opened, and the player before its first record.
int32_t start_playing() {
  traceLoaded = isDump ? dumpReader.check(traceError) : reader.check(traceError);
  describe();
  player.restart();
  dumpPlayer.restart();
  atFrameStart = true;
  listPackets.clear();
  listNext = 0;
  return traceLoaded ? 0 : -1;
}

}  // namespace

int32_t lumevo_trace_check() {
  isDump = gpudump::format_of(traceBytes.data(), traceBytes.size()) == gpudump::Format::Dump;
  if (isDump)
    dumpReader.open(traceBytes.data(), traceBytes.size());
  else
    reader.open(traceBytes.data(), traceBytes.size());
  traceError.clear();
  return start_playing();
}

int32_t lumevo_trace_open(const char* path) {
  traceLoaded = false;
  std::vector<uint8_t>().swap(traceBytes);
  traceError.clear();
  gpudump::Format format = gpudump::Format::Unknown;
  if (!gpudump::sniff(path, format, traceError)) return -1;
  isDump = format == gpudump::Format::Dump;
  if (!(isDump ? dumpReader.open(path, traceError) : reader.open(path, traceError))) return -1;
  return start_playing();
}

const char* lumevo_trace_header() { return headerText.c_str(); }

const char* lumevo_trace_error() { return traceError.c_str(); }

double lumevo_trace_offset() { return double(isDump ? dumpReader.offset() : reader.offset()); }

int32_t lumevo_trace_resume() {
  if (isDump ? dumpReader.reposition() : reader.reposition()) return 0;
  traceError = isDump ? dumpReader.error() : reader.error();
  traceLoaded = false;
  return -1;
}

const LumevoRange* lumevo_scratch() {
  const SimScreen screen = SIM_Screen();
  scratch[0] = {uintptr_t(picture.data()), uint32_t(picture.size())};
  scratch[1] = {uintptr_t(vramRgba.data()), uint32_t(vramRgba.size())};
  scratch[2] = {uintptr_t(screen.pixels), uint32_t(screen.pitch) * uint32_t(screen.height)};
  return scratch;
}

uint32_t lumevo_scratch_count() { return uint32_t(std::size(scratch)); }

// Each frame's log starts with the frame: at the first command played after the blank that
// ended the one before, so that the last frame's log stays readable until then.
int32_t lumevo_trace_play_command() {
  if (atFrameStart) {
    frameSnapshots = 0;
    begin_frame_log();
  }
  const int32_t played = play();
  atFrameStart = played != kCommandPlayed;
  return played;
}

int32_t lumevo_trace_play_frame() {
  int32_t played;
  while ((played = lumevo_trace_play_command()) == kCommandPlayed) {
  }
  return played;
}

uint32_t lumevo_trace_frame_snapshots() { return frameSnapshots; }
uint32_t lumevo_trace_mismatches() { return mismatches; }

const uint32_t* lumevo_frame_words() { return frameWords.data(); }
const LumevoCommand* lumevo_frame_commands() { return frameCommands.data(); }
uint32_t lumevo_frame_command_count() { return uint32_t(frameCommands.size()); }
uint32_t lumevo_frame_overflow() { return frameOverflow; }
const uint32_t* lumevo_frame_counts() { return frameCounts; }

const char* lumevo_gp0_op_name(uint32_t op) { return op < std::size(kOpNames) ? kOpNames[op] : ""; }
uint32_t lumevo_gp0_op(uint32_t command) { return uint32_t(gp0_op(uint8_t(command))); }
