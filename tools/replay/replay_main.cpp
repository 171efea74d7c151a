// The replay tools: play a GPU trace back through the plugin's exports, as a host would.
// Built twice: `lumevo_replay` with the plugin linked in, headless on the simulated platform,
// and `lumevo_replay_win32`, which loads gpuLumevo.dll and gives it a real window (run it
// under Wine). Snapshots the trace asks for (F8) land in the output folder; on request a
// picture of the host window after chosen frames. Every picture is left as BMP and as PNG:
// the plugin writes its snapshots as BMP only, and after the run each one it wrote gets a PNG
// beside it. A message box of the plugin's fails the Win32 replay, and so does a picture that
// could not be written.
//
// Usage: lumevo_replay [--out DIR] [--screenshot N,N,...] [--vsync] [--fullscreen | --defaults] TRACE
//        lumevo_replay_win32 [the same options] DLL TRACE
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/replay/plugin_host.h"
#include "tools/replay/replay.h"

namespace {

const char* const kTool = kPluginLoadedFromFile ? "lumevo_replay_win32" : "lumevo_replay";
std::set<uint32_t> screenshotFrames;
uint32_t picturesLost = 0;

void lost(const char* what, const std::string& name) {
  std::fprintf(stderr, "%s: cannot %s %s\n", kTool, what, name.c_str());
  ++picturesLost;
}

// A picture as STEM.bmp and STEM.png.
void write_picture(const std::string& stem, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  if (!write_bmp(stem + ".bmp", width, height, rgb)) lost("write", stem + ".bmp");
  if (!write_png(stem + ".png", width, height, rgb)) lost("write", stem + ".png");
}

void screenshot(uint32_t frame) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "screen%04u", static_cast<unsigned>(frame));
  int32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  if (plugin_screenshot(width, height, rgb))
    write_picture(stem, width, height, rgb);
  else
    lost("read the window for", std::string(stem) + ".bmp");
}

// The plugin's snapshots in the current folder (it names them zynNNNN.bmp).
std::set<std::string> snapshots() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 7 && name.compare(0, 3, "zyn") == 0 && name.compare(name.size() - 4, 4, ".bmp") == 0 &&
        entry.is_regular_file(ec))
      names.insert(name);
  }
  return names;
}

// A PNG beside each snapshot the run wrote; those already there before it are not this run's.
void snapshots_as_png(const std::set<std::string>& before) {
  for (const std::string& name : snapshots()) {
    if (before.count(name)) continue;
    const std::string png = name.substr(0, name.size() - 4) + ".png";
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    if (!read_bmp(name, width, height, rgb))
      lost("read", name);
    else if (!write_png(png, width, height, rgb))
      lost("write", png);
  }
}

int usage() {
  std::fprintf(stderr, "usage: %s [--out DIR] [--screenshot N,N,...] [--vsync] [--fullscreen | --defaults] %s\n", kTool,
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
  Recording t;
  if (!check_and_enter(kTool, std::filesystem::absolute(tracePath).string(), options, t)) return 1;

  HostSettings settings;
  settings.fullScreen = options.fullScreen;
  settings.defaults = options.defaults;
  // A replay runs as fast as it can unless asked to keep the console's pace.
  settings.vsync = options.vsync;
  const std::set<std::string> before = snapshots();
  ReplayApi api{};
  if (!plugin_start(kTool, library, settings, api)) return 1;
  api.afterFrame = [](uint32_t frame) {
    plugin_pump();
    if (screenshotFrames.count(frame)) screenshot(frame);
  };
  const ReplayStats s = replay(t, api);
  const size_t boxes = plugin_stop(kTool);
  snapshots_as_png(before);

  const int result = report(tracePath, s, api.polygons != nullptr);
  return boxes || picturesLost ? 1 : result;
}
