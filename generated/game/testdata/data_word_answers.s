# Words of the game's data that file 12's data-word entries execute, each beside the same
# instruction with the fields it does not use cleared (the form a disassembler names). The build
# disassembles this with the cross objdump; data_words_test.cpp holds its names to the shared
# decoder's reading of the first word of each pair.
        .set    noreorder
        .section .text
        .word   0x1F801070, 0x1F801070      # 800308DC  bgtz gp
        .word   0x800253A4, 0x800253A4      # 80035E18  lb v0, 0x53A4(zero)
        .word   0x00167350, 0x00007010      # 80035C10  mfhi t6
        .word   0x000C7350, 0x00007010      # 80035DAC  mfhi t6
        .word   0x0400F083, 0x0400F083      # 80034D20  bltz zero
        .word   0x04040410, 0x04000410      # 8003094C  bltz zero (rt 4: bit 0 clear, no link)
        .word   0x10040404, 0x10040404      # 80030954  beq zero, a0
        .word   0x01590153, 0x01400013      # 80035ED8  mtlo t2
        .word   0x03190313, 0x03000013      # 80035F68  mtlo t8
        .word   0x01980191, 0x01800011      # 80035EEC  mthi t4
        .word   0x005E0058, 0x005E0018      # 80035E88  mult v0, fp
        .word   0x025F0259, 0x025F0019      # 80035F2C  multu s2, ra
        .word   0x0221021B, 0x0221001B      # 80035F18  divu s1, at
        .word   0x03A0039A, 0x03A0001A      # 80035F94  div sp, zero
        .word   0x00CF00C9, 0x00C00009      # 80035EAC  jalr zero, a2
        .word   0x010E0109, 0x01000009      # 80035EC0  jalr zero, t0
        .word   0x02CF02C8, 0x02C00008      # 80035F50  jr s6
        .word   0x0300F049, 0x0300F009      # 80034C78  jalr fp, t8
        .word   0x02FAF048, 0x02E00008      # 80034C74  jr s7
        .word   0x00FBF008, 0x00E00008      # 80034B2C  jr a3
        .word   0x0026F000, 0x0006F000      # 80034AA4  sll fp, a2, 0
        .word   0x01111100, 0x00111100      # 80030B30  sll v0, s1, 4
        .word   0x20460000, 0x20460000      # 80035DB0  addi a2, v0, 0
        .word   0x10001000, 0x10001000      # 80036668  b
        .word   0x00001000, 0x00001000      # 8003666C  sll v0, zero, 0
        .word   0x08082020, 0x08082020      # 80030924  j
        .word   0x20080808, 0x20080808      # 80030928  addi t0, zero, 0x808
        .word   0x07010707, 0x07010707      # 8003197C  bgez t8
        .word   0x00000008, 0x00000008      # 80031968  jr zero
        .word   0x8001644C, 0x8001644C      # 800315D8  lb at, 0x644C(zero)
        .word   0x8002B330, 0x8002B330      # 800315DC  lb v0, -0x4CD0(zero)
