// HD video replacement of movie frames: its decode threads and GL texture.
#pragma once

// Stops the decoders and forgets the replacement frames (nothing runs until it is built).
void gpu_fmv_hd_shutdown();
