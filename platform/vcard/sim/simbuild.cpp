// simbuild.cpp - ovrix-simbuild: turns Verilog/SystemVerilog sources into a
// simulated design file that the virtual card loads as its FPGA's
// configuration.
//
//   ovrix-simbuild [--top NAME] [--output FILE] [--trace vcd|fst] [--jobs N]
//                  [--force] [--name PREFIX] SOURCE...
//
// It runs Verilator on the sources, checks the top module's ports against
// the card's bus (contract.cpp) before anything is compiled, writes the port
// table that design_glue.cpp needs, has Verilator's makefile compile the
// model, its runtime and the glue into one shared object that exports only
// ovrix_design_entry (design.map), and moves it into place.
//
//   --top      the top module (default: the first source's name, without
//              its extension)
//   --output   the design file (default: <top>.ovsim beside the first
//              source); ".ovsim" is added to a name without an extension
//   --trace    the waveform format of the design's dumps (default vcd)
//   --jobs     compile jobs at once (default: the processors on line)
//   --force    build even when the file is up to date
//   --name     what messages begin with (default ovrix-simbuild)
//
// The file is up to date, and left alone, when it is newer than every source
// and was built for the same top, waveform format and design interface.
// The support files (design_glue.cpp, ovrix_design.h, design.map) are read
// from ovrix-simbuild.d beside the program.
//
// On success the last line on stdout is the design file's path; Verilator's
// warnings, if any, go to stderr before it. Exit status: 0 built or up to
// date; 1 a source, folder or file problem; 2 usage; 3 Verilator, make or
// the C++ compiler missing; 4 Verilator refused the sources; 5 the top does
// not fit the card's bus; 6 the C++ build failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "contract.hpp"
#include "ovrix_design.h"

namespace {

using vcard::sim::Direction;
using vcard::sim::PortInfo;

enum Exit {
  kOk = 0,
  kFileProblem = 1,
  kUsage = 2,
  kToolMissing = 3,
  kVerilatorFailed = 4,
  kContract = 5,
  kBuildFailed = 6
};

std::string g_name = "ovrix-simbuild";

// Thrown to end the run with a message and an exit status.
struct Failure {
  Exit status;
  std::string message;
};

[[noreturn]] void fail(Exit status, const std::string &message) { throw Failure{status, message}; }

std::string errno_text(int error) { return std::generic_category().message(error); }

bool is_file(const std::string &path, struct stat *st = nullptr) {
  struct stat s;
  if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
  if (st != nullptr) *st = s;
  return true;
}

bool is_dir(const std::string &path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string dir_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string strip_extension(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string relative = path;
  while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) fail(kFileProblem, "cannot tell the current folder");
  return std::string(cwd) + "/" + relative;
}

// The program's own folder, through /proc/self/exe (symbolic links resolved).
std::string own_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) fail(kFileProblem, "cannot find where ovrix-simbuild lies (/proc/self/exe)");
  buf[n] = '\0';
  return dir_of(buf);
}

// The program of that name on the PATH, or "".
std::string find_program(const std::string &name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char *path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(kFileProblem, "cannot read " + path + ": " + errno_text(errno));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) fail(kFileProblem, "cannot write " + path + ": " + errno_text(errno));
}

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not run to an exit
  std::string output;  // stdout and stderr together
};

// Runs argv (argv[0] found on the PATH) in `dir` (or here), its output
// gathered. Make's variables from a calling make are left out of its
// environment, so that the makefile run here keeps its own -j.
RunResult run(const std::vector<std::string> &argv, const std::string &dir = "") {
  int fds[2];
  if (::pipe(fds) != 0) fail(kFileProblem, "cannot make a pipe: " + errno_text(errno));
  pid_t pid = ::fork();
  if (pid < 0) fail(kFileProblem, "cannot start " + argv[0] + ": " + errno_text(errno));
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(126);
    ::unsetenv("MAKEFLAGS");
    ::unsetenv("MFLAGS");
    ::unsetenv("MAKELEVEL");
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  ::close(fds[1]);
  RunResult result;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// A folder of its own under $TMPDIR (or /tmp), removed when it goes.
class WorkDir {
 public:
  WorkDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    std::string templ = base + "/ovrix-simbuild-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
      fail(kFileProblem, "cannot make a build folder in " + base + ": " + errno_text(errno));
    path_ = name.data();
  }
  ~WorkDir() {
    try {
      run({"rm", "-rf", path_});
    } catch (const Failure &) {
      // left behind in the temporary folder
    }
  }
  WorkDir(const WorkDir &) = delete;
  WorkDir &operator=(const WorkDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// The ports that Verilator declared in V<top>.h:
//   VL_IN8(&aclk,0,0);  VL_OUT(&s_axi_rdata,31,0);  VL_INW(&wide,99,0,4);
std::vector<PortInfo> ports_of_header(const std::string &header) {
  static const std::regex decl(
      R"(\bVL_(IN|OUT|INOUT)(8|16|64|W)?\(\s*&?\s*(\w+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(,\s*\d+\s*)?\))");
  std::vector<PortInfo> ports;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), decl);
       it != std::sregex_iterator(); ++it) {
    const std::smatch &m = *it;
    Direction d = m[1] == "IN" ? Direction::kInput
                  : m[1] == "OUT" ? Direction::kOutput
                                  : Direction::kInout;
    long msb = std::stol(m[4]), lsb = std::stol(m[5]);
    uint32_t width = static_cast<uint32_t>((msb > lsb ? msb - lsb : lsb - msb) + 1);
    ports.push_back({m[3], d, width});
  }
  return ports;
}

