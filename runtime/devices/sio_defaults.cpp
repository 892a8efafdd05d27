// Placeholder for the serial port until it is built: no card transfer ever holds presents.
#include "runtime/devices/sio.h"

int sio_hold_present_for_card() { return 0; }
