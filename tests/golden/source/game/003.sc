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
    ; compile back: from +$0000: push1.w where the bytecode has pushi 1
    (method (handleEvent)
        (if (Said 'look/door')
            "The door is shut."
            (asm
                ; why: at $0032, a value is taken from the stack that this code did not push
                push
                calle 2 1 2
            )
            room3)
        (return state)
    )
)
