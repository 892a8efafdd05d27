# The text-to-number wrapper 0x80022558-0x80022577: hands a0-a3 to the number reader 0x8002BE30
# and returns its v0.
        .org    0x12558
        .globl  text_to_number
text_to_number:                         # 80022558
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8002BE30
        nop
        lw      $ra, 16($sp)            # 80022568
        nop
        jr      $ra
        addiu   $sp, $sp, 24
