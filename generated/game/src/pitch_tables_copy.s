# The second copy of the pitch ratio tables (0x8003727C-0x80037393), word for word the first.
        .org    0x8003727C - 0x80010000
semitone_ratios_copy:                   # 8003727C
        pitch_ratio_tables
