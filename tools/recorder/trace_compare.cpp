#include "tools/recorder/trace_compare.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "GPU/display_list.h"

namespace recorder {

namespace {

// One call as a replay makes it; a word a display list's walk read follows its list.
struct Event {
  int type;  // a trace::Type, or kWalked
  uint32_t value;
  bool operator==(const Event&) const = default;
};
constexpr int kWalked = 0;

// The events of a trace in order, read record by record: memory is the RAM image the lists
// walk and the events of one record, whatever the trace's length.
class Events {
 public:
  explicit Events(trace::Reader& reader) : reader_(reader), ram_(display_list::kRamWords, 0) {}

  // False at the end of the trace or on a fault (then the reader's error() is set).
  bool next(Event& e) {
    while (pending_.empty()) {
      if (!read_record()) return false;
    }
    e = pending_.front();
    pending_.pop_front();
    return true;
  }

 private:
  bool read_record() {
    trace::Record r;
    if (!reader_.next(r)) return false;
    switch (r.type) {
      case trace::Type::Gp0Words:
        for (uint32_t k = 0; k < r.count; ++k) pending_.push_back({int(trace::Type::Gp0Word), reader_.word()});
        break;
      case trace::Type::RamWrite:
        reader_.bytes(reinterpret_cast<uint8_t*>(ram_.data()) + r.value, r.count);
        break;
      case trace::Type::DmaChain:
        pending_.push_back({int(r.type), r.value});
        display_list::walk(ram_.data(), r.value, [&](const display_list::Node& node) {
          for (uint32_t i = 0; i <= node.count; ++i)
            pending_.push_back({kWalked, ram_[display_list::word_after(node.header, i)]});
        });
        break;
      case trace::Type::Modifiers:
        if (r.value != modifiers_) pending_.push_back({int(r.type), r.value});
        modifiers_ = uint8_t(r.value);
        break;
      default: pending_.push_back({int(r.type), r.value}); break;
    }
    return true;
  }

  trace::Reader& reader_;
  std::vector<uint32_t> ram_;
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
