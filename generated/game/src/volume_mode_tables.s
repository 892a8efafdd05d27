# The volume mode jump tables of the voice attribute setter (0x80016B8C, 0x80016BAC): word m - 1
# is the stub of sweep mode m, the stubs in address order (the attribute reader decodes the
# register values back to the same modes).
        .org    0x80016B8C - 0x80010000
left_volume_modes:                      # 80016B8C
        .word   0x8002B6EC, 0x8002B6F4, 0x8002B6FC, 0x8002B704, 0x8002B70C, 0x8002B714, 0x8002B71C
        .org    0x80016BAC - 0x80010000
right_volume_modes:                     # 80016BAC
        .word   0x8002B7CC, 0x8002B7D4, 0x8002B7DC, 0x8002B7E4, 0x8002B7EC, 0x8002B7F4, 0x8002B7FC
