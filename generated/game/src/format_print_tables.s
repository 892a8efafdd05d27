# 0x8001627C-0x80016357: the formatted print's data: the hexadecimal digits in upper and in
# lower case, and its conversion table, one entry address for each character 'L' (0x4C) to 'x'
# (0x78). 'd' and 'i' signed, 'u' unsigned, 'o' octal, 'x'/'X' hexadecimal, 'p' eight upper-case
# digits, 'c' a character, 's' a string, 'n' the count; 'h' a halfword, 'l' and 'L' sizes with no
# effect; every other character the default ('%' written, anything else ends the text).
        .org    0x627C
print_digits_upper:                     # 8001627C
        .ascii  "0123456789ABCDEF"
        .word   0                       # 8001628C
print_digits_lower:                     # 80016290
        .ascii  "0123456789abcdef"
        .word   0                       # 800162A0
print_conversions:                      # 800162A4
        .word   0x8001D960              # 'L'
        .word   0x8001DE10              # 'M'
        .word   0x8001DE10              # 'N'
        .word   0x8001DE10              # 'O'
        .word   0x8001DE10              # 'P'
        .word   0x8001DE10              # 'Q'
        .word   0x8001DE10              # 'R'
        .word   0x8001DE10              # 'S'
        .word   0x8001DE10              # 'T'
        .word   0x8001DE10              # 'U'
        .word   0x8001DE10              # 'V'
        .word   0x8001DE10              # 'W'
        .word   0x8001DC18              # 'X'
        .word   0x8001DE10              # 'Y'
        .word   0x8001DE10              # 'Z'
        .word   0x8001DE10              # '['
        .word   0x8001DE10              # '\'
        .word   0x8001DE10              # ']'
        .word   0x8001DE10              # '^'
        .word   0x8001DE10              # '_'
        .word   0x8001DE10              # '`'
        .word   0x8001DE10              # 'a'
        .word   0x8001DE10              # 'b'
        .word   0x8001DD30              # 'c'
        .word   0x8001D98C              # 'd'
        .word   0x8001DE10              # 'e'
        .word   0x8001DE10              # 'f'
        .word   0x8001DE10              # 'g'
        .word   0x8001D948              # 'h'
        .word   0x8001D98C              # 'i'
        .word   0x8001DE10              # 'j'
        .word   0x8001DE10              # 'k'
        .word   0x8001D954              # 'l'
        .word   0x8001DE10              # 'm'
        .word   0x8001DDDC              # 'n'
        .word   0x8001DB04              # 'o'
        .word   0x8001DC04              # 'p'
        .word   0x8001DE10              # 'q'
        .word   0x8001DE10              # 'r'
        .word   0x8001DD50              # 's'
        .word   0x8001DE10              # 't'
        .word   0x8001D9E4              # 'u'
        .word   0x8001DE10              # 'v'
        .word   0x8001DE10              # 'w'
        .word   0x8001DC24              # 'x'
