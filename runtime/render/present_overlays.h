// What the OpenGL present composes over the guest picture: the on-screen display, the volume
// indicator, the rewind panel and the menu overlay (each an ARGB image of its producer, declared
// by the producer: host_osd.h, rewind.h, host_overlay.h), then the HUD and the host overlay drawn
// straight into the window. A producer without an image answers 0.
#pragma once

#include "runtime/host/host_osd.h"
#include "runtime/host/host_overlay.h"
#include "runtime/savestate/rewind.h"
