# Shared by scripts/run and scripts/test: installs what is missing, builds.

VEXMOOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build, the tests and the program need.
VEXMOOR_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libfontconfig-dev
  libcurl4-openssl-dev libpcre2-dev libsimdjson-dev
  ca-certificates openssl libssl-dev zlib1g-dev
  libsqlite3-dev qt6-charts-dev libqt6opengl6-dev
  postgresql libpq-dev # a team's history; the tests start a server of their own
  qt6-translations-l10n # Qt's own dialogs and menus in the locale's language
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-noto-color-emoji fonts-hanazono xdg-utils
  dbus-daemon dbus-bin # desktop notification tests: a private session bus, dbus-send
  xvfb xauth xdotool
  at-spi2-core # the accessibility test: the program's tree on an accessibility bus
  desktop-file-utils lintian dpkg-dev file
  systemd # systemd-analyze verify on the collector's user unit
  openbox xcompmgr # bench_idle: minimizing needs a window manager; the compositor rows
)

ensure_packages() {
  local missing=() pkg
  for pkg in "${VEXMOOR_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1
  shift
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  cmake -S "$VEXMOOR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXMOOR_WERROR=$werror "$@" >/dev/null
}

# build_targets DIR [targets...]   (no targets: everything)
build_targets() {
  local dir=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
}
