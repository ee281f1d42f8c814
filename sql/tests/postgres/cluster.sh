# SPDX-License-Identifier: MIT
# A throwaway PostgreSQL cluster for the postgres configuration and the SQL
# benchmark: initdb into a fresh temporary folder, a Unix socket in that
# folder and no TCP at all.  Sourced, not run.
#
#   pg_cluster_start     sets pg_scratch and exports PGHOST, PGUSER, PGDATABASE
#   pg_cluster_stop      stops the server and removes the folder
#
# The caller sets a trap that calls pg_cluster_stop, so that the server goes
# away whatever happens.  Run as root (as CI does), the server runs as the
# postgres user, which therefore owns the folder; run as anyone else, the
# server runs as that user.

pg_bindir=$(pg_config --bindir)
pg_scratch=

pg_as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_cluster_start() {
    # The server must reach its folder: a TMPDIR that the postgres user
    # cannot enter (root's own, say) gives way to /tmp.
    local base=${TMPDIR:-/tmp}
    pg_as_server test -x "$base" || base=/tmp
    pg_scratch=$(mktemp -d "$base/orvikcrypto-pg.XXXXXX")
    # mktemp gives root a folder only root may enter.
    [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_scratch"
    pg_as_server "$pg_bindir/initdb" --pgdata="$pg_scratch/data" --username=postgres --auth=trust \
        --encoding=UTF8 --locale=C --no-sync >"$pg_scratch/initdb.log" ||
        { cat "$pg_scratch/initdb.log" >&2; return 1; }
    # Eight workers, so that a Gather planned for four gets all of them.
    cat >>"$pg_scratch/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$pg_scratch'
fsync = off
max_worker_processes = 16
max_parallel_workers = 8
CONF
    pg_as_server "$pg_bindir/pg_ctl" --pgdata="$pg_scratch/data" --log="$pg_scratch/server.log" \
        --wait --silent start ||
        { cat "$pg_scratch/server.log" >&2; return 1; }
    export PGHOST=$pg_scratch PGUSER=postgres PGDATABASE=postgres PGCLIENTENCODING=UTF8
}

pg_cluster_stop() {
    [ -n "$pg_scratch" ] || return 0
    if [ -f "$pg_scratch/data/postmaster.pid" ]; then
        pg_as_server "$pg_bindir/pg_ctl" --pgdata="$pg_scratch/data" --mode=immediate --wait --silent stop || true
    fi
    rm -rf "$pg_scratch"
    pg_scratch=
}
