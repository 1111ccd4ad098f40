// design.cpp - loading a simulated design file.
#include "design.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>


namespace ovrix {
namespace sim {

namespace {

// Copies `path` into a file of its own under $TMPDIR (or /tmp): its name is
// new to this process, so the dynamic loader never hands back a library it
// already holds under that name. "" when no copy could be made.
std::string private_copy(const char *path) {
  static std::atomic<unsigned> counter{0};
  const char *tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                     "/ovrix-design-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter++) + "-XXXXXX";
  int out = ::mkstemp(&name[0]);
  if (out < 0) return "";
  int in = ::open(path, O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  if (in >= 0) ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(name.c_str());
    return "";
  }
  return name;
}

uint32_t refuse(uint32_t status, const std::string &reason) { return fail(status, reason); }

}  // namespace

uint32_t Design::load(const char *path, std::unique_ptr<Design> *out) {
  std::unique_ptr<Design> d(new Design);
  d->file_ = path;

  // The copy goes as soon as it is mapped; without one, the file itself.
  const std::string copy = private_copy(path);
  d->library_ = ::dlopen(copy.empty() ? path : copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (d->library_ == nullptr && !copy.empty()) {
    // A temporary folder mounted noexec refuses to map it: try the file.
    d->library_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  }
  if (!copy.empty()) ::unlink(copy.c_str());
  if (d->library_ == nullptr) {
    const char *why = ::dlerror();
    return refuse(kDesignNotLoaded, why != nullptr ? why : "the loader refused it");
  }

  auto entry = reinterpret_cast<ovrix_design_entry_fn>(::dlsym(d->library_, OVRIX_DESIGN_ENTRY));
  if (entry == nullptr)
    return refuse(kDesignNotLoaded,
                  "not a design file made by ovrix_simbuild (it has no " OVRIX_DESIGN_ENTRY ")");
  const ovrix_design_api *api = entry();
  if (api == nullptr || api->magic != OVRIX_DESIGN_MAGIC)
    return refuse(kDesignNotLoaded,
                  "not a design file made by ovrix_simbuild (its " OVRIX_DESIGN_ENTRY
                  " gives no design table)");
  if (api->abi_version != OVRIX_DESIGN_ABI_VERSION || api->size < sizeof(ovrix_design_api))
    return refuse(kDesignNotLoaded,
                  "it was made for version " + std::to_string(api->abi_version) +
                      " of the design interface and this card reads version " +
                      std::to_string(OVRIX_DESIGN_ABI_VERSION) +
                      ": build it again with ovrix_simbuild");
  d->api_ = api;

  char error[512] = "";
  d->instance_ = api->create(error, sizeof error);
  if (d->instance_ == nullptr)
    return refuse(kDesignNotLoaded,
                  std::string("its model could not be made: ") + (error[0] ? error : "no reason given"));

  size_t count = 0;
  const ovrix_design_port *table = api->ports(d->instance_, &count);
  std::vector<PortInfo> infos;
  for (size_t i = 0; i < count; i++) {
    const ovrix_design_port &p = table[i];
    if (p.name == nullptr || p.data == nullptr || p.width == 0)
      return refuse(kDesignContract, "its port table has an entry without a name or storage");
    d->ports_.push_back(p);
    infos.push_back({p.name,
                     p.direction == OVRIX_PORT_INPUT    ? Direction::kInput
                     : p.direction == OVRIX_PORT_OUTPUT ? Direction::kOutput
                                                        : Direction::kInout,
                     p.width});
  }
  d->contract_ = check_contract(infos);
  if (!d->contract_.fits)
    return refuse(kDesignContract, std::string("top module '") + api->top + "': " +
                                               d->contract_.problems);
  *out = std::move(d);
  return kSuccess;
}

Design::~Design() {
  if (instance_ != nullptr) api_->destroy(instance_);
  // A library that has made thread-local objects stays mapped (the loader
  // sees to that); the rest go.
  if (library_ != nullptr) ::dlclose(library_);
}

const ovrix_design_port *Design::port(const char *name) const {
  for (const ovrix_design_port &p : ports_)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

int Design::state(std::string *detail) const {
  char text[512] = "";
  int s = api_->state(instance_, text, sizeof text);
  if (detail != nullptr) *detail = text;
  return s;
}

}  // namespace sim
}  // namespace ovrix
