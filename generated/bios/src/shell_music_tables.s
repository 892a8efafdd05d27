# Boot shell music player tables (RAM 0x8004372C-0x80043C73): the handler tables of the tick
# effect routine, of the row step and of the extended effect, the period table and the sine table.

        .org    0x8004372C - SBASE
mp_tick_effect_table:                   # effects 0-14 between rows
        .word   0x80032BA4              # 0 arpeggio
        .word   0x80032C74              # 1 period down (pitch up)
        .word   0x80032C98              # 2 period up (pitch down)
        .word   0x80032D14              # 3 tone slide
        .word   0x80032DF8              # 4 vibrato
        .word   0x80032CB8              # 5 volume slide, tone slide
        .word   0x80032D9C              # 6 volume slide, vibrato
        .word   0x80032EA8              # 7 tremolo
        .word   0x80032C1C              # 8 none
        .word   0x80032C1C              # 9 none (sample offset)
        .word   0x80032FA0              # 10 volume slide
        .word   0x80032C1C              # 11 none (position jump)
        .word   0x80032C1C              # 12 none (set volume)
        .word   0x80032C1C              # 13 none (pattern break)
        .word   0x80032FDC              # 14 extended: retrigger, cut
        .org    0x80043768 - SBASE
mp_row_effect_table:                    # effects 3-15 at a row start
        .word   0x80033800              # 3 tone slide set-up
        .word   0x80033848              # 4 vibrato set-up
        .word   0x80033834              # 5 none
        .word   0x80033834              # 6 none
        .word   0x80033884              # 7 tremolo set-up
        .word   0x80033834              # 8 none
        .word   0x800338C0              # 9 sample offset
        .word   0x80033834              # 10 none
        .word   0x800338D0              # 11 position jump
        .word   0x800338F0              # 12 set volume
        .word   0x80033950              # 13 pattern break
        .word   0x80033970              # 14 extended
        .word   0x80033ADC              # 15 speed or tempo
        .org    0x8004379C - SBASE
mp_extended_table:                      # effect 14, x = 1-14, at a row start
        .word   0x800339A0              # 1 period minus y
        .word   0x800339F4              # 2 period plus y
        .word   0x80033834              # 3 none
        .word   0x80033A00              # 4 vibrato waveform
        .word   0x80033A18              # 5 finetune
        .word   0x80033A30              # 6 pattern loop
        .word   0x80033A68              # 7 tremolo waveform
        .word   0x80033834              # 8 none
        .word   0x80033834              # 9 none (retrigger acts between rows)
        .word   0x80033A80              # 10 volume plus y
        .word   0x80033AAC              # 11 volume minus y
        .word   0x80033834              # 12 none (cut acts between rows)
        .word   0x80033834              # 13 none
        .word   0x80033AD4              # 14 pattern delay
        .org    0x800437D4 - SBASE
mp_period_table:                        # 36 notes for each finetune 0-7, -8 to -1
        .hword  856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453             # finetune 0
        .hword  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226
        .hword  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113
        .hword  850, 802, 757, 715, 675, 637, 601, 567, 535, 505, 477, 450             # finetune 1
        .hword  425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238, 225
        .hword  212, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113
        .hword  844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447             # finetune 2
        .hword  422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 223
        .hword  211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112
        .hword  838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444             # finetune 3
        .hword  419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222
        .hword  209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111
        .hword  832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441             # finetune 4
        .hword  416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220
        .hword  208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110
        .hword  826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437             # finetune 5
        .hword  413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219
        .hword  206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109
        .hword  820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434             # finetune 6
        .hword  410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217
        .hword  205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109
        .hword  814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431             # finetune 7
        .hword  407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216
        .hword  203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108
        .hword  907, 856, 808, 763, 720, 679, 641, 605, 571, 539, 509, 480             # finetune -8
        .hword  453, 428, 404, 381, 360, 340, 321, 303, 286, 270, 254, 240
        .hword  227, 214, 202, 191, 180, 170, 160, 151, 143, 135, 127, 120
        .hword  900, 850, 802, 757, 715, 675, 637, 601, 567, 535, 505, 477             # finetune -7
        .hword  450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238
        .hword  225, 212, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119
        .hword  894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474             # finetune -6
        .hword  447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237
        .hword  223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118
        .hword  887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470             # finetune -5
        .hword  444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235
        .hword  222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118
        .hword  881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467             # finetune -4
        .hword  441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233
        .hword  220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117
        .hword  875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463             # finetune -3
        .hword  437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232
        .hword  219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116
        .hword  868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460             # finetune -2
        .hword  434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230
        .hword  217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115
        .hword  862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457             # finetune -1
        .hword  431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228
        .hword  216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114
        .org    0x80043C54 - SBASE
mp_sine_table:                          # half a sine wave, 32 steps
        .byte   0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253
        .byte   255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97, 74, 49, 24
