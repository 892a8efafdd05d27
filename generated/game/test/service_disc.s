# A disc program for the interrupt service's road: the game's text image with main's first word
# a jump to the driver below, which stands in for main. The driver starts the game's interrupt
# service, registers a vertical-blank callback through the service table and turns interrupts
# on; each vertical blank then goes from the kernel's handler walk through the context the
# service handed to B 0x19, into the game's dispatcher and back through B 0x17. After five
# callbacks (or a bounded wait) it writes "vblank callbacks: N" through B 0x3D and ends the run
# at address 0. Assembled with -I on the folder of the built text image.
        .set    noreorder
        .set    noat
        .section .game, "ax"

        .set    MAIN, 0x800386F8
        .set    DRIVER, 0x80100000
        .set    SERVICE_START, 0x8001E2E8       # table slot +0x0C
        .set    VSYNC_CALLBACK, 0x8001E3AC      # table slot +0x14: a0 = index, a1 = routine
        .set    INTERRUPTS_ON, 0x8001C5A8
        .set    CALLBACKS, 5

        .incbin "slus_900_00.bin", 0, MAIN - 0x80010000
        j       DRIVER
        nop
        .incbin "slus_900_00.bin", MAIN + 8 - 0x80010000

        .org    DRIVER - 0x80010000
driver:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     SERVICE_START
        nop
        lui     $a1, %hi(callback)
        addiu   $a1, $a1, %lo(callback)
        jal     VSYNC_CALLBACK
        move    $a0, $zero
        jal     INTERRUPTS_ON
        nop
        lui     $s0, %hi(count)
        lui     $s1, 0x0130                     # the wait's bound: about 20 million passes
wait:
        lw      $t0, %lo(count)($s0)
        nop
        sltiu   $t0, $t0, CALLBACKS
        beq     $t0, $zero, report
        addiu   $s1, $s1, -1
        bne     $s1, $zero, wait
        nop
report:
        la      $s2, text
print:
        lbu     $a0, 0($s2)
        nop
        beq     $a0, $zero, digit
        addiu   $s2, $s2, 1
        jal     putchar
        nop
        b       print
        nop
digit:
        lw      $a0, %lo(count)($s0)
        nop
        sltiu   $t0, $a0, 10
        bne     $t0, $zero, one_digit
        nop
        addiu   $a0, $zero, 9                   # more than nine shows as 9
one_digit:
        jal     putchar
        addiu   $a0, $a0, 0x30
        jal     putchar
        addiu   $a0, $zero, 0x0A
        jr      $zero                           # the end of the run
        nop

# B 0x3D: one character to the console.
putchar:
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 0x3D

# The vertical-blank callback: counts.
callback:
        lui     $t0, %hi(count)
        lw      $t1, %lo(count)($t0)
        nop
        addiu   $t1, $t1, 1
        jr      $ra
        sw      $t1, %lo(count)($t0)

        .align  2
count:  .word   0
text:   .asciz  "vblank callbacks: "
