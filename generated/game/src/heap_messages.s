# The heap routines' messages in the text before the tail's code: the set-up's two reports
# (0x800376F8, 0x80037760) and the release's three faults (0x80037780, 0x800377C0, 0x800377F4),
# which it prints through the format "%s" at 0x8003B4C0. Each fits before the next string; the
# words between them are those the data-word entries over them need.
        .org    0x800376F8 - 0x80010000
heap_setup_message:                     # 800376F8: a1 base, a2 size
        .asciz  "heap: base %08x, size %08x\n"
        .org    0x80037723 - 0x80010000
        .ascii  "free? or \000"                 # 80037723: no routine reads these words
        .org    0x80037744 - 0x80010000
        .ascii  "trap"                          # 80037744: no routine reads it
        .org    0x8003774C - 0x80010000
        .ascii  "has not \000"                  # 8003774C: no routine reads these words
        .org    0x80037758 - 0x80010000
        .ascii  " !\n\000"                      # 80037758: no routine reads it
        .org    0x80037760 - 0x80010000
heap_start_message:                     # 80037760: a1 first block, a2 the end block's check word
        .asciz  "heap up(%08x)...%08x\n"
        .org    0x80037780 - 0x80010000
heap_damaged_header:                    # 80037780
        .asciz  "BUG in the block header\n"
        .org    0x800377C0 - 0x80010000
heap_damaged_next_header:               # 800377C0
        .asciz  "free: damaged header after the block\n"
        .org    0x800377F4 - 0x80010000
heap_not_in_use:                        # 800377F4
        .asciz  "free: block not in use\n"
