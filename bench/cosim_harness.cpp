// cosim_harness.cpp - the floor of the co-simulation benchmark: a bare C++
// loop that loads a simulated design file and drives its AXI ports itself,
// with the transactions the card's bridge makes for the same transfer (the
// same beats, the same handshakes, two evaluations per cycle of aclk), and
// nothing else: no checks, no limits, no messages, ports looked up once.
//
//   ovrix_cosim_harness DESIGN [REPETITIONS]
//
// DESIGN is examples/designs/regblock.sv built (build/designs/regblock.ovsim).
// Prints, one per line, "<figure> <median> <cycles>" for
//   read1       one 32-bit read of a register (seconds per read)
//   write64k    64 KiB written into the block RAM as the DMA does it
//   read64k     64 KiB read from it
// with the cycles of aclk each takes, so that bench_cosim.m can set them
// beside the same transfers through the commands.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovrix_design.h"

namespace {

constexpr uint64_t kPeriod = 10000;  // ps: aclk at 100 MHz
constexpr uint32_t kRam = 0x10000, kBytes = 65536;

struct Harness {
  const ovrix_design_api *api;
  ovrix_design *d;
  uint64_t now = 0, cycles = 0;
  uint8_t *aclk, *aresetn, *awlen, *awsize, *awburst, *awvalid, *wstrb, *wlast, *wvalid, *bready;
  uint8_t *arlen, *arsize, *arburst, *arvalid, *rready;
  uint32_t *awaddr, *wdata, *araddr;
  const uint8_t *awready, *wready, *bvalid, *arready, *rvalid;
  const uint32_t *rdata;

  template <typename T>
  T *port(const char *name) {
    size_t n = 0;
    const ovrix_design_port *p = api->ports(d, &n);
    for (size_t i = 0; i < n; i++)
      if (std::strcmp(p[i].name, name) == 0) return static_cast<T *>(p[i].data);
    std::fprintf(stderr, "the design has no port %s\n", name);
    std::exit(1);
  }

  // Half a cycle low (inputs as set), half high.
  void fall() {
    *aclk = 0;
    api->eval(d, now + kPeriod / 2);
  }
  void rise() {
    now += kPeriod;
    *aclk = 1;
    api->eval(d, now);
    cycles++;
  }

  void write_burst(uint32_t addr, const uint32_t *data, uint32_t beats) {
    *awaddr = addr;
    *awlen = static_cast<uint8_t>(beats - 1);
    *awsize = 2;
    *awburst = 1;
    *bready = 1;
    *wstrb = 0xF;
    bool address = true;
    uint32_t beat = 0;
    for (;;) {
      *awvalid = address;
      *wvalid = beat < beats;
      if (beat < beats) {
        *wdata = data[beat];
        *wlast = beat + 1 == beats;
      }
      fall();
      const bool aw = address && *awready, w = beat < beats && *wready, b = *bvalid;
      rise();
      if (aw) address = false;
      if (w) beat++;
      if (b) break;
    }
    *awvalid = *wvalid = *bready = 0;
  }

