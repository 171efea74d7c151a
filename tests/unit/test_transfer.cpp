// Uploads and downloads through the data port, and the transfer mode word.
#include "tests/unit/test_support.h"

namespace {

// Feeds command and pixel words to the data port and checks where the pixels land, what reads
// return and how the mode word moves. A transfer opens with three words: command, position and
// size. An upload then takes pixel pairs until its rectangle is full, while a download is fetched
// with GPUreadData. The tests work on global state, so the core is opened and closed around each
// one. The drawing offset, used as proof that a word ran as a command, is put back to 0.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override { open_core(15); }
  void TearDown() override {
    close_core();
    gp0_offset(std::array<uint32_t, 1>{0xE5000000u}.data());
  }

  // The casts through uint16_t keep a negative x from spilling into y's half: x = -1, y = 0 packs
  // to 0x0000FFFF, where plain sign extension would set all 32 bits.
  static void upload(int x, int y, int w, int h) {
    GPUwriteData(0xA0000000u);
    GPUwriteData((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
    GPUwriteData((uint32_t(uint16_t(h)) << 16) | uint16_t(w));
  }
  static void download(uint32_t xy, int w, int h) {
    GPUwriteData(0xC0000000u);
    GPUwriteData(xy);
    GPUwriteData((uint32_t(uint16_t(h)) << 16) | uint16_t(w));
  }
  static uint32_t pixels(uint16_t first, uint16_t second) { return (uint32_t(second) << 16) | first; }
  // Counts the pixels of both planes that differ from 0.
  static int written() {
    int n = 0;
    for (uint32_t i = 0; i < kVramPixels; ++i) n += psxVram[i] != 0;
    return n;
  }
};

TEST_F(TransferTest, TwoByTwoUploadTakesTwoWordsThenCommandsResume) {
  upload(0, 0, 2, 2);
  EXPECT_EQ(GPUgetMode(), kTransferUpload);
  GPUwriteData(pixels(0x0001, 0x0002));
  EXPECT_EQ(GPUgetMode(), kTransferUpload);
  GPUwriteData(pixels(0x0003, 0x0004));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  EXPECT_EQ(psx_pixel(0, 0), 1);
  EXPECT_EQ(psx_pixel(1, 0), 2);
  EXPECT_EQ(psx_pixel(0, 1), 3);
  EXPECT_EQ(psx_pixel(1, 1), 4);
  GPUwriteData(0xE5000009u);
  EXPECT_EQ(drawState.offsetX, 9) << "the word after the upload is a command";
}

TEST_F(TransferTest, ThreeByOneDropsTheLastHalfWord) {
  upload(10, 20, 3, 1);
  GPUwriteData(pixels(0x0011, 0x0022));
  GPUwriteData(pixels(0x0033, 0x7FFF));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  EXPECT_EQ(psx_pixel(12, 20), 0x33);
  EXPECT_EQ(psx_pixel(13, 20), 0);
  EXPECT_EQ(psx_pixel(10, 21), 0);
  EXPECT_EQ(written(), 6) << "three pixels in each plane";
}

TEST_F(TransferTest, OddWidthRowsStraddleWords) {
  upload(0, 0, 3, 2);
  // Six pixels go in three words with no padding at a row's end: the second word, (3, 4), ends row
  // 0 and begins row 1.
  for (uint16_t i = 1; i <= 5; i += 2) GPUwriteData(pixels(i, uint16_t(i + 1)));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  const uint16_t expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(psx_pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(TransferTest, EmptyUploadEndsAtTheNextWordWhichIsThenACommand) {
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 2}, std::pair{2, -1}}) {
    // A size of 0 or less, with -3 sent as 0xFFFD, still enters upload mode. The end comes only
    // with the next word, which must then run as a command and not be lost as pixels.
    upload(0, 0, w, h);
    EXPECT_EQ(GPUgetMode(), kTransferUpload);
    GPUwriteData(0xE5000004u);
    EXPECT_EQ(GPUgetMode(), kTransferNone);
    EXPECT_EQ(drawState.offsetX, 4) << w << "x" << h;
    // Without this reset a later pass could find the 4 left by the one before and succeed with its
    // own word lost.
    gp0_offset(std::array<uint32_t, 1>{0xE5000000u}.data());
  }
  EXPECT_EQ(written(), 0);
}

TEST_F(TransferTest, PixelsOutsideThePsxPlaneAreSkippedButAdvance) {
  struct Case {
    int x, y, w, h;
    int storedX, storedY;  // the one pixel per row that lands, for the first row
    int stored;            // pixels stored in the PSX plane
  } cases[] = {
      {1023, 0, 2, 2, 1023, 0, 2},   // column 1024 is dropped, the row still advances
      {-1, -1, 2, 2, 0, 0, 1},       // positions are not masked on upload
      {0, 511, 1, 2, 0, 511, 1},     // row 512 is the display plane: never reached by an upload
      {-32768, 0, 2, 1, -1, -1, 0},
  };
  for (const Case& c : cases) {
    std::memset(psxVram, 0, sizeof psxVram);
    reset_ports();
    // For (-1, -1) the four pixels go to (-1, -1), (0, -1), (-1, 0) and (0, 0). Three are skipped
    // but use up their half-words, so the last one sent, 0x2222, lands at (0, 0).
    upload(c.x, c.y, c.w, c.h);
    for (int i = 0; i < (c.w * c.h + 1) / 2; ++i) GPUwriteData(pixels(0x1111, 0x2222));
    EXPECT_EQ(GPUgetMode(), kTransferNone);
    int stored = 0;
    for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i) stored += psxVram[i] != 0;
    EXPECT_EQ(stored, c.stored) << c.x << "," << c.y;
    if (c.storedX >= 0) {
      EXPECT_NE(psx_pixel(c.storedX, c.storedY), 0) << c.x << "," << c.y;
    }
  }
}

