# The file names of the program loop's three modes (0x80037830, 0x8003783C, 0x80037854: the load
# step makes "\NAME;1" of them) and the file lookup's messages (0x80037860-0x8003794C), in the
# text before the tail's code. Each fits before the next string.
        .org    0x27830
mode_file_0:                            # 80037830
        .asciz  "MODE0.BIN"
        .org    0x2783C
mode_file_1:                            # 8003783C
        .asciz  "MODE1.BIN"
        .org    0x27854
mode_file_2:                            # 80037854
        .asciz  "MODE2.BIN"
        .org    0x27860
lookup_no_backslash:                    # 80037860: a1 the path
        .asciz  "lookup: %s has no leading backslash\n"
        .org    0x27890
lookup_root:                            # 80037890: a1 the root directory's sector
        .asciz  "lookup: root at %d\n"
        .org    0x278AC
lookup_found:                           # 800378AC: a1 the path
        .asciz  "found %s\n"
        .org    0x278B8
lookup_found_at:                        # 800378B8: a1 the first sector, a2 the size
        .asciz  "at %d, %d\n"
        .org    0x278C8
lookup_no_file:                         # 800378C8: a1 the path
        .asciz  "lookup: file %s not found\n"
        .org    0x278F8
lookup_directory:                       # 800378F8: a1 the name, a2 its sector
        .asciz  "dir %s at %d\n"
        .org    0x27914
lookup_no_directory:                    # 80037914: a1 the path
        .asciz  "lookup: directory of %s not found\n"
        .org    0x2794C
lookup_too_deep:                        # 8003794C: a1 the path
        .asciz  "lookup: %s is too deep\n"
