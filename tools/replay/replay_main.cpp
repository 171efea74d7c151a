// The replay tools: play a GPU trace back through the plugin's exports, as a host would.
// Built twice: `lumevo_replay` with the plugin linked in, headless on the simulated platform,
// and `lumevo_replay_win32`, which loads gpuLumevo.dll and gives it a real window (run it
// under Wine). Snapshots the trace asks for (F8) land in the output folder; on request a
// picture of the host window after chosen frames. A message box of the plugin's fails the
// Win32 replay.
//
// Usage: lumevo_replay [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] TRACE
//        lumevo_replay_win32 [the same options] DLL TRACE
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tools/replay/plugin_host.h"
#include "tools/replay/replay.h"

namespace {

const char* const kTool = kPluginLoadedFromFile ? "lumevo_replay_win32" : "lumevo_replay";
std::set<uint32_t> screenshotFrames;

int usage() {
  std::fprintf(stderr, "usage: %s [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] %s\n", kTool,
               kPluginLoadedFromFile ? "DLL TRACE" : "TRACE");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ReplayOptions options;
  if (!parse_options(argc, argv, options) || options.paths.size() != (kPluginLoadedFromFile ? 2u : 1u)) return usage();
  screenshotFrames = options.screenshots;
  // Every path given is taken from the folder the tool was started in, before it enters the
  // output folder.
  const std::string library = kPluginLoadedFromFile ? std::filesystem::absolute(options.paths[0]).string() : "";
  const std::string& tracePath = options.paths.back();
  trace::Reader t;
  if (!check_and_enter(kTool, std::filesystem::absolute(tracePath).string(), options, t)) return 1;

  HostSettings settings;
  settings.fullScreen = options.fullScreen;
  settings.defaults = options.defaults;
  ReplayApi api{};
  if (!plugin_start(kTool, library, settings, api)) return 1;
  api.afterFrame = [](uint32_t frame) {
    plugin_pump();
    if (screenshotFrames.count(frame)) plugin_screenshot(kTool, frame);
  };
  const ReplayStats s = replay(t, api);
  const size_t boxes = plugin_stop(kTool);

  const int result = report(tracePath, s, api.polygons != nullptr);
  return boxes ? 1 : result;
}
