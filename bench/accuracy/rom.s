; A ROM image: a JMP table of entry points at its start, code reached only
; through the reset, NMI and IRQ vectors, a table of message addresses and
; texts of several kinds.
        .setcpu "6502"

PORT    = $D000
ptr     = $10

        .segment "LOADADDR"
        .word   $E000

        .segment "CODE"
entries:
        jmp     init
        jmp     show
        jmp     beep

reset:  sei
        cld
        ldx     #$FF
        txs
        jsr     init
@main:  ldx     #0
@each:  stx     counter
        txa
        jsr     show
        ldx     counter
        inx
        cpx     #4
        bne     @each
        jsr     beep
        jmp     @main

init:   lda     #0
        sta     counter
        sta     PORT
        rts

; Shows message A of the message table.
show:   asl     a
        tax
        lda     messages,x
        sta     ptr
        lda     messages+1,x
        sta     ptr+1
        ldy     #0
@loop:  lda     (ptr),y
        beq     @done
        sta     PORT
        iny
        bne     @loop
@done:  rts

beep:   ldx     #8
@loop:  lda     tones,x
        sta     PORT+1
        dex
        bpl     @loop
        rts

nmi:    pha
        lda     #$80
        sta     PORT+2
        pla
        rti

irq:    pha
        txa
        pha
        inc     ticks
        pla
        tax
        pla
        rti

        .segment "RODATA"
messages:
        .word   text_ready, text_run, text_stop, text_error
text_ready:
        .byte   "READY.", 0
text_run:
        .byte   "RUNNING", 0
text_stop:
        .byte   "STOPPED", 0
text_error:
        .byte   "?SYNTAX  ERROR", 0
tones:
        .byte   $10, $18, $20, $28, $30, $38, $40, $48, $50

        .segment "VECTORS"
        .word   nmi, reset, irq

        .segment "BSS"
counter: .res   1
ticks:  .res    1
