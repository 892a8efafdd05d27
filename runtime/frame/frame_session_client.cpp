// The frame loop's client table on the session: the defaults until the program's entry (or a
// test's fixture) installs the session's.
#include "runtime/frame/frame_session_client.h"

constinit FrameSessionClient g_frame_session_client{};

void frame_session_client_install(const FrameSessionClient& table) { g_frame_session_client = table; }
