// Creates the option by ProgID and calls it by name from JScript.
var failures = 0;
function check(what, got, expected) {
    if (got !== expected) {
        WScript.Echo("FAIL " + what + ": got " + got + ", expected " + expected);
        failures++;
    }
}

var opt = new ActiveXObject("KVInsert.Option");
check("ParseCommandString", opt.ParseCommandString(7, 8, "params"), 1);
check("GetEditorString", opt.GetEditorString(0, 0), "KVI error");
check("Configure", opt.Configure(), 0);
check("InitParams", opt.InitParams(0, 0), 0);
check("DestroySeqCmd", opt.DestroySeqCmd(1, 1), 0);

var threw = false;
try {
    opt.NoSuchMethod();
} catch (e) {
    threw = true;
}
check("unknown name throws", threw, true);

if (failures == 0) WScript.Echo("PASS");
WScript.Quit(failures);
