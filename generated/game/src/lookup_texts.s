# The file names of the program loop's three modes (0x80037830, 0x8003783C, 0x80037854: the load
# step makes "\NAME;1" of them), the third mode's text (0x80037848) and the file lookup's messages
# (0x80037860-0x8003794C), in the text before the tail's code. Each fits before the next string.
        .org    0x80037824 - 0x80010000
        .ascii  "ID_2"                          # 80037824: no routine reads it
        .org    0x80037830 - 0x80010000
mode_file_0:                            # 80037830
        .asciz  "MODE0.BIN"
        .org    0x8003783C - 0x80010000
mode_file_1:                            # 8003783C
        .asciz  "MODE1.BIN"
        .org    0x80037848 - 0x80010000
mode_text_2:                            # 80037848: the third mode's text
        .asciz  "SETUP"
        .org    0x80037854 - 0x80010000
mode_file_2:                            # 80037854
        .asciz  "MODE2UP.BIN"
        .org    0x80037860 - 0x80010000
lookup_no_backslash:                    # 80037860: a1 the path
        .asciz  "lookup: %s needs a leading backslash to work\n"
        .org    0x80037890 - 0x80010000
lookup_root:                            # 80037890: a1 the root directory's sector
        .asciz  "lookup: root at %d\n"
        .org    0x800378AC - 0x80010000
lookup_found:                           # 800378AC: a1 the path
        .asciz  "found %s\n"
        .org    0x800378B8 - 0x80010000
lookup_found_at:                        # 800378B8: a1 the first sector, a2 the size
        .asciz  "at %d, size %d\n"
        .org    0x800378C8 - 0x80010000
lookup_no_file:                         # 800378C8: a1 the path
        .asciz  "lookup: no valid file '%s' not found on CD."
        .org    0x800378F8 - 0x80010000
lookup_directory:                       # 800378F8: a1 the name, a2 its sector
        .asciz  "subdir %s, sector %d\n"
        .org    0x80037914 - 0x80010000
lookup_no_directory:                    # 80037914: a1 the path
        .asciz  "lookup: a directory of '%s' not on a CD."
        .org    0x8003794C - 0x80010000
lookup_too_deep:                        # 8003794C: a1 the path
        .asciz  "lookup: %s is too deep\n"
