; Hand-written tricks: RTS dispatch through split and word tables, BIT skips,
; inline parameters, self-modifying code, and the absolute form of zero-page
; addresses right after a JSR, as hand-written code uses them on purpose.
        .setcpu "6502"

CHROUT  = $FFD2
ptr     = $FB
count   = $02

        .segment "EXEHDR"
        .word   basic_end, 10
        .byte   $9E, "2061", 0
basic_end:
        .word   0

        .segment "CODE"
start:  lda     #0
        sta     count
        jsr     setup
        lda     a:count         ; absolute on purpose: patched to another counter
        clc
        adc     #1
        sta     a:count
        ldx     #0
next:   txa
        pha
        jsr     split_dispatch
        pla
        tax
        pha
        jsr     word_dispatch
        pla
        tax
        inx
        cpx     #3
        bne     next
        jsr     print_inline
        .byte   "DONE", 13, 0
        lda     #<message
        sta     patch + 1
        lda     #>message
        sta     patch + 2
        ldy     #0
show:
patch:  lda     $FFFF,y         ; the address is patched above
        beq     finish
        jsr     CHROUT
        iny
        bne     show
finish: lda     a:ptr
        bne     skip_one
        lda     #1
        .byte   $2C             ; bit: skips the next load
skip_one:
        lda     #2
        jsr     CHROUT
        clc
        bcc     last            ; always taken
        .byte   $FF, $00, $12
last:   rts

setup:  lda     #$41
        sta     ptr
        rts

; RTS dispatch through split tables of addresses minus one.
split_dispatch:
        lda     split_high,x
        pha
        lda     split_low,x
        pha
        rts
split_low:
        .byte   <(act_a - 1), <(act_b - 1), <(act_c - 1)
split_high:
        .byte   >(act_a - 1), >(act_b - 1), >(act_c - 1)

; RTS dispatch through a word table.
word_dispatch:
        txa
        asl
        tay
        lda     word_table + 1,y
        pha
        lda     word_table,y
        pha
        rts
word_table:
        .word   act_c - 1, act_a - 1, act_b - 1

act_a:  lda     #'A'
        .byte   $2C
act_b:  lda     #'B'
        .byte   $2C
act_c:  lda     #'C'
        jmp     CHROUT

; Prints the zero-terminated text behind the JSR and returns behind it.
print_inline:
        pla
        sta     ptr
        pla
        sta     ptr + 1
        ldy     #0
inline_next:
        inc     ptr
        bne     :+
        inc     ptr + 1
:       lda     (ptr),y
        beq     inline_done
        jsr     CHROUT
        jmp     inline_next
inline_done:
        lda     ptr + 1
        pha
        lda     ptr
        pha
        rts

message:
        .byte   "TRICKS", 13, 0
