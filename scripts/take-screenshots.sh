#!/usr/bin/env bash
# Takes the pictures in docs/screenshots/ of Quorrel over its demo vault, on a virtual X
# display with a private session bus: the main window, the quick-add panel where the build
# can show it, and both settings tabs; then, in a first-run profile without Obsidian, the
# onboarding's first step and the permission sheet.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QRL_SCREENSHOT_SESSION:-}" ]; then
    scripts/setup.sh
    cmake --preset release
    cmake --build --preset release --target quorrel
    export QRL_SCREENSHOT_SESSION=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

# shellcheck source=scripts/demo-profile.sh
source scripts/demo-profile.sh
export XDG_RUNTIME_DIR="$demo_profile/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
out=docs/screenshots
mkdir -p "$out"
quorrel=build/release/src/shell/quorrel

"$quorrel" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$demo_profile"' EXIT

window_named() {
    # Waits up to 20 s for a visible window with exactly that title.
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    echo "no window named '$1' appeared" >&2
    return 1
}

shoot() {
    # Lets the window finish its first scan and drawing, then saves it.
    sleep "${3:-3}"
    import -window "$1" "$out/$2"
    echo "wrote $out/$2"
}

shoot "$(window_named Quorrel)" main-window.png

if "$quorrel" --help | grep -q -- '--quick-add'; then
    "$quorrel" --quick-add
    if panel=$(window_named 'Quick Add'); then
        shoot "$panel" quick-add.png
    else
        echo "the running build showed no quick-add panel: no picture of it" >&2
    fi
else
    echo "this build has no quick-add panel yet: no picture of it" >&2
fi

press() {
    # Focuses the window (there is no window manager to activate it) and types the keys.
    xdotool windowfocus --sync "$1"
    xdotool key "${@:2}"
}

# The settings window over the demo vault: General, then (Ctrl+Tab) Vault.
if panel=$(xdotool search --onlyvisible --name '^Quick Add$' 2>/dev/null | head -n 1); then
    [ -n "$panel" ] && press "$panel" Escape
fi
press "$(window_named Quorrel)" ctrl+comma
settings=$(window_named Settings)
shoot "$settings" settings-general.png 1
press "$settings" ctrl+Tab
shoot "$settings" settings-vault.png 1

# A first run on a machine without Obsidian: the onboarding comes first; closing it lets the
# permission sheet follow.
kill "$pid"
wait "$pid" 2>/dev/null || true
first_run_home="$demo_profile/home"
mkdir -p "$first_run_home/.config/com.pellwick.quorrel"
echo '{}' > "$first_run_home/.config/com.pellwick.quorrel/defaults.json"
HOME="$first_run_home" XDG_CONFIG_HOME="$first_run_home/.config" "$quorrel" &
pid=$!
onboarding=$(window_named 'Welcome to Quorrel')
shoot "$onboarding" onboarding-welcome.png 1
press "$onboarding" Escape
shoot "$(window_named 'Permissions Required')" permission-sheet.png 1
