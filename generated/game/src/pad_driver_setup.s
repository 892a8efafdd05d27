# The pad driver's set-up and reset hook, 0x800271AC-0x80027303: both port records zeroed and given
# their two buffers, the driver's routines installed in the hook words; the reset hook forgets
# what a record (a0) read of its controller, when there is something to forget.
        .org    0x800271AC - 0x80010000
func_800271AC:                          # 800271AC
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0x800D
        addiu   $s0, $s0, -0x49A4       # 800CB65C: the records
        sw      $ra, 0x14($sp)
        addu    $a0, $s0, $zero
        jal     func_8001FC6C           # zeroed, both
        addiu   $a1, $zero, 0x1E0
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x47C4       # 800CB83C
        sw      $v0, 0x3C($s0)          # port 1 reply_buf
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x477C       # 800CB884
        sw      $v0, 0x40($s0)          # port 1 aux_buf
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x47A1       # 800CB85F
        sw      $v0, 0x12C($s0)         # port 2 reply_buf
        lui     $v1, 0x8003
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7304
        sw      $v0, 0x5DB4($v1)        # port done
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x729C
        sw      $v0, 0x5DB8($v1)        # reset
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7408
        sw      $v0, 0x5DBC($v1)        # transmit byte
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x74C4
        sw      $v0, 0x5DC0($v1)        # output preparation
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7740
        sw      $v0, 0x5DC8($v1)        # port lookup
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x73F8
        sw      $v0, 0x5DD8($v1)        # command done
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7760
        sw      $v0, 0x5DCC($v1)        # schedule
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7BBC
        sw      $v0, 0x5DD0($v1)        # table gate
        sw      $s0, 0x5DE8($v1)        # pad_ports
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x4759       # 800CB8A7
        sw      $v0, 0x130($s0)         # port 2 aux_buf
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x7870
        sw      $v0, 0x5DD4($v1)        # reply
        .fill   (func_800271AC + 0xF0 - 0x10 - .) / 4, 4, 0
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

func_8002729C:                          # 8002729C
        lbu     $v0, 0x49($a0)          # cfg_status: anything to forget
        nop
        beq     $v0, $zero, 9f
        nop
        sb      $zero, 0x49($a0)
        sb      $zero, 0x46($a0)        # cfg_step
        sh      $zero, 0xE6($a0)        # mode_id
        sw      $zero, 0x14($a0)        # build_cmd_fn
        sw      $zero, 0x18($a0)        # reply_fn
        sb      $zero, 0xE3($a0)        # mode_count
        sb      $zero, 0xE4($a0)        # mode_index
        sh      $zero, 0xE6($a0)
        sb      $zero, 0xE9($a0)        # actuator_count
        sb      $zero, 0xEA($a0)        # comb_count
        sw      $zero, 0($a0)           # the tables
        sw      $zero, 4($a0)
        sw      $zero, 8($a0)
        addiu   $v1, $zero, 5
        addiu   $v0, $zero, 0xFF
        addiu   $a1, $a0, 0x5D          # act_map: six bytes, none
1:      sb      $v0, 0($a1)
        addiu   $v1, $v1, -1
        bgez    $v1, 1b
        addiu   $a1, $a1, 1
9:      jr      $ra
        nop
