#!/usr/bin/env bash
# Draws the kept captures from board.html with headless Chromium. Run by hand when a case is added;
# the PNG files are kept so that the tests need no browser.
set -euo pipefail
cd "$(dirname "$0")"
A=BPPTBBBBBBBBPBPPPPPPPBTBPPBBPTPBBBBBBPPPPPPPBPTTBPBB
B=PBBPPPTPBBBBBBBBBBPPBPBTBPPPPPPPPPBBPTBPBPBPPBB
C=BBPTPPBBBBBBBBPPBPTBPBBPPPBPTTPBBBBBBBPPBP
shot() { # name width height hash
    local profile
    profile=$(mktemp -d)
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$profile" \
        --window-size=1600,900 --virtual-time-budget=2000 --screenshot="$PWD/$1.png" \
        "file://$PWD/board.html#width=$2&height=$3&$4" >/dev/null 2>&1
    rm -rf "$profile"
    # A small headless window does not show its whole page, so the capture is cut to the board afterwards.
    convert "$1.png" -crop "$2x$3+0+0" +repage -strip "$1.png"
}
shot rings_14_grid 640 110 "dealt=$A&cell=14&grid=1"
shot discs_28_dark 1100 190 "dealt=$B&cell=28&mark=disc&colours=dark"
shot rings_40_grid 1400 260 "dealt=$C&cell=40&grid=1"
shot rings_20_jpeg 700 140 "dealt=$A&cell=20&noise=jpeg"
shot discs_17_dark_jpeg 620 122 "dealt=$C&cell=17&mark=disc&colours=dark&noise=jpeg&grid=1"
shot rings_24_glow 800 164 "dealt=$B&cell=24&newest=glow&grid=1"
shot bead_beside_road_24 1100 164 "dealt=$C&cell=24&bead=1&grid=1"
shot bead_alone_24 500 164 "dealt=$A&cell=24&board=bead"
shot derived_alone_28 700 190 "dealt=$A&cell=28&board=derived"
shot shapes_28 300 190 "cell=28&board=shapes"
