// xdma_program.cpp - runs the bitstream programmer that OVRIX_XDMA_PROGRAM
// names, and tells why it failed.
//
// The command runs as /bin/sh -c COMMAND ovrix-program FILE N: the file and
// the card number reach it as $1 and $2 and are never pasted into its text.
// Its stdin is /dev/null (nothing waits on a prompt), its stdout and stderr go
// to one pipe whose tail is kept for the reason, its signals are at their
// defaults and none is blocked. The output is read until the pipe ends or,
// once the program has exited, until nothing more is there: a daemon the
// program leaves behind holding the pipe does not keep the load waiting.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>

#include "xdma_internal.hpp"
#include "xdma_status.hpp"

extern char **environ;

namespace ovrix::xdma::detail {
namespace {

constexpr size_t kOutputKept = 64 * 1024;  // the tail of the output looked at
constexpr size_t kLineMax = 300;           // of the line given in the reason
constexpr int kPollMs = 100;

// The last line of `out` that holds more than blanks, trimmed, its control
// characters made spaces, cut at kLineMax.
std::string last_line(const std::string &out) {
  size_t end = out.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(out[end - 1]))) --end;
  if (end == 0) return "";
  size_t begin = out.rfind('\n', end - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  while (begin < end && std::isspace(static_cast<unsigned char>(out[begin]))) ++begin;
  std::string line = out.substr(begin, end - begin);
  for (char &c : line)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = ' ';
  if (line.size() > kLineMax) line = line.substr(0, kLineMax) + "...";
  return line;
}

// A descriptor above 2, so that the child's dup2 onto 1 and 2 never meets it.
int above_stdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

uint32_t run_program(const std::string &command, const char *file, uint32_t n,
                     std::string *reason, int (*interrupted)(void)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return fail(ADMXRC2_PROGRAM_FAILED, reason, sys_error("cannot make its pipe", errno));
  ends[0] = above_stdio(ends[0]);
  ends[1] = above_stdio(ends[1]);
  if (ends[0] < 0 || ends[1] < 0) {
    int err = errno;
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
    return fail(ADMXRC2_PROGRAM_FAILED, reason, sys_error("cannot make its pipe", err));
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // A group of its own, so that an interrupt stops whatever it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  const std::string number = std::to_string(n);
  char *argv[] = {const_cast<char *>("/bin/sh"),       const_cast<char *>("-c"),
                  const_cast<char *>(command.c_str()), const_cast<char *>("ovrix-program"),
                  const_cast<char *>(file),            const_cast<char *>(number.c_str()),
                  nullptr};
  pid_t pid = -1;
  int err = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(ends[1]);
  if (err != 0) {
    ::close(ends[0]);
    return fail(ADMXRC2_PROGRAM_FAILED, reason, sys_error("cannot run /bin/sh", err));
  }

  std::string out;
  bool reaped = false, lost = false;
  int status = 0;
  char buf[4096];
  // The user's interrupt: the group is asked to end, then made to.
  bool stopped = false, killed = false;
  auto since = std::chrono::steady_clock::now();
  auto watch = [&] {
    if (!stopped) {
      if (interrupted == nullptr || interrupted() == 0) return;
      stopped = true;
      since = std::chrono::steady_clock::now();
      ::kill(-pid, SIGTERM);
    } else if (!killed && std::chrono::steady_clock::now() - since > std::chrono::seconds(2)) {
      killed = true;
      ::kill(-pid, SIGKILL);
    }
  };
  for (;;) {
    watch();
    pollfd p{ends[0], POLLIN, 0};
    int ready = ::poll(&p, 1, reaped ? 0 : kPollMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      ssize_t k = ::read(ends[0], buf, sizeof buf);
      if (k > 0) {
        out.append(buf, static_cast<size_t>(k));
        if (out.size() > 2 * kOutputKept) out.erase(0, out.size() - kOutputKept);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      break;  // the end of the pipe, or it failed
    }
    if (ready < 0 || reaped) break;
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
    } else if (w < 0 && errno != EINTR) {
      reaped = lost = true;
    }
  }
  ::close(ends[0]);
  while (!reaped) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
    } else if (w < 0 && errno != EINTR) {
      reaped = lost = true;
    } else {
      watch();
      ::usleep(20000);
    }
  }

  if (!stopped && !lost && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  std::string why = stopped ? "interrupted by the user (Ctrl-C), it was stopped: " : "";
  if (lost)
    why += "its exit status was lost (is SIGCHLD ignored?)";
  else if (WIFEXITED(status))
    why += "exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    why += "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  else
    why += "ended with wait status " + std::to_string(status);
  const std::string line = last_line(out);
  why += line.empty() ? " (it printed nothing)" : ": " + line;
  return fail(ADMXRC2_PROGRAM_FAILED, reason, why);
}

}  // namespace ovrix::xdma::detail
