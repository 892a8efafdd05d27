# The sector read's words, 0x8002F6E8-0x8002F70F, zero at load: words per sector, destination,
# sectors left, mode, last event value, saved DMA 3 routine, start and latest tick, busy, callback.
        .org    0x1F6E8
sector_read_words:                      # 8002F6E8
        .word   0, 0, 0, 0, 0, 0, 0, 0, 0, 0
