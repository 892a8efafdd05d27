# Ways into the BIOS kernel shared by the guest programs: call C through its gate, and a call of
# a kernel routine by address.

	.set noreorder
	.set noat
	.text

# u32 kcall_c(u32 a0, u32 a1, u32 fn): kernel call C(fn) through the gate at 0xC0.
	.globl kcall_c
	.ent kcall_c
kcall_c:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	jal	0x800000C0
	move	$t1, $a2
	lw	$ra, 20($sp)
	addiu	$sp, $sp, 24
	jr	$ra
	nop
	.end kcall_c

# u32 kcall(u32 address, u32 a0, u32 a1, u32 a2): calls the kernel routine at `address`.
	.globl kcall
	.ent kcall
kcall:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	move	$t9, $a0
	move	$a0, $a1
	move	$a1, $a2
	jalr	$t9
	move	$a2, $a3
	lw	$ra, 20($sp)
	addiu	$sp, $sp, 24
	jr	$ra
	nop
	.end kcall

