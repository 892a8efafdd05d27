# The Shift-JIS font (ROM 0xBFC66000-0xBFC7FAD5, section .font): our own synthetic glyphs, 30 bytes
# each (15 rows of 16 pixels, a halfword a row, bit 15 the left pixel): a frame with the glyph's
# number in the middle row, bit 14 of that row set in the second part. First part at 0xBFC66000:
# the 524 glyphs of the codes 0x8140-0x84BE; second part at 0xBFC69D68: the 2965 glyphs of the
# codes 0x889F-0x9872 and 16 more that only the codes 0x9830-0x983F between its last two runs
# reach. rom_font_tables.s maps codes to glyph numbers.
        .macro  glyph n, part
        .hword  0xffff
        .rept   6
        .hword  0x8001
        .endr
        .hword  0x8001 | (((\n) & 0x1fff) << 1) | ((\part) << 14)
        .rept   6
        .hword  0x8001
        .endr
        .hword  0xffff
        .endm

        .org    0
font_first:
        .set    font_n, 0
        .rept   524
        glyph   font_n, 0
        .set    font_n, font_n + 1
        .endr
        .org    0x3d68
font_second:
        .set    font_n, 0
        .rept   2981
        glyph   font_n, 1
        .set    font_n, font_n + 1
        .endr
