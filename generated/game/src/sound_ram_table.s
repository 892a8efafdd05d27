# The sound RAM allocation table set-up (0x8002D838-0x8002D88B): a0 entries at a1; entry 0 the
# terminator from 0x1010 to the end of sound RAM (0x10000 << the word 0x80031964 bytes).
# v0 = a0, or 0 (nothing written) when a0 <= 0.
        .org    0x8002D838 - 0x80010000
ram_table_setup:                        # 0x8002D838
        blez    $a0, ram_table_none
        nop
        lui     $v0, 0x4000
        ori     $v0, $v0, 0x1010
        sw      $v0, 0($a1)
        lui     $at, 0x8003
        sw      $a1, 0x6F64($at)
        sw      $zero, 0x6F60($at)
        sw      $a0, 0x6F5C($at)
        lw      $v1, 0x1964($at)
        lui     $v0, 0x0001
        sllv    $v0, $v0, $v1
        addiu   $v0, $v0, -0x1010
        sw      $v0, 4($a1)
        j       ram_table_done
        addu    $v0, $a0, $zero
ram_table_none:
        addu    $v0, $zero, $zero
        nop
ram_table_done:
        nop
        jr      $ra
        nop

# Voice release (0x8002D898-0x8002D957): the voice in the half-word 0x800CC174 joins the pending
# key-off mask (0x800CC064 voices 0-15, 0x800CC068 16-23), every voice pending key-off leaves
# the pending key-on mask (0x800CC06C, 0x800CC070), and its record (0x800CBB1C + 56 v) has
# +0x1D, +0x04 and +0x00 cleared. a2 and a3 hold the low and the high bit.
        .org    0x8002D898 - 0x80010000
voice_release:                          # 0x8002D898
        lui     $v0, 0x800D
        lhu     $a0, -0x3E8C($v0)
        nop
        sltiu   $v1, $a0, 16
        beq     $v1, $zero, voice_release_high
        addiu   $a1, $zero, 1
        sllv    $a2, $a1, $a0
        j       voice_release_bits
        addu    $a3, $zero, $zero
voice_release_high:
        addiu   $v1, $a0, -16
        sllv    $a3, $a1, $v1
        addu    $a2, $zero, $zero
voice_release_bits:
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        sll     $v1, $a0, 3
        subu    $v1, $v1, $a0
        sll     $v1, $v1, 3
        lui     $t0, 0x800D
        addiu   $t0, $t0, -0x44E4
        addu    $t0, $t0, $v1
        sb      $zero, 0x1D($t0)
        sh      $zero, 4($t0)
        sh      $zero, 0($t0)
        lhu     $t1, -0x3F9C($v0)
        lhu     $t2, -0x3F98($v0)
        lhu     $t3, -0x3F94($v0)
        or      $t1, $t1, $a2
        sh      $t1, -0x3F9C($v0)
        nor     $t4, $t1, $zero
        and     $t3, $t3, $t4
        sh      $t3, -0x3F94($v0)
        or      $t2, $t2, $a3
        sh      $t2, -0x3F98($v0)
        lhu     $t5, -0x3F90($v0)
        nor     $t4, $t2, $zero
        and     $t5, $t5, $t4
        jr      $ra
        sh      $t5, -0x3F90($v0)
