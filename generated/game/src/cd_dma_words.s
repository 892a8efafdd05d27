# The CD-ROM data DMA routines' register words, 0x80036F7C-0x80036FBB: one set of eight for each
# of the two routines, in the order the table of each routine's accesses below gives.
        .org    0x80036F7C - 0x80010000
        .word   0x1F801800              # 80036F7C: CD-ROM index/status
        .word   0x1F801803              # 80036F80: CD-ROM register 3 (request at index 0)
        .word   0x1F801020              # 80036F84: common delay
        .word   0x1F801018              # 80036F88: CD-ROM region timing
        .word   0x1F8010F0              # 80036F8C: DMA control
        .word   0x1F8010B8              # 80036F90: channel 3 channel control
        .word   0x1F8010B0              # 80036F94: channel 3 base address
        .word   0x1F8010B4              # 80036F98: channel 3 block control
        .word   0x1F801800              # 80036F9C: the second routine's set, same order
        .word   0x1F801803
        .word   0x1F801020
        .word   0x1F801018
        .word   0x1F8010F0
        .word   0x1F8010B8
        .word   0x1F8010B0
        .word   0x1F8010B4              # 80036FB8
