# The serial port's data register word 0x80036FC0, between the CD-ROM DMA words and the reverb
# presets: no routine of the executable reads it; the tail's data-word entry executes it as a
# branch on gp.
        .org    0x80036FC0 - 0x80010000
        .word   0x1F801040              # 80036FC0