TEST_F(TransferTest, UploadStoresTheConvertedPixelInTheDisplayPlane) {
  ASSERT_EQ(GPUEMU_SetDispType(16), 0);
  upload(100, 200, 2, 1);
  GPUwriteData(pixels(0x7FFF, 0x8000));
  EXPECT_EQ(psx_pixel(100, 200), 0x7FFF);
  EXPECT_EQ(display_pixel(100, 200), colourTables.convTable[0x7FFF]);
  // The result is 0xFFDF: bit 5, the lowest of the six green bits of RGB565, stays clear because
  // this type keeps the mask bit there.
  EXPECT_EQ(display_pixel(100, 200), 0xF800 | 0x07C0 | 0x001F);
  EXPECT_EQ(psx_pixel(101, 200), 0x8000) << "the mask bit is stored as sent";
  EXPECT_EQ(display_pixel(101, 200), 0x0020);
}

TEST_F(TransferTest, UploadReachesTheArrayWhileThePointerIsWithdrawn) {
  // vram_unlock sets psxVramPixels to null, so both transfer directions have to work on psxVram
  // itself and not through that pointer.
  vram_unlock();
  upload(4, 4, 2, 1);
  GPUwriteData(pixels(0x001F, 0x03E0));
  EXPECT_EQ(psx_pixel(4, 4), 0x001F);
  EXPECT_EQ(psx_pixel(5, 4), 0x03E0);
  download(4 | (4 << 16), 2, 1);
  EXPECT_EQ(GPUreadData(), pixels(0x001F, 0x03E0));
}

TEST_F(TransferTest, ModeThreeAndAResumedTransferRouteWordsToTheUpload) {
  upload(0, 0, 4, 1);
  GPUwriteData(pixels(1, 2));
  // Two of the four pixels are stored when the mode word is overwritten. Routing follows that
  // word, so the next one runs as a command, while the transfer keeps its place at column 2.
  GPUsetMode(kTransferNone);
  GPUwriteData(0xE5000002u);
  EXPECT_EQ(drawState.offsetX, 2);
  // Mode 3 continues the unfinished transfer from where it stopped.
  GPUsetMode(3);
  GPUwriteData(pixels(3, 4));
  EXPECT_EQ(psx_pixel(2, 0), 3);
  EXPECT_EQ(psx_pixel(3, 0), 4);
  EXPECT_EQ(GPUgetMode(), kTransferNone);
}

TEST_F(TransferTest, DownloadOfFourByTwo) {
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) psxVram[vram_index(x, y)] = uint16_t(0x100 * y + x + 1);
  download(0, 4, 2);
  EXPECT_EQ(GPUgetMode(), kTransferDownload);
  EXPECT_NE(ports.GpuStatus & kStatusDownloadReady, 0u);
  const uint32_t expected[] = {pixels(1, 2), pixels(3, 4), pixels(0x101, 0x102), pixels(0x103, 0x104)};
  for (uint32_t e : expected) EXPECT_EQ(GPUreadData(), e);
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  EXPECT_EQ(ports.GpuStatus & kStatusDownloadReady, 0u);
  EXPECT_EQ(ports.GpuStatus, kStatusInit);
  EXPECT_EQ(GPUreadData(), expected[3]) << "a fifth read repeats the last word";
}

