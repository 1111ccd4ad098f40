// memory_target.cpp - plain memory in place of a design: every byte answers,
// up to the memory's end; nothing lies beyond it.
#include <sys/mman.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "target.hpp"

namespace xdmasim {
namespace {

class MemoryTarget final : public Target {
 public:
  MemoryTarget(uint8_t *mem, uint64_t size) : mem_(mem), size_(size) {}
  ~MemoryTarget() override { ::munmap(mem_, size_); }

  bool word(bool write, uint32_t addr, uint32_t *value, std::string *reason) override {
    if (!reach(addr, 4, reason)) return false;
    if (write)
      std::memcpy(mem_ + addr, value, 4);
    else
      std::memcpy(value, mem_ + addr, 4);
    return true;
  }

  bool dma(bool write, uint32_t addr, uint8_t *buf, uint32_t length,
           std::string *reason) override {
    if (!reach(addr, length, reason)) return false;
    if (write)
      std::memcpy(mem_ + addr, buf, length);
    else
      std::memcpy(buf, mem_ + addr, length);
    return true;
  }

  std::string describe() const override {
    return "memory of " + std::to_string(size_) + " bytes";
  }

 private:
  // Nothing moves unless every byte lies in the memory.
  bool reach(uint32_t addr, uint64_t length, std::string *reason) const {
    if (addr + length <= size_) return true;
    const uint64_t first = addr < size_ ? size_ : addr;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Nothing answers at 0x%08" PRIx64 ": the memory ends at 0x%08" PRIx64, first,
                  size_);
    *reason = text;
    return false;
  }

  uint8_t *mem_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<Target> make_memory(uint64_t bytes, std::string *reason) {
  // Pages are only taken as they are touched, so 4 GiB costs nothing up front.
  void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    *reason = "memory of " + std::to_string(bytes) + " bytes: " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Target>(new MemoryTarget(static_cast<uint8_t *>(p), bytes));
}

}  // namespace xdmasim
