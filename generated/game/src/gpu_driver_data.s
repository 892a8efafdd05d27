# The GPU driver's table, its pointers, its state and its limit tables, 0x8002F550-0x8002F62F.
        .org    0x1F550
gpu_driver_table:                       # 8002F550: routine addresses by byte offset
        .word   0, 0
        .word   0x8001A0A0              # +0x08 request enqueue
        .word   0x800198BC              # +0x0C VRAM rectangle fill
        .word   0x80019FA8              # +0x10 control port write
        .word   0
        .word   0x8001A004              # +0x18 linked-list DMA start
        .word   0
        .word   0x80019AEC              # +0x20 image transfer
        .word   0, 0
        .word   0x800197DC              # +0x2C ordering-table reset
        .word   0
        .word   0x8001A5B0              # +0x34 GPU reset
        .word   0
        .word   0x8001A6EC              # +0x3C drawing synchronisation
gpu_driver_table_ptr:                   # 8002F590
        .word   0x8002F550
gpu_debug_print:                        # 8002F594: the print entry
        .word   0x80017398
gpu_driver_state:                       # 8002F598: 0x80 bytes, set by the full reset
        .space  0x80
gpu_width_limits:                       # 8002F618: by GPU type, the first halfword read
        .word   1024, 1024, 1024
gpu_height_limits:                      # 8002F624
        .word   512, 512, 1024
