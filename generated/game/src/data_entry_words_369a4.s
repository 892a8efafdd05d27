# Pointer words after the CD-ROM driver's state bytes (0x800369A4-0x800369BC) and the CD-ROM
# register word 0x80036A08: no routine of the executable reads them; the tail's data-word entries
# execute the pointers as byte loads and the register words as branches on gp.
        .org    0x800369A4 - 0x80010000
        .word   0x800369A0              # 800369A4: the driver's command state byte
        .word   0x800CB8DC              # 800369A8: RAM above the image
        .word   0x800366E1              # 800369AC: the last command byte
        .word   0x800366D0              # 800369B0: the last drive status
        .word   0x800366DC              # 800369B4: the last position
        .word   0x80016AA4              # 800369B8: a text of the driver's
        .word   0x1F8010B8              # 800369BC: DMA channel 3, channel control
        .org    0x80036A08 - 0x80010000
        .word   0x1F801803              # 80036A08: CD-ROM register 3
