// The walk over a display list in the host's image of console RAM. One definition of its
// rules, followed by the plugin's GPUdmaChain to draw a list and by the recorder to capture
// the words a list's walk reads. Node and word addresses wrap inside the 2 MiB image, as the
// console's own RAM mirrors; a list ends at a link of 0 or of the end marker, or after
// kMaxNodes nodes, so that a list linked back on itself ends as well.
#pragma once

#include <cstdint>

namespace display_list {

constexpr uint32_t kRamBytes = 2u * 1024 * 1024;
constexpr uint32_t kRamWords = kRamBytes / 4;
constexpr uint32_t kWordMask = kRamWords - 1;  // word index within the image
constexpr uint32_t kEnd = 0xFFFFFF;
constexpr uint32_t kMaxNodes = 80000;

// One node: the word index of its header, and the number of words that follow it (the
// header's top byte).
struct Node {
  uint32_t header;
  uint32_t count;
};

// The word index `i` words after `word`, wrapped inside the image.
constexpr uint32_t word_after(uint32_t word, uint32_t i) { return (word + i) & kWordMask; }

// Calls visit(node) for each node of the list at byte address `address`, in the order of
// the walk.
template <class Visit>
void walk(const uint32_t* ram, uint32_t address, Visit&& visit) {
  uint32_t node = address;
  for (uint32_t visited = 0;;) {
    const uint32_t header = (node >> 2) & kWordMask;
    const uint32_t word = ram[header];
    visit(Node{header, word >> 24});
    const uint32_t next = word & 0xFFFFFF;
    ++visited;
    if (next == 0 || next == kEnd || visited >= kMaxNodes) return;
    node = next;
  }
}

// Calls packet(pos, command, size) for each command packet of the list at byte address
// `address`, in the order of the walk: `pos` the word index of its first word, `size` its
// length in words as sizeOf(command) gives it. A word whose byte starts no command
// (size 0) is passed over; a packet that does not fit in what is left of its node's word
// count ends that node unexecuted, so the 8-bit count never wraps.
template <class SizeOf, class Packet>
void walk_packets(const uint32_t* ram, uint32_t address, SizeOf&& sizeOf, Packet&& packet) {
  walk(ram, address, [&](const Node& node) {
    uint32_t count = node.count;
    uint32_t pos = word_after(node.header, 1);
    while (count != 0) {
      const uint8_t command = uint8_t(ram[pos] >> 24);
      const uint32_t size = sizeOf(command);
      if (size == 0) {
        pos = word_after(pos, 1);
        --count;
        continue;
      }
      if (size > count) break;
      packet(pos, command, size);
      pos = word_after(pos, size);
      count -= size;
    }
  });
}

}  // namespace display_list

