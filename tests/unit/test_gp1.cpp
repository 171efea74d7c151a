// The GP1 control port and the status word: decoding into the requested display settings,
// the commit that decides when a frame is shown and a clear requested, the ignored
// commands, the transfer-mode and information commands, bits 27 and 31 of the status.
#include "tests/unit/present_support.h"

namespace {

// Each test drives the display port with GPUwriteStatus words, whose top byte is the command and
// whose low 24 bits are its parameter, then compares what was requested with what took effect and
// counts the frames shown. The display, presenter and port state carries over from one word to the
// next, so the order of writes inside a test is part of what it checks. Most tests first send a
// vertical range (0x07) and a mode (0x08), so that later words are judged against a known picture
// size.
class Gp1Test : public PresentTest {
 protected:
  // Presentations caused by one GP1 word.
  static uint32_t presents(uint32_t word) {
    // Taking a difference keeps frames caused by earlier setup words out of the result.
    const uint32_t before = presenter.presentationCount;
    GPUwriteStatus(word);
    return presenter.presentationCount - before;
  }
};

TEST_F(Gp1Test, WidthCodesWithAndWithoutBitSix) {
  struct Case {
    uint32_t parameter;
    // Bit 6 alters only width codes 0 and 1: 0x41 gives 384 where 0x01 gives 320, but 0x42 and
    // 0x02 both give 512. In the last two rows 0xC1 has bit 6 set and 0x81 has it clear, hence 384
    // and 320.
    int width;
  } cases[] = {{0x00, 256}, {0x01, 320}, {0x02, 512}, {0x03, 640}, {0x40, 368},
               {0x41, 384}, {0x42, 512}, {0x43, 640}, {0xFFFFC1, 384}, {0xFFFF81, 320}};  // other bits ignored
  for (const Case& c : cases) {
    GPUwriteStatus(0x08000000u | c.parameter);
    EXPECT_EQ(displayState.requested.width, c.width) << std::hex << c.parameter;
    EXPECT_EQ(displayState.current.width, c.width) << std::hex << c.parameter;
  }
}

TEST_F(Gp1Test, ModeThenRangeGives320By240AndPresentsOncePerChange) {
  EXPECT_EQ(presents(0x08000001), 1u);
  EXPECT_TRUE(presentState.clearRequest);
  presentState.clearRequest = false;
  // The low ten bits hold the first line and the next ten the end line, so the height is 256 - 16
  // = 240.
  EXPECT_EQ(presents(0x07000000u | 256u << 10 | 16u), 1u);
  EXPECT_TRUE(presentState.clearRequest);
  EXPECT_EQ(displayState.current.width, 320);
  EXPECT_EQ(displayState.current.height, 240);
}

TEST_F(Gp1Test, DoubleHeightDoublesTheCurrentHeightAndARepeatPresentsNothing) {
  EXPECT_EQ(presents(0x07000000u | 256u << 10 | 16u), 1u);
  EXPECT_EQ(presents(0x08000004), 1u);
  // Doubling is applied only when the request is committed; the requested height stays 240 while
  // the current one becomes 480.
  EXPECT_EQ(displayState.requested.height, 240);
  EXPECT_EQ(displayState.current.height, 480);
  EXPECT_TRUE(displayState.current.doubleHeight);
  presentState.clearRequest = false;
  // The old height is the current one halved: no change, no frame, no clear.
  EXPECT_EQ(presents(0x08000004), 0u);
  EXPECT_EQ(presents(0x07000000u | 256u << 10 | 16u), 0u);
  EXPECT_FALSE(presentState.clearRequest);
  // Leaving double height is a change of mode.
  EXPECT_EQ(presents(0x08000000), 1u);
  EXPECT_EQ(displayState.current.height, 240);
}

TEST_F(Gp1Test, EveryModeFlagIsAChange) {
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  GPUwriteStatus(0x08000001);
  // Row order matters: each mode must differ from the one before it, starting from the 0x01 sent
  // above, or no frame would be shown. Bit 4 selects 24-bit colour, bit 5 interlace and bit 2
  // double height, so 0x35 sets all three and the final 0x01 drops them together.
  struct Case {
    uint32_t parameter;
    bool is24, interlace, doubleHeight;
  } cases[] = {{0x11, true, false, false}, {0x21, false, true, false}, {0x05, false, false, true},
               {0x35, true, true, true},   {0x01, false, false, false}};
  for (const Case& c : cases) {
    presentState.clearRequest = false;
    EXPECT_EQ(presents(0x08000000u | c.parameter), 1u) << std::hex << c.parameter;
    EXPECT_TRUE(presentState.clearRequest);
    EXPECT_EQ(displayState.current.is24Bit, c.is24);
    EXPECT_EQ(displayState.current.interlace, c.interlace);
    EXPECT_EQ(displayState.current.doubleHeight, c.doubleHeight);
  }
}

TEST_F(Gp1Test, AMovedStartPresentsWithoutAClearAndTheSameStartPresentsNothing) {
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  GPUwriteStatus(0x08000001);
  presentState.clearRequest = false;
  // X is in the low ten bits and Y in the next ten, giving (8, 240).
  EXPECT_EQ(presents(0x05000000u | 240u << 10 | 8u), 1u);
  EXPECT_EQ(presents(0x05000000u | 240u << 10 | 8u), 0u);
  EXPECT_FALSE(presentState.clearRequest);
  EXPECT_EQ(displayState.current.startX, 8);
  EXPECT_EQ(displayState.current.startY, 240);
  // Ten bits each; the bits above 19 are not part of the start.
  GPUwriteStatus(0x05FFFFFF);
  EXPECT_EQ(displayState.current.startX, 1023);
  EXPECT_EQ(displayState.current.startY, 1023);
}

TEST_F(Gp1Test, InterlacedStartWaitsForTheNextModeCommand) {
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  GPUwriteStatus(0x08000021);
  // With interlace on, the new start is only stored as requested; the current start stays at (0,
  // 0) and no frame is shown.
  EXPECT_EQ(presents(0x05000000u | 256u << 10 | 64u), 0u);
  EXPECT_EQ(displayState.requested.startX, 64);
  EXPECT_EQ(displayState.current.startX, 0);
  EXPECT_EQ(displayState.current.startY, 0);
  // A range command commits it (and presents for the moved start).
  EXPECT_EQ(presents(0x07000000u | 256u << 10 | 16u), 1u);
  EXPECT_EQ(displayState.current.startX, 64);
  EXPECT_EQ(displayState.current.startY, 256);
}

TEST_F(Gp1Test, HeightIsASignedDifference) {
  GPUwriteStatus(0x07000000u | 10u << 10 | 100u);
  // The end line may lie above the first: 10 - 100 is kept as -90, neither clamped to zero nor
  // wrapped to a large unsigned value.
  EXPECT_EQ(displayState.current.height, -90);
  GPUwriteStatus(0x07000000u | 50u << 10 | 50u);
  EXPECT_EQ(displayState.current.height, 0);
}

TEST_F(Gp1Test, IgnoredCommandsChangeNothing) {
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  GPUwriteStatus(0x08000001);
  // A start other than (0, 0) makes a command that reset the display visible in the comparison
  // below.
  GPUwriteStatus(0x05000000u | 4u << 10 | 4u);
  ports.TransferMode = kTransferUpload;
  presentState.clearRequest = false;
  const DisplayState before = displayState;
  for (uint32_t command : {0x00u, 0x01u, 0x02u, 0x03u, 0x06u, 0x09u, 0x0Fu, 0x11u, 0x20u, 0xFFu}) {
    for (uint32_t parameter : {0u, 0x000001u, 0x123456u, 0xFFFFFFu}) {
      EXPECT_EQ(presents(command << 24 | parameter), 0u);
      // Comparing raw bytes covers every field of the state, requested and current, without naming
      // them.
      EXPECT_EQ(std::memcmp(&displayState, &before, sizeof before), 0) << std::hex << command;
      EXPECT_EQ(ports.TransferMode, kTransferUpload);
      // The mask leaves out bit 31, the interlace field, which is tested separately.
      EXPECT_EQ(GPUreadStatus() & 0x7FFFFFFFu, 0x74000000u);
      EXPECT_FALSE(presentState.clearRequest);
    }
  }
}

TEST_F(Gp1Test, TransferModeCommand) {
  struct Case {
    // Parameters 0 and 2 set the mode whatever the row starts from, while 1 and 3 leave it as it
    // was. The 0x100 row shows that a higher bit does not select a mode.
    uint32_t parameter, before, after;
  } cases[] = {{0, kTransferUpload, kTransferNone}, {2, kTransferNone, 3}, {1, kTransferDownload, kTransferDownload},
               {3, kTransferUpload, kTransferUpload}, {0x100, kTransferNone, kTransferNone}};
  for (const Case& c : cases) {
    ports.TransferMode = c.before;
    EXPECT_EQ(presents(0x04000000u | c.parameter), 0u);
    EXPECT_EQ(ports.TransferMode, c.after) << c.parameter;
  }
  ports.TransferMode = kTransferNone;
}

TEST_F(Gp1Test, InformationCommandMakesTheNextReadTwo) {
  // The word is preset to something other than 2, and again before the second command, so that a 2
  // can come only from the command just sent.
  ports.lastDataWord = 0x12345678;
  GPUwriteStatus(0x10000007);
  EXPECT_EQ(GPUreadData(), 2u);
  ports.lastDataWord = 0x12345678;
  GPUwriteStatus(0x10FFFFFF);
  EXPECT_EQ(GPUreadData(), 2u);
}

TEST_F(Gp1Test, StatusAfterInitAndTheInterlaceField) {
  ASSERT_EQ(GPUinit(), 0);
  EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
  GPUwriteStatus(0x08000021);  // interlaced, no height yet: the blanks present nothing
  // Counted after the mode command, so that only frames from the two blanks would show up.
  const uint32_t before = presenter.presentationCount;
  GPUupdateLace();
  // Each interlaced blank flips bit 31: 0xF4000000 becomes 0x74000000, and the next blank restores
  // it.
  EXPECT_EQ(GPUreadStatus(), 0x74000000u);
  GPUupdateLace();
  EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
  EXPECT_EQ(presenter.presentationCount, before);
  // Non-interlaced blanks leave the field as it is.
  GPUwriteStatus(0x08000001);
  GPUupdateLace();
  EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
}

TEST_F(Gp1Test, StatusBitTwentySevenDuringADownload) {
  ASSERT_EQ(GPUinit(), 0);
  GPUwriteData(0xC0000000);
  GPUwriteData(0x00000000);       // at (0, 0)
  GPUwriteData(0x00010002);       // 2 x 1: one word
  // Bit 27 (0x08000000) is added to the idle 0xF4000000 once the size word completes the download
  // command.
  EXPECT_EQ(GPUreadStatus(), 0xFC000000u);
  // Two 16-bit pixels fill one 32-bit word, so this single read finishes the download and bit 27
  // drops.
  GPUreadData();
  EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
}

}  // namespace