  void read_burst(uint32_t addr, uint32_t *data, uint32_t beats) {
    *araddr = addr;
    *arlen = static_cast<uint8_t>(beats - 1);
    *arsize = 2;
    *arburst = 1;
    *rready = 1;
    bool address = true;
    uint32_t got = 0;
    while (got < beats) {
      *arvalid = address;
      fall();
      const bool ar = address && *arready, r = *rvalid;
      const uint32_t word = *rdata;
      rise();
      if (ar) address = false;
      if (r) data[got++] = word;
    }
    *arvalid = *rready = 0;
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ovrix_cosim_harness DESIGN [REPETITIONS]\n");
    return 2;
  }
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<ovrix_design_entry_fn>(dlsym(lib, OVRIX_DESIGN_ENTRY));
  if (entry == nullptr) {
    std::fprintf(stderr, "%s is not a design file\n", argv[1]);
    return 1;
  }
  Harness h{};
  h.api = entry();
  char error[256];
  h.d = h.api->create(error, sizeof error);
  if (h.d == nullptr) {
    std::fprintf(stderr, "%s\n", error);
    return 1;
  }
  h.aclk = h.port<uint8_t>("aclk");
  h.aresetn = h.port<uint8_t>("aresetn");
  h.awaddr = h.port<uint32_t>("s_axi_awaddr");
  h.awlen = h.port<uint8_t>("s_axi_awlen");
  h.awsize = h.port<uint8_t>("s_axi_awsize");
  h.awburst = h.port<uint8_t>("s_axi_awburst");
  h.awvalid = h.port<uint8_t>("s_axi_awvalid");
  h.awready = h.port<uint8_t>("s_axi_awready");
  h.wdata = h.port<uint32_t>("s_axi_wdata");
  h.wstrb = h.port<uint8_t>("s_axi_wstrb");
  h.wlast = h.port<uint8_t>("s_axi_wlast");
  h.wvalid = h.port<uint8_t>("s_axi_wvalid");
  h.wready = h.port<uint8_t>("s_axi_wready");
  h.bvalid = h.port<uint8_t>("s_axi_bvalid");
  h.bready = h.port<uint8_t>("s_axi_bready");
  h.araddr = h.port<uint32_t>("s_axi_araddr");
  h.arlen = h.port<uint8_t>("s_axi_arlen");
  h.arsize = h.port<uint8_t>("s_axi_arsize");
  h.arburst = h.port<uint8_t>("s_axi_arburst");
  h.arvalid = h.port<uint8_t>("s_axi_arvalid");
  h.arready = h.port<uint8_t>("s_axi_arready");
  h.rdata = h.port<uint32_t>("s_axi_rdata");
  h.rvalid = h.port<uint8_t>("s_axi_rvalid");
  h.rready = h.port<uint8_t>("s_axi_rready");

  // The reset, as the card gives it.
  for (int i = 0; i < 16; i++) {
    h.fall();
    h.rise();
  }
  *h.aresetn = 1;
  h.fall();
  h.rise();

  std::vector<uint32_t> data(kBytes / 4), back(kBytes / 4);
  for (uint32_t i = 0; i < data.size(); i++) data[i] = i * 2654435761u;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };

  // One register read, in batches of 20000.
  std::vector<double> t;
  uint64_t cycles = 0;
  for (int r = 0; r < reps; r++) {
    const int n = 20000;
    const uint64_t c0 = h.cycles;
    auto t0 = std::chrono::steady_clock::now();
    uint32_t id = 0;
    for (int i = 0; i < n; i++) h.read_burst(0, &id, 1);
    t.push_back(seconds_since(t0) / n);
    cycles = (h.cycles - c0) / n;
    if (id != 0x52454731u) {
      std::fprintf(stderr, "read the ID as 0x%08x\n", id);
      return 1;
    }
  }
  std::printf("read1 %.9g %llu\n", median(t), static_cast<unsigned long long>(cycles));

  // 64 KiB in bursts of 256 beats (1 KiB each: none crosses 4 KiB).
  for (int dir = 0; dir < 2; dir++) {
    t.clear();
    for (int r = 0; r < reps; r++) {
      const uint64_t c0 = h.cycles;
      auto t0 = std::chrono::steady_clock::now();
      for (uint32_t k = 0; k < kBytes / 1024; k++) {
        if (dir == 0)
          h.write_burst(kRam + 1024 * k, &data[256 * k], 256);
        else
          h.read_burst(kRam + 1024 * k, &back[256 * k], 256);
      }
      t.push_back(seconds_since(t0));
      cycles = h.cycles - c0;
    }
    if (dir == 1 && back != data) {
      std::fprintf(stderr, "the block RAM gave back other words\n");
      return 1;
    }
    std::printf("%s %.9g %llu\n", dir == 0 ? "write64k" : "read64k", median(t),
                static_cast<unsigned long long>(cycles));
  }
  h.api->destroy(h.d);
  dlclose(lib);
  return 0;
}
