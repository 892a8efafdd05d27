#pragma once

// The program's whole run: start-up, the guest, teardown. Returns the process exit code.
int psx_session_main(int argc, char** argv);
