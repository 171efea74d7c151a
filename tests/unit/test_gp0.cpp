// The command table, the data-port packet assembler, the display-list walker and frame skip.
#include "tests/unit/test_support.h"

namespace {

class Gp0Test : public ::testing::Test {
 protected:
  void SetUp() override { open_core(15); }
  void TearDown() override { close_core(); }
};

using Calls = std::vector<HandlerProbe::Call>;
Calls& calls() { return HandlerProbe::calls(); }

TEST(Gp0Table, PacketSizeOfEveryCommandByte) {
  struct Range {
    int first, last, size;
  } ranges[] = {
      {0x00, 0x01, 0}, {0x02, 0x02, 3}, {0x03, 0x1F, 0}, {0x20, 0x23, 4}, {0x24, 0x27, 7},
      {0x28, 0x2B, 5}, {0x2C, 0x2F, 9}, {0x30, 0x33, 6}, {0x34, 0x37, 9}, {0x38, 0x3B, 8},
      {0x3C, 0x3F, 12}, {0x40, 0x43, 3}, {0x44, 0x47, 0}, {0x48, 0x4B, 5}, {0x4C, 0x4F, 6},
      {0x50, 0x53, 4}, {0x54, 0x57, 0}, {0x58, 0x5B, 7}, {0x5C, 0x5F, 9}, {0x60, 0x60, 3},
      {0x61, 0x63, 3}, {0x64, 0x67, 4}, {0x68, 0x6B, 2}, {0x6C, 0x6F, 0}, {0x70, 0x73, 2},
      {0x74, 0x77, 3}, {0x78, 0x7B, 2}, {0x7C, 0x7F, 3}, {0x80, 0x80, 4}, {0x81, 0x9F, 0},
      {0xA0, 0xA0, 3}, {0xA1, 0xBF, 0}, {0xC0, 0xC0, 3}, {0xC1, 0xE0, 0}, {0xE1, 0xE6, 1},
      {0xE7, 0xFF, 0},
  };
  int covered = 0;
  for (const Range& r : ranges)
    for (int c = r.first; c <= r.last; ++c, ++covered) {
      EXPECT_EQ(gp0_packet_words(uint8_t(c)), r.size) << std::hex << c;
      EXPECT_NE(gp0CommandTable.handler[c], nullptr) << std::hex << c;
    }
  EXPECT_EQ(covered, 256);
}

TEST(Gp0Table, SkipSafeCommands) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = c == 0x02 || c == 0x80 || c == 0xA0 || c == 0xC0 || (c >= 0xE1 && c <= 0xE6);
    EXPECT_EQ(gp0_skip_safe(uint8_t(c)), expected) << std::hex << c;
  }
}

// --- The data port ---------------------------------------------------------------------

TEST_F(Gp0Test, StrayWordsOfUnacceptedCommandsAreDropped) {
  HandlerProbe probe({0x20});
  for (uint32_t w : {0x00000000u, 0x01FFFFFFu, 0x44000000u, 0xE7000000u, 0xFF123456u}) {
    GPUwriteData(w);
    EXPECT_EQ(ports.commandPacket.expected, 0) << std::hex << w;
  }
  // The next accepted command starts a packet of its own.
  for (uint32_t w : {0x20112233u, 0x00010001u, 0x00020002u, 0x00030003u}) GPUwriteData(w);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words[0], 0x20112233u);
}

TEST_F(Gp0Test, PacketIsAssembledAcrossWordsAndRunsOnItsLastWord) {
  HandlerProbe probe({0x20, 0xE1});
  const uint32_t words[] = {0x20FF0000u, 0xE1000010u, 0x02000020u, 0xA0000030u};
  for (int i = 0; i < 3; ++i) {
    GPUwriteData(words[i]);
    EXPECT_TRUE(calls().empty()) << "continuation words are never read as commands";
  }
  GPUwriteData(words[3]);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].command, 0x20);
  EXPECT_EQ(calls()[0].words, std::vector<uint32_t>(std::begin(words), std::end(words)));
  EXPECT_EQ(ports.commandPacket.expected, 0);
  EXPECT_EQ(ports.commandPacket.collected, 0);
}

TEST_F(Gp0Test, LargestPacketFillsTheBuffer) {
  HandlerProbe probe({0x3C});
  GPUwriteData(0x3C000000u);
  for (uint32_t i = 1; i < 12; ++i) GPUwriteData(i);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words.size(), 12u);
  EXPECT_EQ(calls()[0].words[11], 11u);
}

TEST_F(Gp0Test, OneWordCommandsRunAtOnce) {
  HandlerProbe probe({0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6});
  for (uint32_t c = 0xE1; c <= 0xE6; ++c) {
    GPUwriteData(c << 24);
    ASSERT_EQ(calls().size(), c - 0xE0);
    EXPECT_EQ(calls().back().command, c);
  }
}

