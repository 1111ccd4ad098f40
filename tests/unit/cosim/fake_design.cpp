// fake_design.cpp - design files that ovrix-simbuild never makes, for the
// card's checks when it loads one. FAKE_KIND picks what is wrong with it:
//   1  its top lacks s_axi_bready and has a 64-bit s_axi_wdata
//   2  it was made for another version of the design interface
//   3  its model cannot be made
//   4  it calls $finish in the fourth cycle of the reset
// Otherwise it is a design that does nothing, on a bus that fits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ovrix_design.h"

namespace {

struct Port {
  const char *name;
  uint32_t direction, width;
};

constexpr uint32_t I = OVRIX_PORT_INPUT, O = OVRIX_PORT_OUTPUT;
const Port kPorts[] = {
    {"aclk", I, 1},          {"aresetn", I, 1},      {"s_axi_awaddr", I, 32},
    {"s_axi_awvalid", I, 1}, {"s_axi_awready", O, 1}, {"s_axi_wdata", I, FAKE_KIND == 1 ? 64u : 32u},
    {"s_axi_wstrb", I, 4},   {"s_axi_wvalid", I, 1},  {"s_axi_wready", O, 1},
    {"s_axi_bresp", O, 2},   {"s_axi_bvalid", O, 1},  {"s_axi_bready", I, 1},
    {"s_axi_araddr", I, 32}, {"s_axi_arvalid", I, 1}, {"s_axi_arready", O, 1},
    {"s_axi_rdata", O, 32},  {"s_axi_rresp", O, 2},   {"s_axi_rvalid", O, 1},
    {"s_axi_rready", I, 1},
};

}  // namespace

struct ovrix_design {
  uint64_t storage[sizeof kPorts / sizeof kPorts[0]] = {};
  std::vector<ovrix_design_port> ports;
  int state = OVRIX_DESIGN_RUNNING;
  int rising = 0;
  uint8_t last_clock = 0;
};

namespace {

ovrix_design *create(char *error, size_t size) {
  if (FAKE_KIND == 3) {
    std::strncpy(error, "the fake model refuses to be made", size - 1);
    error[size - 1] = '\0';
    return nullptr;
  }
  ovrix_design *d = new ovrix_design;
  for (size_t i = 0; i < sizeof kPorts / sizeof kPorts[0]; i++) {
    if (FAKE_KIND == 1 && std::strcmp(kPorts[i].name, "s_axi_bready") == 0) continue;
    d->ports.push_back({kPorts[i].name, kPorts[i].direction, kPorts[i].width, &d->storage[i]});
  }
  return d;
}

void destroy(ovrix_design *d) { delete d; }

const ovrix_design_port *ports(ovrix_design *d, size_t *count) {
  *count = d->ports.size();
  return d->ports.data();
}

int eval(ovrix_design *d, uint64_t) {
  if (d->state != OVRIX_DESIGN_RUNNING) return d->state;
  const uint8_t clock = *static_cast<uint8_t *>(d->ports[0].data);
  if (clock && !d->last_clock && ++d->rising == 4 && FAKE_KIND == 4) d->state = OVRIX_DESIGN_FINISHED;
  d->last_clock = clock;
  return d->state;
}

int state(const ovrix_design *d, char *detail, size_t size) {
  std::strncpy(detail, d->state == OVRIX_DESIGN_FINISHED ? "$finish at fake.v:4" : "", size - 1);
  detail[size - 1] = '\0';
  return d->state;
}

int trace_open(ovrix_design *, const char *, uint64_t, char *error, size_t size) {
  std::strncpy(error, "the fake design writes no waveforms", size - 1);
  error[size - 1] = '\0';
  return -1;
}

void trace_close(ovrix_design *) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ovrix_design_api *ovrix_design_entry(void) {
  static const ovrix_design_api api = {
      OVRIX_DESIGN_MAGIC,
      FAKE_KIND == 2 ? 99u : uint32_t{OVRIX_DESIGN_ABI_VERSION},
      sizeof(ovrix_design_api),
      "fake",
      "vcd",
      "ovrix-design:abi=1;top=fake;trace=vcd;",
      create,
      destroy,
      ports,
      eval,
      state,
      trace_open,
      trace_close,
  };
  return &api;
}
