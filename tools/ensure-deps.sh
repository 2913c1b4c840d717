#!/usr/bin/env bash
# Installs whatever the build, the app and the tests need and is missing (Debian 12, as root).
# Sourced by ./run and ./test.
set -euo pipefail

QUORVELLO_APT_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config brotli clang-format
  libgtest-dev libgmock-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libbrotli-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev
  # text recognition: the engine, its models (packed into the asset table) and the command the
  # tests and the benchmark compare with
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr
  libcurl4-openssl-dev libssl-dev libpugixml-dev libgumbo-dev zlib1g-dev
  # PDF: reading (poppler core API, its character maps, the standard-font substitutes), rendering,
  # and our own PDF writer on pango, cairo and librsvg
  libpoppler-private-dev libpoppler-glib-dev poppler-data fonts-urw-base35
  libpango1.0-dev libcairo2-dev librsvg2-dev
  # the checkers the PDF tests run on our PDFs and PNG pages
  qpdf pngcheck
  # the package and its checks; the signing tool of the update tests
  dpkg-dev lintian desktop-file-utils appstream minisign
  # interop peers of the tests
  zip unzip poppler-utils pandoc openssl curl
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  # running without a display, and the end-to-end tests
  xvfb xauth dbus webkit2gtk-driver python3-selenium python3-pytest python3-xlib cmark-gfm
  # the stand-in file manager of the output-file tests (GDBus from Python)
  python3-gi
  # pictures of text drawn by the image-import tests
  python3-cairo fonts-dejavu-core
)

ensure_apt_packages() {
  local missing=()
  for package in "${QUORVELLO_APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

ensure_node_modules() {
  # npm ci only when the lock file changed since the last install.
  local stamp=node_modules/.quorvello-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json "$stamp"
  fi
}

# build_quorvello [TARGET...]: configures the build and builds the named targets, or everything
# (tests, benchmarks, the package's files) when none is named.
build_quorvello() {
  local build_dir=${QUORVELLO_BUILD_DIR:-build}
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${QUORVELLO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
  if (($#)); then
    cmake --build "$build_dir" --target "$@"
  else
    cmake --build "$build_dir"
  fi
}

ensure_apt_packages
ensure_node_modules
