# The command layer's callbacks in the device layer's slots, 0x8001C15C-0x8001C2FF: the idle
# callback (slot 0x800CB628) issues the current command, the event callback (slot 0x800CB630)
# keeps an event's code and result bytes in result slot 1 or 2 and fails the whole queue on a
# code 5 event whose first byte has bit 4 set, and the third (slot 0x800CB634) forwards to the
# client. The second and third end in the client callbacks at 0x800CB63C and 0x800CB640.

        .macro  cb_at address
        .if     (. - cb_idle) - (\address - 0x8001C15C)
        .error  "command callback block out of place"
        .endif
        .endm

# ---- Idle: issue the command at the current index when the device layer accepts one ----
        .org    0x8001C15C - 0x80010000
cb_idle:
        addiu   $sp, $sp, -32
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        jal     0x80024450
        addu    $a0, $zero, $zero
        cb_at   0x8001C174
        addu    $s0, $v0, $zero
        addiu   $v1, $zero, 1
        bne     $s0, $v1, cb_idle_return
        addiu   $v0, $zero, 1
        cb_at   0x8001C184
        lui     $s1, 0x800C
        addiu   $s1, $s1, 0x67C4        # &count
        lw      $v0, 0($s1)
        nop
        blez    $v0, cb_idle_return
        nop
        cb_at   0x8001C19C
        jal     0x80024450              # the state again: it may have changed meanwhile
        addu    $a0, $zero, $zero
        cb_at   0x8001C1A4
        bne     $v0, $s0, cb_idle_return
        nop
        cb_at   0x8001C1AC
        lw      $v1, -4($s1)            # current
        nop
        sll     $a0, $v1, 1
        addu    $a0, $a0, $v1
        sll     $a0, $a0, 3
        lui     $v1, 0x800C
        addiu   $v1, $v1, 0x66FC
        addu    $a0, $a0, $v1
        lw      $v0, 0($a0)             # its id
        nop
        beq     $v0, $zero, cb_idle_return
        nop
        cb_at   0x8001C1DC
        lbu     $v0, 4($a0)
        lw      $a1, 0x0C($a0)
        jal     0x800243A4
        addu    $a0, $v0, $zero
cb_idle_return:
        cb_at   0x8001C1EC
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Event: a0 = code, a1 = its 8 result bytes; v0 = the client callback's, or 0 ----
# Code 4 goes to slot 2 (0x800C66EC), codes 1 and 5 to slot 1 (0x800C66DC), others to none.
        cb_at   0x8001C200
cb_event:
        addiu   $sp, $sp, -32
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        sw      $ra, 0x18($sp)
        addu    $s1, $a1, $zero
        andi    $v1, $a0, 0xFF
        addiu   $v0, $zero, 5
        bne     $v1, $v0, cb_event_code
        addu    $s0, $a0, $zero
        cb_at   0x8001C224
        lbu     $v0, 0($s1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, cb_event_slot
        addiu   $v0, $zero, 4
        cb_at   0x8001C238
        jal     0x8001B180              # fails every queued request with status 5
        addiu   $a0, $zero, 5
        cb_at   0x8001C240
        andi    $v1, $s0, 0xFF          # the code again
cb_event_code:
        cb_at   0x8001C244
        addiu   $v0, $zero, 4
cb_event_slot:
        cb_at   0x8001C248
        beq     $v1, $v0, cb_event_slot2
        slti    $v0, $v1, 5
        cb_at   0x8001C250
        beq     $v0, $zero, cb_event_high
        addiu   $v0, $zero, 1
        cb_at   0x8001C258
        bne     $v1, $v0, cb_event_client
        nop
        cb_at   0x8001C260
        b       cb_event_slot1
        nop
cb_event_high:
        cb_at   0x8001C268
        addiu   $v0, $zero, 5
        bne     $v1, $v0, cb_event_client
        nop
cb_event_slot1:
        cb_at   0x8001C274
        lui     $a2, 0x800C
        addiu   $a2, $a2, 0x66DC
        b       cb_event_store
        addu    $a1, $s1, $zero
cb_event_slot2:
        cb_at   0x8001C284
        lui     $a2, 0x800C
        addiu   $a2, $a2, 0x66EC
        addu    $a1, $s1, $zero
cb_event_store:
        cb_at   0x8001C290
        addiu   $v0, $zero, 1
        sw      $v0, 0($a2)             # tag 1: not read yet
        addiu   $a0, $a2, 5
        jal     0x80025290
        sb      $s0, 4($a2)             # the code as status
cb_event_client:
        cb_at   0x8001C2A4
        lui     $v0, 0x800D
        lw      $v0, -0x49C4($v0)       # 0x800CB63C
        andi    $a0, $s0, 0xFF
        beq     $v0, $zero, cb_event_return
        addu    $a1, $s1, $zero
        cb_at   0x8001C2B8
        jalr    $v0
        nop
cb_event_return:
        cb_at   0x8001C2C0
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Forward to the client callback at 0x800CB640 with a0 as a byte; v0 = its, or 0 ----
        cb_at   0x8001C2D4
cb_forward:
        lui     $v0, 0x800D
        lw      $v0, -0x49C0($v0)
        addiu   $sp, $sp, -24
        beq     $v0, $zero, cb_forward_return
        sw      $ra, 0x10($sp)
        cb_at   0x8001C2E8
        jalr    $v0
        andi    $a0, $a0, 0xFF
cb_forward_return:
        cb_at   0x8001C2F0
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        cb_at   0x8001C300
