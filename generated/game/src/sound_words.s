# The sound library's base word: the SPU register block. The words after it are in
# sound_library_words.s.
        .org    0x2193C
sound_register_base:                    # 8003193C
        .word   0x1F801C00
