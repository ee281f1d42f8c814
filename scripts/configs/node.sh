# SPDX-License-Identifier: MIT
# node: the npm package in node/ (docs/node.md).  Its npm dependencies are
# installed from node/package-lock.json into the build tree; the addon, the
# .wasm and the page are built, and the package packed by node_pack as the
# release packs it.  The tarball is installed with npm install --offline
# where no compiler is on PATH, and its tests (node/test/, one case table
# from the Python model) run against that install on each back end, under
# this machine's Node.js and under Node.js 18, the oldest engines names; then
# a copy whose prebuild cannot load, which must fall back; tsd over the
# declarations; the page in headless chromium; and a second clone at
# another path, which must pack the same bytes; and the benchmark, once.
source "$repo_root/scripts/lib/node.sh"

config_packages() { echo "${node_packages[@]}" chromium; }

config_run() {
    local work=$build_root/node
    rm -rf "$work"
    mkdir -p "$work"
    local version
    version=$(node -p 'require(process.argv[1]).version' "$repo_root/node/package.json")

    log "node: npm ci into the build tree, the build, npm pack"
    node_dependencies "$work/deps"
    local modules=$work/deps/node_modules
    node_pack "$work/pack"
    local tarball=$work/pack/orvikcrypto-$version.tgz

    # No install script and nothing to compile: npm would otherwise run
    # node-gyp on a binding.gyp by itself.
    local listing
    listing=$(tar -tzf "$tarball")
    for member in package/prebuilds/linux-x64/orvikcrypto.node package/dist/orvikcrypto.wasm package/dist/browser.mjs \
        package/lib/index.cjs package/lib/index.mjs package/index.d.ts package/LICENSE package/README.md; do
        grep -qx "$member" <<<"$listing" || { echo "node: the tarball lacks $member" >&2; return 1; }
    done
    if grep -q 'binding.gyp' <<<"$listing"; then echo "node: the tarball holds a binding.gyp" >&2; return 1; fi
    tar -xzOf "$tarball" package/package.json | node -e '
        const scripts = JSON.parse(require("fs").readFileSync(0, "utf8")).scripts || {};
        const hooks = ["preinstall", "install", "postinstall", "prepare"].filter((name) => name in scripts);
        if (hooks.length) { console.error(`node: the package runs ${hooks} on install`); process.exit(1); }'

    log "node: npm install --offline ./orvikcrypto-$version.tgz, no compiler on PATH"
    local bare=$work/bare-path consumer=$work/consumer
    mkdir -p "$bare" "$consumer"
    local tool
    for tool in node npm sh; do ln -s "$(command -v "$tool")" "$bare/$tool"; done
    cp "$tarball" "$consumer/"
    (cd "$consumer" && echo '{ "name": "consumer", "private": true }' >package.json &&
        env PATH="$bare" npm install --offline --no-audit --no-fund --loglevel=error "./orvikcrypto-$version.tgz" >/dev/null)
    ln -s "$modules/playwright-core" "$consumer/node_modules/playwright-core"
    cp "$repo_root/node/test/"*.test.mjs "$consumer/"
    python3 "$repo_root/node/test/make_cases.py" "$work/cases.json"

    local backend
    for backend in native wasm; do
        log "node: node --test on the $backend back end"
        (cd "$consumer" && ORVIKCRYPTO_BACKEND=$backend ORVIKCRYPTO_NODE_CASES=$work/cases.json \
            node --openssl-legacy-provider --test orvikcrypto.test.mjs >"$work/test-$backend.tap") ||
            { cat "$work/test-$backend.tap"; return 1; }
        tail -n 8 "$work/test-$backend.tap" | grep -E '^# (pass|fail)' >&2
    done

    local node18
    node18=$(node_18 "$work/node-18")
    for backend in native wasm; do
        log "node: node --test on the $backend back end, under Node.js $("$node18" --version)"
        (cd "$consumer" && ORVIKCRYPTO_BACKEND=$backend ORVIKCRYPTO_NODE_CASES=$work/cases.json \
            "$node18" --openssl-legacy-provider --test orvikcrypto.test.mjs >"$work/test-$backend-18.tap") ||
            { cat "$work/test-$backend-18.tap"; return 1; }
    done

    log "node: a prebuild that cannot load falls back to WebAssembly"
    local broken=$work/broken
    mkdir -p "$broken/node_modules"
    cp -r "$consumer/node_modules/orvikcrypto" "$broken/node_modules/"
    echo 'not an ELF file' >"$broken/node_modules/orvikcrypto/prebuilds/linux-x64/orvikcrypto.node"
    local said
    said=$(cd "$broken" && node -e 'const o = require("orvikcrypto");
        process.stdout.write(o.backend + " " + o.crypto("attack at dawn", "secret").toString("hex"))')
    [ "$said" = "wasm $(cd "$consumer" && ORVIKCRYPTO_BACKEND=native node -e 'process.stdout.write(require("orvikcrypto").crypto("attack at dawn", "secret").toString("hex"))')" ] ||
        { echo "node: with a broken prebuild the package says: $said" >&2; return 1; }
    if (cd "$broken" && ORVIKCRYPTO_BACKEND=native node -e 'require("orvikcrypto")' 2>/dev/null); then
        echo "node: ORVIKCRYPTO_BACKEND=native fell back where the addon cannot load" >&2
        return 1
    fi

    log "node: tsd over index.d.ts"
    local tsd=$work/tsd
    mkdir -p "$tsd"
    cp "$repo_root/node/package.json" "$repo_root/node/index.d.ts" "$tsd/"
    cp -r "$repo_root/node/test-d" "$tsd/"
    ln -s "$modules" "$tsd/node_modules"
    (cd "$tsd" && node node_modules/tsd/dist/cli.js)

    log "node: the page in headless chromium"
    (cd "$consumer" && ORVIKCRYPTO_NODE_PAGE=$work/pack/orvikcrypto-$version.html ORVIKCRYPTO_NODE_CASES=$work/cases.json \
        node --test browser.test.mjs >"$work/test-browser.tap") || { cat "$work/test-browser.tap"; return 1; }

    log "node: a second clone, at another path, packs the same bytes"
    local clone=$work/another/clone-path
    git clone -q "$repo_root" "$clone"
    git -C "$repo_root" diff --quiet HEAD && [ -z "$(git -C "$repo_root" ls-files --others --exclude-standard)" ] ||
        log "node: (the work tree has changes the clone lacks; it is compared all the same)"
    (repo_root=$clone node_pack "$work/pack-again")
    local file
    for file in "orvikcrypto-$version.tgz" "orvikcrypto-$version.html"; do
        cmp "$work/pack/$file" "$work/pack-again/$file" ||
            { echo "node: $file differs between two clones" >&2; return 1; }
    done
    rm -rf "$work/another"

    log "node: the benchmark, one short round (no time is checked)"
    node --openssl-legacy-provider "$repo_root/bench/node_bench.mjs" --quick >/dev/null
}
