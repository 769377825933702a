; Script 0 of game-sci2, from its 2.000.000+ bytecode
; compile back: does not compile: line 67:20: error: unknown procedure 'proc_0064'
; compiler: fan

(script# 0)
(use 1)
(public
    proc_000_0036 0
    theGame 1
    proc_000_0059 2
)
(local
    global_0000
    global_0001 = 91
    global_0002 = 65535
    global_0003 = 21
    global_0004 = 5
    global_0005 = 12
    global_0006 = 19
    global_0007 = 3
    global_0008 = 10
    global_0009 = 17
    global_000A = 1
    global_000B = 8
)

(procedure (proc_000_0036 param1 &tmp temp0)
    argc
    (asm
        ; why: at $004B, a value with effects waits on the stack across a statement
        bnt code_004B
        lap param1
        sat temp0
        lal global_0000
        lat temp0
        add
        sal global_0000
        +sl global_0002
        lag global_0003
        code_004B:
        pushi 3
        lofss.w "Score: %d of %d"
        lsl global_0000
        lsg global_0001
        callk Display 6
    )
)

(procedure (proc_000_0059 param1 param2)
    (Random param1 param2)
)

(class Game of Obj
    (properties
        x 0
        y 0
        state 0
    )
    (method (init)
        (super init:)
        (proc_000_0036 10)
        (return "Vesperline Sample Quest")
    )
    (method (doit)
        (global_0005 doit:)
        (asm
            ; why: at $007F, a value is taken from the stack that this code did not push
            call.w proc_0064 0
        )
        (return state)
    )
)

(instance theGame of Game
    (properties
        x 0
        y 0
        state 1
    )
    (method (init)
        x
        (return theGame)
    )
)

; 1 bytes of zeros pad the code
