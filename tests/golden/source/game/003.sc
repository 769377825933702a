; Script 3 of game, from its 0.000.343+ bytecode
; compiler: fan

(script# 3)
(use 2)

(instance room3 of Room
    (properties
        x 0
        y 0
        state 1
    )
    ; compile back: from +$0002: lofss.w -5 where the bytecode has lofss.w -37
    (method (handleEvent)
        (asm
            ; why: at $0032, a value is taken from the stack that this code did not push
            pushi 1
            lofss.w $0004
            callk Said 2
            bnt code_0039
            lofsa.w "The door is shut."
            push
            calle 2 1 2
            lofsa.w room3
            code_0039:
            pToa 12
            ret
        )
    )
)
