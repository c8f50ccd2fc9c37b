' Creates the option by ProgID and calls it by name, as a script host would.
Option Explicit
Dim failures : failures = 0

Sub Check(what, got, expected)
    If got <> expected Then
        WScript.Echo "FAIL " & what & ": got " & CStr(got) & ", expected " & CStr(expected)
        failures = failures + 1
    End If
End Sub

Dim opt : Set opt = CreateObject("KVInsert.Option")
Check "ParseCommandString", opt.ParseCommandString(1, 2, "x"), 1
Check "GetEditorString", opt.GetEditorString(1, 2), "KVI error"
Check "GetFileString", opt.GetFileString(0, 0), "KVI error"
Check "GetToolbarString", opt.GetToolbarString(0, 0), "KVI error"
Check "Configure", opt.Configure(), 0
Check "SubmitDatafile", opt.SubmitDatafile("data.dat", 3), 0
Check "GetClassItem", opt.GetClassItem(1, 2, 3), 0
Check "TypeName", TypeName(opt), "IOption"

' A name the interface lacks: "Object doesn't support this property or method".
On Error Resume Next
Dim r : r = opt.NoSuchMethod(1)
Check "unknown name error", Err.Number, 438
Err.Clear
' A wrong argument count is refused by the dispatch, not crashed on.
r = opt.QueryAbort()
If Err.Number = 0 Then
    WScript.Echo "FAIL QueryAbort without its argument succeeded"
    failures = failures + 1
End If
Err.Clear
On Error GoTo 0

If failures = 0 Then WScript.Echo "PASS"
WScript.Quit failures
