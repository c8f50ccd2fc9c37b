// Warns, without stopping the installation, when cancomm.dll (the CAN board library that the
// option imports at load) is in none of the folders that Windows searches for it: the option's
// own folder, the system folder of the option's bitness, the Windows folder and PATH.
// First it sets KVIHELPDIR, the type library's HELPDIR as RegisterTypeLib writes it: the DLL's
// folder without the trailing backslash that Windows Installer gives every folder property.
function Main() {
    var installDir = Session.Property("INSTALLDIR");
    if (installDir.length > 3 && installDir.charAt(installDir.length - 1) == "\\")
        installDir = installDir.substr(0, installDir.length - 1);
    Session.Property("KVIHELPDIR") = installDir;
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var shell = new ActiveXObject("WScript.Shell");
    // A 64-bit option loads only a 64-bit cancomm.dll, from the 64-bit system folder.
    var system = Session.Property("KVIARCH") == "x64" ? Session.Property("System64Folder")
                                                      : Session.Property("SystemFolder");
    var dirs = [Session.Property("INSTALLDIR"), system, Session.Property("WindowsFolder")]
                   .concat(shell.ExpandEnvironmentStrings("%PATH%").split(";"));
    for (var i = 0; i < dirs.length; i++) {
        if (dirs[i] && fso.FileExists(fso.BuildPath(dirs[i], "cancomm.dll"))) return 1;
    }
    var rec = Session.Installer.CreateRecord(0);
    rec.StringData(0) = "Warning: cancomm.dll, the CAN board library, was not found on this " +
        "computer. The Kelvane Insert option needs it: until the CAN board's software is " +
        "installed, the host cannot load the option (0x8007007E, the specified module could " +
        "not be found).";
    Session.Message(0x02000000, rec);  // a warning: shown with OK, or logged when quiet
    return 1;
}
