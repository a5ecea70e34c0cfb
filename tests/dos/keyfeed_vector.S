// The key feeder's int 16h entry and its program start (EXEC) call. Both
// switch to stacks and segments of their own, since the program under test
// runs on its own stack in its own segment.
        .code16
        .text

// Int 16h. Reading (AH 00h, 10h) and testing (AH 01h, 11h) for a key are
// answered from the script by serveKeyboard, on a stack in this segment;
// every other function goes to the BIOS.
        .globl  keyfeedKeyboardVector
keyfeedKeyboardVector:
        sti
        cmpb    $0x00, %ah
        je      serve
        cmpb    $0x01, %ah
        je      serve
        cmpb    $0x10, %ah
        je      serve
        cmpb    $0x11, %ah
        je      serve
        ljmp    *%cs:keyfeedPreviousVector
serve:
        pushw   %ds
        pushw   %es
        pushal
        movw    %ss, %cs:callerSs
        movl    %esp, %cs:callerEsp
        movw    %cs, %bx
        movw    %bx, %ss
        movl    $handlerStackTop, %esp
        movw    %bx, %ds
        movw    %bx, %es
        cld
        movzbl  %ah, %eax
        pushl   %eax
        calll   serveKeyboard           // key in AX, bit 16: a key is there,
                                        // bit 17: DOS noticed Ctrl+C
        movw    %cs:callerSs, %ss
        movl    %cs:callerEsp, %esp
        testl   $0x20000, %eax
        jnz     breakNoticed
        // The saved registers lie at SP: EDI ESI EBP ESP EBX EDX ECX EAX,
        // then ES, DS and the IP, CS and flags of the interrupt.
        movw    %sp, %bp
        testl   $0x10000, %eax
        jz      noKey
        movw    %ax, 28(%bp)
        andw    $0xFFBF, 40(%bp)        // ZF clear: a key waits
        jmp     answered
noKey:
        orw     $0x0040, 40(%bp)        // ZF set: none
answered:
        popal
        popw    %es
        popw    %ds
        iret

// As DOS does when it notices Ctrl+C: int 23h with the program's own
// registers and stack. The program's handler is not expected to return.
breakNoticed:
        popal
        popw    %es
        popw    %ds
        int     $0x23
        iret

// uint32_t keyfeedExecute(const char* path, const void* parameterBlock):
// DOS function 4B00h, which keeps no registers but CS:IP on some versions.
// Returns 0 or DOS's error number.
        .globl  keyfeedExecute
keyfeedExecute:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx
        movl    24(%esp), %ebx
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:execSs
        movl    %esp, %cs:execEsp
        movw    $0x4B00, %ax
        int     $0x21
        jnc     started
        movzwl  %ax, %eax
        jmp     back
started:
        xorl    %eax, %eax
back:
        cli
        movw    %cs:execSs, %ss
        movl    %cs:execEsp, %esp
        sti
        popw    %es
        popw    %ds
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .data
        .globl  keyfeedPreviousVector
keyfeedPreviousVector:
        .long   0
callerSs:
        .word   0
callerEsp:
        .long   0
execSs:
        .word   0
execEsp:
        .long   0

        .bss
        .balign 16
handlerStack:
        .space  2048
handlerStackTop:

        .section .note.GNU-stack, "", @progbits
