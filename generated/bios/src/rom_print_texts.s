# The texts of the expansion-2 print after the banner (ROM 0xBFC09F84-0xBFC09FA8).
        .org    0x9f84
print_text_pad:                         # pad byte of "s"
        .ascii  " "
        .org    0x9f88
print_text_minus:
        .ascii  "-"
        .org    0x9f8c
print_text_pointer:                     # before the eight digits of "p"
        .ascii  "0x"
        .org    0x9f90
print_text_unsupported:                 # 22 bytes, the conversion character, the closing byte
        .ascii  "[unsupported format: %"
        .org    0x9fa8
print_text_unsupported_end:
        .ascii  "]"
