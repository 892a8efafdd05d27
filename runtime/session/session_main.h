#pragma once

// The process arguments, kept first thing for the code that relaunches or hands them on.
extern int g_main_argc;
extern char** g_main_argv;

// The program's whole run: start-up, the guest, teardown. Returns the process exit code.
int psx_session_main(int argc, char** argv);
