// The real file services create each snapshot exclusively, as the simulated platform's do:
// the same folders of entries bearing snapshot names, through the plugin's snapshot writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "GPU/display_state.h"
#include "GPU/present.h"
#include "GPUEmu/gpuemu.h"
#include "tests/snapshot_folders.h"

namespace {

namespace fs = std::filesystem;

TEST(RealFiles, EntriesThatBearASnapshotNameAreSkippedAndLeftAlone) {
  GPUEMU_Init();
  ASSERT_EQ(GPUEMU_SetDispType(15), 0);
  displayState = DisplayState{};
  displayState.current.width = 64;
  displayState.current.height = 16;
  const fs::path work = fs::temp_directory_path() / "lumevo-real-files";
  fs::remove_all(work);
  fs::create_directories(work);
  snapshot_folders::run(work, 64 * 16 * 3 + 56, [] { snapshot_write(false); });
  fs::remove_all(work);
}

TEST(RealFiles, ANewNameIsCreatedOnceAndNeverAgain) {
  const fs::path work = fs::temp_directory_path() / "lumevo-real-files-once";
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string name = (work / "new.bmp").string();
  std::FILE* file = PLAT_FileCreateNew(name.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_GE(std::fputs("new", file), 0);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(PLAT_FileCreateNew(name.c_str()), nullptr);
  EXPECT_EQ(fs::file_size(name), 3u);
  // A folder that is not there takes nothing.
  EXPECT_EQ(PLAT_FileCreateNew((work / "gone" / "new.bmp").string().c_str()), nullptr);
  fs::remove_all(work);
}

}  // namespace