TEST_F(Gp0Test, ConsumedCommandsEatTheirWords) {
  // 0x48 takes 5 words and draws nothing; the word after them is a command again.
  HandlerProbe probe({0x48, 0xE5});
  for (uint32_t w : {0x48000000u, 0xE5000001u, 0xE5000002u, 0xE5000003u, 0xE5000004u}) GPUwriteData(w);
  GPUwriteData(0xE5000005u);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].command, 0x48);
  EXPECT_EQ(calls()[1].words[0], 0xE5000005u);
}

TEST_F(Gp0Test, EveryWordBecomesTheLastDataWord) {
  GPUwriteData(0x20000000u);
  EXPECT_EQ(GPUreadData(), 0x20000000u);
  GPUwriteData(0x00000000u);
  EXPECT_EQ(GPUreadData(), 0u);
}

// --- Display lists ---------------------------------------------------------------------

TEST_F(Gp0Test, EmptyNodeWithEndMarkerRunsNothing) {
  HandlerProbe probe({0xE1});
  HostRam ram;
  ram.node(0x100, 0xFFFFFF, {});
  ram.at(0x104) = 0xE1000000u;  // behind the node: its count is 0
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x100), 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Gp0Test, ListPacketsRunInPlaceAndNodesFollowTheirLinks) {
  HandlerProbe probe({0x20, 0x48, 0xE1});
  HostRam ram;
  ram.node(0x1000, 0x2000, {0x20000001u, 1, 2, 3, 0x00000000u, 0x48000000u, 0, 0, 0, 0});
  ram.node(0x2000, 0xFFFFFF, {0xE1000002u});
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x1000), 0);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].command, 0x20);
  EXPECT_EQ(calls()[0].where, ram.data() + 0x1004 / 4) << "list packets are not copied";
  EXPECT_EQ(calls()[1].command, 0x48);
  EXPECT_EQ(calls()[1].where, ram.data() + 0x1018 / 4);
  EXPECT_EQ(calls()[2].words[0], 0xE1000002u);
  // The port's assembler is neither used nor changed by a list.
  EXPECT_EQ(ports.commandPacket.expected, 0);
}

TEST_F(Gp0Test, ListDoesNotDisturbAnOpenPortPacket) {
  HandlerProbe probe({0x20, 0xE1});
  HostRam ram;
  ram.node(0x40, 0xFFFFFF, {0xE1000000u});
  GPUwriteData(0x20000000u);
  GPUwriteData(1);
  GPUdmaChain(ram.data(), 0x40);
  GPUwriteData(2);
  GPUwriteData(3);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].command, 0xE1);
  EXPECT_EQ(calls()[1].words, (std::vector<uint32_t>{0x20000000u, 1, 2, 3}));
}

TEST_F(Gp0Test, SelfLinkedNodeEndsAfterEightyThousandVisits) {
  HandlerProbe probe({0xE1});
  HostRam ram;
  ram.node(0x800, 0x800, {0xE1000000u});
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x800), 0);
  EXPECT_EQ(calls().size(), 80000u);
}

TEST_F(Gp0Test, NextAddressZeroEndsTheListButTheFirstNodeMayBeAtZero) {
  HandlerProbe probe({0xE1});
  HostRam ram;
  ram.node(0x0, 0x10, {0xE1000000u});
  ram.node(0x10, 0x0, {0xE1000001u});
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x10), 0);
  ASSERT_EQ(calls().size(), 1u) << "node 0 is not visited through a link of 0";
  EXPECT_EQ(calls()[0].words[0], 0xE1000001u);

  calls().clear();
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x0), 0);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].words[0], 0xE1000000u);
}

TEST_F(Gp0Test, FirstNodeIsWalkedEvenAtTheEndMarker) {
  // 0xFFFFFF is an end marker only as a link; as a start it is an address in the image.
  HandlerProbe probe({0xE1});
  HostRam ram;
  ram.node(0x1FFFFC, 0xFFFFFF, {0xE1000007u});
  EXPECT_EQ(GPUdmaChain(ram.data(), 0xFFFFFF), 0);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words[0], 0xE1000007u);
}

TEST_F(Gp0Test, PacketLongerThanTheRestOfItsNodeEndsTheNode) {
  HandlerProbe probe({0x20, 0xE1});
  HostRam ram;
  // Count 3, then a 4-word packet: it is not run, and nothing behind it in the node either.
  ram.node(0x100, 0x200, {0xE1000001u, 0xE1000002u, 0x20000000u, 0xE1000003u, 0xE1000004u}, 3);
  ram.node(0x200, 0xFFFFFF, {0xE1000005u});
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x100), 0);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].words[0], 0xE1000001u);
  EXPECT_EQ(calls()[1].words[0], 0xE1000002u);
  EXPECT_EQ(calls()[2].words[0], 0xE1000005u);
}

