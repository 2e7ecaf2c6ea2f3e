; keystrand-setup.exe: installs keystrand.exe and its language modules for every user of the PC (in
; Program Files, as an administrator) or, with /CURRENTUSER, for the user alone (in the user's programs
; folder). /S runs it without a question, /D=<folder> chooses the folder. The build defines VERSION,
; PROGRAM_DIR (the program and modules to ship), SOURCE_DIR and OUTPUT; a signed build also SIGN_SCRIPT,
; SIGN_CERT and SIGN_KEY, which sign the uninstaller before the setup takes it in, and the setup.
;
; Exit codes: 0 installed; 1 cancelled by the user; 2 refused (Keystrand is running, no rights to install
; for every user, not a 64-bit Windows).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The installed files get the time of the install, so that the setup holds no time of the build.
SetDateSave off
ManifestSupportedOS all
ManifestDPIAware true
; Administrators are asked for elevation; other users are offered an install of their own.
RequestExecutionLevel highest

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Keystrand"
!define PUBLISHER "Wendmoor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keystrand"
!define SETTINGS_KEY "Software\Wendmoor\Keystrand"
!define FILE_TYPE "Keystrand.Macro"
; The mark that a running keystrand.exe holds, in whatever user's session it runs; any user may wait on it.
!define RUNNING_MARK "Global\Wendmoor.Keystrand.Running"
!define SYNCHRONIZE 0x00100000
!define ERROR_ACCESS_DENIED 5

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT}"

!ifdef SIGN_CERT
!uninstfinalize 'sh "${SIGN_SCRIPT}" "${SIGN_CERT}" "${SIGN_KEY}" "%1" "${PROGRAM_DIR}/uninstall.exe"' = 0
!finalize 'sh "${SIGN_SCRIPT}" "${SIGN_CERT}" "${SIGN_KEY}" "%1"' = 0
!endif
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "(C) 2026 Keystrand"

!define MUI_ICON "${SOURCE_DIR}/resources/art/icon103.ico"
!define MUI_UNICON "${SOURCE_DIR}/resources/art/icon103.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeepsMacros)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for a user whose language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString Running ${LANG_ENGLISH} "Keystrand is running. Close it, then choose Retry."
LangString Running ${LANG_SIMPCHINESE} "Keystrand 正在运行。请关闭它，然后选择“重试”。"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing Keystrand for every user of this PC needs an administrator. Install it for you alone?"
LangString NeedsAdmin ${LANG_SIMPCHINESE} "为此电脑的所有用户安装 Keystrand 需要管理员权限。是否只为您安装？"
LangString Needs64Bit ${LANG_ENGLISH} "Keystrand needs a 64-bit Windows."
LangString Needs64Bit ${LANG_SIMPCHINESE} "Keystrand 需要 64 位 Windows。"
LangString KeepsMacros ${LANG_ENGLISH} "Keystrand will be removed from this PC. Your macros (the .mac files in your Keystrand folder) and their Start Menu shortcuts stay."
LangString KeepsMacros ${LANG_SIMPCHINESE} "将从此电脑中删除 Keystrand。您的宏（Keystrand 文件夹中的 .mac 文件）及其“开始”菜单快捷方式将保留。"
LangString MacroType ${LANG_ENGLISH} "Keystrand macro"
LangString MacroType ${LANG_SIMPCHINESE} "Keystrand 宏"

Var AllUsers

; Asks until no Keystrand runs, of this user or another, in any session; refuses with exit code 2 when the
; user cancels (a silent run cancels at once). A mark that exists but may not be opened is held too.
!macro RefuseWhileRunning un
Function ${un}RefuseWhileRunning
    ${Do}
        System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MARK}") p .r0 ?e'
        Pop $1
        ${If} $0 P<> 0
            System::Call 'kernel32::CloseHandle(p r0)'
        ${ElseIf} $1 <> ${ERROR_ACCESS_DENIED}
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

