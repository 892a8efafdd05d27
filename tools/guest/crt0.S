# Start-up code of guest test programs.
#
# The loader enters at _start with sp as the PS-X EXE header asks (0x801FFFF0); a loader that
# leaves sp at zero gets _stack_top instead. gp always points at _gp (unused with -G0, but kept
# valid for code built with small data). bss is zeroed here rather than trusting the loader, so
# the program behaves the same however it was loaded.
#
# When main returns, its result is in v0 and a0 and the program executes `break 0`: a debugger
# or test harness sees a breakpoint exception with the exit value in v0. Should the exception
# return, the program spins on a branch to itself.

	.set noreorder
	.section .text.start,"ax",@progbits
	.globl _start
	.type _start, @function
	.ent _start
_start:
	bnez $sp, 1f
	nop
	la $sp, _stack_top
1:
	la $gp, _gp
	la $t0, __bss_start
	la $t1, _end
2:	sltu $t2, $t0, $t1
	beqz $t2, 3f
	nop
	sw $zero, 0($t0)
	b 2b
	addiu $t0, $t0, 4
3:
	jal main
	nop
	move $a0, $v0
	.globl _halcyne_exit
_halcyne_exit:
	break 0
4:	b 4b
	nop
	.end _start
	.size _start, .-_start
