// The on-screen display: statistics, timed notices and the help pages, drawn in the fixed
// font through the host window's device context over whatever the blit left on the screen.
#include <string>

#include "GPU/display_state.h"
#include "GPU/present.h"
#include "GPU/resource_ids.h"
#include "GPUEmu/poly.h"
#include "POS/bmp.h"
#include "POS/vga.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlack = 0x000000;

// How long the blit line and the help reminder stay after they were started.
constexpr uint32_t kNoticeMs = 5000;
// The overlay area in full screen, whatever the mode: the smaller mode's.
constexpr int32_t kFullScreenWidth = kFullScreenSmallWidth;
constexpr int32_t kFullScreenHeight = kFullScreenSmallHeight;
// Statistics stay beside a help page only on an area larger than this.
constexpr int32_t kStatsWithHelpWidth = 320;
constexpr int32_t kStatsWithHelpHeight = 256;
constexpr int32_t kLinesX = 3;
constexpr int32_t kLinesY = 3;

constexpr const char kHelpDashes[] = "----------------------------------------";

// The help pages: each starts with a line of 40 dashes that is not drawn (the first one is
// also the width reference for centring) and ends with an empty entry.
constexpr const char* kHelpTable[] = {
    kHelpDashes,
    "Orvelle's Software Rendering Plugin 1.3 ",
    "     F5 - This Help",
    "     F6 - Window/Full Screen",
    "     F7 - Show/Hide Stats",
    "     F8 - Take a snapshot",
    "     F9 - Switch full screen modes",
    "   CTRL - View video RAM",
    "  SHIFT - Skip rendering",
    "----------------------------------------",
    " START = F1          |      SELECT = F2 ",
    "---------------------+------------------",
    "      TRIANGLE=E     |        UP        ",
    " SQUARE=S   CIRCLE=D |    LEFT  RIGHT   ",
    "         X=X         |       DOWN       ",
    "---------------------+------------------",
    " L1 = R              |            R1 = Y",
    " L2 = T              |            R2 = U",
    "",
    kHelpDashes,
    "     Lumevo, by the Lumevo developers",
    "                                        ",
    " email:                                 ",
    "     " LUMEVO_MAIL,
    "                                        ",
    " home-page:                             ",
    "     " LUMEVO_HOME_PAGE,
    "                                        ",
    "Greetings to all those that helped.",
    "Please see the list in the \"About\" box",
    "from the Corvane \"Configure\" dialog",
    "",
};
constexpr int32_t kHelpEntries = int32_t(sizeof kHelpTable / sizeof kHelpTable[0]);
constexpr int32_t kHelpPages = 2;
constexpr const char* kHelpFooter = " -- SPACE = Next     F5 = Quit Help --  ";

constexpr bool help_lines_fit() {
  for (const char* line : kHelpTable)
    if (std::char_traits<char>::length(line) > 40) return false;
  return std::char_traits<char>::length(kHelpFooter) == 40;
}
static_assert(help_lines_fit(), "help lines are at most 40 characters");

// Which status lines show, and what they show.
struct OsdLines {
  bool reminder;
  bool stats;
  bool blit;
};
struct OsdValues {
  float frameRate;
  uint32_t frameCount;
  uint32_t polygons;
};

// Whether a notice started at `*start` (0 = none) still shows at t; once it has run out it
// asks for one clear of the screen, to wipe its line, and is forgotten. Differences of the
// wrapping millisecond clock are taken modulo 2^32.
bool notice_showing(uint32_t* start, uint32_t t) {
  if (*start == 0) return false;
  if (t - *start < kNoticeMs) return true;
  presentState.clearRequest = true;
  *start = 0;
  return false;
}

// Mode 2 is drawn as plain stretch in a window and for a 24-bit picture, and so is a mode
// outside 0-3 read from the settings: the line names what is drawn (OsdTest.BlitModeNames).
const char* blit_mode_name(int32_t mode) {
  switch (mode) {
    case kBlitInterline: return "interline";
    case kBlitFiltered: return VGA_IsFullScreen() && !displayState.current.is24Bit ? "filtered" : "stretch";
    case kBlit1x1: return "1x1";
    default: return "stretch";
  }
}

