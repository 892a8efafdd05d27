# Reading what the command layer produced, 0x8001BEC8-0x8001C15B: a request's outcome from the
# history (8 entries of 16 bytes at 0x800C67CC, next index, so also the oldest, at 0x800C684C),
# copied into the lookup slot 0x800C66BC; the unread event result of slot 2 (0x800C66EC), else
# slot 1 (0x800C66DC); and the queue's count. The device layer's handlers may run at any branch.

        .macro  cr_at address
        .if     (. - cr_lookup) - (\address - 0x8001BEC8)
        .error  "command results block out of place"
        .endif
        .endm

# ---- Look a request up: a0 = id (0: the newest entry), a1 = 8-byte destination or 0 ----
# v0 = its status; 0 when not in the history yet; 6 when too old, or for 0 an empty newest entry.
# s0 the id (later the lookup slot or 0), s1 the destination, a1 the entry index, a0 a count.
        .org    0x8001BEC8 - 0x80010000
cr_lookup:
        addiu   $sp, $sp, -32
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $ra, 0x18($sp)
        addu    $s1, $a1, $zero
        beq     $a0, $zero, cr_newest
        addu    $s0, $a0, $zero
        cr_at   0x8001BEE4
        jal     0x800252DC              # one poll of the device layer, no wait
        addu    $a0, $zero, $zero
        cr_at   0x8001BEEC
        lui     $v1, 0x800C
        lw      $a1, 0x684C($v1)        # from the oldest entry on
        addu    $a0, $zero, $zero
        addiu   $t0, $zero, 8
        cr_at   0x8001BEFC
cr_probe:
        sll     $v0, $a1, 4
        addu    $v0, $v0, $v1
        lw      $v0, 0x67CC($v0)        # its tag
        nop
        beq     $v0, $s0, cr_search
        nop
        cr_at   0x8001BF14
        addiu   $a1, $a1, 1
        bne     $a1, $t0, cr_probe_next
        nop
        cr_at   0x8001BF20
        addu    $a1, $zero, $zero
cr_probe_next:
        cr_at   0x8001BF24
        addiu   $a0, $a0, 1
        slti    $v0, $a0, 8
        bne     $v0, $zero, cr_probe
        nop
        cr_at   0x8001BF34
        lui     $v1, 0x800C
        lw      $v0, 0x684C($v1)
        nop
        sll     $v0, $v0, 4
        addu    $v0, $v0, $v1
        lw      $v0, 0x67CC($v0)        # the oldest entry's tag
        nop
        slt     $v0, $s0, $v0
        nop
        beq     $v0, $zero, cr_pending  # not older than the oldest: still pending
        nop
        cr_at   0x8001BF60
        lui     $v1, 0x800C
cr_search:                              # from the newest entry back
        cr_at   0x8001BF64
        lw      $v0, 0x684C($v1)
        b       cr_search_start
        nop
cr_search_start:
        cr_at   0x8001BF70
        addiu   $a1, $v0, -1
        nop
        nop
        nop
        bgez    $a1, cr_search_id
        nop
        cr_at   0x8001BF88
        addiu   $a1, $zero, 7
cr_search_id:
        cr_at   0x8001BF8C
        beq     $s0, $zero, cr_newest_test
        nop
        cr_at   0x8001BF94
        addu    $a0, $zero, $zero
cr_search_entry:
        cr_at   0x8001BF98
        sll     $v0, $a1, 4
        addu    $v0, $v0, $v1
        lw      $v0, 0x67CC($v0)
        nop
        beq     $v0, $s0, cr_copy
        nop
        cr_at   0x8001BFB0
        bgtz    $a1, cr_search_step
        addiu   $a1, $a1, -1
        cr_at   0x8001BFB8
        addiu   $a1, $zero, 7
cr_search_step:
        cr_at   0x8001BFBC
        addiu   $a0, $a0, 1
        slti    $v0, $a0, 8
        beq     $v0, $zero, cr_not_found
        nop
        cr_at   0x8001BFCC
        b       cr_search_entry
        nop
