# kernel_call_a(fn, a, b, c): calls kernel call table A's function fn with a0-a2 = a, b, c through
# the call gate at 0xA0 (t1 = fn), as a tail call: the function returns to the caller.

	.set noreorder
	.text
	.globl kernel_call_a
	.ent kernel_call_a
kernel_call_a:
	move	$t1, $a0
	move	$a0, $a1
	move	$a1, $a2
	move	$a2, $a3
	li	$t0, 0xA0
	jr	$t0
	nop
	.end kernel_call_a
