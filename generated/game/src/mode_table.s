# The program loop's mode table (0x80039C00): three entries of 12 bytes, each the address of the
# mode's text, the name of the file it loads at 0x8003B600 and the routine entered after the load.
# The rest of the storage from 0x8003946C is zero words; executed, these words are byte loads
# from register 0.
        .org    0x29C00

mode_table:                             # 80039C00
        .word   0x8003B508              # mode 0: text
        .word   0x80037830              #   file name
        .word   0x80064348              #   entry
        .word   0x8003B510              # mode 1
        .word   0x8003783C
        .word   0x80070704
        .word   0x80037848              # mode 2
        .word   0x80037854
        .word   0x800660F4
