# The master volume mode tables of the mixer attribute setter (0x80016B0C left, 0x80016B2C
# right): word m is where mode m goes on, mode 0 at the fixed level and mode m (1 to 7) at the
# entry of the sweep bits 0x8000 + (m - 1) x 0x1000, the values the mixer read-back decodes back
# to m.
        .org    0x80016B0C - 0x80010000
left_master_modes:                      # 80016B0C
        .word   0x80029674, 0x8002963C, 0x80029644, 0x8002964C, 0x80029654, 0x8002965C, 0x80029664, 0x8002966C
right_master_modes:                     # 80016B2C
        .word   0x80029734, 0x800296FC, 0x80029704, 0x8002970C, 0x80029714, 0x8002971C, 0x80029724, 0x8002972C
