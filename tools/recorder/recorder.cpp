/*
 * Stands between the host and the plugin: each port call is forwarded through `api_` and, while
 * `writer_` exists, also encoded into the trace. Calls other than a GP0 word first run
 * `before_call`, which writes out the gathered GP0 words and then the waiting keys, so records
 * keep the order of arrival. A commit that fails or meets the limit ends in `stop`, which drops
 * `writer_`; that is why `writer_` is tested again after each step that may commit. `key_down` may
 * run on another thread and shares just `keys_` and `keysWaiting_` with the rest.
 */
#include "tools/recorder/recorder.h"

#include <algorithm>
#include <cstdio>

#include "GPU/display_list.h"
#include "platform/platform.h"

namespace recorder {

namespace {

// Keys waiting for the next call; more than a hand can press between two calls are dropped.
constexpr size_t kMaxWaitingKeys = 64;

bool plugin_key(uint32_t key) {
  return key == uint32_t(PLAT_VK_SPACE) || (key >= uint32_t(PLAT_VK_F5) && key <= uint32_t(PLAT_VK_F9));
}

}  // namespace

uint8_t held_modifiers() {
  return uint8_t((PLAT_KeyState(PLAT_VK_SHIFT) < 0 ? trace::kShift : 0) |
                 (PLAT_KeyState(PLAT_VK_CONTROL) < 0 ? trace::kCtrl : 0));
}

bool parse_limit(const std::string& text, uint64_t& bytes) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    // Tests before multiplying, so `value` cannot wrap. With `value` 1844674407370955161 a digit 5
    // gives exactly UINT64_MAX and passes; for a digit 6 the bound drops to 1844674407370955160
    // and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  bytes = value;
  return true;
}

std::string trace_name(uint32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "lumevo-%04u.trace", static_cast<unsigned>(n));
  return name;
}

Recorder::Recorder(const PluginExports& plugin, Services services) : api_(plugin), services_(std::move(services)) {}

// Writes nothing out: gathered GP0 words and waiting keys reach the trace through `shutdown`.
Recorder::~Recorder() = default;

int32_t Recorder::init() {
  const int32_t result = api_.init();
  // A repeated init while a trace is open goes on with that trace.
  if (result == 0 && !writer_) start();
  return result;
}

int32_t Recorder::shutdown() {
  if (writer_) {
    before_call();
    commit(true);
  }
  // The writer was built on `*sink_`, so it goes first.
  writer_.reset();
  sink_.reset();
  return api_.shutdown();
}

void Recorder::start() {
  name_.clear();
  gp0Run_.clear();
  modifiers_ = 0;
  // A limit that cannot be told is not taken for none: the user asked for one.
  limit_ = UINT64_MAX;
  if (services_.limit && !parse_limit(*services_.limit, limit_)) {
    refuse(std::string(kLimitVariable) + " is \"" + *services_.limit +
           "\", not a size in bytes (digits 0-9 only, at most " + std::to_string(UINT64_MAX) + ")");
    return;
  }
  // No trace is smaller than its header: a file within such a limit could not be read.
  if (limit_ < trace::kHeaderBytes) {
    refuse(std::string(kLimitVariable) + " is \"" + *services_.limit + "\", less than the " +
           std::to_string(trace::kHeaderBytes) + " bytes of a trace's header");
    return;
  }
  // `createNew` yields none for a name already taken, so the loop settles on the lowest free
  // number and never overwrites an earlier trace.
  for (uint32_t n = 1; n <= kLastNumber && !sink_; ++n) {
    sink_ = services_.createNew(trace_name(n));
    if (sink_) name_ = trace_name(n);
  }
  if (!sink_) {
    refuse("no trace file (" + trace_name(1) + " to " + trace_name(kLastNumber) +
           ") could be created in the current folder");
    return;
  }
  seenNodes_.assign(display_list::kRamWords / 8, 0);
  seenHeaders_.clear();
  writer_ = std::make_unique<trace::StreamWriter>(*sink_, limit_);
  // The header goes to the file at once, and it always fits the limit; a file that cannot
  // take it (a full disk) would be no trace at all, and is not left behind.
  if (writer_->commit() != trace::StreamWriter::Status::Ok || writer_->flush() != trace::StreamWriter::Status::Ok) {
    writer_.reset();
    // Closes the file before it is removed by name.
    sink_.reset();
    services_.remove(name_);
    refuse(name_ + " could not be written (is the disk full?), and was removed");
    name_.clear();
  }
}

void Recorder::refuse(const std::string& why) {
  services_.message("Lumevo could not start recording: " + why + ".\nThe game goes on without a recording.");
}

void Recorder::stop(const std::string& why) {
  // Read now, because the writer is gone by the time the message is put together.
  const uint64_t frames = writer_->frames();
  writer_.reset();
  sink_.reset();
  services_.message("Lumevo stopped recording: " + why + ".\nThe game goes on; " + name_ +
                    " holds what was recorded until then: " + std::to_string(frames) +
                    (frames == 1 ? " frame." : " frames."));
}

