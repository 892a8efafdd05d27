# The main routine's texts (RAM 0x80043504-0x80043598): the start-up line, the given-up text
# whose address goes to expansion 2, the line printed when a boot file is found.
        .org    0x80043504 - SBASE
        .asciz  "DazeDUDE boot shell\n"
        .org    0x8004352c - SBASE
        .asciz  "no boot disc"
        .org    0x80043588 - SBASE
        .asciz  "boot file found\n"
