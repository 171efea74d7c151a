// The records of a trace as calls on a visitor, one at a time (player.h).
#include "tools/trace/player.h"

namespace trace {

// Each call makes at most one visitor call. A run of 3 port words is one record but three steps:
// `wordsLeft_` remembers the place between them, and `records_` rises only once.
Player::Step Player::step(Visitor& v) {
  for (;;) {
    if (wordsLeft_ > 0) {
      const uint32_t word = reader_.word();
      if (!reader_.error().empty()) return Step::Fault;
      --wordsLeft_;
      v.write_data(word);
      return Step::Played;
    }
    Record r;
    if (!reader_.next(r)) return reader_.error().empty() ? Step::End : Step::Fault;
    ++records_;
    switch (r.type) {
      case Type::Gp0Word: v.write_data(r.value); break;
      // Nothing has been played yet, so the loop goes round for the first word; an empty run falls
      // through to the next record.
      case Type::Gp0Words: wordsLeft_ = r.count; continue;
      case Type::Gp1Word: v.write_status(r.value); break;
      case Type::ReadData: v.read_data(r.value); break;
      case Type::ReadStatus: v.read_status(r.value); break;
      case Type::GetMode: v.get_mode(r.value); break;
      case Type::SetMode: v.set_mode(r.value); break;
      case Type::RamWrite: {
        // The address counts bytes, the image is held in words. The bytes land there before the
        // visitor hears of them, ready for a later list call.
        uint8_t* at = reinterpret_cast<uint8_t*>(ram_.data()) + r.value;
        reader_.bytes(at, r.count);
        if (!reader_.error().empty()) return Step::Fault;
        v.ram_write(r.value, at, r.count);
        break;
      }
      case Type::DmaChain: v.dma_chain(ram_.data(), r.value); break;
      case Type::VBlank:
        ++frames_;
        v.vblank();
        break;
      case Type::KeyDown: v.key_down(r.value); break;
      case Type::Modifiers: v.modifiers(uint8_t(r.value)); break;
    }
    return Step::Played;
  }
}

}  // namespace trace
