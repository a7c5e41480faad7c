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

# The npm packages the tests use (the Khronos glTF validator), in
# build/npm/. Debian's nodejs may come without npm; as root its npm package
# is installed then, otherwise the line to run is printed.
validator_version="2.0.0-dev.3.10"
validator_dir="$repo_root/build/npm/node_modules/gltf-validator"
ensure_npm_packages() {
    local installed
    installed="$(cd "$validator_dir" 2>/dev/null && node -p 'require("./package.json").version' 2>/dev/null || true)"
    [ "$installed" = "$validator_version" ] && return 0
    if ! command -v npm >/dev/null 2>&1; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "npm not found. Run this, then try again:" >&2
            echo "sudo apt-get install -y npm" >&2
            exit 1
        fi
        DEBIAN_FRONTEND=noninteractive apt-get install -y npm
    fi
    echo "Installing gltf-validator@$validator_version into build/npm/"
    npm install --prefix "$repo_root/build/npm" --no-audit --no-fund --save-exact "gltf-validator@$validator_version"
}
