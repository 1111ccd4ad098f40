// bench_xdma_sim - the same simulated design driven in-process (the bus
// bridge, as the virtual card drives it) and behind ovrix-xdma-sim (pread and
// pwrite on its mounted nodes, as a program of one's own does), side by side.
//
//   bench_xdma_sim [DESIGN_DIR [REPETITIONS]]
//
// Designs: axi_probe, whose 64 KiB of RAM repeat through its first 16 MiB,
// so that 1 MiB goes as one transfer into the same 64 KiB; and regblock,
// 64 KiB of block RAM at 0x10000. Prints a markdown table of medians with
// their interquartile range. Goal: 1 MiB of DMA behind the stand-in within
// 1.3x of in-process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "target.hpp"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Stats {
  double median, q1, q3;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double f) { return v[static_cast<size_t>(f * (v.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.25), at(0.75)};
}

std::string shown(const Stats &s) {
  char text[96];
  if (s.median < 1e-3)
    std::snprintf(text, sizeof text, "%.1f us (%.1f-%.1f)", s.median * 1e6, s.q1 * 1e6,
                  s.q3 * 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f ms (%.2f-%.2f)", s.median * 1e3, s.q1 * 1e3,
                  s.q3 * 1e3);
  return text;
}

[[noreturn]] void die(const std::string &why) {
  std::fprintf(stderr, "bench_xdma_sim: %s\n", why.c_str());
  std::exit(1);
}

// The stand-in serving `design` on a temporary ROOT, for the life of the object.
class StandIn {
 public:
  explicit StandIn(const std::string &design) {
    char tmpl[] = "/tmp/bench-xdma-sim.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) die("no temporary folder");
    root_ = tmpl;
    int out[2];
    if (::pipe(out) != 0) die("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(OVRIX_XDMA_SIM, OVRIX_XDMA_SIM, "--design", design.c_str(), root_.c_str(),
              static_cast<char *>(nullptr));
      _exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    if (line.rfind("ready", 0) != 0) die("the stand-in did not start on " + design);
  }
  ~StandIn() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string node(const char *name) const { return root_ + "/dev/xdma0_" + name; }

 private:
  std::string root_;
  pid_t pid_ = -1;
};

struct Row {
  std::string what;
  Stats inproc, stand_in;
  double bytes;  // for MB/s; 0 for a word
  bool goal;     // within 1.3x
};

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = argc > 1 ? argv[1] : OVRIX_DESIGN_DIR;
  const int reps = argc > 2 ? std::max(3, std::atoi(argv[2])) : 11;
  struct Case {
    const char *design;
    uint32_t addr;
    uint32_t sizes[2];
  } cases[] = {
      {"axi_probe", 0, {65536, 1 << 20}},
      {"regblock", 0x10000, {65536, 0}},
  };

  std::vector<Row> rows;
  for (const Case &c : cases) {
    const std::string file = dir + "/" + c.design + ".ovsim";
    std::string reason, warning;
    xdmasim::DesignSettings settings;
    std::unique_ptr<xdmasim::Target> inproc = xdmasim::load_design(file, settings, &reason, &warning);
    if (inproc == nullptr) die(file + ": " + reason);
    StandIn stand_in(file);
    const int user = ::open(stand_in.node("user").c_str(), O_RDWR);
    const int h2c = ::open(stand_in.node("h2c_0").c_str(), O_WRONLY);
    const int c2h = ::open(stand_in.node("c2h_0").c_str(), O_RDONLY);
    if (user < 0 || h2c < 0 || c2h < 0) die("cannot open the stand-in's nodes");

    // Each figure: in-process and behind the stand-in in turn, every repetition.
    auto measure = [&](const std::string &what, double bytes, bool goal,
                       const std::function<bool()> &a, const std::function<bool()> &b) {
      std::vector<double> ta, tb;
      a();  // once each, unmeasured
      b();
      for (int r = 0; r < reps; r++) {
        double t0 = now();
        if (!a()) die(what + ": in-process failed");
        double t1 = now();
        if (!b()) die(what + ": behind the stand-in failed");
        double t2 = now();
        ta.push_back(t1 - t0);
        tb.push_back(t2 - t1);
      }
      rows.push_back({what + ", " + c.design, stats(ta), stats(tb), bytes, goal});
    };

    std::vector<uint8_t> buf(1 << 20);
    for (uint32_t size : c.sizes) {
      if (size == 0) continue;
      const std::string kib = size >= (1 << 20) ? std::to_string(size >> 20) + " MiB"
                                                : std::to_string(size >> 10) + " KiB";
      const bool goal = size == (1 << 20);
      measure("DMA write of " + kib, size, goal,
              [&] { return inproc->dma(true, c.addr, buf.data(), size, &reason); },
              [&] { return ::pwrite(h2c, buf.data(), size, c.addr) == size; });
      measure("DMA read of " + kib, size, goal,
              [&] { return inproc->dma(false, c.addr, buf.data(), size, &reason); },
              [&] { return ::pread(c2h, buf.data(), size, c.addr) == size; });
    }
    uint32_t word = 0;
    measure("1-word read (32 bits)", 0, false,
            [&] { return inproc->word(false, c.addr, &word, &reason); },
            [&] { return ::pread(user, &word, 4, c.addr) == 4; });
    ::close(user);
    ::close(h2c);
    ::close(c2h);
  }

  std::printf("\n| figure | in-process | behind ovrix-xdma-sim | ratio | goal |\n"
              "| --- | --- | --- | --- | --- |\n");
  bool all = true;
  for (const Row &r : rows) {
    const double ratio = r.stand_in.median / r.inproc.median;
    std::string a = shown(r.inproc), b = shown(r.stand_in);
    if (r.bytes > 0) {
      char mbs[48];
      std::snprintf(mbs, sizeof mbs, ", %.1f MB/s", r.bytes / r.inproc.median / 1e6);
      a += mbs;
      std::snprintf(mbs, sizeof mbs, ", %.1f MB/s", r.bytes / r.stand_in.median / 1e6);
      b += mbs;
    }
    std::string goal;
    if (r.goal) {
      goal = ratio <= 1.3 ? "<= 1.3: met" : "<= 1.3: missed";
      all = all && ratio <= 1.3;
    } else if (r.bytes == 0) {
      char extra[64];
      std::snprintf(extra, sizeof extra, "a FUSE round trip: +%.1f us",
                    (r.stand_in.median - r.inproc.median) * 1e6);
      goal = extra;
    }
    std::printf("| %s | %s | %s | %.2f | %s |\n", r.what.c_str(), a.c_str(), b.c_str(), ratio,
                goal.c_str());
  }
  std::printf("\n(%d repetitions; medians with the interquartile range. axi_probe's 64 KiB of "
              "RAM repeat through its first 16 MiB: 1 MiB is one transfer into it.)\n",
              reps);
  return all ? 0 : 1;
}