std::string glue_source(const std::string &top, const std::vector<PortInfo> &ports) {
  std::ostringstream s;
  s << "// Written by ovrix-simbuild: the model of top module '" << top
    << "' and its ports, for design_glue.cpp.\n"
    << "#include \"V" << top << ".h\"\n"
    << "#define OVRIX_MODEL V" << top << "\n"
    << "#define OVRIX_TOP \"" << top << "\"\n"
    << "#define OVRIX_PORTS(X) \\\n";
  for (const PortInfo &p : ports) {
    const char *dir = p.direction == Direction::kInput    ? "OVRIX_PORT_INPUT"
                      : p.direction == Direction::kOutput ? "OVRIX_PORT_OUTPUT"
                                                          : "OVRIX_PORT_INOUT";
    s << "  X(" << p.name << ", " << dir << ", " << p.width << ") \\\n";
  }
  s << "\n#include \"design_glue.cpp\"\n";
  return s.str();
}

// The last `lines` lines of a long output.
std::string tail(const std::string &text, size_t lines) {
  size_t pos = text.size();
  size_t count = 0;
  while (pos > 0) {
    size_t nl = text.rfind('\n', pos - 1);
    if (nl == std::string::npos) return text;
    if (nl + 1 < text.size() && ++count > lines) return "...\n" + text.substr(nl + 1);
    pos = nl;
  }
  return text;
}

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

bool newer(const struct stat &a, const struct stat &b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

struct Options {
  std::string top, output, trace = "vcd";
  std::vector<std::string> sources;
  long jobs = 0;
  bool force = false;
};

const char kUsageText[] =
    "usage: ovrix-simbuild [--top NAME] [--output FILE] [--trace vcd|fst] [--jobs N] [--force]\n"
    "                      [--name PREFIX] SOURCE...";

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char *what) -> std::string {
      if (i + 1 >= argc) fail(kUsage, std::string(what) + " needs a value\n" + kUsageText);
      return argv[++i];
    };
    if (a == "--top") {
      o.top = value("--top");
    } else if (a == "--output") {
      o.output = value("--output");
    } else if (a == "--trace") {
      o.trace = value("--trace");
      if (o.trace != "vcd" && o.trace != "fst")
        fail(kUsage, "the waveform format must be vcd or fst, not '" + o.trace + "'");
    } else if (a == "--jobs") {
      std::string v = value("--jobs");
      char *end = nullptr;
      o.jobs = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || o.jobs < 1) fail(kUsage, "--jobs takes a count from 1");
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--name") {
      g_name = value("--name");
    } else if (a == "--help") {
      std::puts(kUsageText);
      std::exit(kOk);
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      fail(kUsage, "unknown option " + a + "\n" + kUsageText);
    } else {
      o.sources.push_back(a);
    }
  }
  if (o.sources.empty()) fail(kUsage, std::string("no source file given\n") + kUsageText);
  return o;
}

