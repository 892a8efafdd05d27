# Texts of the game's library in the read-only data after the render routines (0x80015FDC on):
# the counter wait's time-out text and the formats of the GPU driver's messages. The words at
# 0x80015FDC are also where the start-up's routine table would begin, but its count is 0, so
# nothing reads them as addresses. README.md maps the whole data stretch and its readers.
        .org    0x5FDC
vsync_timeout_text:                     # 80015FDC: output by the counter wait on a time-out
        .asciz  "vertical sync wait timed out\n"
        .org    0x6024
gpu_reset_format:                       # 80016024: a1 = the driver table, a2 = the driver state
        .asciz  "GPU reset: %08x, %08x\n"
        .org    0x6044
gpu_partial_reset_format:               # 80016044: a1 = the mode word
        .asciz  "GPU reset mode %d\n"
        .org    0x6058
gpu_debug_level_format:                 # 80016058: a1 = level, a2 = GPU type, a3 = reverse flag
        .asciz  "GPU debug level %d (type %d, reverse %d)\n"
        .org    0x6098
gpu_sync_callback_format:               # 80016098: a1 = the new callback
        .asciz  "GPU sync callback %08x\n"
        .org    0x60B4
gpu_display_format:                     # 800160B4: a1 = the display flag
        .asciz  "GPU display %d\n"
        .org    0x60C8
gpu_sync_format:                        # 800160C8: a1 = the argument; ends before 0x800160DC
        .asciz  "GPU sync %d\n"