; Every user of the PC, or only the one who runs the setup: the folders ($SMPROGRAMS) and the registry
; root (SHCTX) follow.
!macro UseMode un
Function ${un}UseMode
    ${If} $AllUsers = 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd
!macroend
!insertmacro UseMode ""
!insertmacro UseMode "un."

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    SetRegView 64
    StrCpy $AllUsers 1
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ${If} $AllUsers = 1
        UserInfo::GetAccountType
        Pop $R1
        ${If} $R1 != "Admin"
            MessageBox MB_YESNO|MB_ICONQUESTION "$(NeedsAdmin)" /SD IDNO IDYES alone
            SetErrorLevel 2
            Quit
            alone:
            StrCpy $AllUsers 0
        ${EndIf}
    ${EndIf}
    Call UseMode
    ; /D= names the folder; otherwise an earlier install is upgraded where it is.
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $AllUsers = 1
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
    Call RefuseWhileRunning
FunctionEnd

Section "Keystrand"
    ; It may have been started while the pages were shown.
    Call RefuseWhileRunning
    SetOutPath "$INSTDIR"
    File "${PROGRAM_DIR}/keystrand.exe"
    File "${PROGRAM_DIR}/keystrand.0409.dll"
    File "${PROGRAM_DIR}/keystrand.0804.dll"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The program makes its settings key and macro folder for each user; the installing user gets them now.
    WriteRegNone HKCU "${SETTINGS_KEY}" ""
    DeleteRegValue HKCU "${SETTINGS_KEY}" ""
    SetShellVarContext current
    CreateDirectory "$APPDATA\Keystrand"
    Call UseMode

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\keystrand.exe"

    ; The path goes in quotes, as Windows' own types have it; the program takes them off.
    WriteRegStr SHCTX "Software\Classes\.mac" "" "${FILE_TYPE}"
    WriteRegStr SHCTX "Software\Classes\${FILE_TYPE}" "" "$(MacroType)"
    WriteRegStr SHCTX "Software\Classes\${FILE_TYPE}\DefaultIcon" "" '"$INSTDIR\keystrand.exe",0'
    WriteRegStr SHCTX "Software\Classes\${FILE_TYPE}\shell\open\command" "" '"$INSTDIR\keystrand.exe" "%1"'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\keystrand.exe",0'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetRegView 64
    ; Installed for the user alone when the user's own list names this folder.
    StrCpy $AllUsers 1
    ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        StrCpy $AllUsers 0
    ${EndIf}
    Call un.UseMode
    Call un.RefuseWhileRunning
FunctionEnd

; Windows removes no folder that is a process's current one, and this copy of the uninstaller inherits the
; folder it was started in (Explorer starts a double-clicked program in its own folder); nor one that still
; holds a file deleted while open, as uninstall.exe can be until the uninstaller that started this copy has
; ended. So the copy leaves the folder, and tries again for up to 5 s. Run in place (_?=), the uninstaller
; cannot remove itself: whoever ran it so removes it and the folder.
Function un.RemoveProgramFolder
    ${If} $EXEDIR == $INSTDIR
        Return
    ${EndIf}
    SetOutPath "$TEMP"
    StrCpy $1 0
    ${Do}
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
        ${IfNot} ${FileExists} "$INSTDIR\*.*"
            Return
        ${EndIf}
        Sleep 250
        IntOp $1 $1 + 1
    ${LoopUntil} $1 >= 20
FunctionEnd

; The user's macros, their folder and their shortcuts stay.
Section "Uninstall"
    Delete "$INSTDIR\keystrand.exe"
    Delete "$INSTDIR\keystrand.0409.dll"
    Delete "$INSTDIR\keystrand.0804.dll"
    Delete "$INSTDIR\uninstall.exe"
    Call un.RemoveProgramFolder
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    ReadRegStr $0 SHCTX "Software\Classes\.mac" ""
    ${If} $0 == "${FILE_TYPE}"
        DeleteRegKey SHCTX "Software\Classes\.mac"
    ${EndIf}
    DeleteRegKey SHCTX "Software\Classes\${FILE_TYPE}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Wendmoor"

    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
