# The vertical-sync wait's words, 0x8002F390-0x8002F39F: the addresses of GPUSTAT and of root
# counter 1's value, then the frame boundary (root counter 1 and the count) the waits record.
# The count itself is the word 0x80031A6C, zero at load.
        .org    0x1F390
vsync_gpustat_ptr:                      # 8002F390
        .word   0x1F801814
vsync_timer1_ptr:                       # 8002F394
        .word   0x1F801110
vsync_timer1_cache:                     # 8002F398
        .word   0
vsync_last_count:                       # 8002F39C
        .word   0
