; Pomander's installer for Windows, 64-bit: for the user who runs it (no
; administrator), into %LOCALAPPDATA%\Programs\Pomander, with a Start menu
; folder, "Open with Pomander" for the saves it edits, an entry in Apps to
; remove it again, and on request pomander-cli's folder on the user's PATH.
;
;   makensis -DVERSION=1.0.0.1 -DVIVERSION=1.0.0.1 -DSOURCE=folder -DFILES=files.nsh -DUNFILES=unfiles.nsh
;            -DOUTFILE=Pomander-1.5-setup.exe -DICON=pomander.ico -DWELCOME=welcome.bmp pomander.nsi
;
; FILES and UNFILES list the folder's files (File and Delete lines), so that
; the uninstaller removes what was installed and nothing else.
;
; Silent: setup.exe /S [/PATH] [/D=folder]; uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define PRODUCT "Pomander"
!define PROGID "Pomander.Save"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pomander"
!define OWN_KEY "Software\Pomander"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Pomander"
InstallDirRegKey HKCU "${OWN_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Pomander's picture on the Welcome and Finish pages (164 by 314, made by
; scripts/windows-editor.sh from the icon), not NSIS's own.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\pomander.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Pomander"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VIVERSION}"  ; four numbers
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "See LICENSE.txt"

; "Open with Pomander" for one extension: a value under its OpenWithProgids,
; so that whatever program owns the extension keeps it.
!macro OpenWith EXT
  WriteRegStr HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
!macroend

; For extensions no other program claims: Pomander as their default too.
!macro DefaultIfUnclaimed EXT
  ReadRegStr $0 HKCR "${EXT}" ""
  ${If} $0 == ""
    WriteRegStr HKCU "Software\Classes\${EXT}" "" "${PROGID}"
  ${EndIf}
!macroend

!macro NotOpenWith EXT
  DeleteRegValue HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}\OpenWithProgids"
  ReadRegStr $0 HKCU "Software\Classes\${EXT}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "Software\Classes\${EXT}" ""
  ${EndIf}
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}"
!macroend

; Every extension the editor opens: ZSNES (.zst, .zs1-.zs9), Snes9x (.000-.009,
; .frz), RetroArch (.state, .state1-.state9, .state.auto), Mesen 2 (.mss) and
; battery saves (.srm, .sav, .ves).
!macro ForEachExtension MACRO
  !insertmacro ${MACRO} ".zst"
  !insertmacro ${MACRO} ".zs1"
  !insertmacro ${MACRO} ".zs2"
  !insertmacro ${MACRO} ".zs3"
  !insertmacro ${MACRO} ".zs4"
  !insertmacro ${MACRO} ".zs5"
  !insertmacro ${MACRO} ".zs6"
  !insertmacro ${MACRO} ".zs7"
  !insertmacro ${MACRO} ".zs8"
  !insertmacro ${MACRO} ".zs9"
  !insertmacro ${MACRO} ".000"
  !insertmacro ${MACRO} ".001"
  !insertmacro ${MACRO} ".002"
  !insertmacro ${MACRO} ".003"
  !insertmacro ${MACRO} ".004"
  !insertmacro ${MACRO} ".005"
  !insertmacro ${MACRO} ".006"
  !insertmacro ${MACRO} ".007"
  !insertmacro ${MACRO} ".008"
  !insertmacro ${MACRO} ".009"
  !insertmacro ${MACRO} ".frz"
  !insertmacro ${MACRO} ".state"
  !insertmacro ${MACRO} ".state1"
  !insertmacro ${MACRO} ".state2"
  !insertmacro ${MACRO} ".state3"
  !insertmacro ${MACRO} ".state4"
  !insertmacro ${MACRO} ".state5"
  !insertmacro ${MACRO} ".state6"
  !insertmacro ${MACRO} ".state7"
  !insertmacro ${MACRO} ".state8"
  !insertmacro ${MACRO} ".state9"
  !insertmacro ${MACRO} ".auto"
  !insertmacro ${MACRO} ".mss"
  !insertmacro ${MACRO} ".srm"
  !insertmacro ${MACRO} ".sav"
  !insertmacro ${MACRO} ".ves"
!macroend

; Tells Explorer that file types changed.
!macro FileTypesChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Pomander" SecMain
  SectionIn RO
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Pomander"
  CreateShortcut "$SMPROGRAMS\Pomander\Pomander.lnk" "$INSTDIR\pomander.exe" "" "$INSTDIR\pomander.exe" 0 \
    "" "" "Edit the party in an EarthBound save"
  CreateShortcut "$SMPROGRAMS\Pomander\Pomander Help.lnk" "$INSTDIR\pomander.html"

  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "EarthBound save"
  WriteRegStr HKCU "Software\Classes\${PROGID}" "FriendlyTypeName" "EarthBound save"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\pomander.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open" "" "Open with Pomander"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\pomander.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\Applications\pomander.exe" "FriendlyAppName" "Pomander"
  WriteRegStr HKCU "Software\Classes\Applications\pomander.exe\shell\open\command" "" '"$INSTDIR\pomander.exe" "%1"'
  !insertmacro ForEachExtension OpenWith
  ; .zst is Zstandard's too: Open with only, as for the others.
  !insertmacro DefaultIfUnclaimed ".mss"
  !insertmacro FileTypesChanged

  WriteRegStr HKCU "${OWN_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pomander"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Pomander"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pomander.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Add pomander-cli to the PATH" SecPath
  ReadRegStr $0 HKCU "Environment" "Path"
  ${WordFind} "$0" "$INSTDIR" "E+1{" $1
  ${If} ${Errors}  ; not there yet
    ${If} $0 == ""
      WriteRegExpandStr HKCU "Environment" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$0;$INSTDIR"
    ${EndIf}
    WriteRegDWORD HKCU "${OWN_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Function .onInit
  ; /PATH on the command line ticks the PATH box (a silent install takes it so).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $0 HKCU "${OWN_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $0 HKCU "Environment" "Path"
    ${If} $0 == "$INSTDIR"
      DeleteRegValue HKCU "Environment" "Path"
    ${Else}
      ${un.WordReplace} "$0" ";$INSTDIR" "" "+" $0
      ${un.WordReplace} "$0" "$INSTDIR;" "" "+" $0
      WriteRegExpandStr HKCU "Environment" "Path" "$0"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}

  !insertmacro ForEachExtension NotOpenWith
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "Software\Classes\Applications\pomander.exe"
  !insertmacro FileTypesChanged

  Delete "$SMPROGRAMS\Pomander\Pomander.lnk"
  Delete "$SMPROGRAMS\Pomander\Pomander Help.lnk"
  RMDir "$SMPROGRAMS\Pomander"

  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${OWN_KEY}"
SectionEnd
