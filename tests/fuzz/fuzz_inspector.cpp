// The trace inspector's player on arbitrary files, as the page plays a user's trace: the
// trace checked, then played command by command to its end, with the frame's command log
// read after every command, and the pictures the page shows built at the end. A trace the
// check accepts plays to its end without a fault, and the log is always whole: one entry for
// each command played (until the words are full), the entries following each other, each
// with the words of one packet. A trace whose display lists would cost more than the bounds
// below is passed over (list_work.h): the rest of a trace is bounded by its length.
//
// The core lives for the whole process, so each input is followed by a trace that ends any
// command or upload left open and by a reset of the port state, the drawing state and the
// RAM image: every input starts alike.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GPU/display_state.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "platform/sim/sim.h"
#include "tests/fuzz/list_work.h"
#include "tests/port_state.h"
#include "tools/inspector/core_api.h"
#include "tools/trace/trace.h"

namespace {

struct Start {
  DrawState draw;
  DisplayState display;
  std::vector<uint8_t> settle;
};

const Start& start() {
  static const Start s = [] {
    SIM_SetMessageBoxEcho(false);
    if (lumevo_core_start() != 0) std::abort();
    trace::Writer w;
    w.gp1(0x04000000u);  // no upload takes the words
    w.set_mode(0);
    w.gp0(std::vector<uint32_t>(kMaxPacketWords, 0));  // the rest of any packet begun, then dropped words
    w.modifiers(0);
    return Start{drawState, displayState, w.bytes()};
  }();
  return s;
}

// Under the sanitizers each packet of a list costs a microsecond or two (played as a list
// of its own, and logged), and each word a walk looks up a few tens of nanoseconds (in the
// core's walk and in the reckoning below): at either bound, a few seconds for all the lists
// of a trace.
constexpr uint64_t kListPacketBound = uint64_t(1) << 22;
constexpr uint64_t kListStepBound = uint64_t(1) << 27;

// The work of the trace's display lists, each walked over the RAM image as the trace has
// written it by then (zeroed at first, as the core's is for every input).
ListWork list_work(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> ram(trace::kRamBytes / 4);
  std::fill(ram.begin(), ram.end(), 0u);
  ListWork work;
  trace::Reader reader;
  reader.open(data, size);
  std::string error;
  if (!reader.check(error)) return work;
  trace::Record r;
  while (reader.next(r)) {
    if (r.type == trace::Type::RamWrite) reader.bytes(reinterpret_cast<uint8_t*>(ram.data()) + r.value, r.count);
    if (r.type == trace::Type::DmaChain) add_list_work(ram.data(), r.value, work);
  }
  return work;
}

constexpr int32_t kCommandPlayed = 2;  // lumevo_trace_play_command: one command, the frame goes on

// The frame's log as far as it has been checked. Each entry is checked once, when the command
// that adds it has been played, against where the one before it ended: a frame of 80 000 list
// packets is checked in as many steps, not in 80 000 walks over the log. Each command played
// adds one entry, or one to the overflow once the words are full, and nothing else adds any,
// so the log's length says which entries are new and that none was lost or taken back.
struct LogCheck {
  uint32_t played = 0;  // commands played since the frame began
  uint32_t checked = 0;
  uint32_t next = 0;    // where the next entry's words begin
};

// One entry, where the one before it ended: `next` moves past its words.
void check_entry(const LumevoCommand& e, uint32_t& next) {
  if (e.first != next || e.words < 1 || e.words > uint32_t(kMaxPacketWords) || e.source > 2 ||
      lumevo_gp0_op_name(e.op)[0] == 0)
    std::abort();
  next += e.words;
  if (next > kLumevoFrameWordsMax) std::abort();
}

void check_log(LogCheck& log) {
  const uint32_t count = lumevo_frame_command_count();
  if (count < log.checked || count + lumevo_frame_overflow() != log.played) std::abort();
  const LumevoCommand* c = lumevo_frame_commands();
  for (; log.checked < count; ++log.checked) check_entry(c[log.checked], log.next);
}

// At a frame's end, where the page reads its log whole, the entries once more from the first:
// one changed after it was checked shows here, at a cost of one pass per frame.
void check_whole_log(const LogCheck& log) {
  const LumevoCommand* c = lumevo_frame_commands();
  uint32_t next = 0;
  for (uint32_t i = 0; i < log.checked; ++i) check_entry(c[i], next);
  if (next != log.next) std::abort();
}

// A trace just loaded: its first command played begins a frame's log, as does the first
// after each blank (the log before it stays readable until then, and is checked as it stands
// after the blank, and after the end).
void play_to_end() {
  LogCheck log;
  for (;;) {
    const int32_t played = lumevo_trace_play_command();
    if (played < 0) std::abort();
    log.played += played == kCommandPlayed;
    check_log(log);
    if (played == kCommandPlayed) continue;
    check_whole_log(log);
    if (played == 0) return;
    log = LogCheck{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Start& s = start();
  static const std::vector<uint8_t> zeros(trace::kRamBytes, 0);
  const ListWork work = list_work(data, size);
  const bool bounded = work.steps <= kListStepBound && work.packets <= kListPacketBound &&
                       work.copied + work.drawn <= kListPixelBound;
  if (bounded && lumevo_trace_load(data, uint32_t(size)) == 0) {
    play_to_end();
    (void)lumevo_picture();
    (void)lumevo_vram_rgba();
  }
  if (lumevo_trace_load(s.settle.data(), uint32_t(s.settle.size())) != 0) std::abort();
  play_to_end();
  reset_ports();
  drawState = s.draw;
  displayState = s.display;
  lumevo_ram_write(0, zeros.data(), uint32_t(zeros.size()));
  return 0;
}
