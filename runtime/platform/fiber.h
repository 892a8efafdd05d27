// Host fibers for guest threads: each runs on a stack of its own and is entered by an explicit
// switch. Built on ucontext; every fiber belongs to the thread that created it.
#pragma once

#include <cstddef>

struct PsxFiber;

// Makes the calling thread a fiber; when it already is one, returns its current fiber.
PsxFiber* psx_fiber_convert_thread();
// The running fiber, or null while the thread has not been converted.
PsxFiber* psx_fiber_current();
// A fiber that starts in start(param) on its first switch; null when the stack cannot be made.
// start must never return (a return ends the process).
PsxFiber* psx_fiber_create(size_t stack_bytes, void (*start)(void*), void* param);
// Saves the running fiber and continues f; returns when some fiber switches back.
void psx_fiber_switch(PsxFiber* f);
// Frees a fiber that is not running; ignores null.
void psx_fiber_destroy(PsxFiber* f);
// Stack size of a fiber (0 for a converted thread).
size_t psx_fiber_stack_size(const PsxFiber* f);
