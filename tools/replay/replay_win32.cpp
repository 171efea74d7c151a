// The Win32 replay host: loads gpuLumevo.dll, gives it a top-level window of its own and
// plays a GPU trace through its exports, as an emulator host would. Snapshots (F8) land in
// the output folder; on request a picture of the window after chosen frames. Any message box
// the plugin shows is closed and fails the replay.
//
// Usage: lumevo_replay_win32 [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] DLL TRACE
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GPU/present.h"
#include "platform/host.h"
#include "tools/replay/replay.h"

namespace {

PlatWindow window = nullptr;
std::set<uint32_t> screenshotFrames;

template <class Fn>
bool bind(HostLibrary library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(HOST_Symbol(library, name));
  if (!fn) std::fprintf(stderr, "lumevo_replay_win32: the library has no export %s\n", name);
  return fn != nullptr;
}

void screenshot(uint32_t frame) {
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  char name[32];
  std::snprintf(name, sizeof name, "screen%04u.bmp", static_cast<unsigned>(frame));
  if (w <= 0 || h <= 0 || !HOST_ReadClient(window, 0, 0, w, h, rgb.data()) || !write_bmp(name, w, h, rgb))
    std::fprintf(stderr, "lumevo_replay_win32: cannot write %s\n", name);
}

// The plugin's message boxes are modal: the watch closes them so that the replay goes on, and
// every one of them fails it. The number of boxes, each printed with its caption and text.
size_t report_boxes() {
  const std::vector<HostMessageBox> boxes = HOST_MessageBoxesSeen();
  for (const HostMessageBox& box : boxes) {
    std::string text;
    for (char c : box.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::fprintf(stderr, "lumevo_replay_win32: message box \"%s\": \"%s\"\n", box.caption.c_str(), text.c_str());
  }
  return boxes.size();
}

int usage() {
  std::fprintf(stderr,
               "usage: lumevo_replay_win32 [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] DLL TRACE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ReplayOptions options;
  if (!parse_options(argc, argv, options) || options.paths.size() != 2) return usage();
  screenshotFrames = options.screenshots;
  const bool fullScreen = options.fullScreen;
  const std::string dll = std::filesystem::absolute(options.paths[0]).string();
  trace::Trace t;
  if (!load_and_enter("lumevo_replay_win32", options.paths[1], options.out, t)) return 1;

  if (!HOST_WatchMessageBoxes()) {
    std::fprintf(stderr, "lumevo_replay_win32: cannot watch for message boxes\n");
    return 1;
  }
  HostLibrary library = HOST_LoadLibrary(dll.c_str());
  if (!library) {
    std::fprintf(stderr, "lumevo_replay_win32: cannot load %s\n", dll.c_str());
    return 1;
  }
  int32_t(GPU_CALL * init)() = nullptr;
  int32_t(GPU_CALL * open)(PlatWindow) = nullptr;
  int32_t(GPU_CALL * close)() = nullptr;
  int32_t(GPU_CALL * shutdown)() = nullptr;
  ReplayApi api{};
  bool ok = bind(library, "GPUinit", init) && bind(library, "GPUopen", open) && bind(library, "GPUclose", close) &&
            bind(library, "GPUshutdown", shutdown) && bind(library, "GPUwriteData", api.writeData) &&
            bind(library, "GPUreadData", api.readData) && bind(library, "GPUwriteStatus", api.writeStatus) &&
            bind(library, "GPUreadStatus", api.readStatus) && bind(library, "GPUgetMode", api.getMode) &&
            bind(library, "GPUsetMode", api.setMode) && bind(library, "GPUdmaChain", api.dmaChain) &&
            bind(library, "GPUupdateLace", api.updateLace);
  if (!ok) return 1;

  // Windowed unless asked, plain stretch; no frame skip, which would make what is drawn
  // depend on how fast this machine runs the replay. With --defaults no settings at all, so
  // that the plugin starts from its own: full screen, VSync, frame skip, stretch.
  if (options.defaults) {
    HOST_RegDeleteKey(kConfigKey);
  } else if (PlatKey key = PLAT_RegCreate(kConfigKey)) {
    PLAT_RegSetDword(key, "Start Full-screen", fullScreen ? 1 : 0);
    PLAT_RegSetDword(key, "Enable Frame-skip", 0);
    PLAT_RegSetDword(key, "Blit Mode", 0);
    PLAT_RegClose(key);
  }
  window = HOST_CreateWindow("Lumevo replay", 0, 0, 660, 520);
  api.keyDown = [](uint32_t key) {
    PLAT_WindowPostMessage(window, PLAT_WM_KEYDOWN, key, 0);
    HOST_PumpMessages();
  };
  api.modifiers = [](uint8_t bits) {
    HOST_SetKeyHeld(PLAT_VK_SHIFT, bits & trace::kShift);
    HOST_SetKeyHeld(PLAT_VK_CONTROL, bits & trace::kCtrl);
  };
  api.afterFrame = [](uint32_t frame) {
    HOST_PumpMessages();
    if (screenshotFrames.count(frame)) screenshot(frame);
  };

  if (init() != 0 || open(window) != 0) {
    std::fprintf(stderr, "lumevo_replay_win32: the plugin did not open its display\n");
    report_boxes();
    return 1;
  }
  HOST_PumpMessages();
  const ReplayStats s = replay(t, api);
  close();
  shutdown();
  HOST_DestroyWindow(window);
  HOST_FreeLibrary(library);

  const int result = report(options.paths[1], s, false);
  return report_boxes() ? 1 : result;
}
