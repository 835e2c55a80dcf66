# Sourced by the run and screenshot scripts: points the XDG folders at a fresh throw-away
# profile whose settings turn demo mode on (the developer option's key) and skip the first-run
# page, so Quorrel opens on its demo vault at once. The profile is removed when the shell exits.
demo_profile=$(mktemp -d "${TMPDIR:-/tmp}/quorrel-demo-XXXXXX")
trap 'rm -rf "$demo_profile"' EXIT
export XDG_CONFIG_HOME="$demo_profile/config"
export XDG_DATA_HOME="$demo_profile/data"
export XDG_CACHE_HOME="$demo_profile/cache"
export XDG_STATE_HOME="$demo_profile/state"
mkdir -p "$XDG_CONFIG_HOME/com.pellwick.quorrel" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
cat > "$XDG_CONFIG_HOME/com.pellwick.quorrel/defaults.json" <<'JSON'
{
    "demoModeEnabled": { "bool": true },
    "qrl.firstRunComplete": { "bool": true }
}
JSON
