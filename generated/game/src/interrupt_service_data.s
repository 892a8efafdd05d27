# 0x800308B8-0x800308EB: the interrupt service's table and the words beside it. Slots +0x04 and
# +0x14 are filled by the start routine; the rest hold the service's routines and record.
        .org    0x208B8

interrupt_service_table:                # 800308B8
        .word   0x8001635C              # +0x00
        .word   0                       # +0x04 DMA-channel callback setter (set at start)
        .word   0x8001E6DC              # +0x08 set interrupt callback
        .word   0x8001E434              # +0x0C start
        .word   0x8001E824              # +0x10 stop
        .word   0                       # +0x14 vertical-blank callback setter (set at start)
        .word   0x8001E8C4              # +0x18 restart
        .word   0x8002F850              # +0x1C the record
interrupt_service_words:                # 800308D8
        .word   0x800308B8              # the table
        .word   0x1F801070              # interrupt status
        .word   0x1F801074              # interrupt mask
        .word   0x1F8010F0              # DMA control
        .word   0                       # 800308E8: dispatches left with an unserved interrupt
