' Makes a shell link as a program's installer would: make_link.vbs <link path> <target path> [arguments]
Set shell = CreateObject("WScript.Shell")
Set link = shell.CreateShortcut(WScript.Arguments(0))
link.TargetPath = WScript.Arguments(1)
If WScript.Arguments.Count > 2 Then link.Arguments = WScript.Arguments(2)
link.Save
