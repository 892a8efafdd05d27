# The VRAM rectangle check's formats and labels, 0x800160DC-0x8001613B.
        .org    0x60DC
vram_bad_rect_format:                   # 800160DC: a1 = label
        .asciz  "bad %s\n"
        .org    0x60E8
vram_rect_format:                       # 800160E8: x, y, w, h
        .asciz  " %d,%d %dx%d\n"
        .org    0x60FC
vram_trace_format:                      # 800160FC: a1 = label
        .asciz  "%s\n"
vram_fill_label:                        # 80016100
        .asciz  "VRAM fill"
        .org    0x6118
vram_image_label:                       # 80016118
        .asciz  "VRAM image"
        .org    0x6130
vram_copy_label:                        # 80016130
        .asciz  "VRAM copy"