int build(const Options &opt) {
  // ---- inputs ----
  std::vector<struct stat> source_stats;
  for (const std::string &s : opt.sources) {
    struct stat st;
    if (!is_file(s, &st)) {
      if (is_dir(s)) fail(kFileProblem, "source '" + s + "' is a folder, not a file");
      fail(kFileProblem, "source '" + s + "' does not exist");
    }
    source_stats.push_back(st);
  }
  const std::string top = opt.top.empty() ? strip_extension(base_of(opt.sources[0])) : opt.top;
  if (!std::regex_match(top, std::regex("[A-Za-z_][A-Za-z0-9_$]*")))
    fail(kFileProblem, "top module name '" + top + "' is not a Verilog identifier");

  std::string output = opt.output;
  if (output.empty()) {
    const std::string folder = dir_of(opt.sources[0]);
    output = (folder == "." ? "" : folder + "/") + top + ".ovsim";
  } else if (base_of(output).find('.') == std::string::npos) {
    output += ".ovsim";
  }
  output = absolute(output);
  if (!is_dir(dir_of(output)))
    fail(kFileProblem, "the folder of the output file '" + output + "' does not exist");
  if (is_dir(output)) fail(kFileProblem, "the output file '" + output + "' is a folder");

  // ---- up to date? ----
  const std::string tag = "ovrix-design:abi=" + std::to_string(OVRIX_DESIGN_ABI_VERSION) +
                          ";top=" + top + ";trace=" + opt.trace + ";";
  struct stat out_stat;
  if (!opt.force && is_file(output, &out_stat)) {
    bool fresh = true;
    for (const struct stat &s : source_stats)
      if (newer(s, out_stat)) fresh = false;
    if (fresh && read_file(output).find(tag) != std::string::npos) {
      std::printf("%s\n", output.c_str());
      return kOk;
    }
  }

  // ---- tools ----
  const std::string verilator = find_program("verilator");
  if (verilator.empty())
    fail(kToolMissing,
         "Verilator is not installed: there is no 'verilator' on the PATH (Debian: apt-get "
         "install verilator)");
  if (find_program("make").empty())
    fail(kToolMissing, "make is not installed: there is no 'make' on the PATH (Debian: apt-get install make)");
  const char *cxx_env = std::getenv("CXX");
  const std::string cxx = cxx_env != nullptr && cxx_env[0] != '\0' ? cxx_env : "g++";
  if (find_program(cxx).empty())
    fail(kToolMissing, "there is no C++ compiler '" + cxx +
                           "' on the PATH (Debian: apt-get install g++, or set CXX)");
  const std::string support = own_dir() + "/ovrix-simbuild.d";
  for (const char *f : {"design_glue.cpp", "ovrix_design.h", "design.map"})
    if (!is_file(support + "/" + f))
      fail(kFileProblem, "the support file " + support + "/" + f + " is missing: reinstall ovrix");

  // ---- Verilator: the model's sources and makefile ----
  WorkDir work;
  const std::string dir = work.path();
  for (const char *f : {"design_glue.cpp", "ovrix_design.h", "design.map"})
    write_file(dir + "/" + f, read_file(support + "/" + f));
  const std::string glue = dir + "/ovrix_design_" + top + ".cpp";
  std::vector<std::string> args = {
      verilator, "--cc", "--exe", "--no-timing", "--assert", "-Wno-fatal", "--top-module", top,
      "--Mdir", dir,
      opt.trace == "fst" ? "--trace-fst" : "--trace",
      // Position-independent, nothing exported but the entry, and Verilator's
      // end-of-run handlers left to the glue.
      "-CFLAGS", "-fPIC", "-CFLAGS", "-fvisibility=hidden", "-CFLAGS", "-fvisibility-inlines-hidden",
      "-CFLAGS", "-DVL_USER_FINISH", "-CFLAGS", "-DVL_USER_STOP", "-CFLAGS", "-DVL_USER_FATAL",
      "-LDFLAGS", "-shared", "-LDFLAGS", "-Wl,--version-script=design.map", "-LDFLAGS",
      "-Wl,-z,defs", "-o", "design.so", glue};
  std::set<std::string> include_dirs;
  for (const std::string &s : opt.sources)
    if (include_dirs.insert(dir_of(s)).second) args.push_back("-I" + dir_of(s));
  for (const std::string &s : opt.sources) args.push_back(s);
  RunResult verilated = run(args);
  if (verilated.status != 0)
    fail(kVerilatorFailed, "Verilator cannot compile the sources:\n" + trim_end(verilated.output));
  std::string warnings = trim_end(verilated.output);

  // ---- the contract, before compiling anything ----
  const std::string header = dir + "/V" + top + ".h";
  std::vector<PortInfo> ports = ports_of_header(read_file(header));
  if (ports.empty()) fail(kBuildFailed, "found no ports in Verilator's " + header);
  vcard::sim::ContractCheck check = vcard::sim::check_contract(ports);
  if (!check.fits)
    fail(kContract, "top module '" + top + "' does not fit the card's bus: " + check.problems);

  // ---- compile and link ----
  write_file(glue, glue_source(top, ports));
  long jobs = opt.jobs > 0 ? opt.jobs : ::sysconf(_SC_NPROCESSORS_ONLN);
  if (jobs < 1) jobs = 1;
  RunResult made = run({"make", "-f", "V" + top + ".mk", "-j", std::to_string(jobs),
                        "OPT_FAST=-O2", "CXX=" + cxx},
                       dir);
  if (made.status != 0)
    fail(kBuildFailed, "compiling the model failed:\n" + tail(trim_end(made.output), 40));

  // ---- into place: a file of its own in the output's folder, then renamed ----
  const std::string built = read_file(dir + "/design.so");
  std::string temp = dir_of(output) + "/." + base_of(output) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) fail(kFileProblem, "cannot write into " + dir_of(output) + ": " + errno_text(errno));
  size_t done = 0;
  while (done < built.size()) {
    ssize_t n = ::write(fd, built.data() + done, built.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0777 & ~mask);
  bool written = done == built.size() && ::close(fd) == 0;
  if (!written || ::rename(name.data(), output.c_str()) != 0) {
    int error = errno;
    ::unlink(name.data());
    fail(kFileProblem, "cannot write " + output + ": " + errno_text(error));
  }

  if (!warnings.empty()) std::fprintf(stderr, "%s\n", warnings.c_str());
  std::fflush(stderr);
  std::printf("%s\n", output.c_str());
  return kOk;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return build(parse(argc, argv));
  } catch (const Failure &f) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), f.message.c_str());
    return f.status;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), e.what());
    return kFileProblem;
  }
}
