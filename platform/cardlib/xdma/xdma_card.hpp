// xdma_card.hpp - real cards on Linux through the xdma DMA driver's device
// nodes: the card library's core drives one XdmaCard per open card.
//
// What the driver gives, and all this backend assumes, for card N:
//   /dev/xdma<N>_user        the user BAR: 4-byte reads and writes at
//                            multiples of 4; perhaps mmap-able
//   /dev/xdma<N>_h2c_<K>     DMA channel K host to card: pwrite at position =
//   /dev/xdma<N>_c2h_<K>     the card's AXI address; card to host: pread
//   /sys/class/xdma/xdma<N>_user/device/   the PCI device: vendor, device,
//                            subsystem_vendor, subsystem_device, revision,
//                            resource (BAR 0 on the first line), remove
//   /sys/bus/pci/rescan
// OVRIX_XDMA_ROOT (default "/") goes in front of /dev and /sys, so that a
// folder of plain files can stand in for cards.
//
// Every uint32_t result is a status code of xdma_status.hpp (0 = success); on
// a failure *reason (when not null) gets the why, e.g.
// "/dev/xdma0_c2h_1: Input/output error at 0x00001000".
//
// An open card holds its user node locked (flock) for this open: a second
// open of the same card, in this process or another, gives CARD_IN_USE. Every
// descriptor is close-on-exec.
//
// Transfers of one card may run on several threads at once; configure() waits
// for them and holds them off while it runs.
//
// After a configure() that ends in CARD_GONE the card's nodes are closed:
// transfers give CARD_GONE, card_info/space_info/bar_size/has_channel report
// the card as it last was, and a later configure() tries the whole load again
// (on success the card is usable again). Closing it and opening it anew works
// too once the card is back.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "admxrc2.h"

namespace ovrix::xdma {

constexpr int32_t kBoardTypeXdma = 64;   // board type "xdma"
constexpr uint32_t kMaxChannels = 4;     // DMA channels 0-3 are looked for
constexpr uint32_t kDefaultRescanMs = 10000;  // OVRIX_XDMA_RESCAN_MS when unset

std::string root_from_env();                               // OVRIX_XDMA_ROOT, default "/"
std::vector<uint32_t> list_cards(const std::string &root);  // N of every <root>/dev/xdma<N>_user, ascending

class XdmaCard {
 public:
  // CARD_NOT_FOUND when the user node is missing or a node of the card cannot
  // be opened, CARD_IN_USE when another open holds the card, NO_MEMORY.
  static uint32_t open(const std::string &root, uint32_t n, std::unique_ptr<XdmaCard> *out,
                       std::string *reason);
  ~XdmaCard();  // unmaps, unlocks, closes every descriptor
  XdmaCard(const XdmaCard &) = delete;
  XdmaCard &operator=(const XdmaCard &) = delete;

  void card_info(ADMXRC2_CARD_INFO *out) const;
  // Its one space: the user BAR. WidthMask is 7 through the mapping, 4 (32-bit
  // words only) without it.
  void space_info(ADMXRC2_SPACE_INFO *out) const;
  uint64_t bar_size() const;
  bool has_channel(uint32_t k, bool to_card) const;
  bool mapped() const;  // programmed words go through a mapping of the user BAR

  // Words of 1 << width bytes at `offset` in the user BAR, in order, each at
  // a multiple of its size (else UNALIGNED). Through the mapping each word is
  // one load or store of its width; without it only 32-bit words go, each as
  // one 4-byte pread/pwrite.
  uint32_t programmed(bool write, uint32_t width, uint32_t offset, void *buf, uint32_t length,
                      std::string *reason);
  // `length` bytes at AXI address `offset` through channel `channel`, straight
  // between the node and `buf`; whole or a failure, never part.
  uint32_t dma(bool to_card, uint32_t channel, uint32_t offset, void *buf, uint32_t length,
               std::string *reason);
  // Loads the bitstream `file` with the shell command in OVRIX_XDMA_PROGRAM
  // (run as: /bin/sh -c "$OVRIX_XDMA_PROGRAM" ovrix-program FILE N), then
  // removes the PCI device, rescans the bus, waits up to OVRIX_XDMA_RESCAN_MS
  // (default 10000) for the user node and opens the card again.
  // NO_PROGRAMMER (the variable unset or empty) comes before FILE_NOT_FOUND
  // (the file cannot be opened for reading, or is a folder). PROGRAM_FAILED
  // leaves the card open as it was. A remove or rescan file that is not there
  // is passed over (a root of plain files); any other failure to write it
  // gives CARD_GONE, as does a card whose nodes do not open again in time.
  // `interrupted` (when not null) is asked while the programmer runs: a yes
  // stops it, and the load fails with PROGRAM_FAILED saying so.
  uint32_t configure(const char *file, std::string *reason, int (*interrupted)(void) = nullptr);

 private:
  // What sysfs and the nodes say about the card; kept when the card is gone.
  struct Facts {
    uint64_t bar_start = 0;
    uint64_t bar_size = 0;
    uint64_t bar_flags = 0;
    bool bar_from_resource = false;
    uint8_t revision = 0;
    bool mapped = false;
    std::array<bool, kMaxChannels> h2c{};
    std::array<bool, kMaxChannels> c2h{};
  };

  XdmaCard(std::string root, uint32_t n);
  std::string dev_path(const char *kind, int k = -1) const;  // <root>/dev/xdma<N>_<kind>[_<k>]
  std::string sys_path(const char *file) const;              // .../xdma<N>_user/device/<file>
  uint32_t open_nodes(std::string *reason);  // lock, read the facts, map, channels
  void close_nodes();
  uint32_t unusable(std::string *reason) const;  // CARD_GONE while the nodes are closed
  uint32_t rescan(std::string *reason);          // remove, rescan, wait, open again

  const std::string root_;
  const uint32_t n_;
  mutable std::shared_mutex mu_;  // transfers share it; configure() holds it alone
  Facts facts_;
  bool open_ = false;
  int user_fd_ = -1;
  volatile uint8_t *map_ = nullptr;
  size_t map_len_ = 0;
  std::string map_error_;  // why the user BAR is not mapped
  std::array<int, kMaxChannels> h2c_fd_{};
  std::array<int, kMaxChannels> c2h_fd_{};
};

// Test hook: the calls that reach the nodes. A null member, or a null table,
// means the system's own call. The table is used in place: it must outlive
// every transfer that may use it.
struct IoHooks {
  ssize_t (*read_at)(int fd, void *buf, size_t count, off_t offset);         // pread
  ssize_t (*write_at)(int fd, const void *buf, size_t count, off_t offset);  // pwrite
  void *(*map)(void *addr, size_t length, int prot, int flags, int fd, off_t offset);  // mmap
};
void set_io_hooks(const IoHooks *hooks);

}  // namespace ovrix::xdma
