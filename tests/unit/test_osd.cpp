// The overlay as it lands on the simulated screen: status lines, timed notices, blit-mode
// names and both help pages, read back glyph by glyph from the host window's client area.
#include <optional>
#include <string>
#include <vector>

#include "GPU/display_state.h"
#include "GPU/present.h"
#include "GPUEmu/poly.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"
#include "tests/unit/display_support.h"
#include "tests/unit/test_support.h"

namespace {

// Raw RGB565 values of the overlay's colours and of a background that is none of them.
constexpr uint32_t kGreen565 = 0x07E0;
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kBlack565 = 0x0000;
constexpr uint32_t kGrey565 = 0x8410;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

class OsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = fresh_desktop_with_host_window(0, 0, 720, 600);
    BMP_CreateFont();
    SIM_FillScreen(kGrey565);
    presentState = PresentationState{};
    displayState = DisplayState{};
    poly_counter = 0;
  }
  void TearDown() override {
    VGA_SetFullScreen(false);
    presentState = PresentationState{};
    displayState = DisplayState{};
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
    POS_SetHostWindow(nullptr);
  }

  static void display(int32_t width, int32_t height, bool is24 = false) {
    displayState.current.width = width;
    displayState.current.height = height;
    displayState.current.is24Bit = is24;
  }

  uint32_t pixel(int32_t x, int32_t y) const {
    PLAT_WindowClientToScreen(window, &x, &y);
    return SIM_ScreenPixel(x, y);
  }

  // The character whose glyph cell at client (x, y) is exactly the pixels of `colour`; none
  // when no character matches.
  std::optional<char> glyph_at(int32_t x, int32_t y, uint32_t colour) const {
    for (int c = 32; c < 127; ++c) {
      bool match = true;
      for (int row = 0; row < kCellHeight && match; ++row) {
        const uint8_t bits = SIM_GlyphRow(static_cast<unsigned char>(c), row);
        for (int col = 0; col < kCellWidth && match; ++col)
          match = ((bits & (0x80u >> col)) != 0) == (pixel(x + col, y + row) == colour);
      }
      if (match) return char(c);
    }
    return std::nullopt;
  }

  // `length` characters in `colour` from client (x, y); '?' for a cell that is no character.
  std::string text_at(int32_t x, int32_t y, size_t length, uint32_t colour) const {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += glyph_at(x + int32_t(i) * kCellWidth, y, colour).value_or('?');
    return s;
  }

  // Whether any pixel of the rectangle has the colour.
  bool any_pixel(int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t colour) const {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x)
        if (pixel(x, y) == colour) return true;
    return false;
  }

  // The status lines: what each line from y = 3 on reads, one font height minus 1 apart,
  // up to the first line with no green.
  std::vector<std::string> status_lines() const {
    std::vector<std::string> lines;
    for (int32_t y = 3; any_pixel(3, y, 200, kCellHeight - 1, kGreen565); y += kCellHeight - 1) {
      std::string line = text_at(3, y, 24, kGreen565);
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }

  // The client area's pixels, 640 x 480 from its origin.
  std::vector<uint32_t> capture() const {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) pixels.push_back(pixel(x, y));
    return pixels;
  }

  // What a help page must look like: each line in black one pixel right and down, then in
  // green, transparent; the footer in black and red under it. Drawn on the grey background.
  std::vector<uint32_t> expected_page(int32_t x, const std::vector<std::pair<int32_t, std::string>>& lines,
                                      int32_t footerY) const {
    SIM_FillScreen(kGrey565);
    for (const auto& [y, text] : lines) {
      BMP_TextOut(nullptr, x + 1, y + 1, 0x000000, false, text.c_str());
      BMP_TextOut(nullptr, x, y, 0x00FF00, false, text.c_str());
    }
    BMP_TextOut(nullptr, x + 1, footerY + 1, 0x000000, false, kFooterText);
    BMP_TextOut(nullptr, x, footerY, 0xFF0000, false, kFooterText);
    std::vector<uint32_t> pixels = capture();
    SIM_FillScreen(kGrey565);
    return pixels;
  }

  static constexpr const char* kFooterText = " -- SPACE = Next     F5 = Quit Help --  ";

  PlatWindow window = nullptr;
};

