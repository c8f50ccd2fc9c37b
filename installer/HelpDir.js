// The type library's HELPDIR, as RegisterTypeLib writes it: the DLL's folder without the trailing
// backslash that Windows Installer gives every folder property.
function Main() {
    var dir = Session.Property("INSTALLDIR");
    if (dir.length > 3 && dir.charAt(dir.length - 1) == "\\") dir = dir.substr(0, dir.length - 1);
    Session.Property("KVIHELPDIR") = dir;
    return 1;
}
