' Makes a shell link as a program's installer would: make_link.vbs <link path> <target path>
Set shell = CreateObject("WScript.Shell")
Set link = shell.CreateShortcut(WScript.Arguments(0))
link.TargetPath = WScript.Arguments(1)
link.Save