// Statistics on, help off: four lines at y = 3, 3 + s, 3 + 2s, 3 + 3s; green on opaque black.
TEST_F(OsdTest, StatisticsLines) {
  display(320, 240);
  presentState.statsDisplay = true;
  presentState.blitMode = kBlitInterline;
  poly_counter = 77;
  osd_draw(20000, 59.94f, 1234);
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"fps = 59.9", "cnt = 1234", "polys = 77", "blit: interline"}));
  // Exactly on their rows: the first line's cell is opaque, the one above it untouched.
  EXPECT_EQ(text_at(3, 3, 10, kGreen565), "fps = 59.9");
  EXPECT_EQ(text_at(3, 48, 15, kGreen565), "blit: interline");
  EXPECT_FALSE(any_pixel(3, 3, 80, 16, kGrey565));
  EXPECT_FALSE(any_pixel(0, 0, 100, 3, kBlack565));
  EXPECT_FALSE(presentState.clearRequest);
}

TEST_F(OsdTest, StatisticsFormats) {
  struct Case {
    float rate;
    uint32_t count, polys;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0.0f, 0, 0, {"fps = 0.0", "cnt = 0", "polys = 0", "blit: stretch"}},
      {1234.56f, 99999, 123456, {"fps = 1234.6", "cnt = 99999", "polys = 123456", "blit: stretch"}},
      {5.04f, 7, 1, {"fps = 5.0", "cnt = 7", "polys = 1", "blit: stretch"}},
  };
  display(640, 480);
  presentState.statsDisplay = true;
  for (const Case& c : cases) {
    SIM_FillScreen(kGrey565);
    poly_counter = c.polys;
    osd_draw(20000, c.rate, c.count);
    EXPECT_EQ(status_lines(), c.lines);
  }
}

// A timed notice shows for 5 seconds from its start, across the wrap of the millisecond
// clock too; the draw that finds it run out asks for one clear and forgets it. A start of 0
// is no notice, even in the clock's first seconds.
TEST_F(OsdTest, TimedNoticesShowForFiveSecondsThenAskForOneClear) {
  struct Step {
    uint32_t time, count;
    std::vector<std::string> lines;
    bool runsOut;  // this draw asks for the clear and forgets the start
  };
  struct Case {
    const char* what;
    uint32_t PresentationState::*notice;
    bool stats;
    int32_t blitMode;
    uint32_t start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the help reminder, on top of the statistics", &PresentationState::helpReminderTime, true, kBlitStretch, 10000,
       {{14999, 3, {"F5 = HELP", "fps = 50.0", "cnt = 3", "polys = 0", "blit: stretch"}, false},
        {15000, 4, {"fps = 50.0", "cnt = 4", "polys = 0", "blit: stretch"}, true},
        {16000, 5, {"fps = 50.0", "cnt = 5", "polys = 0", "blit: stretch"}, false}}},
      {"F9 with statistics off: the blit line alone", &PresentationState::blitNoticeTime, false, kBlit1x1, 30000,
       {{30000, 3, {"blit: 1x1"}, false},
        {34999, 3, {"blit: 1x1"}, false},
        {35000, 3, {}, true},
        {36000, 3, {}, false}}},
      {"started just before the clock wraps", &PresentationState::blitNoticeTime, false, kBlitStretch, 0xFFFFF000u,
       {{0x00000100u, 0, {"blit: stretch"}, false},
        {0xFFFFF000u + 5000u, 0, {}, true},
        {0xFFFFF000u + 6000u, 0, {}, false}}},
      {"no notice", &PresentationState::blitNoticeTime, false, kBlitStretch, 0, {{100, 0, {}, false}}},
  };
  for (const Case& c : cases) {
    presentState = PresentationState{};
    display(320, 240);
    presentState.statsDisplay = c.stats;
    presentState.blitMode = c.blitMode;
    presentState.*c.notice = c.start;
    uint32_t start = c.start;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(step.time));
      SIM_FillScreen(kGrey565);
      presentState.clearRequest = false;
      osd_draw(step.time, 50.0f, step.count);
      if (step.runsOut) start = 0;
      EXPECT_EQ(status_lines(), step.lines);
      EXPECT_EQ(presentState.clearRequest, step.runsOut);
      EXPECT_EQ(presentState.*c.notice, start);
    }
  }
}

