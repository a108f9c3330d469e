#!/usr/bin/env bash
# Install the Debian packages ZORVEK needs to build and run, if they are
# missing; further package names given as arguments are installed with them
# (scripts/test.sh passes those of the tests). Uses apt-get, as root or
# through sudo.
#   scripts/setup.sh [package ...]
set -euo pipefail

packages=(
  cmake make g++ pkg-config          # compiler and build
  libpng-dev                         # plot images
  libsdl2-dev                        # plot window
  console-setup-linux                # 8x16 console font for the plot texts
  libcli11-dev                       # zorvek-fit command line
  libtomlplusplus-dev                # zorvek-fit study files
  libnlopt-cxx-dev libnlopt-dev      # zorvek-fit local optimisation
  libboost-math-dev                  # F and chi-squared quantiles
  libcairo2-dev                      # publication plots (PNG and SVG)
  libkissfft-dev                     # FFT convolution of the exact whole-series runs (BSD-3-Clause)
  pybind11-dev python3-dev python3-numpy  # the Python module
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all required Debian packages are installed"
  exit 0
fi

echo "setup: installing Debian packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
