# The texts of the formatted output and the expansion-2 print before the banner
# (ROM 0xBFC09EF8-0xBFC09F3F).
        .org    0x9ef8
fmt_text_null:                          # a null "s" argument of the engine
        .asciz  "(null)"
        .org    0x9f00
fmt_text_percent:                       # "%%", a lone "%", an unmatched conversion (2 bytes)
        .ascii  "%?"
        .org    0x9f1c
print_text_zero:                        # "x" of 0 in the expansion-2 print
        .ascii  "0"
        .org    0x9f20
# The engine's alternate-form prefixes: it writes them in reverse.
fmt_text_prefix_hex:
        .asciz  "x0"
fmt_text_prefix_upper:
        .asciz  "X0"
fmt_text_prefix_octal:
        .asciz  "0"
        .org    0x9f30
fmt_text_digits_upper:                  # the engine's "X" digits
        .ascii  "0123456789ABCDEF"
