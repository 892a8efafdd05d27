# Kernel B-functions 0x17 (return from the exception) and 0x18 (the default exception exit),
# 0x800280E8-0x80028107. Each word after a delay slot is a dispatch entry that runs on into the
# next routine.
        .org    0x800280E8 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 800280E8: B-function 0x17
        jr      $t2
        addiu   $t1, $zero, 0x17
        nop                             # 800280F4
        addiu   $t2, $zero, 0xB0        # 800280F8: B-function 0x18
        jr      $t2
        addiu   $t1, $zero, 0x18
        nop                             # 80028104
