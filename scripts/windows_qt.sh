# The Qt of the Windows build: qtbase from Debian's own qt6-base source, cross-compiled with
# MinGW-w64, and the SQLite of its SQL driver from Debian's sqlite3 source. Built once into a cache
# outside the clone and reused while its recipe (the functions of this file, the toolchain file and
# the versions of the sources and the compiler) is unchanged. Sourced by scripts/windows, not run.

# The cache: CUEMORA_WINDOWS_CACHE when set, else /var/cache/cuemora-windows for root, else
# ~/.cache/cuemora-windows. It outlives any clone, so a clean clone does not build Qt again.
cuemora_windows_cache() {
    if [ -n "${CUEMORA_WINDOWS_CACHE:-}" ]; then
        echo "$CUEMORA_WINDOWS_CACHE"
    elif [ "$(id -u)" -eq 0 ]; then
        echo /var/cache/cuemora-windows
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/cuemora-windows"
    fi
}

# The version of a Debian package that is installed (the host tools of the Windows Qt are the
# installed Linux Qt's, so the source must be exactly that version).
cuemora_installed_version() {
    dpkg-query -W -f='${Version}' "$1"
}

# apt-get source needs deb-src entries. When the machine has none, this adds them for the archive
# it already uses (the URIs and suites of its deb entries), then reads the lists once more.
cuemora_enable_deb_src() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
        return 0
    fi
    local list=/etc/apt/sources.list.d/cuemora-deb-src.sources
    echo "Adding deb-src entries of this machine's archive: $list"
    local tmp
    tmp=$(mktemp)
    {
        echo "# Debian's source packages of the archive this machine uses (scripts/windows)."
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && [ "$f" != "$list" ] || continue
            # deb822 entries: each stanza of Types: deb becomes a deb-src stanza.
            awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /deb\.debian\.org|debian/ {
                     sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
        done
        if [ -f /etc/apt/sources.list ]; then
            # One-line entries become deb822 stanzas as well.
            awk '$1 == "deb" { opts=""; i=2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                     uri=$i; suite=$(i+1); comps=""; for (j=i+2; j<=NF; j++) comps=comps" "$j
                     printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n\n", uri, suite, comps }' \
                /etc/apt/sources.list
        fi
    } >"$tmp"
    cuemora_as_root install -m 644 "$tmp" "$list"
    rm -f "$tmp"
    cuemora_as_root apt-get update -qq
}

# The toolchain file Qt and Cuemora are built with.
cuemora_windows_toolchain() {
    echo "$CUEMORA_ROOT/resources/windows/mingw-w64-x86_64.cmake"
}

# SQLite for MinGW: Debian's source is SQLite's whole tree, so the one-file amalgamation is made on
# this machine first (its generators are native programs and Tcl scripts), then compiled for
# Windows into a static library that Qt's SQLite driver links into itself.
cuemora_windows_build_sqlite() {
    local src=$1 out=$2
    (
        cd "$src"
        mkdir -p native
        cd native
        [ -f Makefile ] || ../configure --disable-tcl --disable-readline >/dev/null
        make -s sqlite3.c sqlite3.h >/dev/null
        mkdir -p "$out/include" "$out/lib"
        # Qt's own bundled SQLite is compiled with about these options.
        x86_64-w64-mingw32-gcc-posix -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=1 \
            -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_COMPLETE \
            -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_JSON1
        rm -f "$out/lib/libsqlite3.a"
        x86_64-w64-mingw32-ar rcs "$out/lib/libsqlite3.a" sqlite3.o
        cp sqlite3.h sqlite3ext.h "$out/include/" 2>/dev/null || cp sqlite3.h "$out/include/"
    )
}

