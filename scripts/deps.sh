#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ git          # the build
  clang libclang-rt-14-dev           # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev          # unit and end-to-end tests
  libbenchmark-dev                   # in-process benchmarks
  nlohmann-json3-dev                 # JSON values and writing
  libsimdjson-dev                    # fast JSON parsing of request lines
  libicu-dev                         # Unicode text rules, time zones, calendars
  libsqlite3-dev                     # the Messages store
  libjpeg62-turbo-dev                # JPEG encoding of captured frames (libjpeg-turbo)
  libtesseract-dev tesseract-ocr-eng # text recognition in frames (Tesseract, English data)
  libfreetype-dev                    # printed text in the simulated frames (with fonts-dejavu-core)
  jq                                 # the demo prints what the helpers recorded in the world
  clang-format clang-tidy            # the format and lint checks (scripts/format.sh, scripts/tidy.sh)
  # desk-helper on a Linux desktop, and its headless desktop suite
  pkg-config libdbus-1-dev libxcb1-dev libxcb-res0-dev libatspi2.0-dev   # D-Bus, X11, AT-SPI roles
  xvfb dbus-daemon openbox at-spi2-core fonts-dejavu-core                # the headless desktop
  libgtk-3-dev                                                           # the GTK test application
  libxcb-shm0-dev libtesseract-dev tesseract-ocr-eng                     # the live window: capture, recognition
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
