// simbuild.cpp - ovrix-simbuild: turns Verilog/SystemVerilog sources into a
// simulated design file that the virtual card loads as its FPGA's
// configuration.
//
//   ovrix-simbuild [--top NAME] [--output FILE] [--trace vcd|fst]
//                  [--include DIR]... [--define NAME[=VALUE]]...
//                  [--parameter NAME=VALUE]... [--verilator ARG]...
//                  [--jobs N] [--force] [--depfile FILE] [--name PREFIX]
//                  SOURCE...
//
// It runs Verilator on the sources, checks the top module's ports against
// the card's bus (contract.cpp) before anything is compiled, writes the port
// table that design_glue.cpp needs, has Verilator's makefile compile the
// model, its runtime and the glue into one shared object that exports only
// ovrix_design_entry (design.map), and moves it into place.
//
//   --top        the top module (default: the first source's name, without
//                its extension)
//   --output     the design file (default: <top>.ovsim beside the first
//                source); ".ovsim" is added to a name without an extension
//   --trace      the waveform format of the design's dumps (default vcd)
//   --include    a folder searched for included files, after the sources'
//                own folders; in the order given
//   --define     a macro, as Verilator's -D: NAME or NAME=VALUE
//   --parameter  a top-level parameter: NAME=<whole number, in decimal>,
//                NAME="text" or NAME=text (a text that is not a number)
//   --verilator  one more argument for Verilator, as it is
//   --jobs       compile jobs at once (default: the processors on line)
//   --force      build even when the file is up to date
//   --depfile    write FILE, a makefile rule naming every file the design
//                was read from (for a build system's DEPFILE)
//   --name       what messages begin with (default ovrix-simbuild)
//
// Included files are looked for in the sources' folders and the --include
// folders alone: Verilator runs in an empty folder of its own, and the
// model's folder is empty while it reads, so neither the caller's current
// folder nor the build's files ever stand in for a missing one. Relative
// names (sources, folders, output) are taken from the current folder here;
// names inside --verilator arguments are Verilator's own business and are
// best given in full.
//
// The file is up to date, and left alone, when it was built for the same
// top, waveform format, design interface and option set (a stamp of the
// sources' paths and every option, kept in the file) and no file the design
// was read from - sources, included files, Verilator itself, as Verilator
// listed them - is missing or newer than it.
// The support files (design_glue.cpp, ovrix_design.h, design.map) are read
// from ovrix-simbuild.d beside the program.
//
// On success the last line on stdout is the design file's path; Verilator's
// warnings, if any, go to stderr before it. Exit status: 0 built or up to
// date; 1 a source, folder or file problem; 2 usage (a bad option, or a top
// module the sources do not define); 3 Verilator, make or the C++ compiler
// missing; 4 Verilator refused the sources; 5 the top does not fit the
// card's bus; 6 the C++ build failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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

std::string glue_source(const std::string &top, const std::vector<PortInfo> &ports,
                        const std::string &record) {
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
  // The record holds only characters that need no escape (encode()).
  s << "\n// What the file was built from, for ovrix-simbuild's up-to-date check.\n"
    << "__attribute__((used)) static const char ovrix_build_record[] = \"" << record << "\";\n"
    << "\n#include \"design_glue.cpp\"\n";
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
  std::string top, output, trace = "vcd", depfile;
  std::vector<std::string> sources, includes, defines, parameters, verilator;
  long jobs = 0;
  bool force = false;
};

const char kUsageText[] =
    "usage: ovrix-simbuild [--top NAME] [--output FILE] [--trace vcd|fst]\n"
    "                      [--include DIR]... [--define NAME[=VALUE]]...\n"
    "                      [--parameter NAME=VALUE]... [--verilator ARG]...\n"
    "                      [--jobs N] [--force] [--depfile FILE] [--name PREFIX] SOURCE...";

// ---- the options that reach Verilator ----

bool is_identifier(const std::string &text) {
  static const std::regex identifier("[A-Za-z_][A-Za-z0-9_$]*");
  return std::regex_match(text, identifier);
}

