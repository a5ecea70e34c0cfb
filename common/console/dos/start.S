// Start code of a .COM program built with g++ -m16. DOS loads the image at
// offset 100h of one segment, with CS = DS = ES = SS and the program segment
// prefix below it. The compiled code uses 32-bit registers and addresses, so
// the stack pointer's upper half must be zero, and it calls and returns with
// 32-bit return addresses.
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        cld
        // DOS gives a .COM program all free memory, but it may be less than
        // the whole segment the image, its buffers and its stack assume.
        movw    0x02, %ax               // first segment past our memory block
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $0x1000, %ax
        jb      notEnoughMemory
        movl    $0xFFFC, %esp
        xorl    %ebp, %ebp

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        // A known floating-point state: all exceptions masked, round to
        // nearest.
        fninit

        // Ctrl+C noticed by DOS during one of its services ends the program
        // through breakCaught; DOS puts the old vector back at the end.
        movw    $0x2523, %ax
        movw    $dosBreakVector, %dx
        int     $0x21

        calll   _Z11programMainv        // void programMain()
        movw    $0x4CFF, %ax            // programMain never returns
        int     $0x21

notEnoughMemory:
        movb    $0x09, %ah
        movw    $outOfMemoryLine, %dx
        int     $0x21
        movw    $0x4CCB, %ax            // exit code 203
        int     $0x21

outOfMemoryLine:
        .ascii  "Runtime error 203\r\n$"

// Int 23h: DOS calls it on the stack of the service that noticed Ctrl+C,
// which is ours; the segments are put right in case a service changed them.
        .globl  dosBreakVector
dosBreakVector:
        cld
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        calll   breakCaught             // never returns

// Int 1Bh, which the BIOS calls on Ctrl+Break: only note it, so that DOS
// does not end the program and the key wait can hand it out as Ctrl+C.
        .globl  dosCtrlBreakVector
dosCtrlBreakVector:
        movb    $1, %cs:dosCtrlBreakSeen
        iret

        .section .bss.dosCtrlBreakSeen, "aw", @nobits
        .globl  dosCtrlBreakSeen
dosCtrlBreakSeen:
        .byte   0

        .section .note.GNU-stack, "", @progbits
