# stream_io_regs, 0x800309AC-0x80030A0B: the register addresses the sector stream reaches the
# drive and DMA through, among the game's other register words. 0x800309F4 is stream_status,
# zero at load; the words between the stream's ones are the registers beside them.
        .org    0x800309AC - 0x80010000
        .word   0x1F801800              # 800309AC drive index and status
        .word   0x00000000              # 800309B0
        .word   0x1F801802              # 800309B4 drive data
        .word   0x1F801803              # 800309B8 drive interrupt flag
        .word   0x1F801018              # 800309BC drive bus timing
        .word   0x1F801020              # 800309C0 common bus timing
        .word   0x1F8010F0              # 800309C4 DMA control
        .word   0x1F8010F4              # 800309C8 DMA interrupt
        .word   0x1F801098              # 800309CC channel 1 control
        .word   0x1F801090              # 800309D0 channel 1 address
        .word   0x1F8010A8              # 800309D4 channel 2 control
        .word   0x1F8010A0              # 800309D8 channel 2 address
        .word   0x1F8010B8              # 800309DC channel 3 control
        .word   0x1F8010B0              # 800309E0 channel 3 address
        .word   0x1F8010D8              # 800309E4 channel 5 control
        .word   0x1F8010D0              # 800309E8 channel 5 address
        .word   0x1F801070              # 800309EC interrupt status
        .word   0x1F801074              # 800309F0 interrupt mask
        .word   0                       # 800309F4 stream_status
        .word   0                       # 800309F8
        .word   0x1F801800              # 800309FC drive port 0
        .word   0                       # 80030A00
        .word   0x1F801802              # 80030A04 drive port 2
        .word   0x1F801803              # 80030A08 drive port 3