# The configure options of qtbase: only the modules the program and its tests use (Core, Gui,
# Widgets, PrintSupport, Test, Sql with SQLite, and Network for the local socket that brings a
# running program forward and for the password hashing), none of OpenGL, D-Bus, examples or Qt's
# own tests. Debian's source leaves out 3rdparty/wintab (hence no tablet events) and 3rdparty/sqlite
# (hence the SQLite above); without OpenGL the Windows platform plugin must not choose a GL at run
# time (dynamicgl). Nor what the program never asks of Qt, which also keeps the build within the
# time CI has: TLS, HTTP and DNS lookups (no network but the local socket), TUIO touch, JPEG and GIF
# (the register's pictures are bitmaps, read by the program itself). Direct2D and FreeType stay: Qt
# builds its DirectWrite font engine, which the Windows print engine needs, only with Direct2D, and
# the offscreen platform that the tests run on only with FreeType.
cuemora_windows_qt_options() {
    local prefix=$1 sqlite=$2
    printf '%s\n' \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF \
        -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_opengl=OFF \
        -DFEATURE_dynamicgl=OFF \
        -DFEATURE_dbus=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF \
        -DFEATURE_openssl=OFF \
        -DFEATURE_ssl=OFF \
        -DFEATURE_schannel=OFF \
        -DFEATURE_http=OFF \
        -DFEATURE_dnslookup=OFF \
        -DFEATURE_tuiotouch=OFF \
        -DFEATURE_jpeg=OFF \
        -DFEATURE_gif=OFF \
        -DFEATURE_sql=ON \
        -DFEATURE_sql_sqlite=ON \
        -DFEATURE_system_sqlite=ON \
        -DFEATURE_sql_odbc=OFF \
        -DFEATURE_sql_psql=OFF \
        -DFEATURE_sql_mysql=OFF \
        -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF \
        -DSQLite3_INCLUDE_DIR="$sqlite/include" \
        -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a"
}

# The cache key: what decides the built Qt (its options, its SQLite, the toolchain and the
# versions of the sources and the compiler), not how the build is run.
cuemora_windows_qt_key() {
    {
        declare -f cuemora_windows_build_sqlite cuemora_windows_qt_options
        cat "$(cuemora_windows_toolchain)"
        cuemora_installed_version qt6-base-dev
        apt-cache policy sqlite3 | awk '/Candidate:/ { print $2 }'
        x86_64-w64-mingw32-g++-posix --version | head -n 1
    } | sha256sum | cut -c1-16
}

# Builds qtbase for Windows into PREFIX, its sources and build tree in WORK, for the recipe KEY. Low priority and at
# most two jobs: other builds share this machine.
cuemora_windows_build_qt_into() {
    local prefix=$1 work=$2 key=$3
    local qt_version sqlite_version
    qt_version=$(cuemora_installed_version qt6-base-dev)
    sqlite_version=$(apt-cache policy sqlite3 | awk '/Candidate:/ { print $2 }')
    mkdir -p "$work/src" "$prefix"
    cp "$(cuemora_windows_toolchain)" "$prefix/mingw-w64-x86_64.cmake"
    cd "$work/src" || return 1
    if [ ! -d "qtbase-$qt_version" ]; then
        rm -rf qt6-base-*/
        apt-get source -qq "qt6-base=$qt_version" && mv qt6-base-*/ "qtbase-$qt_version" || return 1
    fi
    if [ ! -d "sqlite-$sqlite_version" ]; then
        rm -rf sqlite3-*/
        apt-get source -qq "sqlite3=$sqlite_version" && mv sqlite3-*/ "sqlite-$sqlite_version" || return 1
    fi
    # Every step checked here: this runs where `set -e` does not hold (the caller tests its status).
    nice -n 19 bash -ec "$(declare -f cuemora_windows_build_sqlite); cuemora_windows_build_sqlite \\
        '$work/src/sqlite-$sqlite_version' '$prefix/sqlite'" || return 1
    local options
    mapfile -t options < <(cuemora_windows_qt_options "$prefix" "$prefix/sqlite")
    # A build tree of the same recipe, left by a build that was cut short, is taken up where it
    # stopped; one of another recipe starts afresh.
    if [ "$(cat "$work/build/.recipe" 2>/dev/null)" != "$key" ]; then
        rm -rf "$work/build"
    fi
    nice -n 19 cmake -S "qtbase-$qt_version" -B "$work/build" -G Ninja "${options[@]}" || return 1
    echo "$key" >"$work/build/.recipe"
    nice -n 19 cmake --build "$work/build" --parallel "${CUEMORA_WINDOWS_QT_JOBS:-2}" || return 1
    cmake --install "$work/build" >/dev/null || return 1
}

