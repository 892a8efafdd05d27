# Ways into the BIOS for generated/guest/file_road.c.

	.set noreorder
	.text

# rom_call(address, a, b, c): the BIOS routine at address with a0-a2 = a, b, c, as a tail call:
# a jump, so the routine returns straight to the caller and the machine reaches it through its
# dispatcher (generated or interpreted), never as a call from guest code.
	.globl rom_call
	.ent rom_call
rom_call:
	move	$t9, $a0
	move	$a0, $a1
	move	$a1, $a2
	move	$a2, $a3
	jr	$t9
	nop
	.end rom_call

# kernel_a(fn, a, b, c), kernel_b(...) and kernel_c(...): kernel call A(fn), B(fn) or C(fn) with
# a0-a2 = a, b, c, through the gate at 0xA0, 0xB0 or 0xC0 as a tail call.
	.globl kernel_a
	.ent kernel_a
kernel_a:
	move	$t1, $a0
	move	$a0, $a1
	move	$a1, $a2
	move	$a2, $a3
	li	$t9, 0xA0
	jr	$t9
	nop
	.end kernel_a

	.globl kernel_b
	.ent kernel_b
kernel_b:
	move	$t1, $a0
	move	$a0, $a1
	move	$a1, $a2
	move	$a2, $a3
	li	$t9, 0xB0
	jr	$t9
	nop
	.end kernel_b

	.globl kernel_c
	.ent kernel_c
kernel_c:
	move	$t1, $a0
	move	$a0, $a1
	move	$a1, $a2
	move	$a2, $a3
	li	$t9, 0xC0
	jr	$t9
	nop
	.end kernel_c
