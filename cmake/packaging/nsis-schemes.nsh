# The config-link schemes, registered for the installing user under HKCU\Software\Classes: each
# scheme is a URL protocol whose "open" runs the installed app with the link as its argument.
!macro ZelvoRegisterScheme SCHEME
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "" "URL:${SCHEME} config link"
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\${SCHEME}\DefaultIcon" "" "$\"$INSTDIR\bin\zelvonet.exe$\",0"
  WriteRegStr HKCU "Software\Classes\${SCHEME}\shell\open\command" "" "$\"$INSTDIR\bin\zelvonet.exe$\" $\"%1$\""
!macroend

# Removes a scheme only while it still opens this installation: another program may have taken
# it over since.
!macro ZelvoUnregisterScheme SCHEME
  ReadRegStr $0 HKCU "Software\Classes\${SCHEME}\shell\open\command" ""
  StrCmp $0 "$\"$INSTDIR\bin\zelvonet.exe$\" $\"%1$\"" 0 +2
  DeleteRegKey HKCU "Software\Classes\${SCHEME}"
!macroend
