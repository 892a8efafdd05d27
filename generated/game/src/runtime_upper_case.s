# 0x8001FEBC-0x8001FEEF: upper case through the character-class table at 0x8003091D (bit 1: a
# lower-case letter); the lower case's routine (runtime_lower_case.s) with bit 1 and -32.
        .org    0xFEBC
        letter_case func_8001FEBC, 2, -32  # 8001FEBC; its blocks 8001FEE0 and 8001FEE4
