; Script 2 of game-sci2, from its 2.000.000+ bytecode
; compile back: does not compile: line 141:20: error: unknown procedure 'proc_00B8'
; compiler: fan

(script# 2)
(use 1)
(public
    proc_002_0047 0
    proc_002_009B 1
    proc_002_0047 2
)
(local
    local_0000
    local_0001 = 5
    local_0002 = 10
    local_0003 = 15
    local_0004 = 3
    local_0005 = 8
    local_0006 = 13
    local_0007 = 161
    local_0008 = 6
    local_0009 = 196
    local_000A = 16
    local_000B = 4
    local_000C = 9
    local_000D = 14
    local_000E = 2
    local_000F = 7
    local_0010 = 12
    local_0011
    local_0012 = 5
    local_0013 = 10
    local_0014 = 15
    local_0015 = 3
    local_0016 = 8
    local_0017 = 13
    local_0018 = 1
    local_0019 = 6
    local_001A = 11
    local_001B = 16
    local_001C = 4
    local_001D = 9
)

(procedure (proc_0040)
    (asm
        ; why: at $0042, a value is taken from the stack that this code did not push
        pushi 1
        callk Display 256
    )
)

(procedure (proc_002_0047 &tmp temp0 temp1 temp2 temp3 temp4 temp5 temp6 temp7 temp8 temp9 temp10 temp11)
    (asm
        ; why: a class without a name
        link 12
        lea 2 3
        lofsa.w "Hello"
        lofss.w "Say \"hi\"\\now\nplease\x0B"
        lofsa.w ego
        lofss.w tree
        lofsa.w Room
        callk Display 2
        callk.w kernel_200 2
        callb 0 2
        callb 1 0
        calle.w 1 0 4
        calle.w 7 3 0
        ldi.w 65535
        pushi 32
        ldi 0
        sat temp0
        code_0083:
        +at temp0
        ldi 10
        lt?
        bt code_0083
        call.w proc_0040 0
        bnt code_0092
        ret
        code_0092:
        class Room
        class 9
        super 9 2
        ret
    )
)

(procedure (proc_002_009B param1)
    (= local_0004 local_0003)
    (-- [local_0006 (++ local_0005)])
)

(class Room of Obj
    (properties
        x 0
        y 0
        state 0
    )
    (method (init)
        (asm
            ; why: at $00AB, a value is taken from the stack that this code did not push
            call.w proc_002_0047 0
        )
        (return (super init:))
    )
    (method (handleEvent)
        (Display "Tab\there")
    )
    (method (changeState param1)
        (switch param1
            (0 (self cue:)))
        (return state)
    )
)

(instance ego of Actor
    (properties
        x 0
        y 0
        view 100
        loop 0
        cel 0
    )
    (method (doit)
        (return x)
    )
)

(instance tree of Actor
    (properties
        x 10
        y 20
        view 100
        loop 0
        cel 0
    )
    (method (show)
        (-- cel)
        (asm
            ; why: at $00DB, a value is taken from the stack that this code did not push
            call.w proc_00B8 0
        )
    )
)

; 1 bytes of zeros pad the code
