# The sound library's base word: the SPU register block. The other words of the library
# (0x80031954-0x80031A38) are zero at load; the sound start-up sets them.
        .org    0x2193C
sound_register_base:                    # 8003193C
        .word   0x1F801C00
