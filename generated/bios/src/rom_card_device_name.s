# The card device's name (0xBFC09F78), which its descriptor at 0xBFC09FD0 points to.
        .org    0x9f78
card_device_name:
        .asciz  "bu"
