; Script 1 of game-sci2, from its 2.000.000+ bytecode
; compile back: does not compile: line 61:20: error: unknown procedure 'proc_007A'
; compiler: fan

(script# 1)
(public
    proc_001_005A 0
)
(local
    local_0000 = 3
    local_0001 = 32
)

(procedure (proc_0058)
)

(procedure (proc_001_005A param1 param2 &tmp temp0 temp1)
    argc
    2
    (asm
        ; why: at $0060, a value is taken from the stack that this code did not push
        lt?
        bt code_0067
        lsp param1
        jmp code_0070
        code_0067:
        lap param1
        lsp param2
        gt?
        sat temp1
        lsli local_0001
        code_0070:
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
        (proc_001_005A self)
        (self dispose: &rest)
    )
    (method (show)
        (asm
            ; why: a property outside a method's object
            pToa 18
            pTos 20
            ipToa 18
            dpToa 20
            ipTos 16
            dpTos 10
            aTop 0
            sTop 22
            pToa -2
            pToa 7
            call.w proc_007A 0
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
            ; why: at $00AF, a value is taken from the stack that this code did not push
            call.w proc_0073 0
            call.w proc_001_005A 0
        )
        (= global_0006 global_0005)
        (++ global_0007)
        (asm
            ; why: at $00C3, a call's pushed argument count does not match its frame
            -sg global_0008
            lsgi global_0005
            calle.w 0 0 2
            callb 2 0
        )
        (return view)
    )
    (method (cue)
        (return cel)
    )
)
