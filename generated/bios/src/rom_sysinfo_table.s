# The system information selector's table (ROM 0xBFC0A2DC-0xBFC0A317): selector n jumps to word n.
# Our choice among the constant routines.
        .org    0xa2dc
sysinfo_table:
        .word   0xBFC06248              # 0: version date 0x20260101
        .word   0xBFC06254              # 1: the address after this table
        .word   0xBFC06260              # 2: processor revision
        .word   0xBFC06288              # 3: 0x400
        .word   0xBFC06290              # 4: 0x200
        .word   0xBFC06298              # 5: 1
        .word   0xBFC06270              # 6: 0 (6 to 12 answer 0)
        .word   0xBFC06270, 0xBFC06270, 0xBFC06270, 0xBFC06270, 0xBFC06270, 0xBFC06270
        .word   0xBFC05E6C              # 13: 0
        .word   0xBFC062A0              # 14: 3
