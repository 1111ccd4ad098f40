// server.hpp - the stand-in's file system: the xdma driver's device nodes of
// one card in ROOT/dev, served one request at a time from a Target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "target.hpp"

namespace xdmasim {

// The hidden node that takes requests to the stand-in itself (`load PATH`).
constexpr const char *kControlName = ".ovrix-xdma-sim";

struct Config {
  std::string root;              // absolute: the nodes go in ROOT/dev, sysfs in ROOT/sys
  uint32_t card = 0;             // N of xdma<N>_*
  uint32_t channels = 2;         // h2c_k and c2h_k for k < channels
  uint32_t user_base = 0;        // AXI address of the user node's position 0
  uint64_t user_size = 1 << 20;  // the user BAR's size
  DesignSettings design;         // for designs loaded later (`trace`: the first one's file)
};

// Mounts ROOT/dev and serves `target` until SIGINT, SIGTERM or SIGHUP or an
// unmount, then unmounts: 0, or 1 when the file system could not be had.
// Prints "ready ..." on stdout once the nodes can be opened.
int serve(const Config &config, std::unique_ptr<Target> target);

// The signals above, once serve() has set them up: for DesignSettings::interrupted.
int stop_requested();

}  // namespace xdmasim
