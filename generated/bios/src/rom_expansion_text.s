# The signature an expansion ROM would carry (0xBFC09C40), compared only when the word at
# 0xBFC00000 equals 0xBFC00000.
        .org    0x9c40
        .asciz  "DazeDUDE expansion"
