// Settings: loading and saving the registry values, and the Configure dialog driven by
// scripted clicks.
#include <map>
#include <string>

#include "GPU/present.h"
#include "GPU/resource_ids.h"
#include "test_support.h"
#include "tests/registry_cases.h"

namespace {

constexpr GpuConfig kDefaults = {1, 1, 1, 0, 0};

const char* const kNames[] = {"Start Full-screen", "Enable VSync", "Enable Frame-skip", "Enable FPS Display",
                              "Blit Mode"};

bool same(const GpuConfig& a, const GpuConfig& b) {
  return a.startFullScreen == b.startFullScreen && a.enableVSync == b.enableVSync &&
         a.enableFrameSkip == b.enableFrameSkip && a.enableFpsDisplay == b.enableFpsDisplay &&
         a.blitMode == b.blitMode;
}

std::string show(const GpuConfig& c) {
  return std::to_string(c.startFullScreen) + ", " + std::to_string(c.enableVSync) + ", " +
         std::to_string(c.enableFrameSkip) + ", " + std::to_string(c.enableFpsDisplay) + ", " +
         std::to_string(c.blitMode);
}

// The five values under the key, in record order; -1 for a missing one.
GpuConfig stored() {
  int32_t v[5];
  for (int i = 0; i < 5; ++i) {
    uint32_t value = 0;
    v[i] = SIM_RegGet(kConfigKey, kNames[i], &value) ? int32_t(value) : -1;
  }
  return {v[0], v[1], v[2], v[3], v[4]};
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SIM_Reset();
    gpuConfig = kDefaults;
  }
  void TearDown() override {
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
    gpuConfig = kDefaults;
  }

  // The check states the dialog had when it ended.
  static std::map<int32_t, uint32_t> checks() {
    std::map<int32_t, uint32_t> m;
    for (const auto& [control, state] : SIM_Dialogs().back().checks) m[control] = state;
    return m;
  }
};

TEST_F(ConfigTest, NoKeyGivesTheDefaultsAndWritesNothing) {
  GpuConfig c = {0, 0, 0, 1, 3};
  EXPECT_EQ(config_load(&c), 0);
  EXPECT_TRUE(same(c, kDefaults)) << show(c);
  EXPECT_FALSE(SIM_RegKeyExists(kConfigKey));
}

TEST_F(ConfigTest, LoadReadsEveryValueAndLeavesMissingOnes) {
  SIM_RegSet(kConfigKey, "Start Full-screen", 0);
  SIM_RegSet(kConfigKey, "Enable VSync", 0);
  SIM_RegSet(kConfigKey, "Enable Frame-skip", 0);
  SIM_RegSet(kConfigKey, "Enable FPS Display", 1);
  GpuConfig c = kDefaults;
  EXPECT_EQ(config_load(&c), 0);
  EXPECT_TRUE(same(c, (GpuConfig{0, 0, 0, 1, 0}))) << show(c);  // "Blit Mode" missing: the default stays

  SIM_RegSet(kConfigKey, "Blit Mode", 3);
  EXPECT_EQ(config_load(&c), 0);
  EXPECT_EQ(c.blitMode, 3);
}

// What is saved is loaded back unchanged, a blit mode outside 0-3 included: the stored
// format is the registry's, not ours to correct.
TEST_F(ConfigTest, SaveWritesFiveDwordsThatLoadBack) {
  for (const GpuConfig& c : {GpuConfig{0, 1, 0, 1, 2}, GpuConfig{1, 0, 1, 0, 3}, GpuConfig{0x100, 1, 1, 0, 7},
                             GpuConfig{1, 1, 1, 0, -1}}) {
    EXPECT_EQ(config_save(&c), 0);
    EXPECT_TRUE(same(stored(), c)) << show(stored());
    GpuConfig back = kDefaults;
    EXPECT_EQ(config_load(&back), 0);
    EXPECT_TRUE(same(back, c)) << show(back);
  }
}

