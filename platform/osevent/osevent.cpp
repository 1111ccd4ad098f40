// osevent.cpp - event objects for systems without them.
//
// An event is a heap object: a mutex, a condition variable, the reset mode and
// the signalled flag. Every live event sits in one list under the registry's
// lock. A handle is not the object's address but a serial number with a tag in
// the high bits (a value no pointer takes), so a handle is only ever looked up
// in that list: a closed or made-up handle is refused without anything being
// dereferenced, and a closed handle never comes back as the handle of a newer
// event.
//
// A call that uses an event holds a reference to it (taken while the event is
// found in the list), so CloseHandle from another thread never frees an event
// under a waiter's feet: the list holds one reference, each caller one more,
// and the last one out lets it go. Closing an event wakes its waiters, who
// then return WAIT_FAILED.
//
// An object whose last reference is gone goes to a short list of spares, and
// the next CreateEventA takes it from there: a caller that makes and closes an
// event for every operation (a DMA transfer) does not go to the heap each
// time. Its handle is new all the same, so the closed handle stays dead.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "os_event.h"
#include "osevent_control.h"

namespace {

struct Event {
  std::mutex mu;  // guards manual, signalled, closed
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;
  bool closed = false;
  HANDLE handle = nullptr;  // fixed while live
  unsigned refs = 0;        // guarded by the registry's lock
  Event *next = nullptr;    // guarded by the registry's lock
};

#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr uintptr_t kHandleTag = 0x7E7E000000000000u;  // non-canonical: never an address
#else
constexpr uintptr_t kHandleTag = 0x40000000u;
#endif
constexpr unsigned kSpareMax = 4;

struct Registry {
  std::mutex mu;
  Event *live = nullptr;  // list of live events
  unsigned live_count = 0;
  unsigned fail_next = 0;
  uintptr_t serial = 0;    // last serial given out
  Event *spare = nullptr;  // objects no one refers to, linked by next
  unsigned spare_count = 0;

  Event *find(HANDLE h) {
    for (Event *e = live; e != nullptr; e = e->next)
      if (e->handle == h) return e;
    return nullptr;
  }
};

// Never destroyed: events may be used until the very end of the process.
Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

// The live event `h` with a reference taken, or null.
Event *acquire(HANDLE h) {
  if (h == nullptr) return nullptr;
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Event *e = r.find(h);
  if (e != nullptr) e->refs++;
  return e;
}

// Drops a reference; the last one out keeps the object as a spare, or frees
// it when there are spares enough.
void release(Event *e) {
  Registry &r = registry();
  bool destroy;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    bool last = --e->refs == 0;
    bool kept = last && r.spare_count < kSpareMax;
    if (kept) {
      e->next = r.spare;
      r.spare = e;
      r.spare_count++;
    }
    destroy = last && !kept;
  }
  if (destroy) delete e;
}

}  // namespace

extern "C" {

OSEVENT_API HANDLE CreateEventA(void *security, BOOL manual_reset, BOOL initial_state,
                                const char *name) {
  (void)security;
  if (name != nullptr) return nullptr;

  Registry &r = registry();
  Event *e = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.fail_next > 0) {
      r.fail_next--;
      return nullptr;
    }
    if (r.spare != nullptr) {
      e = r.spare;
      r.spare = e->next;
      r.spare_count--;
    }
  }
  if (e == nullptr) e = new (std::nothrow) Event;
  if (e == nullptr) return nullptr;
  e->manual = manual_reset != FALSE;
  e->signalled = initial_state != FALSE;
  e->closed = false;
  e->refs = 1;  // the list's

  std::lock_guard<std::mutex> lock(r.mu);
  e->handle = reinterpret_cast<HANDLE>(kHandleTag | ++r.serial);
  e->next = r.live;
  r.live = e;
  r.live_count++;
  return e->handle;
}

OSEVENT_API BOOL CloseHandle(HANDLE object) {
  if (object == nullptr) return FALSE;
  Registry &r = registry();
  Event *e = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    for (Event **p = &r.live; *p != nullptr; p = &(*p)->next) {
      if ((*p)->handle == object) {
        e = *p;
        *p = e->next;
        e->next = nullptr;
        r.live_count--;
        break;
      }
    }
  }
  if (e == nullptr) return FALSE;

  // Still referenced by the list, so safe to touch until release().
  {
    std::lock_guard<std::mutex> lock(e->mu);
    e->closed = true;
  }
  e->cv.notify_all();
  release(e);
  return TRUE;
}

OSEVENT_API BOOL SetEvent(HANDLE event) {
  Event *e = acquire(event);
  if (e == nullptr) return FALSE;
  BOOL ok;
  {
    std::lock_guard<std::mutex> lock(e->mu);
    ok = e->closed ? FALSE : TRUE;
    if (ok) e->signalled = true;
  }
  // An auto-reset event lets one waiter through; waking them all is harmless
  // since each re-checks the flag and the first one clears it.
  if (ok) e->cv.notify_all();
  release(e);
  return ok;
}

OSEVENT_API BOOL ResetEvent(HANDLE event) {
  Event *e = acquire(event);
  if (e == nullptr) return FALSE;
  BOOL ok;
  {
    std::lock_guard<std::mutex> lock(e->mu);
    ok = e->closed ? FALSE : TRUE;
    if (ok) e->signalled = false;
  }
  release(e);
  return ok;
}

OSEVENT_API DWORD WaitForSingleObject(HANDLE event, DWORD timeout_ms) {
  Event *e = acquire(event);
  if (e == nullptr) return WAIT_FAILED;

  DWORD result = WAIT_TIMEOUT;
  {
    std::unique_lock<std::mutex> lock(e->mu);
    auto ready = [e] { return e->closed || e->signalled; };
    bool woke;
    if (timeout_ms == INFINITE) {
      e->cv.wait(lock, ready);
      woke = true;
    } else {
      woke = e->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (woke) {
      if (e->closed) {
        result = WAIT_FAILED;
      } else {
        if (!e->manual) e->signalled = false;
        result = WAIT_OBJECT_0;
      }
    }
  }
  release(e);
  return result;
}

OSEVENT_API unsigned osevent_live_count(void) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.live_count;
}

OSEVENT_API void osevent_fail_next(unsigned count) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  r.fail_next = count;
}

OSEVENT_API int osevent_is_live(HANDLE event) {
  if (event == nullptr) return 0;
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.find(event) != nullptr ? 1 : 0;
}

}  // extern "C"
