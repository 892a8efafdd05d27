// Values the host session sets from the game configuration before the guest starts; these are
// their defaults until the session's configuration step exists.
#include "psx_types.h"

u32 g_text_image_lo = 0x10000;  // RAM offset where the boot executable's text begins