// Does nothing once the recording has stopped, so callers may commit without testing. Only the
// vertical blank and `shutdown` ask for a flush.
void Recorder::commit(bool flush) {
  if (!writer_) return;
  trace::StreamWriter::Status status = writer_->commit();
  if (flush && status == trace::StreamWriter::Status::Ok) status = writer_->flush();
  switch (status) {
    case trace::StreamWriter::Status::Ok: break;
    case trace::StreamWriter::Status::Limit:
      stop("the trace reached its size limit of " + std::to_string(limit_) + " bytes");
      break;
    case trace::StreamWriter::Status::WriteError: stop("the trace could not be written (is the disk full?)"); break;
  }
}

void Recorder::end_gp0_run() {
  if (gp0Run_.empty() || !writer_) return;
  if (gp0Run_.size() == 1) {
    writer_->gp0(gp0Run_[0]);
  } else {
    writer_->gp0(gp0Run_);
  }
  // Emptied before the commit, which may stop the recording.
  gp0Run_.clear();
  commit(false);
}

// Writes a record only when the state changes, and leaves the commit to the caller, whose next
// record goes with it.
void Recorder::note_modifiers(uint8_t bits) {
  if (bits == modifiers_ || !writer_) return;
  modifiers_ = bits;
  writer_->modifiers(bits);
}

void Recorder::before_call() {
  end_gp0_run();
  std::vector<Key> keys;
  {
    std::lock_guard<std::mutex> hold(keysLock_);
    // Takes the keys out under the lock and encodes them after releasing it. A commit below may
    // show a message box, and a key-down delivered meanwhile must be able to take the lock.
    keys.swap(keys_);
    keysWaiting_.store(false, std::memory_order_relaxed);
  }
  for (const Key& k : keys) {
    if (!writer_) break;
    note_modifiers(k.modifiers);
    writer_->key_down(k.key);
    commit(false);
  }
}

void Recorder::key_down(uint32_t key) {
  if (!plugin_key(key)) return;
  const uint8_t bits = services_.modifiers();
  std::lock_guard<std::mutex> hold(keysLock_);
  // A 65th waiting key is dropped; the flag set below still holds, as the list is then full.
  if (keys_.size() < kMaxWaitingKeys) keys_.push_back(Key{key, bits});
  keysWaiting_.store(true, std::memory_order_relaxed);
}

void Recorder::write_data(uint32_t word) {
  // A key that came before the word is recorded before it.
  if (keysWaiting_.load(std::memory_order_relaxed)) before_call();
  if (writer_) {
    gp0Run_.push_back(word);
    // Closes a full run, so no record exceeds the format's word count.
    if (gp0Run_.size() == trace::kMaxWordsPerRecord) end_gp0_run();
  }
  api_.writeData(word);
}

uint32_t Recorder::read_data() {
  before_call();
  // The plugin answers first, since the record holds the value it returned.
  const uint32_t value = api_.readData();
  if (writer_) {
    writer_->read_data(value);
    commit(false);
  }
  return value;
}

void Recorder::write_status(uint32_t word) {
  before_call();
  if (writer_) {
    writer_->gp1(word);
    commit(false);
  }
  api_.writeStatus(word);
}

uint32_t Recorder::read_status() {
  before_call();
  const uint32_t value = api_.readStatus();
  if (writer_) {
    writer_->read_status(value);
    commit(false);
  }
  return value;
}

uint32_t Recorder::get_mode() {
  before_call();
  const uint32_t value = api_.getMode();
  if (writer_) {
    writer_->get_mode(value);
    commit(false);
  }
  return value;
}

void Recorder::set_mode(uint32_t mode) {
  before_call();
  if (writer_) {
    writer_->set_mode(mode);
    commit(false);
  }
  api_.setMode(mode);
}

// Captures the list before the plugin runs it, with the RAM writes ahead of the chain record so
// that a replay finds the words in place. With a null `ram` just the address is recorded.
int32_t Recorder::dma_chain(uint32_t* ram, uint32_t address) {
  before_call();
  if (writer_) {
    // The words of each node the walk visits, once per list: the header and the words it
    // counts, in two pieces where they run past the image's end.
    if (ram) {
      display_list::walk(ram, address, [&](const display_list::Node& node) {
        // One bit per RAM word: header 13 is bit 5 of byte 1.
        uint8_t& seen = seenNodes_[node.header / 8];
        const uint8_t bit = uint8_t(1u << (node.header % 8));
        if (seen & bit) return;
        seen |= bit;
        seenHeaders_.push_back(node.header);
        const uint32_t words = node.count + 1;
        // For a header at `kRamWords - 2` with a count of 4, `words` is 5: 2 go to the end of the
        // image and the other 3 to address 0.
        const uint32_t first = std::min(words, display_list::kRamWords - node.header);
        writer_->ram_write(node.header * 4, ram + node.header, first * 4);
        if (first < words) writer_->ram_write(0, ram, (words - first) * 4);
      });
      // Clears just the bytes this list touched, not the whole bitmap; every bit set in them
      // belongs to this list.
      for (uint32_t header : seenHeaders_) seenNodes_[header / 8] = 0;
      seenHeaders_.clear();
    }
    writer_->dma_chain(address);
    commit(false);
  }
  return api_.dmaChain(ram, address);
}

void Recorder::update_lace() {
  before_call();
  if (writer_) {
    // Sampled at each blank, so a SHIFT or CTRL change without a plugin key is recorded too.
    note_modifiers(services_.modifiers());
    writer_->vblank();
    commit(true);
  }
  api_.updateLace();
}

}  // namespace recorder
