#include "tools/recorder/trace_compare.h"

#include <cstdio>
#include <deque>

#include "GPU/display_list.h"
#include "tools/trace/player.h"

namespace recorder {

namespace {

// One call as a replay makes it; a word a display list's walk read follows its list.
struct Event {
  int type;  // a trace::Type, or kWalked
  uint32_t value;
  bool operator==(const Event&) const = default;
};
constexpr int kWalked = 0;

// The events of a trace in order, played call by call: memory is the RAM image the lists
// walk and the events of one call, whatever the trace's length.
class Events : trace::Visitor {
 public:
  explicit Events(trace::Reader& reader) : player_(reader) {}

  // False at the end of the trace or on a fault (then the reader's error() is set).
  bool next(Event& e) {
    while (pending_.empty()) {
      if (player_.step(*this) != trace::Player::Step::Played) return false;
    }
    e = pending_.front();
    pending_.pop_front();
    return true;
  }

 private:
  void add(trace::Type type, uint32_t value) { pending_.push_back({int(type), value}); }
  void write_data(uint32_t word) override { add(trace::Type::Gp0Word, word); }
  void write_status(uint32_t word) override { add(trace::Type::Gp1Word, word); }
  void read_data(uint32_t seen) override { add(trace::Type::ReadData, seen); }
  void read_status(uint32_t seen) override { add(trace::Type::ReadStatus, seen); }
  void get_mode(uint32_t seen) override { add(trace::Type::GetMode, seen); }
  void set_mode(uint32_t mode) override { add(trace::Type::SetMode, mode); }
  void dma_chain(uint32_t* ram, uint32_t address) override {
    add(trace::Type::DmaChain, address);
    display_list::walk(ram, address, [&](const display_list::Node& node) {
      for (uint32_t i = 0; i <= node.count; ++i)
        pending_.push_back({kWalked, ram[display_list::word_after(node.header, i)]});
    });
  }
  void vblank() override { add(trace::Type::VBlank, 0); }
  void key_down(uint32_t key) override { add(trace::Type::KeyDown, key); }
  void modifiers(uint8_t bits) override {
    if (bits != modifiers_) add(trace::Type::Modifiers, bits);
    modifiers_ = bits;
  }

  trace::Player player_;
  std::deque<Event> pending_;
  uint8_t modifiers_ = 0;
};

// A call as the replay would make it: the record's name and its value in hex (a blank has
// none), or a word a display list walked.
std::string describe(bool present, const Event& e) {
  if (!present) return "the end";
  if (e.type == int(trace::Type::VBlank)) return trace::type_name(trace::Type::VBlank);
  char value[16];
  std::snprintf(value, sizeof value, "0x%08x", static_cast<unsigned>(e.value));
  if (e.type == kWalked) return std::string("word ") + value + " walked by the display list";
  return std::string(trace::type_name(trace::Type(e.type))) + " " + value;
}

}  // namespace

bool same_traffic(trace::Reader& a, trace::Reader& b, std::string& difference) {
  Events ea(a), eb(b);
  for (uint64_t i = 0;; ++i) {
    Event x{}, y{};
    const bool hasX = ea.next(x), hasY = eb.next(y);
    if (!a.error().empty() || !b.error().empty()) {
      difference = !a.error().empty() ? a.error() : b.error();
      return false;
    }
    if (!hasX && !hasY) return true;
    if (hasX != hasY || !(x == y)) {
      difference = "call " + std::to_string(i) + ": " + describe(hasX, x) + " against " + describe(hasY, y);
      return false;
    }
  }
}

}  // namespace recorder
