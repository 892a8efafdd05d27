// The process arguments, apart from the session's main routine so that code which only relaunches
// the program does not pull the whole start-up in.
#include "runtime/session/session_main.h"

int g_main_argc = 0;
char** g_main_argv = nullptr;