// The line names what is drawn: filtered only in full screen on a 16-bit picture, a mode
// outside 0-3 (drawn as plain stretch) as stretch.
TEST_F(OsdTest, BlitModeNames) {
  struct Case {
    int32_t mode;
    bool fullScreen, is24;
    const char* name;
  };
  const Case cases[] = {
      {0, false, false, "stretch"},  {1, false, false, "interline"}, {2, false, false, "stretch"},
      {2, true, false, "filtered"},  {2, true, true, "stretch"},     {3, true, false, "1x1"},
      {3, false, true, "1x1"},       {4, false, false, "stretch"},   {-1, true, false, "stretch"},
      {1000, true, false, "stretch"},
  };
  for (const Case& c : cases) {
    SIM_FillScreen(kGrey565);
    VGA_SetFullScreen(c.fullScreen);
    display(320, 240, c.is24);
    presentState.blitMode = c.mode;
    presentState.blitNoticeTime = 1000;
    osd_draw(2000, 0.0f, 0);
    EXPECT_EQ(status_lines(), std::vector<std::string>{std::string("blit: ") + c.name}) << c.mode;
  }
}

// Expected rows of help page 0 on an area 480 lines high with an 8 x 16 font (g = 15): lines
// one step of 15 apart, a dash line 8 under the line before it, the line after it 9 under it;
// the page, with two more steps for the footer, centred.
struct HelpLine {
  int32_t y;
  const char* text;
};
const HelpLine kPage0[] = {
    {124, "Orvelle's Software Rendering Plugin 1.3 "},
    {139, "     F5 - This Help"},
    {154, "     F6 - Window/Full Screen"},
    {169, "     F7 - Show/Hide Stats"},
    {184, "     F8 - Take a snapshot"},
    {199, "     F9 - Switch full screen modes"},
    {214, "   CTRL - View video RAM"},
    {229, "  SHIFT - Skip rendering"},
    {237, "----------------------------------------"},
    {246, " START = F1          |      SELECT = F2 "},
    {254, "---------------------+------------------"},
    {263, "      TRIANGLE=E     |        UP        "},
    {278, " SQUARE=S   CIRCLE=D |    LEFT  RIGHT   "},
    {293, "         X=X         |       DOWN       "},
    {301, "---------------------+------------------"},
    {310, " L1 = R              |            R1 = Y"},
    {325, " L2 = T              |            R2 = U"},
};
constexpr int32_t kPage0Footer = 340;
constexpr const char* kFooter = " -- SPACE = Next     F5 = Quit Help --  ";

// Every line at its row: the page drawn by the overlay is the page drawn line by line at the
// rows above, pixel for pixel.
TEST_F(OsdTest, HelpPageZeroInFullScreen) {
  std::vector<std::pair<int32_t, std::string>> lines;
  for (const HelpLine& line : kPage0) lines.emplace_back(line.y, line.text);
  const int32_t x = (640 - 320) / 2;
  const std::vector<uint32_t> expected = expected_page(x, lines, kPage0Footer);

  VGA_SetFullScreen(true);
  display(320, 240);  // the area is 640 x 480 in full screen whatever the picture
  help_toggle();
  osd_draw(20000, 0.0f, 0);
  EXPECT_TRUE(capture() == expected);
  // Read back where no later line overlaps: the first line and the footer.
  EXPECT_EQ(text_at(x, 124, 40, kGreen565), kPage0[0].text);
  EXPECT_EQ(text_at(x, kPage0Footer, 40, kRed565), kFooter);
  // The leading dash line of the table is not drawn: nothing above the first line.
  EXPECT_FALSE(any_pixel(x, 0, 320, 124, kGreen565));
  // Shadows: black one right and one down of the footer's red, on the grey background
  // (under the rows that the last line's shadow reaches).
  int shadows = 0;
  for (int32_t y = kPage0Footer + 2; y < kPage0Footer + 17; ++y)
    for (int32_t px = x; px < x + 321; ++px)
      if (pixel(px, y) == kBlack565) {
        EXPECT_EQ(pixel(px - 1, y - 1), kRed565) << px << ", " << y;
        ++shadows;
      }
  EXPECT_GT(shadows, 100);
}

TEST_F(OsdTest, HelpPageOne) {
  // Eleven lines, none a dash line: 10 steps of 15; y = (480 - 30 - 150) / 2.
  const int32_t x = 160, y = 150;
  const char* const text[] = {
      "     Lumevo, by the Lumevo developers",
      "",
      " email:",
      "     lumevo@example.org",
      "",
      " home-page:",
      "     https://lumevo.example.org",
      "",
      "Greetings to all those that helped.",
      "Please see the list in the \"About\" box",
      "from the Corvane \"Configure\" dialog",
  };
  std::vector<std::pair<int32_t, std::string>> lines;
  for (int i = 0; i < 11; ++i) lines.emplace_back(y + 15 * i, text[i]);
  const std::vector<uint32_t> expected = expected_page(x, lines, y + 150 + 15);

  VGA_SetFullScreen(true);
  help_toggle();
  help_next_page();
  osd_draw(20000, 0.0f, 0);
  EXPECT_TRUE(capture() == expected);
  std::string first = text_at(x, y, 40, kGreen565);
  EXPECT_EQ(first.erase(first.find_last_not_of(' ') + 1), text[0]);
  EXPECT_EQ(text_at(x, y + 165, 40, kRed565), kFooter);
}

