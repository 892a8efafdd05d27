# Kernel B-function 0x0A, wait for an event (0x8002B5A0): a0 is passed on. The word after the
# delay slot is a dispatch entry of its own that runs on into the voice attribute setter.
        .org    0x8002B5A0 - 0x80010000
event_wait:                             # 8002B5A0
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 0x0A
        nop                             # 8002B5AC