// A value of any type is read when it fits in four bytes (a short one zero-extended, so a
// string "0" reads as 0x30); one that does not fit leaves its setting as it was. The other
// four settings are untouched either way, and saving afterwards stores five DWORDs again.
TEST_F(ConfigTest, ValuesOfEveryTypeAndSize) {
  constexpr GpuConfig kBefore = {11, 12, 13, 14, 15};
  for (const RegistryCase& c : registry_cases()) {
    for (int field = 0; field < 5; ++field) {
      SIM_Reset();
      SIM_RegSetValue(kConfigKey, kNames[field], c.type, c.bytes.data(), c.bytes.size());
      GpuConfig loaded = kBefore;
      EXPECT_EQ(config_load(&loaded), 0);
      int32_t want[5] = {11, 12, 13, 14, 15};
      if (c.readable) want[field] = int32_t(c.value);
      EXPECT_TRUE(same(loaded, GpuConfig{want[0], want[1], want[2], want[3], want[4]}))
          << c.what << " as " << kNames[field] << ": " << show(loaded);
      EXPECT_EQ(config_save(&loaded), 0);
      EXPECT_TRUE(same(stored(), loaded)) << c.what << " as " << kNames[field] << ": " << show(stored());
    }
  }
}

TEST_F(ConfigTest, LockedRegistry) {
  SIM_RegSetFailing(true);
  GpuConfig c = {0, 0, 0, 1, 2};
  EXPECT_EQ(config_save(&c), -1);
  EXPECT_EQ(config_load(&c), 0);
  EXPECT_TRUE(same(c, kDefaults)) << show(c);
  SIM_RegSetFailing(false);
  EXPECT_FALSE(SIM_RegKeyExists(kConfigKey));
}

// The dialog opens showing the settings: the four boxes, and the one radio button of the
// blit mode; a mode without a button checks none of them.
TEST_F(ConfigTest, DialogShowsTheSettings) {
  struct Case {
    GpuConfig config;
    std::map<int32_t, uint32_t> expected;
  };
  const Case cases[] = {
      {{1, 1, 1, 0, 0},
       {{1021, 1}, {1018, 1}, {1019, 1}, {1020, 0}, {1022, 1}, {1003, 0}, {1023, 0}, {1024, 0}}},
      {{0, 1, 0, 1, 1},
       {{1021, 0}, {1018, 1}, {1019, 0}, {1020, 1}, {1022, 0}, {1003, 1}, {1023, 0}, {1024, 0}}},
      {{1, 0, 1, 1, 2},
       {{1021, 1}, {1018, 0}, {1019, 1}, {1020, 1}, {1022, 0}, {1003, 0}, {1023, 1}, {1024, 0}}},
      {{0, 0, 0, 0, 3},
       {{1021, 0}, {1018, 0}, {1019, 0}, {1020, 0}, {1022, 0}, {1003, 0}, {1023, 0}, {1024, 1}}},
      {{1, 1, 1, 0, 4}, {{1021, 1}, {1018, 1}, {1019, 1}, {1020, 0}}},
      {{1, 1, 1, 0, -1}, {{1021, 1}, {1018, 1}, {1019, 1}, {1020, 0}}},
  };
  for (const Case& c : cases) {
    gpuConfig = c.config;
    SIM_ScriptDialog({});
    EXPECT_EQ(GPUconfigure(), 0);
    ASSERT_FALSE(SIM_Dialogs().empty());
    EXPECT_EQ(SIM_Dialogs().back().templateId, 135);
    EXPECT_EQ(SIM_Dialogs().back().owner, nullptr);
    EXPECT_EQ(checks(), c.expected) << show(c.config);
  }
  // Closed without OK: nothing stored, nothing changed.
  EXPECT_FALSE(SIM_RegKeyExists(kConfigKey));
  EXPECT_TRUE(same(gpuConfig, (GpuConfig{1, 1, 1, 0, -1})));
}

