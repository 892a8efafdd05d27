# The handler-chain stubs, the exception-handler patch and its two instruction templates,
# 0x80027BEC-0x80027CEB. Each stub's word after its delay slot is a dispatch entry of its own
# that runs on into the next routine; the templates run on into the byte search 0x80027CEC.
        .org    0x80027BEC - 0x80010000
        addiu   $t2, $zero, 0xC0        # 80027BEC: C-function 3, unlink a handler record
        jr      $t2
        addiu   $t1, $zero, 3
        nop                             # 80027BF8
        addiu   $t2, $zero, 0xC0        # 80027BFC: C-function 2, push a handler record
        jr      $t2
        addiu   $t1, $zero, 2
        nop                             # 80027C08

# 80027C0C: the patch. The return address is kept at 0x800CB8CC across the calls.
        lui     $t0, 0x800D
        sw      $ra, -0x4734($t0)       # 80027C10: 0x800CB8CC
        jal     0x8001C7F8              # enter the critical section
        nop
        addiu   $t2, $zero, 0xB0        # 80027C1C: B-function 0x56, the C table's address
        addiu   $t1, $zero, 0x56
        jalr    $t2
        nop
        lw      $v0, 0x18($v0)          # 80027C2C: C entry 6, the exception handler
        nop
        addiu   $v0, $v0, 0x28
        addu    $t7, $v0, $zero         # the six words from handler + 0x28
        lui     $t0, 0x8002             # 80027C3C
        addiu   $t0, $t0, 0x7CB8        # the expected words
        addu    $t5, $t7, $zero
        addiu   $t4, $t0, 24
patch_compare:                          # 80027C4C
        lw      $v1, 0($t0)
        lw      $t3, 0($t5)
        addiu   $t0, $t0, 4
        bne     $v1, $t3, patch_done
        addiu   $t5, $t5, 4
        bne     $t0, $t4, patch_compare # 80027C60
        nop
        lui     $t0, 0x8002             # 80027C68: all six equal
        addiu   $t0, $t0, 0x7CD0        # the replacement words
        addiu   $t4, $t0, 24
patch_write:                            # 80027C74
        lw      $v1, 0($t0)
        addiu   $t0, $t0, 4
        sw      $v1, 0($t7)
        bne     $t0, $t4, patch_write
        addiu   $t7, $t7, 4
patch_done:                             # 80027C88
        jal     0x8001F97C              # the cache flush
        nop
        jal     0x8001C5A8              # 80027C90: leave the critical section
        nop
        lui     $t0, 0x800D             # 80027C98
        lw      $ra, -0x4734($t0)
        nop
        nop
        nop
        nop
        jr      $ra                     # 80027CB0
        nop

# 80027CB8: the templates, run as code by their own entry. Words 0-5 are the handler's expected
# form, 6-11 the replacement (it also reads CAUSE into v0), 12 an empty word.
        sw      $at, 4($k0)             # 80027CB8
        sw      $v0, 8($k0)
        sw      $v1, 12($k0)
        sw      $ra, 0x7C($k0)
        mfc0    $v1, $14                # 80027CC8
        nop                             # 80027CCC: as the handler's word at + 0x3C
        sw      $at, 4($k0)             # 80027CD0
        sw      $v0, 8($k0)
        mfc0    $v0, $13
        sw      $v1, 12($k0)
        mfc0    $v1, $14                # 80027CE0
        sw      $ra, 0x7C($k0)
        nop                             # 80027CE8
