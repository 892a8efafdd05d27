# rom_call(address, a, b, c): calls the BIOS routine at address with a0-a2 = a, b, c as a tail
# call: a jump, not a call, so the routine returns straight to the caller and the machine reaches
# it through its dispatcher (generated or interpreted), never as a call from guest code.

	.set noreorder
	.text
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
