; Script 1 of game-sci11, from its 1.001.000+ bytecode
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
    (asm
        ; why: at $0060, a value is taken from the stack that this code did not push
        link 2
        lap argc
        ldi 2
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
        ret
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
            ; why: at $0095, a value with effects waits on the stack across a statement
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
            call.w proc_0079 0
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
            ; why: at $00AA, a value is taken from the stack that this code did not push
            call.w proc_0073 0
            call.w proc_001_005A 0
            lag global_0005
            sag global_0006
            +ag global_0007
            -sg global_0008
            lsgi global_0005
            calle.w 0 0 2
            callb 2 0
            lsl local_0001
            pToa 22
            ret
        )
    )
    (method (cue)
        (return cel)
    )
)

; 1 bytes of zeros pad the code