# The notices that ship with the Windows Qt (into PREFIX/licenses): those of the libraries inside
# qtbase, each folder of src/3rdparty with its licence files and attribution, Debian's copyright
# file of qt6-base (which names every file's terms), SQLite's. Taken from the sources in WORK/src.
cuemora_windows_qt_licenses() {
    local prefix=$1 work=$2
    local qtsrc sqlitesrc dir name f
    qtsrc=$(ls -d "$work"/src/qtbase-*/ | head -n 1)
    sqlitesrc=$(ls -d "$work"/src/sqlite-*/ | head -n 1)
    rm -rf "$prefix/licenses"
    mkdir -p "$prefix/licenses/qt-3rdparty"
    for dir in "$qtsrc"src/3rdparty/*/; do
        name=$(basename "$dir")
        for f in "$dir"*; do
            case "$(basename "$f")" in
                *LICENSE* | *LICENCE* | COPYING* | *-license.txt | qt_attribution.json)
                    mkdir -p "$prefix/licenses/qt-3rdparty/$name"
                    cp "$f" "$prefix/licenses/qt-3rdparty/$name/$(basename "$f").txt"
                    ;;
            esac
        done
    done
    cp "$qtsrc/debian/copyright" "$prefix/licenses/qt-3rdparty/debian-qt6-base-copyright.txt"
    { cat "$sqlitesrc/LICENSE.md"; echo; cat "$sqlitesrc/debian/copyright"; } >"$prefix/licenses/sqlite.txt"
}

# cuemora_windows_qt: prints the prefix of the Windows Qt (CACHE/qt), building it first when the
# cache does not hold one made by the same recipe (CACHE/qt/.recipe names it). The build's log is
# CACHE/qt.log. The prefix does not move: Qt's installed tools and CMake files name it.
cuemora_windows_qt() {
    local cache key prefix work
    cache=$(cuemora_windows_cache)
    key=$(cuemora_windows_qt_key)
    prefix=$cache/qt
    work=$cache/work
    if [ -f "$prefix/.recipe" ] && [ "$(cat "$prefix/.recipe")" = "$key" ]; then
        [ -f "$prefix/licenses/sqlite.txt" ] || cuemora_windows_qt_licenses "$prefix" "$work"
        echo "$prefix"
        return 0
    fi
    cuemora_enable_deb_src
    mkdir -p "$cache"
    rm -rf "$prefix"
    echo "Building Qt for Windows into $prefix (log: $cache/qt.log); this takes a while" >&2
    local start=$SECONDS
    if ! (cuemora_windows_build_qt_into "$prefix" "$work" "$key") >"$cache/qt.log" 2>&1; then
        tail -n 40 "$cache/qt.log" >&2
        echo "The Windows Qt did not build; its log: $cache/qt.log" >&2
        return 1
    fi
    echo "Qt for Windows built in $((SECONDS - start)) s" >&2
    cuemora_windows_qt_licenses "$prefix" "$work"
    echo "$key" >"$prefix/.recipe"
    # The build tree is not needed once installed; the sources stay for a later recipe.
    rm -rf "$work/build"
    echo "$prefix"
}

# --- PostgreSQL's client library and Qt's driver for it ------------------------------------------
#
# A counter of a room server, and cuemora-grid's import, export and chain commands, reach the server
# through Qt's QPSQL driver, which loads libpq. Both are built here, after Qt and beside it in the
# cache: libpq alone from Debian's postgresql-15 source, cross-compiled with the same MinGW-w64, then
# qtbase's sql_psql plugin as a project of its own against the Qt above (qtbase's own recipe stays as
# it is, so a cached Qt is not built again for the driver). libpq is built without OpenSSL (Debian
# serves no source of it that builds here in CI's time): its connections are not encrypted, its
# passwords cross by SCRAM (never in clear). libpq.dll goes into the Qt's bin, qsqlpsql.dll into its
# plugins/sqldrivers, where the packages of scripts/windows take them from.

# The newest version of postgresql-15 whose source the archive serves, fetched into WORK/src
# (postgresql-VERSION); prints the version. A version listed whose files the archive no longer
# serves (a security update's, on some mirrors) is passed over for the one before it.
cuemora_windows_fetch_postgresql() {
    local src=$1 version
    mkdir -p "$src"
    for version in $(apt-cache showsrc postgresql-15 | awk '/^Version:/ { print $2 }' | sort -rV | uniq); do
        if [ -d "$src/postgresql-$version" ]; then
            echo "$version"
            return 0
        fi
        if (cd "$src" && rm -rf postgresql-15-*/ && apt-get source -qq "postgresql-15=$version" >/dev/null 2>&1); then
            (cd "$src" && mv postgresql-15-*/ "postgresql-$version") || return 1
            echo "$version"
            return 0
        fi
        echo "postgresql-15 $version: the archive does not serve its source, trying the one before" >&2
    done
    return 1
}

