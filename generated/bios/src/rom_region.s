# The region byte the boot shell reads at 0xBFC7FF52: "A" (60 frames per second; "E" would
# select 50), matching the drive's "SCEA" answer.
        .org    0xbfc7ff52 - 0xbfc66000
        .byte   0x41
