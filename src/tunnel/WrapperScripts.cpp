#include "tunnel/WrapperScripts.h"

namespace zelvo {

namespace {

// Kept verbatim: the line ends are line feeds and the text ends with one.
const char kWindowsBody[] = R"ps1($STATE = "$CTRL.state"
function Set-State($v){ Set-Content -Path $STATE -Value $v -ErrorAction SilentlyContinue }
Set-State 'stopped'
$p = Start-Process -FilePath $SB -ArgumentList "run -c `"$CFG`"" -PassThru -WindowStyle Hidden `
     -RedirectStandardError $LOG -RedirectStandardOutput "$LOG.out"
Set-State 'running'
while(-not $p.HasExited){
  if(-not (Test-Path $CTRL)){ break }
  if((Get-Content $CTRL -ErrorAction SilentlyContinue) -eq 'stop'){ break }
  if(-not (Get-Process -Id $APPPID -ErrorAction SilentlyContinue)){ break }
  Start-Sleep -Milliseconds 250
}
if(-not $p.HasExited){
  # Ask first, force only as a last resort. `Stop-Process -Force` is a bare
  # TerminateProcess: sing-box never gets to undo its auto_route setup, and the
  # leftovers are what make the NEXT connect come up with a tun that carries no
  # traffic. taskkill without /F requests a clean shutdown instead.
  #
  # It does not always take: sing-box shares this wrapper's console rather than
  # owning a window, so taskkill can answer "could only be terminated forcefully"
  # (non-zero exit). Only wait out the grace period when it actually accepted the
  # request, otherwise every disconnect would stall for the full timeout.
  & taskkill.exe /PID $p.Id /T 2>&1 | Out-Null
  if($LASTEXITCODE -ne 0 -or -not $p.WaitForExit(10000)){
    Stop-Process -Id $p.Id -Force -ErrorAction SilentlyContinue
  }
  $p.WaitForExit(3000) | Out-Null
}
Set-State 'stopped'
)ps1";

// The same protocol for sh. The engine and this watcher both run in the session the core gives
// them, away from the terminal's signals; SIGTERM to the wrapper means "stop the engine".
// A background child that has exited stays a zombie until it is reaped, and kill -0 still
// succeeds on a zombie, so `jobs` reaps finished children and /proc (where it exists) tells a
// zombie apart from a live process.
//
// The wrapper may run as root (through pkexec) while its session directory belongs to the user,
// whose processes could swap any name in it for a link. So it refuses a session directory that
// is not a real directory of the calling user with mode 0700, and it never creates or writes a
// file there: the engine's output goes to the standard output and error the app opened, and with
// PRIV set (raised rights) the configuration comes on standard input and the state file lives in
// a directory the wrapper makes for itself, which nobody else can change and which it removes
// when it ends. It only reads the control file by name, and only when it is a plain file.
const char kPosixBody[] = R"sh(umask 077
set -f
trap '' INT HUP
STOPREQ=
trap 'STOPREQ=1' TERM
refuse() { printf 'zelvo wrapper: %s\n' "$1" >&2; exit 3; }
DIR=${CTRL%/*}
[ -n "$DIR" ] && [ ! -L "$DIR" ] && [ -d "$DIR" ] || refuse "the session directory is missing or a link"
set -- $(ls -ldn "$DIR")
case $1 in drwx------|drwx------.) ;; *) refuse "the session directory is not private (mode 0700)" ;; esac
[ "$3" = "$OWNER" ] || refuse "the session directory does not belong to the calling user"
[ -z "${PKEXEC_UID-}" ] || [ "$PKEXEC_UID" = "$OWNER" ] || refuse "the session directory does not belong to the calling user"
if [ -n "$PRIV" ]; then
  case $PRIV in /tmp/zelvo-priv-*) ;; *) refuse "unexpected private directory" ;; esac
  mkdir -m 0711 "$PRIV" 2>/dev/null || refuse "cannot create a private directory"
  STATE="$PRIV/state"
  cat > "$PRIV/config.json" || { rm -rf "$PRIV"; refuse "cannot read the configuration"; }
  CFG="$PRIV/config.json"
else
  STATE="$CTRL.state"
  [ -L "$STATE" ] && refuse "the state file is a link"
fi
set_state() {
  if [ -n "$PRIV" ]; then
    (umask 022; printf '%s\n' "$1" > "$STATE") 2>/dev/null
  else
    [ -L "$STATE" ] || printf '%s\n' "$1" > "$STATE" 2>/dev/null
  fi
}
gone() {
  jobs >/dev/null 2>&1
  kill -0 "$1" 2>/dev/null || return 0
  if [ -r "/proc/$1/stat" ]; then
    s=
    { read -r s < "/proc/$1/stat"; } 2>/dev/null || [ -n "$s" ] || return 0
    s=${s##*) }
    [ "${s%% *}" = Z ] && return 0
  fi
  return 1
}
set_state stopped
# Should this wrapper be killed, the engine is sent TERM by the kernel (a parent-death signal,
# where setpriv can set one) instead of running on with nobody to stop it.
PD=
for s in /usr/bin/setpriv /bin/setpriv; do
  if [ -x "$s" ] && "$s" --pdeathsig TERM true 2>/dev/null; then PD=$s; break; fi
done
if [ -n "$PD" ]; then
  "$PD" --pdeathsig TERM -- "$SB" run -c "$CFG" </dev/null &
else
  "$SB" run -c "$CFG" </dev/null &
fi
P=$!
set_state running
while ! gone "$P"; do
  [ -n "$STOPREQ" ] && break
  [ -e "$CTRL" ] || break
  c=
  if [ -f "$CTRL" ] && [ ! -L "$CTRL" ]; then { read -r c < "$CTRL"; } 2>/dev/null; fi
  [ "$c" = stop ] && break
  gone "$APPPID" && break
  sleep 0.25
done
if ! gone "$P"; then
  # Ask first, force only as a last resort: the engine undoes its routes only when it is
  # allowed to shut down by itself.
  i=0
  if kill -TERM "$P" 2>/dev/null; then
    while [ "$i" -lt 40 ] && ! gone "$P"; do sleep 0.25; i=$((i + 1)); done
  fi
  if ! gone "$P"; then
    kill -KILL "$P" 2>/dev/null
    i=0
    while [ "$i" -lt 12 ] && ! gone "$P"; do sleep 0.25; i=$((i + 1)); done
  fi
fi
set_state stopped
# Nothing of the session stays behind in the private directory, the configuration included;
# without a state file the app reads the engine as stopped.
[ -n "$PRIV" ] && rm -rf "$PRIV"
exit 0
)sh";

QString quotedWith(const QString &value, const QString &innerQuote)
{
    QString out = value;
    out.replace(QLatin1Char('\''), innerQuote);
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString header(std::initializer_list<std::pair<const char *, const QString *>> lines, const QString &prefix,
               QString (*quote)(const QString &))
{
    QString text;
    for (const auto &[name, value] : lines)
        text += prefix + QLatin1String(name) + (prefix.isEmpty() ? QStringLiteral("=") : QStringLiteral(" = ")) +
                quote(*value) + QLatin1Char('\n');
    return text;
}

} // namespace

QString powerShellQuoted(const QString &value)
{
    // PowerShell ends a single-quoted string at U+2018..U+201B as well as at the ASCII quote, and
    // takes any of them doubled as that character: each is doubled.
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : value) {
        out += c;
        if (c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B))
            out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString shellQuoted(const QString &value) { return quotedWith(value, QStringLiteral("'\\''")); }

QString windowsWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                             const QString &appPid, const QString &log)
{
    return header({{"SB", &engine}, {"CFG", &config}, {"CTRL", &ctrl}, {"APPPID", &appPid}, {"LOG", &log}},
                  QStringLiteral("$"), powerShellQuoted) +
           QString::fromUtf8(kWindowsBody);
}

QByteArray windowsWrapperFile(const QString &engine, const QString &config, const QString &ctrl,
                              const QString &appPid, const QString &log)
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + windowsWrapperScript(engine, config, ctrl, appPid, log).toUtf8();
}

QString posixWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                           const QString &appPid, const QString &owner, const QString &privateDir)
{
    return QStringLiteral("#!/bin/sh\n") +
           header({{"SB", &engine}, {"CFG", &config}, {"CTRL", &ctrl}, {"APPPID", &appPid}, {"OWNER", &owner},
                   {"PRIV", &privateDir}},
                  QString(), shellQuoted) +
           QString::fromUtf8(kPosixBody);
}

} // namespace zelvo
