# The heap routines' messages in the text before the tail's code: the set-up's two reports
# (0x800376F8, 0x80037760) and the release's three faults (0x80037780, 0x800377C0, 0x800377F4),
# which it prints through the format "%s" at 0x8003B4C0. Each fits before the next string.
        .org    0x276F8
heap_setup_message:                     # 800376F8: a1 base, a2 size
        .asciz  "heap: base %08x, size %08x\n"

        .org    0x27760
heap_start_message:                     # 80037760: a1 first block, a2 the end block's check word
        .asciz  "heap: start %08x, check %08x\n"

        .org    0x27780
heap_damaged_header:                    # 80037780
        .asciz  "free: damaged block header\n"

        .org    0x277C0
heap_damaged_next_header:               # 800377C0
        .asciz  "free: damaged header after the block\n"

        .org    0x277F4
heap_not_in_use:                        # 800377F4
        .asciz  "free: block not in use\n"
