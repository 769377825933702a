; Script 978 of extracted, from its 0.000.343+ bytecode
; compiler: fan
(script# 978)
(public proc_978_000C 0)

(procedure (proc_978_000C param1 param2 &tmp temp0 temp1)
    (-= argc 2)
    (for ((= temp0 0)) (<= temp0 argc) ((++ temp0))
        (= temp1 [param2 temp0])
        (if param1 (Load param1 temp1) else (DisposeScript temp1))
    )
)