// A line break or another control character: it would end up in the middle of
// a macro, a string literal or Verilator's makefile.
bool has_control(const std::string &text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

const char kIdentifier[] = "an identifier (letters, digits, _ and $, not beginning with a digit)";

// A top-level parameter's value as -G takes it. A whole number goes in
// decimal while it fits 32 bits; beyond, as a 64-bit signed literal (an
// unsized one would be cut to 32 bits, and -G takes no minus before a sized
// one, so a negative one goes in two's complement). Anything else is a
// text, its double quotes optional, and goes in double quotes; -G has no
// escapes, so it cannot hold a double quote, and a backslash is refused too
// rather than left to Verilator's version.
std::string parameter_value(const std::string &name, const std::string &value) {
  static const std::regex number("[-+]?[0-9]+");
  if (std::regex_match(value, number)) {
    errno = 0;
    long long v = std::strtoll(value.c_str(), nullptr, 10);
    if (errno == ERANGE)
      fail(kUsage, "the parameter " + name + "=" + value +
                       " is out of range: a whole number must lie from -2^63 to 2^63-1");
    if (v >= INT32_MIN && v <= INT32_MAX) return std::to_string(v);
    if (v >= 0) return "64'sd" + std::to_string(v);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(v));
    return std::string("64'sh") + hex;
  }
  std::string text = value;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (text.find_first_of("\"\\") != std::string::npos)
    fail(kUsage, "the text of the parameter " + name +
                     " cannot hold a double quote or a backslash; got '" + text + "'");
  return "\"" + text + "\"";
}

// Verilator's options that ovrix-simbuild sets itself, or that would make
// something other than the model it compiles (without their dashes).
const std::set<std::string> kOwnOptions = {
    "cc",     "sc",        "exe",          "build",  "binary", "main",       "lint-only",
    "E",      "xml-only",  "dpi-hdr-only", "Mdir",   "top",    "top-module", "o",
    "prefix", "make",      "lib-create",   "protect-lib",      "trace",      "trace-fst",
    "timing"};

// The Verilator arguments that the options stand for, each checked: the
// folders searched for included files (the sources' own, then the
// --include ones), the macros, the top's parameters, and the arguments
// given as they are.
std::vector<std::string> option_args(const Options &o, const std::vector<std::string> &sources) {
  std::vector<std::string> args;
  std::set<std::string> searched;
  auto search = [&](const std::string &dir) {
    if (searched.insert(dir).second) args.push_back("-I" + dir);
  };
  for (const std::string &s : sources) search(dir_of(s));
  for (const std::string &d : o.includes) {
    if (d.empty()) fail(kUsage, "an include folder is an empty name");
    if (has_control(d))
      fail(kUsage, "an include folder's name holds a control character (such as a line break)");
    if (is_file(d)) fail(kFileProblem, "the include folder '" + absolute(d) + "' is a file");
    if (!is_dir(d)) fail(kFileProblem, "the include folder '" + absolute(d) + "' does not exist");
    search(absolute(d));
  }
  for (const std::string &d : o.defines) {
    if (has_control(d)) fail(kUsage, "a define holds a control character (such as a line break)");
    if (!is_identifier(d.substr(0, d.find('='))))
      fail(kUsage, "the define '" + d + "' must be NAME or NAME=VALUE, NAME " + kIdentifier);
    args.push_back("-D" + d);
  }
  for (const std::string &p : o.parameters) {
    if (has_control(p))
      fail(kUsage, "a parameter holds a control character (such as a line break)");
    size_t eq = p.find('=');
    std::string name = p.substr(0, eq);
    if (eq == std::string::npos || !is_identifier(name))
      fail(kUsage, "the parameter '" + p + "' must be NAME=VALUE, NAME " + kIdentifier);
    args.push_back("-G" + name + "=" + parameter_value(name, p.substr(eq + 1)));
  }
  for (const std::string &a : o.verilator) {
    if (a.empty()) fail(kUsage, "a Verilator argument is empty");
    if (has_control(a))
      fail(kUsage, "a Verilator argument holds a control character (such as a line break)");
    std::string bare = a;
    if (a[0] == '-') bare.erase(0, a.compare(0, 2, "--") == 0 ? 2 : 1);
    if (a[0] == '-' && kOwnOptions.count(bare) != 0)
      fail(kUsage, "the Verilator option '" + a +
                       "' cannot be given: ovrix-simbuild sets what Verilator makes, where, and "
                       "for which top and waveform format");
    args.push_back(a);
  }
  return args;
}

