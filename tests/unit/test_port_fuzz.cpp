// Random word streams and random display lists through the ports. Run under the sanitizers,
// any read or write outside the video memory, the host's RAM image or a table fails the run.
#include "tests/unit/test_support.h"

#include <random>

namespace {

class PortFuzz : public ::testing::Test {
 protected:
  void SetUp() override { open_core(15); }
  void TearDown() override { close_core(); }

  // Keeps the assembler's invariants after every step.
  static void check_invariants() {
    ASSERT_GE(ports.commandPacket.expected, 0);
    ASSERT_LE(ports.commandPacket.expected, kMaxPacketWords);
    ASSERT_LT(ports.commandPacket.collected, kMaxPacketWords);
    ASSERT_TRUE(ports.commandPacket.expected != 0 || ports.commandPacket.collected == 0);
  }
};

// Words weighted toward accepted commands, with every kind of operand, including sizes and
// positions at and beyond every edge.
uint32_t random_word(std::mt19937& rng) {
  static constexpr uint32_t kCommands[] = {0x02, 0x20, 0x2C, 0x3C, 0x40, 0x48, 0x60, 0x64, 0x74, 0x7C,
                                           0x80, 0xA0, 0xC0, 0xE1, 0xE3, 0xE4, 0xE5, 0x00, 0xFF};
  static constexpr uint32_t kEdges[] = {0x00000000, 0xFFFFFFFF, 0x80008000, 0x7FFF7FFF, 0x03FF01FF,
                                        0x04000200, 0x00010001, 0x01FF03FF, 0xFFFF0000, 0x0000FFFF};
  switch (rng() % 4) {
    case 0: return (kCommands[rng() % std::size(kCommands)] << 24) | (rng() & 0xFFFFFF);
    case 1: return kEdges[rng() % std::size(kEdges)];
    case 2: return rng() & 0x01FF03FF;
    default: return rng();
  }
}

TEST_F(PortFuzz, RandomWordStreamsThroughTheDataPort) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 2000; ++i) {
      const uint32_t choice = rng() % 64;
      if (choice == 0) GPUsetMode(rng() % 5);
      else if (choice < 8) GPUreadData();
      else GPUwriteData(random_word(rng));
      check_invariants();
    }
    if (round % 50 == 0) GPUEMU_SetDispType(round % 100 ? 16 : 15);
  }
}

TEST_F(PortFuzz, RandomDisplayListsWithRandomAddresses) {
  std::mt19937 rng(777);
  HostRam ram;
  for (int round = 0; round < 20; ++round) {
    // Fill the image with list-shaped garbage: headers whose links are random, 0, the end
    // marker or beyond the image, and words that are mostly commands.
    for (uint32_t i = 0; i < kHostRamWords; ++i) {
      const uint32_t r = rng();
      if (r % 16 == 0) {
        static constexpr uint32_t kLinks[] = {0x000000, 0xFFFFFF, 0x1FFFFC, 0x200000, 0xFFFFFC, 0x000004};
        const uint32_t link = (r & 0x100) ? kLinks[(r >> 9) % std::size(kLinks)] : (rng() & 0xFFFFFF);
        ram.data()[i] = (rng() & 0xFF000000u) | link;
      } else {
        ram.data()[i] = random_word(rng);
      }
    }
    pacing.skipKeyFlag = round % 3 == 0;
    pacing.FrameSkipState = int(rng() % 3);
    const uint32_t start = (round % 4 == 0) ? 0xFFFFFFFFu - (rng() & 0xFF) : rng();
    EXPECT_EQ(GPUdmaChain(ram.data(), start), 0);
    // The port still works after whatever the list left behind.
    for (int i = 0; i < 200; ++i) {
      GPUwriteData(random_word(rng));
      GPUreadData();
    }
    check_invariants();
  }
}

TEST_F(PortFuzz, LongestPossibleListWalkStaysInside) {
  // Every node full (255 words) and linked on to the next; the walk stops at its node limit.
  HostRam ram;
  for (uint32_t a = 0; a < kHostRamBytes; a += 1024) {
    ram.at(a) = (255u << 24) | ((a + 1024) % kHostRamBytes);
    for (uint32_t w = 1; w < 256; ++w) ram.at(a + 4 * w) = 0xE5000000u | w;
  }
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x1FFC00), 0);
  EXPECT_EQ(drawState.offsetX, 255);
  gp0_offset(std::array<uint32_t, 1>{0xE5000000u}.data());
}

}  // namespace
