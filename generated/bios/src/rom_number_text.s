# Decimal text to number (ROM 0xBFC05C00-0xBFC05C13): two entries into the string-to-integer
# conversion 0xBFC086E8 with base 10 and no stop address; it returns to the caller.
        .org    0x5c00
text_decimal:
        addiu   $a2, $zero, 10
        j       0xBFC086E8              # string to integer
        addiu   $a1, $zero, 0
text_decimal_too:                       # 0xBFC05C0C
        j       text_decimal
        nop