cr_pending:
        cr_at   0x8001BFD4
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        addu    $v0, $zero, $zero
        nop
        jr      $ra
        addiu   $sp, $sp, 32
cr_not_found:
        cr_at   0x8001BFF0
        b       cr_result
        addu    $s0, $zero, $zero
cr_newest:                              # id 0: the newest entry, when it has a tag
        cr_at   0x8001BFF8
        lui     $v1, 0x800C
        lw      $v0, 0x684C($v1)
        nop
        addiu   $a1, $v0, -1
        bgez    $a1, cr_newest_test
        nop
        cr_at   0x8001C010
        addiu   $a1, $zero, 7
        nop
cr_newest_test:
        cr_at   0x8001C018
        sll     $v0, $a1, 4
        addu    $v0, $v0, $v1
        lw      $v0, 0x67CC($v0)
        addu    $s0, $zero, $zero
        beq     $v0, $zero, cr_result
        nop
cr_copy:                                # the entry into the lookup slot, word by word
        cr_at   0x8001C030
        sll     $v0, $a1, 4
        lui     $v1, 0x800C
        addiu   $v1, $v1, 0x67CC
        addu    $v0, $v0, $v1
        lw      $a0, 0($v0)
        lw      $a2, 4($v0)
        lw      $a3, 8($v0)
        lui     $v1, 0x800C
        sw      $a0, 0x66BC($v1)
        sw      $a2, 0x66C0($v1)
        sw      $a3, 0x66C4($v1)
        lw      $a0, 0x0C($v0)
        nop
        sw      $a0, 0x66C8($v1)
        nop
        nop
        nop
        nop
        nop
        lui     $s0, 0x800C
        addiu   $s0, $s0, 0x66BC
cr_result:
        cr_at   0x8001C084
        beq     $s0, $zero, cr_too_old
        addu    $a0, $s1, $zero
        cr_at   0x8001C08C
        jal     0x80025290              # its 8 result bytes (none for no destination)
        addiu   $a1, $s0, 5
        cr_at   0x8001C094
        lbu     $v0, 4($s0)             # its status
        b       cr_return
        nop
cr_too_old:
        cr_at   0x8001C0A0
        addiu   $v0, $zero, 6
cr_return:
        cr_at   0x8001C0A4
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Take the unread event result, slot 2 before slot 1: a0 = 8-byte destination or 0 ----
# v0 = its status, or 0 when neither is unread. The tag is cleared before the bytes are copied.
        cr_at   0x8001C0B8
cr_event_result:
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        jal     0x8002530C              # one poll of the device layer, no wait
        addu    $a0, $zero, $zero
        cr_at   0x8001C0D0
        lui     $v1, 0x800C
        lw      $v0, 0x66EC($v1)        # slot 2's tag
        addiu   $a2, $zero, 1
        bne     $v0, $a2, cr_event_slot1
        lw      $t1, 0x66DC($v1)        # slot 1's tag
        cr_at   0x8001C0E4
        addiu   $t0, $v1, 0x66EC
        addiu   $a1, $v1, 0x66F1
        nop
        b       cr_event_take
        nop
cr_event_slot1:
        cr_at   0x8001C0F8
        nop
        bne     $t1, $a2, cr_event_none
        nop
        cr_at   0x8001C104
        addiu   $t0, $v1, 0x66DC
        addiu   $a1, $v1, 0x66E1
        nop
        b       cr_event_take
        nop
cr_event_none:
        cr_at   0x8001C118
        addu    $t0, $zero, $zero
        nop
cr_event_take:
        cr_at   0x8001C120
        addu    $a0, $s0, $zero
        addu    $s0, $t0, $zero
        beq     $t0, $zero, cr_event_return
        addu    $v0, $zero, $zero
        cr_at   0x8001C130
        jal     0x80025290
        sw      $zero, 0($t0)           # read
        cr_at   0x8001C138
        lbu     $v0, 4($s0)
cr_event_return:
        cr_at   0x8001C13C
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- The number of queued records ----
        cr_at   0x8001C14C
cr_count:
        lui     $v0, 0x800C
        lw      $v0, 0x67C4($v0)
        jr      $ra
        nop
        cr_at   0x8001C15C
