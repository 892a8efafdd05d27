# Fills every register with a pattern of its own, sets HI and LO, and counts a0 down to 0 in a
# loop that touches no other register, so that interrupts taken during the loop must give back
# everything they found. Then writes all registers, HI, LO and SR to the buffer a1 points at
# (word n = register n, then HI, LO, SR) and returns with the caller's registers.
#
# regs_survive(u32 passes, u32 dump[35])

	.set noreorder
	.set noat
	.text
	.globl regs_survive
	.ent regs_survive
regs_survive:
	la	$t0, s_saved
	sw	$sp, 0($t0)
	sw	$ra, 4($t0)
	sw	$s0, 8($t0)
	sw	$s1, 12($t0)
	sw	$s2, 16($t0)
	sw	$s3, 20($t0)
	sw	$s4, 24($t0)
	sw	$s5, 28($t0)
	sw	$s6, 32($t0)
	sw	$s7, 36($t0)
	sw	$fp, 40($t0)
	sw	$gp, 44($t0)
	move	$gp, $a1		# the dump buffer: gp's own pattern
	move	$t9, $a0		# the loop counter
	li	$v0, 0x4849A5A5
	mthi	$v0
	li	$v0, 0x4C4F5A5A
	mtlo	$v0
	li	$at, 0x01000001
	li	$v0, 0x02000002
	li	$v1, 0x03000003
	li	$a0, 0x04000004
	li	$a1, 0x05000005
	li	$a2, 0x06000006
	li	$a3, 0x07000007
	li	$t0, 0x08000008
	li	$t1, 0x09000009
	li	$t2, 0x0A00000A
	li	$t3, 0x0B00000B
	li	$t4, 0x0C00000C
	li	$t5, 0x0D00000D
	li	$t6, 0x0E00000E
	li	$t7, 0x0F00000F
	li	$s0, 0x10000010
	li	$s1, 0x11000011
	li	$s2, 0x12000012
	li	$s3, 0x13000013
	li	$s4, 0x14000014
	li	$s5, 0x15000015
	li	$s6, 0x16000016
	li	$s7, 0x17000017
	li	$t8, 0x18000018
	li	$k1, 0x1B00001B
	li	$sp, 0x1D00001D		# not a stack: the loop makes no call
	li	$fp, 0x1E00001E
	li	$ra, 0x1F00001F
1:	addiu	$t9, $t9, -1
	bnez	$t9, 1b
	nop
	sw	$at, 4($gp)
	sw	$v0, 8($gp)
	sw	$v1, 12($gp)
	sw	$a0, 16($gp)
	sw	$a1, 20($gp)
	sw	$a2, 24($gp)
	sw	$a3, 28($gp)
	sw	$t0, 32($gp)
	sw	$t1, 36($gp)
	sw	$t2, 40($gp)
	sw	$t3, 44($gp)
	sw	$t4, 48($gp)
	sw	$t5, 52($gp)
	sw	$t6, 56($gp)
	sw	$t7, 60($gp)
	sw	$s0, 64($gp)
	sw	$s1, 68($gp)
	sw	$s2, 72($gp)
	sw	$s3, 76($gp)
	sw	$s4, 80($gp)
	sw	$s5, 84($gp)
	sw	$s6, 88($gp)
	sw	$s7, 92($gp)
	sw	$t8, 96($gp)
	sw	$t9, 100($gp)
	sw	$k0, 104($gp)
	sw	$k1, 108($gp)
	sw	$gp, 112($gp)
	sw	$sp, 116($gp)
	sw	$fp, 120($gp)
	sw	$ra, 124($gp)
	mfhi	$v0
	sw	$v0, 128($gp)
	mflo	$v0
	sw	$v0, 132($gp)
	mfc0	$v0, $12
	nop
	sw	$v0, 136($gp)
	la	$t0, s_saved
	lw	$sp, 0($t0)
	lw	$ra, 4($t0)
	lw	$s0, 8($t0)
	lw	$s1, 12($t0)
	lw	$s2, 16($t0)
	lw	$s3, 20($t0)
	lw	$s4, 24($t0)
	lw	$s5, 28($t0)
	lw	$s6, 32($t0)
	lw	$s7, 36($t0)
	lw	$fp, 40($t0)
	lw	$gp, 44($t0)
	jr	$ra
	nop
	.end regs_survive

	.bss
	.align 2
s_saved:
	.space 48
