// The host tools' plugin on Windows: gpuLumevo.dll loaded at run time, its exports found by
// name, a top-level window of the host's, and the watch on message boxes (they are modal and
// would stop an unattended run for good).
#include <cstdio>
#include <vector>

#include "GPU/present.h"
#include "platform/host.h"
#include "tools/replay/plugin_host.h"

// Starts and stops a plugin library around a replay and reads back the picture in its window.
// plugin_start fills the caller's ReplayApi with the exports and the input calls, and keeps the
// window, the library and the exports at file level, where the later calls and the captureless
// lambdas find them. plugin_stop and plugin_screenshot therefore need a plugin_start that
// succeeded.
const bool kPluginLoadedFromFile = true;

namespace {

PlatWindow window = nullptr;
HostLibrary library = nullptr;
PluginExports plugin{};

// Every box the watch closed, printed with its caption and text on one line.
size_t report_boxes(const char* tool) {
  const std::vector<HostMessageBox> boxes = HOST_MessageBoxesSeen();
  for (const HostMessageBox& box : boxes) {
    std::string text;
    for (char c : box.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::fprintf(stderr, "%s: message box \"%s\": \"%s\"\n", tool, box.caption.c_str(), text.c_str());
  }
  return boxes.size();
}

}  // namespace

bool plugin_start(const char* tool, const std::string& path, const HostSettings& settings, ReplayApi& api) {
  // The watch starts before the library is loaded, so that a box shown during loading or init is
  // covered too.
  if (!HOST_WatchMessageBoxes()) {
    std::fprintf(stderr, "%s: cannot watch for message boxes\n", tool);
    return false;
  }
  library = HOST_LoadLibrary(path.c_str());
  if (!library) {
    std::fprintf(stderr, "%s: cannot load %s\n", tool, path.c_str());
    return false;
  }
  const std::vector<std::string> missing =
      bind_exports([](const char* name) { return HOST_Symbol(library, name); }, plugin);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "%s: the library has no export %s\n", tool, names.c_str());
    return false;
  }
  PluginExports& exports = api;
  // Only the PluginExports part of api is assigned; the host's members, such as polygons and
  // afterFrame, keep what the caller gave them.
  exports = plugin;

  if (settings.defaults) {
    HOST_RegDeleteKey(kConfigKey);
  } else {
    write_settings(replay_settings(settings.fullScreen, settings.vsync));
  }
  window = HOST_CreateWindow("Lumevo replay", 0, 0, 660, 520);
  api.keyDown = [](uint32_t key) {
    // Posting only queues the message; the pump after it lets the window handle the key before the
    // next record plays.
    PLAT_WindowPostMessage(window, PLAT_WM_KEYDOWN, key, 0);
    HOST_PumpMessages();
  };
  api.modifiers = [](uint8_t bits) {
    HOST_SetKeyHeld(PLAT_VK_SHIFT, bits & trace::kShift);
    HOST_SetKeyHeld(PLAT_VK_CONTROL, bits & trace::kCtrl);
  };

  if (plugin.init() != 0 || plugin.open(window) != 0) {
    std::fprintf(stderr, "%s: the plugin did not open its display\n", tool);
    report_boxes(tool);
    return false;
  }
  HOST_PumpMessages();
  return true;
}

size_t plugin_stop(const char* tool) {
  plugin.close();
  plugin.shutdown();
  HOST_DestroyWindow(window);
  // Freed after close and shutdown, whose code lies in it.
  HOST_FreeLibrary(library);
  return report_boxes(tool);
}

void plugin_pump() { HOST_PumpMessages(); }

bool plugin_screenshot(int32_t& width, int32_t& height, std::vector<uint32_t>& rgb) {
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return false;
  rgb.assign(size_t(w) * size_t(h), 0);
  // On failure rgb is already resized, while width and height are untouched.
  if (!HOST_ReadClient(window, 0, 0, w, h, rgb.data())) return false;
  width = w;
  height = h;
  return true;
}

bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  return rgb.size() == size_t(width) * size_t(height) && HOST_WritePng(path.c_str(), width, height, rgb.data());
}
