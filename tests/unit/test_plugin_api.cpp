// The tools' one view of the plugin's exports (tools/plugin_api.h): the binder and the linked
// record against a list of this test's own, and the settings a replay writes, read back as
// the plugin reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GPU/present.h"
#include "platform/sim/sim.h"
#include "tools/plugin_api.h"

namespace {

template <class Fn>
void* address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// Every export: its name, the plugin's function of that name (linked into this program) and
// the member of the record that must hold it. Written out here rather than taken from the
// tools' table, so that a name or a member mixed up there shows.
struct Expected {
  const char* name;
  void* function;
  void* (*held)(const PluginExports& e);
};
const Expected kExpected[] = {
    {"CVNgetLibType", address(CVNgetLibType), [](const PluginExports& e) { return address(e.libType); }},
    {"CVNgetLibName", address(CVNgetLibName), [](const PluginExports& e) { return address(e.libName); }},
    {"CVNgetLibVersion", address(CVNgetLibVersion), [](const PluginExports& e) { return address(e.libVersion); }},
    {"GPUinit", address(GPUinit), [](const PluginExports& e) { return address(e.init); }},
    {"GPUshutdown", address(GPUshutdown), [](const PluginExports& e) { return address(e.shutdown); }},
    {"GPUopen", address(GPUopen), [](const PluginExports& e) { return address(e.open); }},
    {"GPUclose", address(GPUclose), [](const PluginExports& e) { return address(e.close); }},
    {"GPUconfigure", address(GPUconfigure), [](const PluginExports& e) { return address(e.configure); }},
    {"GPUabout", address(GPUabout), [](const PluginExports& e) { return address(e.about); }},
    {"GPUtest", address(GPUtest), [](const PluginExports& e) { return address(e.test); }},
    {"GPUwriteData", address(GPUwriteData), [](const PluginExports& e) { return address(e.writeData); }},
    {"GPUwriteStatus", address(GPUwriteStatus), [](const PluginExports& e) { return address(e.writeStatus); }},
    {"GPUreadData", address(GPUreadData), [](const PluginExports& e) { return address(e.readData); }},
    {"GPUreadStatus", address(GPUreadStatus), [](const PluginExports& e) { return address(e.readStatus); }},
    {"GPUdmaChain", address(GPUdmaChain), [](const PluginExports& e) { return address(e.dmaChain); }},
    {"GPUgetMode", address(GPUgetMode), [](const PluginExports& e) { return address(e.getMode); }},
    {"GPUsetMode", address(GPUsetMode), [](const PluginExports& e) { return address(e.setMode); }},
    {"GPUupdateLace", address(GPUupdateLace), [](const PluginExports& e) { return address(e.updateLace); }},
    {"GPUgetUserData", address(GPUgetUserData), [](const PluginExports& e) { return address(e.getUserData); }},
};
constexpr size_t kCount = sizeof kExpected / sizeof kExpected[0];

// A library of this test's: each name's address is a byte of its own, so that a member filled
// from another name's shows; `lacking` names the export it has none for (none when null).
char marks[kCount];
const char* lacking = nullptr;
void* lookup(const char* name) {
  for (size_t i = 0; i < kCount; ++i)
    if (std::string(name) == kExpected[i].name) return lacking && std::string(name) == lacking ? nullptr : &marks[i];
  return nullptr;
}

TEST(BindExports, TheWholeLookupFillsEveryMemberFromItsName) {
  lacking = nullptr;
  PluginExports e{};
  EXPECT_EQ(bind_exports(lookup, e), std::vector<std::string>{});
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(kExpected[i].held(e), &marks[i]) << kExpected[i].name;
}

// One name missing at a time, each export of every kind (identification, life cycle, dialogs,
// ports, blank, user data): that name is reported, its member left empty, every other filled.
TEST(BindExports, ALookupWithoutOneNameNamesThatExport) {
  for (size_t missing = 0; missing < kCount; ++missing) {
    lacking = kExpected[missing].name;
    PluginExports e{};
    EXPECT_EQ(bind_exports(lookup, e), std::vector<std::string>{lacking});
    for (size_t i = 0; i < kCount; ++i)
      EXPECT_EQ(kExpected[i].held(e), i == missing ? nullptr : &marks[i]) << lacking << ": " << kExpected[i].name;
  }
  lacking = nullptr;
}

TEST(BindExports, ALibraryWithoutAnyNamesThemAllInOrdinalOrder) {
  std::vector<std::string> all;
  for (const Expected& x : kExpected) all.push_back(x.name);
  PluginExports e{};
  EXPECT_EQ(bind_exports([](const char*) -> void* { return nullptr; }, e), all);
}

TEST(LinkedExports, EveryMemberIsThePluginsFunctionOfItsName) {
  const PluginExports e = linked_exports();
  for (const Expected& x : kExpected) EXPECT_EQ(x.held(e), x.function) << x.name;
}

// Over an earlier run's settings, each unlike the replay's, the plugin reads the replay's own:
// a setting left out, or named otherwise than the plugin reads it, keeps the earlier value.
TEST(ReplaySettings, ThePluginReadsThemOverWhatAnEarlierRunLeft) {
  const struct {
    bool fullScreen, vsync;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("full screen ") + (c.fullScreen ? "on" : "off") + ", VSync " + (c.vsync ? "on" : "off"));
    SIM_Reset();
    SIM_RegSet(kConfigKey, "Start Full-screen", c.fullScreen ? 0 : 1);
    SIM_RegSet(kConfigKey, "Enable VSync", c.vsync ? 0 : 1);
    SIM_RegSet(kConfigKey, "Enable Frame-skip", 1);
    SIM_RegSet(kConfigKey, "Blit Mode", 3);
    SIM_RegSet(kConfigKey, "Enable FPS Display", 1);
    EXPECT_TRUE(write_settings(replay_settings(c.fullScreen, c.vsync)));
    GpuConfig read{};
    EXPECT_EQ(config_load(&read), 0);
    EXPECT_EQ(read.startFullScreen, c.fullScreen ? 1 : 0);
    EXPECT_EQ(read.enableVSync, c.vsync ? 1 : 0);
    EXPECT_EQ(read.enableFrameSkip, 0);
    EXPECT_EQ(read.blitMode, 0);
    EXPECT_EQ(read.enableFpsDisplay, 0);
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
  }
}

TEST(ReplaySettings, NothingIsWrittenWhereTheKeyCannotBeCreated) {
  SIM_Reset();
  SIM_RegSetFailing(true);
  EXPECT_FALSE(write_settings(replay_settings(false, false)));
  SIM_RegSetFailing(false);
  EXPECT_FALSE(SIM_RegKeyExists(kConfigKey));
}

}  // namespace