# libpq for MinGW from the source in SRC, into OUT (bin/libpq.dll, lib/libpq.dll.a, include/): the
# configure of the whole tree for the host x86_64-w64-mingw32 with nothing optional, then the
# client library and the two small libraries it links (src/common, src/port), nothing else.
cuemora_windows_build_libpq() {
    local src=$1 out=$2
    (
        set -e
        mkdir -p "$src/mingw"
        cd "$src/mingw"
        [ -f GNUmakefile ] || ../configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
            --without-readline --without-zlib --without-icu --without-openssl --without-gssapi --without-ldap \
            --disable-nls --prefix="$out" >/dev/null
        make -s -j"${CUEMORA_WINDOWS_QT_JOBS:-2}" -C src/interfaces/libpq >/dev/null
        mkdir -p "$out/bin" "$out/lib" "$out/include"
        cp src/interfaces/libpq/libpq.dll "$out/bin/"
        # libpq.a is the DLL's import library here (with the few helpers libpq's makefile adds to it).
        cp src/interfaces/libpq/libpq.a "$out/lib/libpq.dll.a"
        cp ../src/interfaces/libpq/libpq-fe.h ../src/interfaces/libpq/libpq-events.h \
            ../src/include/postgres_ext.h src/include/pg_config_ext.h src/include/pg_config.h "$out/include/"
    )
}

# qtbase's sql_psql plugin alone, against the Windows Qt in PREFIX and the libpq in PQ, from the
# qtbase source in QTSRC; installed into PREFIX/plugins/sqldrivers.
cuemora_windows_build_psql_plugin() {
    local prefix=$1 pq=$2 qtsrc=$3 work=$4
    rm -rf "$work"
    cmake -S "$qtsrc/src/plugins/sqldrivers" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
        -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF \
        -DPostgreSQL_INCLUDE_DIR="$pq/include" -DPostgreSQL_TYPE_INCLUDE_DIR="$pq/include" \
        -DPostgreSQL_LIBRARY="$pq/lib/libpq.dll.a" || return 1
    cmake --build "$work" --parallel "${CUEMORA_WINDOWS_QT_JOBS:-2}" || return 1
    cmake --install "$work" >/dev/null || return 1
    [ -f "$prefix/plugins/sqldrivers/qsqlpsql.dll" ]
}

# The recipe of the driver (the functions above, the version of the source, the compiler and the
# Qt it is built against).
cuemora_windows_psql_key() {
    local version=$1 qtkey=$2
    {
        declare -f cuemora_windows_build_libpq cuemora_windows_build_psql_plugin
        echo "$version $qtkey"
        x86_64-w64-mingw32-gcc-posix --version | head -n 1
    } | sha256sum | cut -c1-16
}

# cuemora_windows_psql PREFIX: libpq.dll and qsqlpsql.dll in the Windows Qt at PREFIX (built when
# PREFIX/.psql-recipe does not name the same recipe), with libpq's licence in PREFIX/licenses. The
# log is CACHE/psql.log.
cuemora_windows_psql() {
    local prefix=$1 cache work version key qtsrc
    cache=$(cuemora_windows_cache)
    work=$cache/work
    cuemora_enable_deb_src
    version=$(cuemora_windows_fetch_postgresql "$work/src") || {
        echo "No postgresql-15 source could be fetched" >&2
        return 1
    }
    key=$(cuemora_windows_psql_key "$version" "$(cat "$prefix/.recipe")")
    if [ "$(cat "$prefix/.psql-recipe" 2>/dev/null)" = "$key" ] && [ -f "$prefix/bin/libpq.dll" ] &&
        [ -f "$prefix/plugins/sqldrivers/qsqlpsql.dll" ]; then
        return 0
    fi
    echo "Building libpq $version and Qt's PostgreSQL driver for Windows (log: $cache/psql.log)" >&2
    qtsrc=$(ls -d "$work"/src/qtbase-*/ | head -n 1)
    local start=$SECONDS
    if ! (
        nice -n 19 bash -ec "$(declare -f cuemora_windows_build_libpq); cuemora_windows_build_libpq \\
            '$work/src/postgresql-$version' '$work/libpq'" &&
            cp "$work/libpq/bin/libpq.dll" "$prefix/bin/" &&
            nice -n 19 bash -ec "$(declare -f cuemora_windows_build_psql_plugin); cuemora_windows_build_psql_plugin \\
                '$prefix' '$work/libpq' '$qtsrc' '$work/psql-build'"
    ) >"$cache/psql.log" 2>&1; then
        tail -n 40 "$cache/psql.log" >&2
        echo "libpq or the PostgreSQL driver did not build; the log: $cache/psql.log" >&2
        return 1
    fi
    mkdir -p "$prefix/licenses"
    {
        cat "$work/src/postgresql-$version/COPYRIGHT"
        echo
        cat "$work/src/postgresql-$version/debian/copyright"
    } >"$prefix/licenses/postgresql.txt"
    echo "$version" >"$prefix/.psql-version"
    echo "$key" >"$prefix/.psql-recipe"
    echo "libpq $version and the PostgreSQL driver built in $((SECONDS - start)) s" >&2
}
