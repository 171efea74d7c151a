// Snapshot folders that already hold entries bearing snapshot names: a file that cannot be
// read, a folder, links pointing nowhere or at a file outside, gaps in the numbers. Shared
// by the snapshot tests on the simulated platform and the check of the real file services,
// so that both builds are held to the same cases: whatever bears a name keeps it, untouched
// and never written through, and each snapshot takes the next free number in the folder.
//
// Windows programs cannot make links. Where they run, a folder prepared beforehand by the
// build's test set-up holds the links, named by the environment variable LUMEVO_LINKS:
// LUMEVO_LINKS/nowhere/zyn0001.bmp and LUMEVO_LINKS/tofile/zyn0001.bmp point at
// LUMEVO_LINKS/outside/missing.bmp and LUMEVO_LINKS/outside/target.bmp ("target").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

namespace snapshot_folders {

namespace fs = std::filesystem;

enum class Entry { File, Folder, Unreadable, LinkToNowhere, LinkToAFile };

struct Case {
  const char* what;
  const char* linkFolder;  // the prepared folder of a case with a link, where links cannot be made
  std::vector<std::pair<const char*, Entry>> present;
  std::vector<std::string> written;  // by two snapshots
};

inline const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a folder", nullptr, {{"zyn0001.bmp", Entry::Folder}}, {"zyn0002.bmp", "zyn0003.bmp"}},
      {"a file that cannot be read", nullptr, {{"zyn0001.bmp", Entry::Unreadable}}, {"zyn0002.bmp", "zyn0003.bmp"}},
      {"a link to nowhere", "nowhere", {{"zyn0001.bmp", Entry::LinkToNowhere}}, {"zyn0002.bmp", "zyn0003.bmp"}},
      {"a link to a file outside", "tofile", {{"zyn0001.bmp", Entry::LinkToAFile}}, {"zyn0002.bmp", "zyn0003.bmp"}},
      {"gaps", nullptr, {{"zyn0001.bmp", Entry::File}, {"zyn0003.bmp", Entry::Folder}}, {"zyn0002.bmp", "zyn0004.bmp"}},
  };
  return all;
}

inline std::vector<uint8_t> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline const std::vector<uint8_t> kKept = {'k', 'e', 'p', 't'};
inline const std::vector<uint8_t> kTarget = {'t', 'a', 'r', 'g', 'e', 't'};

// Keeps a file from being read while it lives: held open without sharing on Windows, and
// without any permission elsewhere (which blocks every user but the superuser).
class Unreadable {
 public:
  explicit Unreadable(const fs::path& path) : path_(path) {
    std::ofstream(path, std::ios::binary) << "kept";
#ifdef _WIN32
    fd_ = _sopen(path.string().c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW);
#else
    fs::permissions(path, fs::perms::none);
#endif
  }
  ~Unreadable() { release(); }
  void release() {
#ifdef _WIN32
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
#else
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
#endif
  }

 private:
  fs::path path_;
#ifdef _WIN32
  int fd_ = -1;
#endif
};

inline std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs every case: the entries made in a fresh folder (or the prepared one), `snapshot`
// called twice in it, then the folder checked. `work` is an empty scratch folder. Each
// snapshot must be `size` bytes.
inline void run(const fs::path& work, size_t size, const std::function<void()>& snapshot) {
  const fs::path saved = fs::current_path();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    fs::path folder = work / "folder", outside = work / "outside";
    bool prepared = false;
#ifdef _WIN32
    if (c.linkFolder) {
      const char* links = std::getenv("LUMEVO_LINKS");
      if (!links) {
        std::printf("[ SKIPPED  ] %s: no prepared links (LUMEVO_LINKS)\n", c.what);
        continue;
      }
      folder = fs::path(links) / c.linkFolder;
      outside = fs::path(links) / "outside";
      prepared = true;
    }
#endif
    if (!prepared) {
      fs::remove_all(folder);
      fs::remove_all(outside);
      fs::create_directories(folder);
      fs::create_directories(outside);
      std::ofstream(outside / "target.bmp", std::ios::binary) << "target";
    }
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    ASSERT_EQ(contents(outside / "target.bmp"), kTarget);

    fs::current_path(folder);
    std::vector<std::unique_ptr<Unreadable>> locks;
    for (const auto& [name, kind] : c.present) {
      switch (kind) {
        case Entry::File: std::ofstream(name, std::ios::binary) << "kept"; break;
        case Entry::Folder: fs::create_directory(name); break;
        case Entry::Unreadable: locks.push_back(std::make_unique<Unreadable>(name)); break;
        case Entry::LinkToNowhere:
          if (!prepared) fs::create_symlink(outside / "missing.bmp", name);
          break;
        case Entry::LinkToAFile:
          if (!prepared) fs::create_symlink(outside / "target.bmp", name);
          break;
      }
    }
    snapshot();
    snapshot();
    for (auto& lock : locks) lock->release();
    const std::vector<std::string> after = listing(".");

    for (const std::string& name : c.written) {
      std::error_code ec;
      EXPECT_EQ(fs::file_size(name, ec), size) << name << " " << ec.message();
    }
    for (const auto& [name, kind] : c.present) {
      switch (kind) {
        case Entry::File:
        case Entry::Unreadable: EXPECT_EQ(contents(name), kKept) << name; break;
        case Entry::Folder: EXPECT_TRUE(fs::is_directory(name)) << name; break;
        case Entry::LinkToNowhere:
        case Entry::LinkToAFile:
          // Windows programs cannot see links; what they point at is checked below.
          if (!prepared) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name))) << name;
          }
          break;
      }
    }
    // Nothing else in the folder, nothing written through a link.
    std::vector<std::string> expected = c.written;
    for (const auto& [name, kind] : c.present)
      if (!prepared || (kind != Entry::LinkToNowhere && kind != Entry::LinkToAFile)) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> seen = after;
    if (prepared) seen.erase(std::remove(seen.begin(), seen.end(), "zyn0001.bmp"), seen.end());
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(fs::exists(outside / "missing.bmp"));
    EXPECT_EQ(contents(outside / "target.bmp"), kTarget);
    EXPECT_EQ(listing(outside), std::vector<std::string>{"target.bmp"});

    locks.clear();
    fs::current_path(saved);
    if (prepared) {
      // The prepared link stays for the next run; what the snapshots wrote goes.
      for (const std::string& name : c.written) fs::remove(folder / name);
    } else {
      fs::remove_all(folder);
      fs::remove_all(outside);
    }
  }
}

}  // namespace snapshot_folders
