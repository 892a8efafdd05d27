# The tick mode table 0x8001651C: the case of the tick rate selection (0x80021628) per mode 0-5.
# Modes 2 and 3 are the installation's counter rates (240 and 120 a second); 0 and 1 ask for 50
# and 60, which become the vertical-blank mode 5 when the video standard runs at that rate; 4 and
# 5 take the rate of the video standard.

        .org    0x8001651C - 0x80010000
tick_mode_table:
        .word   0x800216AC              # 0: 50
        .word   0x800216D0              # 1: 60
        .word   0x80021700              # 2: 240
        .word   0x800216F0              # 3: 120
        .word   0x80021710              # 4: by the standard
        .word   0x80021728              # 5: by the standard