void osd_draw_lines(const OsdLines& lines, const OsdValues& values) {
  const int32_t step = BMP_TextHeight(nullptr) - 1;
  int32_t y = kLinesY;
  auto next = [&] {
    const int32_t at = y;
    y += step;
    return at;
  };
  if (lines.reminder) BMP_TextOut(nullptr, kLinesX, next(), kGreen, true, "F5 = HELP ");
  if (lines.stats) {
    BMP_Printf(nullptr, kLinesX, next(), kGreen, true, "fps = %3.1f", double(values.frameRate));
    BMP_Printf(nullptr, kLinesX, next(), kGreen, true, "cnt = %ld", long(values.frameCount));
    BMP_Printf(nullptr, kLinesX, next(), kGreen, true, "polys = %ld", long(values.polygons));
  }
  if (lines.blit) BMP_Printf(nullptr, kLinesX, next(), kGreen, true, "blit: %s", blit_mode_name(presentState.blitMode));
}

// Distance from a help line to the next: dash lines sit 8 pixels under the line before them,
// the line after a dash line 9 pixels under it, other lines one font height minus 1 apart.
int32_t help_step(const char* line, const char* successor, int32_t g) {
  if (successor[0] == '-') return 8;
  if (line[0] == '-') return 9;
  return g;
}

void help_draw(int32_t areaWidth, int32_t areaHeight) {
  if (!presentState.helpOn) return;
  // The page's leading dash line: the table's start for page 0, after an empty entry for
  // each further page. A page the table lacks shows nothing.
  int32_t start = 0;
  for (int32_t page = presentState.helpPage; page > 0 && start < kHelpEntries; ++start)
    if (kHelpTable[start][0] == '\0') --page;
  const int32_t first = start + 1;
  if (presentState.helpPage < 0 || first >= kHelpEntries) return;
  int32_t end = first;  // the page's empty entry
  while (end < kHelpEntries && kHelpTable[end][0] != '\0') ++end;

  const int32_t x = (areaWidth - BMP_TextWidth(nullptr, kHelpTable[0], -1)) / 2;
  const int32_t g = BMP_TextHeight(nullptr) - 1;
  int32_t h = 0;
  for (int32_t i = first; i + 1 < end; ++i) h += help_step(kHelpTable[i], kHelpTable[i + 1], g);
  int32_t y = (areaHeight - 2 * g - h) / 2;
  for (int32_t i = first; i < end; ++i) {
    BMP_TextOut(nullptr, x + 1, y + 1, kBlack, false, kHelpTable[i]);
    BMP_TextOut(nullptr, x, y, kGreen, false, kHelpTable[i]);
    if (i + 1 < end) y += help_step(kHelpTable[i], kHelpTable[i + 1], g);
  }
  y += g;
  BMP_TextOut(nullptr, x + 1, y + 1, kBlack, false, kHelpFooter);
  BMP_TextOut(nullptr, x, y, kRed, false, kHelpFooter);
}

}  // namespace

void osd_draw(uint32_t timeMs, float frameRate, uint32_t frameCount) {
  const bool fullScreen = VGA_IsFullScreen();
  // In a window the console's display size, not the doubled client area.
  const int32_t width = fullScreen ? kFullScreenWidth : displayState.current.width;
  const int32_t height = fullScreen ? kFullScreenHeight : displayState.current.height;

  OsdLines lines{};
  lines.stats = presentState.statsDisplay &&
                (!presentState.helpOn || (width > kStatsWithHelpWidth && height > kStatsWithHelpHeight));
  lines.blit = lines.stats || notice_showing(&presentState.blitNoticeTime, timeMs);
  lines.reminder = notice_showing(&presentState.helpReminderTime, timeMs);
  osd_draw_lines(lines, OsdValues{frameRate, frameCount, poly_counter});
  help_draw(width, height);
}

void help_toggle() {
  presentState.helpOn = !presentState.helpOn;
  presentState.helpPage = 0;
}

void help_next_page() {
  presentState.helpPage = presentState.helpPage + 1 >= kHelpPages ? 0 : presentState.helpPage + 1;
}
