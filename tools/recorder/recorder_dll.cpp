// gpuLumevoRec.dll: the recorder as a plugin of its own. It loads gpuLumevo.dll from its own
// folder, hands every call of the emulator on to it and returns what it answered, and records
// the traffic (recorder.h) into the current folder. Key-downs reaching the emulator's window
// are seen through a window procedure put in front of the plugin's once the plugin is open.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host.h"
#include "tools/plugin_api.h"
#include "tools/recorder/recorder.h"

namespace {

constexpr const char* kCaption = "Lumevo (recording)";

// A trace file, unbuffered: the recorder's own buffer gathers the records, and a failed
// write leaves nothing behind in a buffer of the file's.
class FileSink : public trace::Sink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
  ~FileSink() override { std::fclose(file_); }
  size_t write(const uint8_t* bytes, size_t count) override {
    if (std::fwrite(bytes, 1, count, file_) == count) {
      size_ += count;
      return count;
    }
    // A write that fills the disk may store part of the bytes and still count none of them
    // (Wine's does): the file's size tells what reached it.
    uint64_t now = size_;
    HOST_FileSize(file_, now);
    const size_t reached = now > size_ ? size_t(std::min<uint64_t>(now - size_, count)) : 0;
    size_ += reached;
    return reached;
  }
  void cut(uint64_t size) override {
    if (HOST_FileCut(file_, size)) size_ = size;
  }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;  // the file is created empty
};

HostLibrary library = nullptr;
PluginExports plugin{};  // the entry points of gpuLumevo.dll once it is loaded
std::unique_ptr<recorder::Recorder> rec;
PlatWindow hooked = nullptr;
PlatWndProc behind = nullptr;  // the procedure the recorder's hands each message on to

std::string plugin_path() { return HOST_ModuleFolder(reinterpret_cast<const void*>(&plugin_path)) + "gpuLumevo.dll"; }

// Loads the plugin once; false, with the reason in `why`, when it is missing or not one.
bool load(std::string& why) {
  if (library) return true;
  const std::string path = plugin_path();
  library = HOST_LoadLibrary(path.c_str());
  if (!library) {
    why = "cannot load " + path;
    return false;
  }
  // A copy of the recorder under the plugin's name would load itself: it is told by its name
  // before anything of it is called that loads.
  const bool ok = bind_exports([](const char* name) { return HOST_Symbol(library, name); }, plugin).empty() &&
                  std::string(plugin.libName()) != kCaption && plugin.libType() == 2;
  if (!ok) {
    HOST_FreeLibrary(library);
    library = nullptr;
    why = path + " is not the Lumevo GPU plugin";
    return false;
  }
  recorder::Services services;
  services.createNew = [](const std::string& name) -> std::unique_ptr<trace::Sink> {
    std::FILE* file = PLAT_FileCreateNew(name.c_str());
    if (!file) return nullptr;
    return std::make_unique<FileSink>(file);
  };
  services.remove = [](const std::string& name) { std::remove(name.c_str()); };
  services.message = [](const std::string& text) { PLAT_MessageBox(hooked, text.c_str(), kCaption); };
  services.modifiers = recorder::held_modifiers;
  // Read once, as the recorder is loaded; the recorder tells what it makes of the value.
  if (const char* limit = std::getenv(recorder::kLimitVariable)) services.limit = limit;
  rec = std::make_unique<recorder::Recorder>(plugin, std::move(services));
  return true;
}

bool loaded() {
  std::string why;
  return load(why);
}

intptr_t PLAT_CALLBACK key_watch(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == PLAT_WM_KEYDOWN && rec) rec->key_down(uint32_t(wparam));
  return PLAT_WindowCallProc(behind, window, message, wparam, lparam);
}

}  // namespace

extern "C" {

int32_t GPU_CALL CVNgetLibType() { return loaded() ? plugin.libType() : 2; }
const char* GPU_CALL CVNgetLibName() { return kCaption; }
uint32_t GPU_CALL CVNgetLibVersion() { return loaded() ? plugin.libVersion() : 0; }

int32_t GPU_CALL GPUinit() {
  std::string why;
  if (!load(why)) {
    PLAT_MessageBox(nullptr, ("Lumevo cannot record: " + why + ".").c_str(), kCaption);
    return -1;
  }
  return rec->init();
}

int32_t GPU_CALL GPUshutdown() { return rec ? rec->shutdown() : 0; }

int32_t GPU_CALL GPUopen(PlatWindow window) {
  if (!rec) return -1;
  const int32_t result = plugin.open(window);
  // In front of the plugin's own procedure, which it has put in place by now.
  if (result == 0 && !hooked) {
    behind = PLAT_WindowGetProc(window);
    if (behind && PLAT_WindowSetProc(window, key_watch)) hooked = window;
  }
  return result;
}

int32_t GPU_CALL GPUclose() {
  if (!rec) return 0;
  // Taken out only while it is still in front: a procedure put in front of it later keeps
  // handing messages through it.
  if (hooked && PLAT_WindowGetProc(hooked) == key_watch) {
    PLAT_WindowSetProc(hooked, behind);
    hooked = nullptr;
  }
  return plugin.close();
}

int32_t GPU_CALL GPUconfigure() { return loaded() ? plugin.configure() : -1; }
int32_t GPU_CALL GPUabout() { return loaded() ? plugin.about() : -1; }
int32_t GPU_CALL GPUtest() { return loaded() ? plugin.test() : -1; }
int32_t GPU_CALL GPUgetUserData(int32_t type, uint32_t* out, void* unused) {
  return rec ? plugin.getUserData(type, out, unused) : 0;
}

void GPU_CALL GPUwriteStatus(uint32_t word) {
  if (rec) rec->write_status(word);
}
uint32_t GPU_CALL GPUreadStatus() { return rec ? rec->read_status() : 0; }
void GPU_CALL GPUupdateLace() {
  if (rec) rec->update_lace();
}
void GPU_CALL GPUwriteData(uint32_t word) {
  if (rec) rec->write_data(word);
}
uint32_t GPU_CALL GPUreadData() { return rec ? rec->read_data() : 0; }
uint32_t GPU_CALL GPUgetMode() { return rec ? rec->get_mode() : 0; }
void GPU_CALL GPUsetMode(uint32_t mode) {
  if (rec) rec->set_mode(mode);
}
int32_t GPU_CALL GPUdmaChain(uint32_t* baseAddrL, uint32_t addr) { return rec ? rec->dma_chain(baseAddrL, addr) : 0; }

}
