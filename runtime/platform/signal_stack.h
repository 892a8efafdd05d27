// Fault handlers run on an alternate stack, so a thread that overflowed its own stack can still
// report. Each long-lived thread installs one for itself when it starts.
#pragma once

#include <cstddef>

// Gives the calling thread a 64 KiB alternate signal stack (once; later calls do nothing) and
// records its stack bounds for the fault reports. False when the stack could not be had.
bool psx_signal_stack_install();

// The calling thread's stack: lowest and one-past-highest address. Recorded by the install; a
// thread without one asks the system now (which is not safe inside a signal handler of the main
// thread). False when unknown.
bool psx_thread_stack_bounds(unsigned long* lo, unsigned long* hi);
