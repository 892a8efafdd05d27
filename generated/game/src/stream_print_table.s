# The stream print's conversion table 0x80016464-0x800164E7: entry k serves the letter 0x58 + k
# ('X' to 'x'); 'd' and 'i' signed decimal, 'X' and 'x' hexadecimal, 'c' character, 's' string,
# every other letter no conversion.
        .org    0x6464
        .globl  print_conversion_table
print_conversion_table:                 # 80016464
        .set    k, 0x58
        .rept   33
        .if     k == 0x64 || k == 0x69
        .word   0x800211B4
        .elseif k == 0x58 || k == 0x78
        .word   0x80021234
        .elseif k == 0x63
        .word   0x800212AC
        .elseif k == 0x73
        .word   0x800212CC
        .else
        .word   0x800212EC
        .endif
        .set    k, k + 1
        .endr
