// Exception delivery: the state other modules query.
#pragma once

// Non-zero while a guest exception handler runs.
int psx_get_in_exception();
