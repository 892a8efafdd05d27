# The ordering-table and environment routines' debug formats, 0x8001613C-0x800161CB.
        .org    0x613C
ot_forward_format:                      # 8001613C: a1 = base, a2 = count
        .asciz  "forward OT %08x, %d\n"
        .org    0x6154
ot_reset_format:                        # 80016154: a1 = base, a2 = count
        .asciz  "OT reset %08x, %d\n"
        .org    0x616C
draw_ot_format:                         # 8001616C: a1 = the list
        .asciz  "draw OT %08x\n"
        .org    0x6180
draw_env_format:                        # 80016180: a1 = the record
        .asciz  "drawing env %08x\n"
        .org    0x61B4
disp_env_format:                        # 800161B4: a1 = the record; ends before 0x800161CC
        .asciz  "display env %08x\n"
