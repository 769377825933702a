; Script 1 of game, from its 0.000.343+ bytecode
; compile back: does not compile: line 58:20: error: unknown procedure 'proc_002B'
; compiler: fan

(script# 1)
(public
    proc_001_0004 0
)
(local
    local_0000 = 3
    local_0001 = 32
)

(procedure (proc_001_0004 param1 param2 &tmp temp0 temp1)
    argc
    2
    (asm
        ; why: at $000A, a value is taken from the stack that this code did not push
        lt?
        bt code_0011
        lsp param1
        jmp code_001A
        code_0011:
        lap param1
        lsp param2
        gt?
        sat temp1
        lsli local_0001
        code_001A:
        lat temp1
    )
)

(class Obj
    (properties
        x 0
        y 0
    )
    (method (init)
        (return (self show:))
    )
    (method (dispose)
        (proc_001_0004 self)
        (self dispose: &rest)
    )
    (method (show)
        (asm
            ; why: a property outside a method's object
            pToa 8
            pTos 10
            ipToa 8
            dpToa 10
            ipTos 8
            dpTos 10
            aTop 8
            sTop 10
            pToa -12
            pToa 6
            call.w proc_002B 0
            call.w proc_008B 0
            ret
        )
    )
)

(class Actor of Obj
    (properties
        x 0
        y 0
        view 100
        loop 0
        cel 0
    )
    (method (init)
        (super init:)
    )
    (method (doit)
        (asm
            ; why: at $006C, a value is taken from the stack that this code did not push
            call.w proc_0021 0
            call.w proc_001_0004 0
        )
        (= global_0006 global_0005)
        (++ global_0007)
        (asm
            ; why: at $007E, a call's pushed argument count does not match its frame
            -sg global_0008
            lsgi global_0005
            calle.w 0 0 2
        )
    )
    (method (cue)
        (return view)
    )
)
