// The version resource of both shipped DLLs, read back through the system's version functions
// as a file's properties show it: the release's version, which is the library version the
// plugin reports to its host, the product, what each file is and the name it shipped under.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "GPU/identification.h"
#include "platform/host.h"

namespace {

struct Shipped {
  const char* file;
  const char* description;  // the name the DLL gives the emulator
};

constexpr Shipped kShipped[] = {
    {"gpuLumevo.dll", "Orvelle Software Rendering Driver"},
    {"gpuLumevoRec.dll", "Lumevo (recording)"},
};

TEST(DllVersion, EachDllNamesTheReleaseTheProductAndItself) {
  const char* folder = std::getenv("LUMEVO_DLL_FOLDER");
  ASSERT_NE(folder, nullptr) << "LUMEVO_DLL_FOLDER names the folder of the built DLLs";
  const uint16_t major = uint16_t(kLibraryVersion >> 16);
  const uint16_t minor = uint16_t((kLibraryVersion >> 8) & 0xFF);
  const uint16_t patch = uint16_t(kLibraryVersion & 0xFF);
  const std::array<uint16_t, 4> numbers{major, minor, patch, 0};
  const std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (const Shipped& dll : kShipped) {
    const std::string path = std::string(folder) + "/" + dll.file;
    HostFileVersion version;
    ASSERT_TRUE(HOST_FileVersion(path.c_str(),
                                 {"FileVersion", "ProductVersion", "ProductName", "FileDescription", "OriginalFilename"},
                                 version))
        << path;
    EXPECT_EQ(version.file, numbers) << dll.file;
    EXPECT_EQ(version.product, numbers) << dll.file;
    const std::map<std::string, std::string> strings{{"FileVersion", text},
                                                     {"ProductVersion", text},
                                                     {"ProductName", "Lumevo"},
                                                     {"FileDescription", dll.description},
                                                     {"OriginalFilename", dll.file}};
    EXPECT_EQ(version.strings, strings) << dll.file;
  }
}

TEST(DllVersion, AFileWithoutAVersionResourceHasNone) {
  const char* folder = std::getenv("LUMEVO_DLL_FOLDER");
  ASSERT_NE(folder, nullptr);
  HostFileVersion version;
  EXPECT_FALSE(HOST_FileVersion((std::string(folder) + "/gpuLumevo.dll.debug").c_str(), {"FileVersion"}, version));
  EXPECT_FALSE(HOST_FileVersion((std::string(folder) + "/missing.dll").c_str(), {"FileVersion"}, version));
}

}  // namespace
