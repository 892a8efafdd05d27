# The depth-cue setters, 0x80027DDC-0x80027DF7: a0 into GTE control register 27 (DQA, 16 bits)
# and 28 (DQB, 32 bits).
        .org    0x80027DDC - 0x80010000
        ctc2    $a0, $27                # 80027DDC
        jr      $ra
        nop
        .org    0x80027DEC - 0x80010000
        ctc2    $a0, $28                # 80027DEC
        jr      $ra
        nop