// In a window the area is the console's display size, not the client area: a 320 x 240
// picture centres the page at x = 0, y = (240 - 30 - 201) / 2.
TEST_F(OsdTest, HelpInAWindowUsesTheDisplaySize) {
  for (int32_t width : {320, 256}) {
    // Narrower than the page: it starts left of the client area and is cut there.
    const int32_t x = (width - 320) / 2, dy = 4 - 124;
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const HelpLine& line : kPage0) lines.emplace_back(line.y + dy, line.text);
    const std::vector<uint32_t> expected = expected_page(x, lines, kPage0Footer + dy);
    display(width, 240);
    presentState.helpOn = true;
    osd_draw(20000, 0.0f, 0);
    EXPECT_TRUE(capture() == expected) << width;
  }
  EXPECT_EQ(text_at(0, 4, 36, kGreen565), std::string(kPage0[0].text).substr(4));
}

// With help on, the statistics give way on an area of 320 x 256 or less.
TEST_F(OsdTest, StatisticsBesideHelp) {
  struct Case {
    bool fullScreen;
    int32_t w, h;
    bool stats;
  };
  const Case cases[] = {
      {false, 320, 240, false}, {false, 320, 480, false}, {false, 640, 256, false},
      {false, 321, 257, true},  {false, 640, 480, true},  {true, 320, 240, true},
  };
  for (const Case& c : cases) {
    SIM_FillScreen(kGrey565);
    VGA_SetFullScreen(c.fullScreen);
    display(c.w, c.h);
    presentState.helpOn = true;
    presentState.statsDisplay = false;
    osd_draw(20000, 25.0f, 9);
    const std::vector<uint32_t> helpAlone = capture();
    SIM_FillScreen(kGrey565);
    presentState.statsDisplay = true;
    osd_draw(20000, 25.0f, 9);
    EXPECT_EQ(capture() != helpAlone, c.stats) << c.w << " x " << c.h << (c.fullScreen ? " full screen" : " window");
  }
}

TEST_F(OsdTest, HelpToggleAndPages) {
  help_toggle();
  EXPECT_TRUE(presentState.helpOn);
  EXPECT_EQ(presentState.helpPage, 0);
  help_next_page();
  EXPECT_EQ(presentState.helpPage, 1);
  help_next_page();
  EXPECT_EQ(presentState.helpPage, 0);  // SPACE on page 1 returns to page 0
  help_next_page();
  help_toggle();
  EXPECT_FALSE(presentState.helpOn);
  EXPECT_EQ(presentState.helpPage, 0);
  help_next_page();
  help_toggle();  // F5 always opens on page 0
  EXPECT_TRUE(presentState.helpOn);
  EXPECT_EQ(presentState.helpPage, 0);
}

// A page number the table lacks draws nothing and reads nothing past the table; the next
// SPACE brings it back to page 0.
TEST_F(OsdTest, PageOutsideTheTable) {
  VGA_SetFullScreen(true);
  presentState.helpOn = true;
  for (int32_t page : {2, 3, 1000, -1}) {
    presentState.helpPage = page;
    osd_draw(20000, 0.0f, 0);
    EXPECT_FALSE(any_pixel(0, 0, 640, 480, kGreen565)) << page;
    EXPECT_FALSE(any_pixel(0, 0, 640, 480, kRed565)) << page;
  }
  presentState.helpPage = 5;
  help_next_page();
  EXPECT_EQ(presentState.helpPage, 0);
}

// Help off, no statistics and no notice: nothing is drawn at all.
TEST_F(OsdTest, NothingToShow) {
  display(640, 480);
  osd_draw(20000, 60.0f, 10);
  EXPECT_FALSE(any_pixel(0, 0, 690, 530, kGreen565));
  EXPECT_FALSE(any_pixel(0, 0, 690, 530, kBlack565));
}

}  // namespace
