#include "runtime/common/run_mode.h"

int g_headless = 0;
int g_headless_opengl = 0;
int g_hidden_window = 0;
