# Ways into the BIOS kernel for generated/guest/kernel_road.c.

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

# u32 ksyscall(u32 code, u32 a1): SYSCALL with the code in a0; v0 as the thread resumes.
	.globl ksyscall
	.ent ksyscall
ksyscall:
	syscall
	jr	$ra
	nop
	.end ksyscall

# The same for the codes the execution core completes itself (3): the host test raises the
# system-call exception at this SYSCALL when the routine is called.
	.globl ksyscall_raised
	.ent ksyscall_raised
ksyscall_raised:
	syscall
	jr	$ra
	nop
	.end ksyscall_raised

# u32 read_gp(void)
	.globl read_gp
	.ent read_gp
read_gp:
	jr	$ra
	move	$v0, $gp
	.end read_gp

# void set_sr(u32)
	.globl set_sr
	.ent set_sr
set_sr:
	mtc0	$a0, $12
	jr	$ra
	nop
	.end set_sr