// FNV-1a (64 bits) of the items, each with its length, in hex.
std::string stamp_of(const std::vector<std::string> &items) {
  uint64_t hash = 14695981039346656037ull;
  for (const std::string &item : items) {
    const std::string field = std::to_string(item.size()) + ":" + item;
    for (unsigned char c : field) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// ---- the record of what a file was built from ----
//
// A C string in the design file: "ovrix-build:<stamp>;" then the files the
// design was read from, each encoded and followed by ";".

const char kRecordMark[] = "ovrix-build:";

// Bytes other than letters, digits and /._+,=@~- as %XX: the record then
// needs no escape in a C string and no file name holds its separator.
std::string encode(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/._+,=@~-", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string decode(const std::string &field) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::string out;
  for (size_t i = 0; i < field.size(); i++) {
    if (field[i] == '%' && i + 2 < field.size()) {
      out += static_cast<char>(digit(field[i + 1]) * 16 + digit(field[i + 2]));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The files that Verilator read, from the list it keeps for itself in the
// model's folder (lines S <size> <inode> <times> "<path>"): the sources,
// the files they include, Verilator's own. Those that exist, with a full
// path; the sources at least.
std::vector<std::string> files_read(const std::string &listing, const std::vector<std::string> &sources) {
  std::vector<std::string> files;
  auto add = [&](const std::string &path) {
    if (!path.empty() && path[0] == '/' && is_file(path) &&
        std::find(files.begin(), files.end(), path) == files.end())
      files.push_back(path);
  };
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('"'), close = line.rfind('"');
    if (line.compare(0, 2, "S ") == 0 && open != std::string::npos && close > open)
      add(line.substr(open + 1, close - open - 1));
  }
  for (const std::string &s : sources) add(s);
  return files;
}

// The files in a design file's record whose stamp is `stamp`, or false when
// it has no such record (another option set, or built before records).
bool recorded_files(const std::string &data, const std::string &stamp, std::vector<std::string> *files) {
  const std::string mark = kRecordMark + stamp + ";";
  size_t pos = data.find(mark);
  if (pos == std::string::npos) return false;
  pos += mark.size();
  size_t end = data.find('\0', pos);
  if (end == std::string::npos) return false;
  while (pos < end) {
    size_t semi = data.find(';', pos);
    if (semi == std::string::npos || semi > end) semi = end;
    if (semi > pos) files->push_back(decode(data.substr(pos, semi - pos)));
    pos = semi + 1;
  }
  return true;
}

// A makefile rule: the design file depends on the files it was read from.
void write_depfile(const std::string &path, const std::string &output,
                   const std::vector<std::string> &inputs) {
  if (path.empty()) return;
  auto escape = [](const std::string &name) {
    std::string out;
    for (char c : name) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(output) + ":";
  for (const std::string &in : inputs) text += " \\\n  " + escape(in);
  write_file(path, text + "\n");
}

// The modules that preprocessed Verilog defines, in order: the word after
// each module (or macromodule, past a lifetime), strings skipped.
std::vector<std::string> modules_in(const std::string &text) {
  std::vector<std::string> found;
  bool expect = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      for (i++; i < n && text[i] != '"' && text[i] != '\n'; i++)
        if (text[i] == '\\') i++;
      i++;
      expect = false;
    } else if (std::isalpha(c) || c == '_' || c == '$') {
      size_t start = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$'))
        i++;
      const std::string word = text.substr(start, i - start);
      if (expect && (word == "static" || word == "automatic")) continue;
      if (expect && c != '$' && std::find(found.begin(), found.end(), word) == found.end())
        found.push_back(word);
      expect = !expect && (word == "module" || word == "macromodule");
    } else {
      if (!std::isspace(c)) expect = false;
      i++;
    }
  }
  return found;
}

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
    } else if (a == "--include") {
      o.includes.push_back(value("--include"));
    } else if (a == "--define") {
      o.defines.push_back(value("--define"));
    } else if (a == "--parameter") {
      o.parameters.push_back(value("--parameter"));
    } else if (a == "--verilator") {
      o.verilator.push_back(value("--verilator"));
    } else if (a == "--depfile") {
      o.depfile = value("--depfile");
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

// The message for a top module that the sources do not define: the modules
// they do define, as Verilator's preprocessor leaves them (macros and
// includes applied), when it can tell.
std::string missing_top(const std::string &top, const std::string &verilator,
                        const std::vector<std::string> &design_args, const std::string &cwd,
                        const std::string &mdir) {
  std::vector<std::string> args = {verilator, "-E", "-P", "--Mdir", mdir};
  args.insert(args.end(), design_args.begin(), design_args.end());
  RunResult preprocessed = run(args, cwd);
  std::string message = "top module '" + top + "' is not in the sources";
  if (preprocessed.status != 0) return message + ": pass the top module as TOP";
  std::vector<std::string> modules = modules_in(preprocessed.output);
  if (modules.empty()) return message + ", which define no module";
  std::string list;
  for (const std::string &m : modules) list += (list.empty() ? "" : ", ") + m;
  return message + ", which define the module" + (modules.size() > 1 ? "s " : " ") + list +
         ": pass the top module as TOP";
}

int build(const Options &opt) {
  // ---- inputs ----
  std::vector<struct stat> source_stats;
  std::vector<std::string> sources;
  for (const std::string &s : opt.sources) {
    struct stat st;
    if (!is_file(s, &st)) {
      if (is_dir(s)) fail(kFileProblem, "source '" + s + "' is a folder, not a file");
      fail(kFileProblem, "source '" + s + "' does not exist");
    }
    source_stats.push_back(st);
    sources.push_back(absolute(s));
  }
  const std::string top = opt.top.empty() ? strip_extension(base_of(opt.sources[0])) : opt.top;
  if (!is_identifier(top))
    fail(kFileProblem, "top module name '" + top + "' is not a Verilog identifier");
  // What the options stand for, then the sources: Verilator reads them all so.
  std::vector<std::string> design_args = option_args(opt, sources);
  design_args.insert(design_args.end(), sources.begin(), sources.end());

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
  std::vector<std::string> stamped = {tag};
  stamped.insert(stamped.end(), design_args.begin(), design_args.end());
  const std::string stamp = stamp_of(stamped);
  struct stat out_stat;
  if (!opt.force && is_file(output, &out_stat)) {
    const std::string data = read_file(output);
    std::vector<std::string> inputs;
    bool fresh = data.find(tag) != std::string::npos && recorded_files(data, stamp, &inputs);
    for (const struct stat &s : source_stats)
      if (newer(s, out_stat)) fresh = false;
    for (const std::string &in : inputs) {
      struct stat st;
      if (!is_file(in, &st) || newer(st, out_stat)) fresh = false;
    }
    if (fresh) {
      write_depfile(opt.depfile, output, inputs);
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
  // Verilator looks for included files in its current folder and the model's
  // folder too, after the given ones: it runs in an empty folder, and the
  // model's folder stays empty until it is done.
  WorkDir work;
  const std::string empty = work.path() + "/empty";
  const std::string dir = work.path() + "/model";
  for (const std::string &d : {empty, dir})
    if (::mkdir(d.c_str(), 0700) != 0) fail(kFileProblem, "cannot make " + d + ": " + errno_text(errno));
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
  args.insert(args.end(), design_args.begin(), design_args.end());
  RunResult verilated = run(args, empty);
  if (verilated.status != 0) {
    if (verilated.output.find("--top-module '" + top + "' was not found") != std::string::npos)
      fail(kUsage, missing_top(top, verilator, design_args, empty, work.path() + "/preprocessed"));
    fail(kVerilatorFailed, "Verilator cannot compile the sources:\n" + trim_end(verilated.output));
  }
  std::string warnings = trim_end(verilated.output);
  for (const char *f : {"design_glue.cpp", "ovrix_design.h", "design.map"})
    write_file(dir + "/" + f, read_file(support + "/" + f));

  // ---- the contract, before compiling anything ----
  const std::string header = dir + "/V" + top + ".h";
  std::vector<PortInfo> ports = ports_of_header(read_file(header));
  if (ports.empty()) fail(kBuildFailed, "found no ports in Verilator's " + header);
  vcard::sim::ContractCheck check = vcard::sim::check_contract(ports);
  if (!check.fits)
    fail(kContract, "top module '" + top + "' does not fit the card's bus: " + check.problems);

  // ---- compile and link ----
  const std::vector<std::string> inputs = files_read(dir + "/V" + top + "__verFiles.dat", sources);
  std::string record = kRecordMark + stamp + ";";
  for (const std::string &in : inputs) record += encode(in) + ";";
  write_file(glue, glue_source(top, ports, record));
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
  write_depfile(opt.depfile, output, inputs);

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
