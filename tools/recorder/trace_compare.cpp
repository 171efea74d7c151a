#include "tools/recorder/trace_compare.h"

#include <cstring>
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

std::vector<Event> events(const trace::Trace& t) {
  std::vector<Event> out;
  std::vector<uint32_t> ram(display_list::kRamWords, 0);
  uint8_t modifiers = 0;
  for (const trace::Record& r : t.records) {
    switch (r.type) {
      case trace::Type::Gp0Words:
        for (uint32_t k = 0; k < r.count; ++k) out.push_back({int(trace::Type::Gp0Word), t.word(r, k)});
        break;
      case trace::Type::RamWrite:
        std::memcpy(reinterpret_cast<uint8_t*>(ram.data()) + r.value, t.bytes(r), r.count);
        break;
      case trace::Type::DmaChain:
        out.push_back({int(r.type), r.value});
        display_list::walk(ram.data(), r.value, [&](const display_list::Node& node) {
          for (uint32_t i = 0; i <= node.count; ++i)
            out.push_back({kWalked, ram[display_list::word_after(node.header, i)]});
        });
        break;
      case trace::Type::Modifiers:
        if (r.value != modifiers) out.push_back({int(r.type), r.value});
        modifiers = uint8_t(r.value);
        break;
      default: out.push_back({int(r.type), r.value}); break;
    }
  }
  return out;
}

std::string describe(const std::vector<Event>& e, size_t i) {
  if (i >= e.size()) return "the end";
  return (e[i].type == kWalked ? std::string("walked word") : "record type " + std::to_string(e[i].type)) + " value " +
         std::to_string(e[i].value);
}

}  // namespace

bool same_traffic(const trace::Trace& a, const trace::Trace& b, std::string& difference) {
  const std::vector<Event> ea = events(a), eb = events(b);
  size_t i = 0;
  while (i < ea.size() && i < eb.size() && ea[i] == eb[i]) ++i;
  if (i == ea.size() && i == eb.size()) return true;
  difference = "call " + std::to_string(i) + ": " + describe(ea, i) + " against " + describe(eb, i);
  return false;
}

}  // namespace recorder
