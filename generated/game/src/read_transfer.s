# The streamed read transfer's poll, stop and settings, 0x8001AE40-0x8001AF9F, over the transfer
# words 0x8002F6E8-0x8002F70C (units remaining 0x8002F6F0, mode 0x8002F6F4, the DMA callback to
# hand back 0x8002F6FC, start count 0x8002F700, busy 0x8002F708, client callback 0x8002F70C).
# The read start and its data handlers live elsewhere; a handler may stop the transfer between
# two polls or inside one.

        .macro  rx_at address
        .if     (. - rx_poll) - (\address - 0x8001AE40)
        .error  "read transfer block out of place"
        .endif
        .endm

# ---- Poll: a0 handed on to the result reader; v0 = units remaining, or -1 after a time-out ----
        .org    0x8001AE40 - 0x80010000
rx_poll:
        addiu   $sp, $sp, -32
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x18($sp)
        addiu   $a0, $zero, -1
        jal     0x80017628              # the vertical-blank count, without waiting
        sw      $s0, 0x10($sp)
        rx_at   0x8001AE5C
        lui     $t0, 0x8003
        lw      $v1, -0x900($t0)        # 0x8002F700, the start count
        nop
        addiu   $v1, $v1, 1200          # wraps, no trap
        nop
        slt     $v1, $v1, $v0
        beq     $v1, $zero, rx_poll_units
        addiu   $s0, $zero, -1
        rx_at   0x8001AE7C
        jal     0x8001AEE4              # timed out: stop with command 9
        addiu   $a0, $zero, 1
        rx_at   0x8001AE84
        b       rx_poll_results
        nop
rx_poll_units:
        rx_at   0x8001AE8C
        lw      $s0, -0x910($t0)        # 0x8002F6F0, units remaining
rx_poll_results:
        rx_at   0x8001AE90
        jal     0x8001C0B8
        addu    $a0, $s1, $zero
        rx_at   0x8001AE98
        addu    $v0, $s0, $zero
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Exchange the client callback: v0 = the previous one ----
        rx_at   0x8001AEB0
rx_exchange:
        lui     $v1, 0x8003
        lw      $v0, -0x8F4($v1)        # 0x8002F70C
        nop
        jr      $ra
        sw      $a0, -0x8F4($v1)

# ---- The stop without the device command ----
        rx_at   0x8001AEC4
rx_plain_stop:
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        jal     0x8001AEE4
        addu    $a0, $zero, $zero
        rx_at   0x8001AED4
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Stop: a0 = 0 the plain stop, else with command 9 straight to the device layer ----
        rx_at   0x8001AEE4
rx_stop:
        addiu   $sp, $sp, -24
        lui     $v1, 0x8003
        lw      $v1, -0x8F8($v1)        # 0x8002F708, busy
        addiu   $v0, $zero, 1
        bne     $v1, $v0, rx_stop_idle
        sw      $ra, 0x10($sp)
        rx_at   0x8001AEFC
        beq     $a0, $zero, rx_stop_plain
        nop
        rx_at   0x8001AF04
        jal     0x800251B0              # stops the device layer
        nop
        rx_at   0x8001AF0C
        jal     0x8001B0CC              # empties the queue
        nop
        rx_at   0x8001AF14
        jal     0x800240F4
        nop
        rx_at   0x8001AF1C
        jal     0x80025228              # enables command issuing again
        nop
        rx_at   0x8001AF24
        addiu   $a0, $zero, 9
        jal     0x80024494              # command 9, not through the queue
        addu    $a1, $zero, $zero
        rx_at   0x8001AF30
        b       rx_stop_mode
        nop
rx_stop_plain:
        rx_at   0x8001AF38
        jal     0x8001C608
        nop
rx_stop_mode:
        rx_at   0x8001AF40
        lui     $v1, 0x8003
        lw      $v0, -0x90C($v1)        # 0x8002F6F4, mode
        nop
        andi    $v0, $v0, 1
        nop
        beq     $v0, $zero, rx_stop_idle
        nop
        rx_at   0x8001AF5C
        lw      $a0, -0x904($v1)        # 0x8002F6FC, the DMA callback the read start replaced
        jal     0x8001E960
        nop
rx_stop_idle:
        rx_at   0x8001AF68
        lui     $v1, 0x8003
        sw      $zero, -0x8F8($v1)      # not busy, whatever ran
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Set the mode word: only 0 and 1; v0 = 1 when stored ----
        rx_at   0x8001AF80
rx_mode:
        sltiu   $v0, $a0, 2
        beq     $v0, $zero, rx_mode_return
        lui     $v1, 0x8003
        rx_at   0x8001AF8C
        sw      $a0, -0x90C($v1)
        nop
rx_mode_return:
        rx_at   0x8001AF94
        nop
        jr      $ra
        nop
        rx_at   0x8001AFA0