TEST_F(TransferTest, DownloadWordCountRoundsDownAndRowsRoundUp) {
  for (int x = 0; x < 8; ++x) psxVram[vram_index(x, 0)] = uint16_t(x + 1);
  for (int x = 0; x < 8; ++x) psxVram[vram_index(x, 1)] = uint16_t(x + 0x11);
  // 3 x 1: one word only.
  download(0, 3, 1);
  EXPECT_EQ(GPUreadData(), pixels(1, 2));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  // 3 x 2: three words; a row costs two, the second carrying one pixel from beyond.
  download(0, 3, 2);
  // 3 * 2 / 2 = 3 words are due, but two rows of two words would need four, so row 1 delivers
  // columns 0 and 1 and its 0x13 is never read.
  EXPECT_EQ(GPUreadData(), pixels(1, 2));
  EXPECT_EQ(GPUreadData(), pixels(3, 4));
  EXPECT_EQ(GPUreadData(), pixels(0x11, 0x12));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
}

TEST_F(TransferTest, DownloadPositionIsMaskedAndAnOddColumnStartsOneLeft) {
  for (int x = 0; x < 8; ++x) psxVram[vram_index(x, 3)] = uint16_t(x + 1);
  // x 1024 + 3 masks to 3, y 512 + 3 to 3; column 3 is read from column 2.
  download((uint32_t(512 + 3) << 16) | (1024 + 3), 4, 1);
  EXPECT_EQ(GPUreadData(), pixels(3, 4));
  EXPECT_EQ(GPUreadData(), pixels(5, 6));
}

TEST_F(TransferTest, DownloadPastTheRightEdgeAnswersTheLastWord) {
  psxVram[vram_index(1022, 0)] = 0xAAAA;
  psxVram[vram_index(1023, 0)] = 0xBBBB;
  download(1022, 4, 1);
  EXPECT_EQ(GPUreadData(), pixels(0xAAAA, 0xBBBB));
  // This word would start at column 1024. It still counts towards the 4 / 2 = 2 words due, so the
  // transfer ends here although the port only repeats its former value.
  EXPECT_EQ(GPUreadData(), pixels(0xAAAA, 0xBBBB));
  EXPECT_EQ(GPUgetMode(), kTransferNone);
}

TEST_F(TransferTest, EmptyDownloadStillDeliversOneWord) {
  psxVram[vram_index(0, 0)] = 0xABCD;
  download(0, 0, 5);
  EXPECT_NE(ports.GpuStatus & kStatusDownloadReady, 0u);
  EXPECT_EQ(GPUreadData(), 0xABCDu);
  EXPECT_EQ(GPUgetMode(), kTransferNone);
  EXPECT_EQ(ports.GpuStatus & kStatusDownloadReady, 0u);
}

TEST_F(TransferTest, ReadWithoutDownloadReturnsTheLastWrittenWord) {
  // Writes and reads share one data word, so outside a download a read hands back what was last
  // sent and leaves it in place.
  GPUwriteData(0xE2345678u);
  EXPECT_EQ(GPUreadData(), 0xE2345678u);
  EXPECT_EQ(GPUreadData(), 0xE2345678u);
  GPUsetMode(1);
  EXPECT_EQ(GPUreadData(), 0xE2345678u) << "only mode 2 downloads";
}

TEST_F(TransferTest, ModeWordHoldsAnyValue) {
  for (uint32_t v : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
    GPUsetMode(v);
    EXPECT_EQ(GPUgetMode(), v);
  }
}

TEST_F(TransferTest, DownloadReadsOnlyThePsxPlane) {
  // The planes get different values at the same position, so a read from the wrong one would show
  // up as 0x5678.
  psxVram[vram_index(0, 0)] = 0x1234;
  psxVram[vram_index(0, 0) + kDisplayPlaneOffset] = 0x5678;
  download(0, 2, 1);
  EXPECT_EQ(GPUreadData() & 0xFFFF, 0x1234u);
}

}  // namespace
