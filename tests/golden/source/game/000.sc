; Script 0 of game, from its 0.000.343+ bytecode
; compile back: does not compile: line 115:20: error: unknown procedure 'proc_005C'
; compiler: fan

(script# 0)
(use 1)
(public
    proc_000_0030 0
    proc_000_0052 1
    proc_000_0052 2
)
(local
    global_0000
    global_0001 = 65535
    global_0002 = 14
    global_0003 = 21
    global_0004 = 5
    global_0005 = 12
    global_0006 = 19
    global_0007 = 3
    global_0008 = 10
    global_0009 = 4660
    global_000A = 1
    global_000B = 8
    global_000C = 15
    global_000D = 22
    global_000E = 6
    global_000F = 13
    global_0010 = 20
    global_0011 = 4
    global_0012 = 11
    global_0013 = 18
    global_0014 = 2
    global_0015 = 9
    global_0016 = 16
    global_0017
    global_0018 = 7
    global_0019 = 14
    global_001A = 21
    global_001B = 5
    global_001C = 12
    global_001D = 19
    global_001E = 3
    global_001F = 10
    global_0020 = 17
    global_0021 = 1
    global_0022 = 8
    global_0023 = 15
    global_0024 = 22
    global_0025 = 6
    global_0026 = 13
    global_0027 = 20
    global_0028 = 4
    global_0029 = 11
    global_002A = 18
    global_002B = 2
    global_002C = 9
    global_002D = 16
    global_002E
    global_002F = 7
    global_0030 = 14
    global_0031 = 21
    global_0032 = 5
    global_0033 = 12
    global_0034 = 19
    global_0035 = 3
    global_0036 = 10
    global_0037 = 17
    global_0038 = 1
    global_0039 = 8
    global_003A = 15
    global_003B = 22
)

(procedure (proc_000_0030 param1 &tmp temp0)
    argc
    (asm
        ; why: at $0045, a value with effects waits on the stack across a statement
        bnt code_0045
        lap param1
        sat temp0
        lal global_0000
        lat temp0
        add
        sal global_0000
        +sl global_0002
        lag global_0001
        code_0045:
        pushi 3
        lofss.w "Score: %d of %d"
        lsl global_0000
        lsg global_0001
        callk Display 6
    )
)

(procedure (proc_000_0052 param1 param2)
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
        (proc_000_0030 10)
        (return "Vesperline Sample Quest")
    )
    (method (doit)
        (global_0003 doit:)
        (asm
            ; why: at $0076, a value is taken from the stack that this code did not push
            call.w proc_005C 0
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