TEST_F(Gp0Test, AddressesWrapInsideTheTwoMebibyteImage) {
  HandlerProbe probe({0xE1});
  HostRam ram;
  ram.node(0x10, 0x20, {0xE1000001u});
  ram.node(0x20, 0xFFFFFF, {0xE1000002u});
  // A start beyond the image and a link into the mirror above it; the low two bits are ignored.
  ram.at(0x20) = (1u << 24) | 0xFFFFFF;
  ram.at(0x10) = (1u << 24) | (0x200000 + 0x20 + 3);
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x80000012u), 0);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].words[0], 0xE1000001u);
  EXPECT_EQ(calls()[1].words[0], 0xE1000002u);
}

TEST_F(Gp0Test, PacketWrappingPastTheImageEndIsGatheredWhole) {
  HandlerProbe probe({0x20});
  HostRam ram;
  ram.at(0x1FFFF8) = (4u << 24) | 0xFFFFFF;
  ram.at(0x1FFFFC) = 0x20ABCDEFu;
  ram.at(0x0) = 11;
  ram.at(0x4) = 22;
  ram.at(0x8) = 33;
  EXPECT_EQ(GPUdmaChain(ram.data(), 0x1FFFF8), 0);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words, (std::vector<uint32_t>{0x20ABCDEFu, 11, 22, 33}));
}

TEST_F(Gp0Test, NoRamImageWalksNothing) {
  HandlerProbe probe({0xE1});
  EXPECT_EQ(GPUdmaChain(nullptr, 0x100), 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Gp0Test, UploadStartedInAListWaitsForPortWords) {
  HostRam ram;
  // The words after the 0xA0 packet are commands of the list, not pixels.
  ram.node(0x100, 0xFFFFFF, {0xA0000000u, 0x00000000u, 0x00010002u, 0xE5000003u});
  GPUdmaChain(ram.data(), 0x100);
  EXPECT_EQ(drawState.offsetX, 3);
  EXPECT_EQ(GPUgetMode(), kTransferUpload);
  EXPECT_EQ(psx_pixel(0, 0), 0);
  GPUwriteData(0x7FFF001Fu);
  EXPECT_EQ(psx_pixel(0, 0), 0x001F);
  EXPECT_EQ(psx_pixel(1, 0), 0x7FFF);
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  gp0_offset(std::array<uint32_t, 1>{0xE5000000u}.data());
}

// --- Frame skip ------------------------------------------------------------------------

TEST_F(Gp0Test, FrameSkipDecision) {
  struct Case {
    bool key;
    int state, count;
    bool skipBefore;
    bool skip;
    int stateAfter, countAfter;
  } cases[] = {
      {true, kSkipInStep, 0, false, true, kSkipLate, 0},    // the skip key skips every list
      {true, kSkipSkipping, 3, false, true, kSkipLate, 3},
      {false, kSkipLate, 2, true, false, kSkipInStep, 0},   // a frame was just skipped: draw this one
      {false, kSkipLate, 0, false, true, kSkipSkipping, 0}, // late: skip this frame
      {false, kSkipInStep, 0, false, false, kSkipInStep, 0},
      {false, kSkipInStep, 0, true, true, kSkipInStep, 0},  // nothing changes
      {false, kSkipSkipping, 1, true, true, kSkipSkipping, 1},
  };
  for (const Case& c : cases) {
    pacing.skipKeyFlag = c.key;
    pacing.FrameSkipState = c.state;
    pacing.skippedFrames = c.count;
    pacing.skipFlag = c.skipBefore;
    HostRam ram;
    ram.node(0, 0xFFFFFF, {});
    GPUdmaChain(ram.data(), 0);
    EXPECT_EQ(pacing.skipFlag, c.skip);
    EXPECT_EQ(pacing.FrameSkipState, c.stateAfter);
    EXPECT_EQ(pacing.skippedFrames, c.countAfter);
  }
}

TEST_F(Gp0Test, SkippedListRunsOnlyStateAndMemoryCommands) {
  HandlerProbe probe({0x02, 0x28});
  HostRam ram;
  const std::initializer_list<uint32_t> words = {
      0xE3000000u | 5 | (6 << 10),
      0x28FFFFFFu, 0, 0, 0, 0,
      0x02000000u, 0, 0x00100010u,
  };
  ram.node(0x400, 0xFFFFFF, words);
  pacing.skipKeyFlag = true;
  GPUdmaChain(ram.data(), 0x400);
  EXPECT_EQ(drawState.areaLeft, 5);
  EXPECT_EQ(drawState.areaTop, 6);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].command, 0x02);

  // The same packets through the data port are never filtered.
  calls().clear();
  gp0_area_start(std::array<uint32_t, 1>{0xE3000000u}.data());
  for (uint32_t w : words) GPUwriteData(w);
  EXPECT_EQ(drawState.areaLeft, 5);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].command, 0x28);
  EXPECT_EQ(calls()[1].command, 0x02);
}

}  // namespace
