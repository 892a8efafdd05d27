# The reverb work-area start of each reverb mode, in sound-RAM units of 8 bytes (0x80036F2C):
# each area runs from its start to the end of sound RAM (0x80000 bytes) and is as large as the
# console's reverb layout of that mode needs. Mode 0 (off) is the last 16 units, which the
# clear of mode 0 covers.
        .org    0x26F2C
reverb_starts:                          # 80036F2C
        .word   0xFFF0                  # off
        .word   0xFB28                  # room, 0x26C0 bytes
        .word   0xFC18                  # small studio, 0x1F40 bytes
        .word   0xF6F8                  # medium studio, 0x4840 bytes
        .word   0xF204                  # large studio, 0x6FE0 bytes
        .word   0xEA44                  # hall, 0xADE0 bytes
        .word   0xE128                  # space echo, 0xF6C0 bytes
        .word   0xCFF8                  # echo, 0x18040 bytes
        .word   0xCFF8                  # delay, 0x18040 bytes
        .word   0xF880                  # half echo, 0x3C00 bytes
