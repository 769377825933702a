; Script 3 of game-sci2, from its 2.000.000+ bytecode
; compiler: fan

(script# 3)
(use 2)
(public
    room3 0
)

(instance room3 of Room
    (properties
        x 0
        y 0
        state 1
    )
    ; compile back: from +$0010: ret.w where the bytecode has ret
    (method (handleEvent)
        "The door is shut."
        (asm
            ; why: at $0014, a value is taken from the stack that this code did not push
            push
            calle.w 2 1 2
        )
        room3
        (return state)
    )
)

; 1 bytes of zeros pad the code
