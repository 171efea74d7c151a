// The one player of GPU traces: the records become the calls a host makes of the plugin, made
// on a visitor that says what each call does (the exports for a replay, counting for the
// summary, logging for the inspector, events for a comparison). A display list's RAM writes
// land in the player's image of the console RAM, which the list calls are given.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/trace/trace.h"

namespace trace {

// The calls of a host on the plugin, as a recording asks for them. Each does nothing unless
// the visitor gives it a meaning. The reads carry the value the recording saw.
class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void write_data(uint32_t /*word*/) {}
  virtual void write_status(uint32_t /*word*/) {}
  virtual void read_data(uint32_t /*seen*/) {}
  // A data read whose answer the recording does not hold (a GPU dump's reads): made, with
  // nothing to compare.
  virtual void read_unseen() {}
  virtual void read_status(uint32_t /*seen*/) {}
  virtual void get_mode(uint32_t /*seen*/) {}
  virtual void set_mode(uint32_t /*mode*/) {}
  // `count` bytes now at `bytes`, byte `address` of the RAM image.
  virtual void ram_write(uint32_t /*address*/, const uint8_t* /*bytes*/, uint32_t /*count*/) {}
  // A display list at byte `address` of the RAM image `ram`.
  virtual void dma_chain(uint32_t* /*ram*/, uint32_t /*address*/) {}
  virtual void vblank() {}  // GPUupdateLace
  virtual void key_down(uint32_t /*key*/) {}
  virtual void modifiers(uint8_t /*bits*/) {}
};

// Plays a checked reader's records one call at a time, so that a caller can stop after any
// call (a frame, a command, a condition of its own) and go on later from there: the place
// inside a record of several words is the player's.
class Player {
 public:
  enum class Step { Played, End, Fault };

  // The reader stands where playing starts (after check() or rewind(), the first record).
  explicit Player(Reader& reader) : reader_(reader), ram_(kRamBytes / 4, 0) {}

  // One call on `v` (Played), or the end of the trace, or a fault (the reader's error()).
  Step step(Visitor& v);
  // Calls until `stop()` holds after one (then Played), or to the end or a fault.
  template <class Stop>
  Step play_until(Visitor& v, Stop&& stop) {
    for (;;) {
      const Step s = step(v);
      if (s != Step::Played || stop()) return s;
    }
  }
  // Up to and including the next vertical blank.
  Step play_frame(Visitor& v) {
    const uint64_t before = frames_;
    return play_until(v, [&] { return frames_ != before; });
  }
  Step play_all(Visitor& v) {
    return play_until(v, [] { return false; });
  }

  // For a reader moved back before its first record: the place inside a record is dropped
  // (the RAM image stays, as a console's RAM does).
  void restart() {
    wordsLeft_ = 0;
    records_ = 0;
    frames_ = 0;
  }

  // The index, from 0, of the record the last call came from.
  uint64_t record() const { return records_ - 1; }
  // The vertical blanks played.
  uint64_t frames() const { return frames_; }
  uint32_t* ram() { return ram_.data(); }
  const Reader& reader() const { return reader_; }

 private:
  Reader& reader_;
  std::vector<uint32_t> ram_;
  uint32_t wordsLeft_ = 0;  // of the current GP0-words record
  uint64_t records_ = 0, frames_ = 0;
};

}  // namespace trace
