# The Shift-JIS font's range tables (ROM 0xBFC0A0E8-0xBFC0A287), read by the glyph index
# 0xBFC03DE0: entries of u16 first code of a run of consecutive codes, u16 the run's first glyph
# index, ascending, closed by an entry above 0x9872. Our own font's runs: the defined codes of
# rows 0x81-0x84 (glyphs 0-523 of the font's first part) and of the first kanji level 0x889F-0x9872
# (glyphs 0-2964 of its second part); a code between runs takes the glyph the run before it
# counts on to (up to glyph 530 of the first part, which lies in the second, and glyph 2980 of
# the second). The table at 0xBFC0A0E8, read only when the glyph index is entered at its resume
# point 0xBFC03E5C, holds the same entries.
        .macro  font_ranges
        # first part, 0x8140-0x84BE
        .hword  0x8140,    0             # 0x8140-0x817E
        .hword  0x8180,   63             # 0x8180-0x81AC
        .hword  0x81B8,  108             # 0x81B8-0x81BF
        .hword  0x81C8,  116             # 0x81C8-0x81CE
        .hword  0x81DA,  123             # 0x81DA-0x81E8
        .hword  0x81F0,  138             # 0x81F0-0x81F7
        .hword  0x81FC,  146             # 0x81FC-0x81FC
        .hword  0x824F,  147             # 0x824F-0x8258
        .hword  0x8260,  157             # 0x8260-0x8279
        .hword  0x8281,  183             # 0x8281-0x829A
        .hword  0x829F,  209             # 0x829F-0x82F1
        .hword  0x8340,  292             # 0x8340-0x837E
        .hword  0x8380,  355             # 0x8380-0x8396
        .hword  0x839F,  378             # 0x839F-0x83B6
        .hword  0x83BF,  402             # 0x83BF-0x83D6
        .hword  0x8440,  426             # 0x8440-0x8460
        .hword  0x8470,  459             # 0x8470-0x847E
        .hword  0x8480,  474             # 0x8480-0x8491
        .hword  0x849F,  492             # 0x849F-0x84BE
        # second part, 0x889F-0x9872
        .hword  0x889F,    0             # 0x889F-0x88FC
        .hword  0x8940,   94             # 0x8940-0x897E
        .hword  0x8980,  157             # 0x8980-0x89FC
        .hword  0x8A40,  282             # 0x8A40-0x8A7E
        .hword  0x8A80,  345             # 0x8A80-0x8AFC
        .hword  0x8B40,  470             # 0x8B40-0x8B7E
        .hword  0x8B80,  533             # 0x8B80-0x8BFC
        .hword  0x8C40,  658             # 0x8C40-0x8C7E
        .hword  0x8C80,  721             # 0x8C80-0x8CFC
        .hword  0x8D40,  846             # 0x8D40-0x8D7E
        .hword  0x8D80,  909             # 0x8D80-0x8DFC
        .hword  0x8E40, 1034             # 0x8E40-0x8E7E
        .hword  0x8E80, 1097             # 0x8E80-0x8EFC
        .hword  0x8F40, 1222             # 0x8F40-0x8F7E
        .hword  0x8F80, 1285             # 0x8F80-0x8FFC
        .hword  0x9040, 1410             # 0x9040-0x907E
        .hword  0x9080, 1473             # 0x9080-0x90FC
        .hword  0x9140, 1598             # 0x9140-0x917E
        .hword  0x9180, 1661             # 0x9180-0x91FC
        .hword  0x9240, 1786             # 0x9240-0x927E
        .hword  0x9280, 1849             # 0x9280-0x92FC
        .hword  0x9340, 1974             # 0x9340-0x937E
        .hword  0x9380, 2037             # 0x9380-0x93FC
        .hword  0x9440, 2162             # 0x9440-0x947E
        .hword  0x9480, 2225             # 0x9480-0x94FC
        .hword  0x9540, 2350             # 0x9540-0x957E
        .hword  0x9580, 2413             # 0x9580-0x95FC
        .hword  0x9640, 2538             # 0x9640-0x967E
        .hword  0x9680, 2601             # 0x9680-0x96FC
        .hword  0x9740, 2726             # 0x9740-0x977E
        .hword  0x9780, 2789             # 0x9780-0x97FC
        .hword  0x9840, 2914             # 0x9840-0x9872
        .hword  0x9873, 2965             # closing entry
        .endm

        .org    0xa0e8
font_ranges_other:
        font_ranges
        .org    0xa1b8
font_ranges_main:
        font_ranges
