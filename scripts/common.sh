# Shared by scripts/test and scripts/run; sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Installs the packages of scripts/packages.txt that are missing. As root it
# uses apt-get; otherwise it stops with the exact line to run.
ensure_packages() {
    local wanted=() missing=() name
    while read -r name; do
        name="${name%%#*}"
        name="${name//[[:space:]]/}"
        [ -n "$name" ] && wanted+=("$name")
    done <"$repo_root/scripts/packages.txt"
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "dpkg-query not found: this script expects Debian 12; install: ${wanted[*]}" >&2
        exit 1
    fi
    for name in "${wanted[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$name")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run this, then try again:" >&2
        echo "sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y "${missing[@]}"
}

# configure_and_build DIR COMPILER [cmake options...]
# The compiler is only chosen when DIR is configured for the first time.
configure_and_build() {
    local dir="$1" compiler="$2"
    shift 2
    CXX="$compiler" cmake -S "$repo_root" -B "$repo_root/$dir" "$@"
    cmake --build "$repo_root/$dir" -j "$jobs"
}
