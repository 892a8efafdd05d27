# Message texts of the ROM's fatal stops (0xBFC09620-0xBFC096CB), printed through the formatted
# output 0xBFC091EC. Our own wording; each text lies at the address its callers load.

        .org    0x9620
msg_card_name:                          # first argument of the card code's fatal stop
        .asciz  "memory card"
        .org    0x9638
msg_fatal_error:                        # 0xBFC0153C: the name above and the number 5
        .asciz  "\n%s: fatal error %d\n"
        .org    0x9670
msg_halted:                             # the closing line of every fatal stop
        .asciz  "system halted\n"
        .org    0x9684
msg_card_caller:                        # first argument of 0xBFC01A44's first message
        .asciz  "card"
        .org    0x9690
msg_fatal_caller:                       # 0xBFC01A44 and 0xBFC02554: a name and the caller
        .asciz  "\n%s: fatal stop, called from 0x%x\n"
        .org    0x96c8
msg_rom_caller:                         # first argument of 0xBFC02554's first message
        .asciz  "rom"
