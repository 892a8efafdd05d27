# The ordering tables' end packets and the display ranges, 0x8002F644-0x8002F698. An ordering
# table ends in ot_end_packet, whose four words the GPU takes as no-ops, and then in the packet
# before it, which ends the list.
        .org    0x1F644
ot_tail_packet:                         # 8002F644: no command words, the end of the list
        .word   0x00FFFFFF
        .word   0, 0, 0, 0
ot_end_packet:                          # 8002F658: four no-op words, then 0x8002F644
        .word   0x0402F644
        .word   0, 0, 0, 0
# The full horizontal display range in GPU clocks, {first, last} per width class (256, 320,
# 368, 512, 640 pixels), NTSC then PAL: the picture starts at clock 608 (0x260) and spans the
# width times the clocks per pixel.
disp_hrange_table:                      # 8002F66C
        .hword  608, 3168, 608, 3168, 608, 3184, 608, 3168, 608, 3168
        .hword  608, 3168, 608, 3168, 608, 3184, 608, 3168, 608, 3168
disp_dot_clock_table:                   # 8002F694: GPU clocks per pixel by width class
        .byte   10, 8, 7, 5, 4
