// card_folder.hpp - a folder of plain files that stands in for xdma cards:
// OVRIX_XDMA_ROOT for the tests of the xdma backend.
//
// Card N gets dev/xdma<N>_user (a file of the BAR's size), one memory file
// behind its DMA nodes (dev/xdma<N>_h2c_K and _c2h_K are hard links to it, so
// that what goes in through h2c comes back through c2h), and its sysfs folder
// sys/class/xdma/xdma<N>_user/device with the PCI facts and an empty `remove`;
// sys/bus/pci/rescan is an empty file.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace xdma_test {

struct Channel {
  uint32_t k;
  bool to_card;
};

struct CardLayout {
  uint64_t user_size = 0x10000;  // bytes of the user node
  // BAR 0's line of `resource`; empty: no `resource` file at all.
  std::string resource = "0x00000000fb000000 0x00000000fb00ffff 0x0000000000040200";
  std::string revision = "0x05";  // empty: no `revision` file
  uint64_t memory_size = 1u << 20;
  std::vector<Channel> channels = {{0, true}, {0, false}, {1, true}, {1, false}};
};

class CardFolder {
 public:
  CardFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "ovrix-xdma-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/dev");
    std::filesystem::create_directories(root_ + "/sys/bus/pci");
    write("sys/bus/pci/rescan", "");
  }
  ~CardFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  CardFolder(const CardFolder &) = delete;
  CardFolder &operator=(const CardFolder &) = delete;

  const std::string &root() const { return root_; }
  std::string path(const std::string &rel) const { return root_ + "/" + rel; }
  std::string user(uint32_t n) const { return path("dev/xdma" + std::to_string(n) + "_user"); }
  std::string node(uint32_t n, Channel c) const {
    return path("dev/xdma" + std::to_string(n) + (c.to_card ? "_h2c_" : "_c2h_") +
                std::to_string(c.k));
  }
  std::string memory(uint32_t n) const { return path("memory" + std::to_string(n)); }
  std::string sysfs(uint32_t n, const std::string &file = "") const {
    return path("sys/class/xdma/xdma" + std::to_string(n) + "_user/device/" + file);
  }

  void add_card(uint32_t n, const CardLayout &layout = CardLayout()) {
    sized(user(n), layout.user_size);
    sized(memory(n), layout.memory_size);
    for (Channel c : layout.channels)
      EXPECT_EQ(::link(memory(n).c_str(), node(n, c).c_str()), 0) << node(n, c);
    std::filesystem::create_directories(sysfs(n));
    const std::string rel = "sys/class/xdma/xdma" + std::to_string(n) + "_user/device/";
    write(rel + "vendor", "0x10ee\n");
    write(rel + "device", "0x9038\n");
    write(rel + "subsystem_vendor", "0x10ee\n");
    write(rel + "subsystem_device", "0x0007\n");
    if (!layout.revision.empty()) write(rel + "revision", layout.revision + "\n");
    if (!layout.resource.empty())
      write(rel + "resource",
            layout.resource +
                "\n0x00000000fb100000 0x00000000fb10ffff 0x0000000000040200\n"
                "0x0000000000000000 0x0000000000000000 0x0000000000000000\n");
    write(rel + "remove", "");
  }

  void write(const std::string &rel, const std::string &text) const {
    int fd = ::open(path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path(rel);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  std::string read(const std::string &abs_path) const {
    std::string text;
    int fd = ::open(abs_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buf[4096];
    ssize_t k;
    while ((k = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(k));
    ::close(fd);
    return text;
  }
  // Bytes of a file at a position, straight from the file.
  std::vector<uint8_t> bytes(const std::string &abs_path, uint64_t at, size_t count) const {
    std::vector<uint8_t> out(count);
    int fd = ::open(abs_path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << abs_path;
    EXPECT_EQ(::pread(fd, out.data(), count, static_cast<off_t>(at)), static_cast<ssize_t>(count));
    ::close(fd);
    return out;
  }
  void put(const std::string &abs_path, uint64_t at, const std::vector<uint8_t> &data) const {
    int fd = ::open(abs_path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << abs_path;
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(data.size()));
    ::close(fd);
  }

  // This process's descriptors that lead into the folder: number -> path.
  std::map<int, std::string> open_descriptors() const {
    std::map<int, std::string> fds;
    DIR *dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (const dirent *e = ::readdir(dir)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t k = ::readlink(link.c_str(), target, sizeof target - 1);
      if (k <= 0) continue;
      target[k] = '\0';
      if (std::string(target).rfind(root_ + "/", 0) == 0) fds[std::atoi(e->d_name)] = target;
    }
    ::closedir(dir);
    return fds;
  }

 private:
  static void sized(const std::string &file, uint64_t size) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  }

  std::string root_;
};

// Sets an environment variable for a scope, and puts back what was there.
class EnvVar {
 public:
  EnvVar(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace xdma_test
