# The formatted-output engine's tables and the digit characters (ROM 0xBFC1E244-0xBFC1E4CF),
# between the boot shell's image and the kernel's.
        .section .romdata, "a", @progbits

        .set    fmt_h_integer, 0xbfc08c9c
        .set    fmt_h_skip8, 0xbfc08f38
        .set    fmt_h_count, 0xbfc08f4c
        .set    fmt_h_percent, 0xbfc08f64
        .set    fmt_h_char, 0xbfc08f80
        .set    fmt_h_string, 0xbfc08fd4
        .set    fmt_h_escaped, 0xbfc09028

# 0xBFC1E244: the handler of each conversion kind 0-12.
fmt_handler_table:
        .word   fmt_h_integer           # 0 integer
        .word   fmt_h_skip8             # 1 8-byte argument skip (floating point)
        .word   fmt_h_count             # 2 count store
        .word   fmt_h_percent           # 3 "%"
        .word   fmt_h_char              # 4 character from the format
        .word   fmt_h_string            # 5 string
        .word   fmt_h_escaped           # 6 escaped string
        .word   fmt_h_char              # 7 character from the argument
        .word   fmt_h_integer, fmt_h_integer, fmt_h_integer, fmt_h_integer
        .word   fmt_h_integer           # 12 ordinal

# 0xBFC1E278: 52 pad bytes.
        .org    0x34
fmt_pad_block:
        .ascii  "                                                    "

# 0xBFC1E2B0: 22 conversion records: character, base, digits, signed, prefix, kind.
        .set    digits_lower, 0xbfc1e4c0
        .set    digits_upper, 0xbfc09f30
        .set    prefix_hex, 0xbfc09f20
        .set    prefix_upper, 0xbfc09f23
        .set    prefix_octal, 0xbfc09f26
        .macro  fmt_record ch, base, digits, signed, prefix, kind
        .word   \ch, \base, \digits, \signed, \prefix, \kind
        .endm
        .org    0x6c
fmt_conversions:
        fmt_record 'd', 10, digits_lower, 1, 0, 0
        fmt_record 'i', 10, digits_lower, 1, 0, 0
        fmt_record 'u', 10, digits_lower, 0, 0, 0
        fmt_record 'x', 16, digits_lower, 0, prefix_hex, 0
        fmt_record 'X', 16, digits_upper, 0, prefix_upper, 0
        fmt_record 'o', 8, digits_lower, 0, prefix_octal, 0
        fmt_record 'p', 16, digits_lower, 0, prefix_hex, 0
        fmt_record 'c', 0, 0, 0, 0, 7
        fmt_record 's', 0, 0, 0, 0, 5
        fmt_record '%', 0, 0, 0, 0, 3
        fmt_record 'n', 0, 0, 0, 0, 2
        fmt_record 'r', 10, digits_lower, 1, 0, 12     # ordinal: 1st, 2nd, 3rd, 4th
        fmt_record 'v', 0, 0, 0, 0, 6                  # escaped string
        fmt_record 'f', 0, 0, 0, 0, 1                  # doubles: skipped
        fmt_record 'F', 0, 0, 0, 0, 1
        fmt_record 'e', 0, 0, 0, 0, 1
        fmt_record 'E', 0, 0, 0, 0, 1
        fmt_record 'g', 0, 0, 0, 0, 1
        fmt_record 'G', 0, 0, 0, 0, 1
        fmt_record 'a', 0, 0, 0, 0, 1
        fmt_record 'A', 0, 0, 0, 0, 1
        fmt_record 0x100, 0, 0, 0, 0, 13               # matches no character

# 0xBFC1E4C0: the digit characters of the engine and of the expansion-2 print.
        .org    0x27c
digits_lower_text:
        .ascii  "0123456789abcdef"
