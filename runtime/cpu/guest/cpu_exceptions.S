# The exceptions an instruction raises, caught by the program's own handler at the vector.
#
# exc_vector_stub is four words the program copies to 0x80000080: they jump to exc_handler,
# which records CAUSE, EPC and SR in exc_record (words 0-2, word 3 counting the exceptions) and
# returns to the case's resume address (exc_record word 4) in kernel mode, SR left pushed: the
# C side sets SR anew for every case.
#
# Each case is a function the C side calls: it sets its resume address, runs the instruction
# under test at its label (exported, so the test knows the address EPC should name) and returns.
# The loads' cases copy kload_template into the first 64 KiB of RAM, the kernel's area, and call
# it there.

	.set noreorder
	.set noat
	.text

	.globl exc_vector_stub
exc_vector_stub:
	lui $k0, %hi(exc_handler)
	addiu $k0, $k0, %lo(exc_handler)
	jr $k0
	nop

exc_handler:
	lui $k0, %hi(exc_record)
	addiu $k0, $k0, %lo(exc_record)
	mfc0 $k1, $13
	nop
	sw $k1, 0($k0)
	mfc0 $k1, $14
	nop
	sw $k1, 4($k0)
	mfc0 $k1, $12
	nop
	sw $k1, 8($k0)
	lw $k1, 12($k0)
	nop
	addiu $k1, $k1, 1
	sw $k1, 12($k0)
	lw $k1, 16($k0)
	nop
	jr $k1                       # without rfe: the case's return runs in kernel mode
	nop

# A case's head: its resume address is its return.
.macro case name
	.globl \name
	.ent \name
\name:
	lui $t0, %hi(exc_record)
	addiu $t0, $t0, %lo(exc_record)
	lui $t1, %hi(9f)
	addiu $t1, $t1, %lo(9f)
	sw $t1, 16($t0)
.endm
.macro end_case name
9:	jr $ra
	nop
	.end \name
.endm

	case case_cop1
	.globl at_cop1
at_cop1:
	.word 0x444A0000            # COP1: cfc1 t2, $0
	nop
	end_case case_cop1

	case case_cop3
	.globl at_cop3
at_cop3:
	.word 0x4C000000            # COP3: mfc3 zero, $0
	nop
	end_case case_cop3

	case case_mfc2
	.globl at_mfc2
at_mfc2:
	mfc2 $t2, $9
	nop
	end_case case_mfc2

	case case_swc0
	.globl at_swc0
at_swc0:
	.word 0xE3A00000            # SWC0 $0, 0(sp)
	nop
	end_case case_swc0

	case case_mfc0
	.globl at_mfc0
at_mfc0:
	mfc0 $t2, $12
	nop
	end_case case_mfc0

	# A coprocessor 3 instruction in a branch's delay slot: EPC names the branch.
	case case_slot
	.globl at_slot
at_slot:
	beq $zero, $zero, 9f
	.word 0x4C000000
	nop
	end_case case_slot

	case case_reserved
	.globl at_reserved
at_reserved:
	.word 0xFC000000            # primary opcode 0x3F
	nop
	end_case case_reserved

	# A jump to the scratchpad: the fetch there fails, EPC names the address fetched.
	case case_scratchpad
	lui $t2, 0x1F80
	jr $t2
	nop
	nop
	end_case case_scratchpad

# a0 = the word loaded, a1 = v0's value before the load, a2 = where the two reads go:
# [0] v0 read by the instruction after the load, [1] v0 read by the one after that.
	.globl kload_template
	.globl kload_template_end
kload_template:
	or $v0, $a1, $zero
	lw $v0, 0($a0)               # patched with the load under test
	or $v1, $v0, $zero
	or $t0, $v0, $zero
	sw $v1, 0($a2)
	jr $ra
	sw $t0, 4($a2)
kload_template_end:
