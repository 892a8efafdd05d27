// Serial port (pads and memory cards).
#pragma once

// 1 while a memory-card transfer holds host presents.
int sio_hold_present_for_card();
