; Script 2 of game, from its 0.000.343+ bytecode
; compile back: does not compile: line 192:28: error: unknown procedure 'proc_012E'
; compiler: fan

(script# 2)
(use 1)
(public
    proc_002_008D 0
    proc_002_0116 1
    proc_002_008D 2
)
(local
    local_0000
    local_0001 = 5
    local_0002 = 10
    local_0003 = 15
    local_0004 = 3
    local_0005 = 8
    local_0006 = 13
    local_0007 = 171
    local_0008 = 6
    local_0009 = 11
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
    local_001C = 3072
    local_001D = 9
    local_001E = 14
    local_001F = 2
    local_0020 = 7
    local_0021 = 12
    local_0022
    local_0023 = 5
    local_0024 = 10
    local_0025 = 15
    local_0026 = 3
    local_0027 = 8
    local_0028 = 13
    local_0029 = 1
    local_002A = 6
    local_002B = 11
    local_002C = 16
    local_002D = 4
    local_002E = 9
    local_002F = 14
    local_0030 = 2
    local_0031 = 7
    local_0032 = 12
    local_0033
    local_0034 = 5
    local_0035 = 10
    local_0036 = 15
    local_0037 = 3
    local_0038 = 8
    local_0039 = 13
    local_003A = 1
    local_003B = 6
    local_003C = 11
    local_003D = 16
    local_003E = 4
    local_003F = 9
    local_0040 = 14
    local_0041 = 2
    local_0042 = 7
    local_0043 = 12
    local_0044
    local_0045 = 5
)

(procedure (proc_008A)
)

(procedure (proc_002_008D &tmp temp0 temp1 temp2 temp3 temp4 temp5 temp6 temp7 temp8 temp9 temp10 temp11)
    (asm
        ; why: at $00F6, the accumulator is read before this code sets it
        link 12
        lea 2 3
        lea.w 18 27
        lofsa.w "Hello"
        lofss.w "Say \"hi\""
        lofsa.w $0023
        lofss.w $0029
        lofsa.w $0227
        lofsa.w ego
        lofss.w tree
        lofsa.w Room
        lofsa.w $00FC
        callk Display 2
        callk.w Load 4
        callk kernel_50 0
        callk.w kernel_200 2
        callb 1 2
        callb.w 256 0
        calle 3 0 2
        calle.w 1 2 4
        ldi.w 65535
        pushi 3
        pushi 30
        pushi.w 16
        push0
        push1
        push2
        pushSelf
        dup
        toss
        bnot
        add
        sub
        mul
        div
        mod
        shr
        shl
        xor
        and
        or
        neg
        not
        eq?
        ne?
        gt?
        ge?
        lt?
        le?
        ugt?
        uge?
        ult?
        ule?
        ldi 0
        sat temp0
        code_00FC:
        +at temp0
        ldi 10
        lt?
        bt code_00FC
        call.w proc_008A 0
        bnt code_010A
        ret
        code_010A:
        class Room
        class 9
        super 9 2
        class.w Actor
        selfID
        ret
    )
)

(procedure (proc_002_0116 param1)
    (= local_0004 local_0003)
    (-- [local_0006 (++ local_0005)])
    (= global_000A global_0002)
)

(class Room of Obj
    (properties
        x 0
        y 0
        state 0
    )
    (method (init)
        (asm
            ; why: at $012E, a value is taken from the stack that this code did not push
            call.w proc_002_008D 0
            callb 0 0
        )
        (return (super init:))
    )
    (method (handleEvent)
        (if (Said 'look') (Display "Tab\there"))
    )
    (method (changeState param1)
        (switch param1
            (0 (self cue:))
            (1
                (asm
                    ; why: at $0164, a value is taken from the stack that this code did not push
                    call.w proc_012E 0
                )))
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
        (return (x cue:))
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
            ; why: at $0176, a value is taken from the stack that this code did not push
            call.w proc_013C 0
        )
    )
)
