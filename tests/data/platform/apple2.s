; Apple II: clears the screen, prints a line three times through the
; monitor's COUT, then waits for a key and clears the strobe.
        .code
start:  jsr     $FC58           ; HOME
        ldy     #3
again:  ldx     #0
loop:   lda     text,x
        beq     done
        ora     #$80
        jsr     $FDED           ; COUT
        inx
        bne     loop
done:   jsr     $FD8E           ; CROUT
        dey
        bne     again
wait:   lda     $C000           ; KBD
        bpl     wait
        sta     $C010           ; KBDSTRB
        rts
        .rodata
text:   .byte   "HELLO, APPLE", 0
