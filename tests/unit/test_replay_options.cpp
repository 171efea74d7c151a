// The replay tools' command line, and the settings the native host hands the plugin for it:
// a replay runs at full speed, VSync off, unless asked to keep the console's pace (--vsync);
// with --defaults it writes nothing and the plugin keeps its own (VSync on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/replay/replay.h"
#ifndef _WIN32
#include "GPU/present.h"
#include "platform/sim/sim.h"
#include "tools/replay/plugin_host.h"
#endif

namespace {

// Puts a program name in front of the arguments and hands parse_options() an argc and argv pair.
// The arguments arrive by value, so the char pointers refer to strings owned here that stay alive
// until the call returns.
bool parse(std::vector<std::string> args, ReplayOptions& options) {
  // This comes before any pointer is taken, because the insertion can move the strings.
  args.insert(args.begin(), "lumevo_replay");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parse_options(int(argv.size()), argv.data(), options);
}

TEST(ReplayOptions, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok, vsync, fullScreen, defaults;
    std::vector<uint32_t> screenshots;
  } cases[] = {
      {{"t.trace"}, true, false, false, false, {}},
      {{"--vsync", "t.trace"}, true, true, false, false, {}},
      {{"--screenshot", "1,120,249", "--vsync", "t.trace"}, true, true, false, false, {1, 120, 249}},
      {{"--fullscreen", "t.trace"}, true, false, true, false, {}},
      {{"--defaults", "t.trace"}, true, false, false, true, {}},
      {{"--defaults", "--fullscreen", "t.trace"}, false, false, true, true, {}},
      {{"--screenshot", "4294967296", "t.trace"}, false, false, false, false, {}},
      {{"--screenshot", "1x", "t.trace"}, false, false, false, false, {}},
      {{"--fast", "t.trace"}, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    ReplayOptions o;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(parse(c.args, o), c.ok) << line;
    // A refused line is tested for its refusal alone, so the other columns of such a row are not
    // compared. One refused screenshot number is 4294967296, which is 2 to the 32nd and one more
    // than a uint32_t holds.
    if (!c.ok) continue;
    EXPECT_EQ(o.vsync, c.vsync) << line;
    EXPECT_EQ(o.fullScreen, c.fullScreen) << line;
    EXPECT_EQ(o.defaults, c.defaults) << line;
    EXPECT_EQ(std::vector<uint32_t>(o.screenshots.begin(), o.screenshots.end()), c.screenshots) << line;
  }
}

#ifndef _WIN32
TEST(ReplayOptions, TheNativeHostWritesVSyncAsAsked) {
  struct Case {
    const char* name;
    HostSettings settings;
    bool written;
    uint32_t vsync;
  } cases[] = {
      {"full speed", {.vsync = false}, true, 0},
      {"the console's pace", {.vsync = true}, true, 1},
      {"the plugin's own defaults", {.defaults = true}, false, 0},
  };
  for (const Case& c : cases) {
    SIM_SetMessageBoxEcho(false);
    ReplayApi api{};
    // ASSERT_TRUE leaves the test at once on a failed start, so plugin_stop() runs only after a
    // successful one.
    ASSERT_TRUE(plugin_start("test", "", c.settings, api)) << c.name;
    uint32_t value = 0;
    EXPECT_EQ(SIM_RegGet(kConfigKey, "Enable VSync", &value), c.written) << c.name;
    // With defaults the value must be absent, so there is no number to compare and the 0 in that
    // row only fills the column.
    if (c.written) {
      EXPECT_EQ(value, c.vsync) << c.name;
    }
    plugin_stop("test");
  }
}
#endif

}  // namespace
