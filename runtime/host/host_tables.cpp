// The tables through which the host's lower floors reach the floors above them: the defaults
// until the program's entry (or a test's fixture) installs the owners' tables.
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/netplay_input.h"
#include "runtime/host/savestate_presenters.h"
#include "runtime/host/session_services.h"

constinit DebugObservers g_debug_observers{};
constinit SessionServices g_session_services{};
constinit SavestatePresenters g_savestate_presenters{};
constinit NetplayInput g_netplay_input{};
constinit FrameServices g_frame_services{};

void debug_observers_install(const DebugObservers& table) { g_debug_observers = table; }
void session_services_install(const SessionServices& table) { g_session_services = table; }
void savestate_presenters_install(const SavestatePresenters& table) { g_savestate_presenters = table; }
void netplay_input_install(const NetplayInput& table) { g_netplay_input = table; }
void frame_services_install(const FrameServices& table) { g_frame_services = table; }
