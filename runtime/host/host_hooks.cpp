// The host hooks in force: the defaults until an upper floor fills its slots.
#include "runtime/host/host_hooks.h"

constinit HostHooks g_host_hooks{};

HostHooks& host_hooks_fill() { return g_host_hooks; }
