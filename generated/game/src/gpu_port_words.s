# The GPU driver's register pointers and the request queue's words, 0x8002F69C-0x8002F6DB.
        .org    0x1F69C
gpu_port_pointers:                      # 8002F69C
        .word   0x1F801810              # GP0, GPUREAD when read
        .word   0x1F801814              # GP1, GPUSTAT when read
        .word   0x1F8010A0              # channel 2 MADR
        .word   0x1F8010A4              # channel 2 BCR
        .word   0x1F8010A8              # channel 2 CHCR
        .word   0x1F8010E0              # channel 6 MADR
        .word   0x1F8010E4              # channel 6 BCR
        .word   0x1F8010E8              # channel 6 CHCR
        .word   0x1F8010F0              # DPCR
gpu_queue_write_index:                  # 8002F6C0
        .word   0
gpu_queue_read_index:                   # 8002F6C4
        .word   0
gpu_queue_saved_mask:                   # 8002F6C8
        .word   0
gpu_exec_saved_mask:                    # 8002F6CC
        .word   0
gpu_reset_saved_mask:                   # 8002F6D0
        .word   0
gpu_timeout_deadline:                   # 8002F6D4
        .word   0
gpu_timeout_polls:                      # 8002F6D8
        .word   0
