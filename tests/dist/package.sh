#!/bin/sh
# make package's Debian package, built by cpack from this build, holds the
# programs and the desktop files, declares the libraries dpkg-shlibdeps finds,
# and its tessaly-cli starts from a scratch root it is unpacked into.
set -eu
rm -rf "$TESSALY_SCRATCH"
mkdir -p "$TESSALY_SCRATCH"
cd "$TESSALY_SCRATCH"

fail() {
    echo "FAIL: $*"
    exit 1
}

cpack --config "$TESSALY_BUILD/CPackConfig.cmake" -B "$TESSALY_SCRATCH/out" >cpack.log 2>&1 || {
    cat cpack.log
    fail "cpack did not build the package"
}
deb=$(find out -maxdepth 1 -name 'tessaly_*.deb')
[ -n "$deb" ] || fail "no tessaly_*.deb in $(ls out)"
case $deb in
    *"tessaly_${TESSALY_VERSION}_"*) ;;
    *) fail "$deb is not version $TESSALY_VERSION" ;;
esac

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt5core5a libqt5widgets5 libexiv2 libopencv-core libtiff libc6 \
               libqt5svg5 qt5-image-formats-plugins; do
    echo "$depends" | grep -q "$library" || fail "Depends does not name $library: $depends"
done

dpkg-deb -c "$deb" >contents.txt
for file in ./usr/bin/tessaly ./usr/bin/tessaly-cli \
            "./usr/share/applications/$TESSALY_APP_ID.desktop" \
            "./usr/share/metainfo/$TESSALY_APP_ID.metainfo.xml" \
            "./usr/share/icons/hicolor/scalable/apps/$TESSALY_APP_ID.svg" \
            "./usr/share/icons/hicolor/48x48/apps/$TESSALY_APP_ID.png"; do
    grep -q " $file\$" contents.txt || fail "the package lacks $file"
done

dpkg -x "$deb" root
version=$(root/usr/bin/tessaly-cli --version) || fail "tessaly-cli from the package does not start"
[ "$version" = "tessaly-cli $TESSALY_VERSION" ] || fail "tessaly-cli --version says \"$version\""

cd /
rm -rf "$TESSALY_SCRATCH"
