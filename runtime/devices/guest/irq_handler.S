# The program's own interrupt handler, reached through the exception vector at 0x80000080.
#
# irq_vector_stub is four words that the program copies to the vector: they jump to
# irq_handler. The handler counts every pending and enabled interrupt line in irq_counts (one
# word per line of I_STAT), acknowledges those lines, and returns to EPC with rfe in the delay
# slot. It touches only k0, k1 and the registers it saves.

	.set noreorder
	.set noat
	.text

	.globl irq_vector_stub
irq_vector_stub:
	lui $k0, %hi(irq_handler)
	addiu $k0, $k0, %lo(irq_handler)
	jr $k0
	nop

	.globl irq_handler
irq_handler:
	la $k1, irq_save
	sw $at, 0($k1)
	sw $t0, 4($k1)
	sw $t1, 8($k1)
	sw $t2, 12($k1)
	lui $t0, 0xBF80              # the I/O block through KSEG1
	lw $t1, 0x1070($t0)          # I_STAT
	lw $t2, 0x1074($t0)          # I_MASK
	and $t1, $t1, $t2
	nor $t2, $t1, $zero
	sw $t2, 0x1070($t0)          # a 0 bit acknowledges that line
	la $t0, irq_counts
1:	beqz $t1, 3f
	andi $t2, $t1, 1
	beqz $t2, 2f
	nop
	lw $t2, 0($t0)
	nop
	addiu $t2, $t2, 1
	sw $t2, 0($t0)
2:	srl $t1, $t1, 1
	b 1b
	addiu $t0, $t0, 4
3:	lw $at, 0($k1)
	lw $t0, 4($k1)
	lw $t1, 8($k1)
	lw $t2, 12($k1)
	mfc0 $k0, $14                # EPC
	nop
	jr $k0
	rfe

	.bss
	.align 2
irq_save:
	.space 16
	.globl irq_counts
irq_counts:
	.space 44
