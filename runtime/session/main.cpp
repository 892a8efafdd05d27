// Program entry.
#include "runtime/bus/log.h"
#include "runtime/session/session_main.h"

int main(int argc, char** argv) { return psx_session_main(argc, argv); }