// Clicks and what OK stores; Cancel and the close box store nothing and keep the settings.
TEST_F(ConfigTest, DialogClicks) {
  struct Case {
    const char* what;
    std::vector<int32_t> clicks;
    bool stores;
    GpuConfig after;  // the settings afterwards, and the stored values when stored
  };
  const Case cases[] = {
      {"VSync twice, OK", {1018, 1018, IDC_OK}, true, {1, 1, 1, 0, 0}},
      {"VSync once, OK", {1018, IDC_OK}, true, {1, 0, 1, 0, 0}},
      {"every box, OK", {1021, 1018, 1019, 1020, IDC_OK}, true, {0, 0, 0, 1, 0}},
      {"filtered, OK", {1023, IDC_OK}, true, {1, 1, 1, 0, 2}},
      {"interline then 1x1, OK", {1003, 1024, IDC_OK}, true, {1, 1, 1, 0, 3}},
      {"VSync, Cancel", {1018, 1023, IDC_CANCEL}, false, {1, 1, 1, 0, 0}},
      {"VSync, close box", {1018, 1023}, false, {1, 1, 1, 0, 0}},
      {"OK, then more clicks", {IDC_OK, 1018, IDC_OK}, true, {1, 1, 1, 0, 0}},
      {"an unknown control, OK", {1999, 0, IDC_OK}, true, {1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SIM_Reset();
    gpuConfig = kDefaults;
    SIM_ScriptDialog(c.clicks);
    EXPECT_EQ(GPUconfigure(), 0) << c.what;
    ASSERT_EQ(SIM_Dialogs().size(), 1u) << c.what;
    EXPECT_EQ(SIM_Dialogs().back().result, 0) << c.what;
    EXPECT_TRUE(same(gpuConfig, c.after)) << c.what << ": " << show(gpuConfig);
    if (c.stores) EXPECT_TRUE(same(stored(), c.after)) << c.what << ": " << show(stored());
    else EXPECT_FALSE(SIM_RegKeyExists(kConfigKey)) << c.what;
  }
}

// The boxes follow the clicks, and a radio button checks itself alone.
TEST_F(ConfigTest, DialogControlsFollowTheClicks) {
  SIM_ScriptDialog({1018, 1020, 1003, 1023});
  GPUconfigure();
  const std::map<int32_t, uint32_t> expected = {{1021, 1}, {1018, 0}, {1019, 1}, {1020, 1},
                                                {1022, 0}, {1003, 0}, {1023, 1}, {1024, 0}};
  EXPECT_EQ(checks(), expected);
}

// A blit mode outside 0-3 is kept by OK unless a button is chosen.
TEST_F(ConfigTest, UnknownBlitModeIsKeptUnlessChosen) {
  gpuConfig = {1, 1, 1, 0, 9};
  SIM_ScriptDialog({1018, IDC_OK});
  GPUconfigure();
  EXPECT_TRUE(same(stored(), (GpuConfig{1, 0, 1, 0, 9}))) << show(stored());

  SIM_ScriptDialog({1022, IDC_OK});
  GPUconfigure();
  EXPECT_EQ(stored().blitMode, 0);
}

// OK with a locked registry closes the dialog all the same, the settings already replaced.
TEST_F(ConfigTest, OkWithALockedRegistry) {
  SIM_RegSetFailing(true);
  SIM_ScriptDialog({1019, IDC_OK, 1019});
  EXPECT_EQ(GPUconfigure(), 0);
  SIM_RegSetFailing(false);
  EXPECT_TRUE(same(gpuConfig, (GpuConfig{1, 1, 0, 0, 0}))) << show(gpuConfig);
  EXPECT_FALSE(SIM_RegKeyExists(kConfigKey));
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(ConfigTest, OtherMessagesAreNotHandled) {
  EXPECT_EQ(config_dialog_proc(nullptr, PLAT_WM_PAINT, 0, 0), 0);
  EXPECT_EQ(config_dialog_proc(nullptr, PLAT_WM_SETCURSOR, 0, 0), 0);
}

}  // namespace
