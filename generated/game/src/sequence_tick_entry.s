# The sequence tick's entry from the flag service (0x8002D0E8-0x8002D113): both arguments
# narrowed to signed 16 bits, then the tick 0x8002DD08; its v0 is returned unchanged.
        .org    0x8002D0E8 - 0x80010000
seq_tick_entry:                         # 0x8002D0E8
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        sll     $a0, $a0, 16
        sra     $a0, $a0, 16
        sll     $a1, $a1, 16
        jal     0x8002DD08
        sra     $a1, $a1, 16
        lw      $ra, 16($sp)            # 0x8002D104
        nop
        jr      $ra
        addiu   $sp, $sp, 24
