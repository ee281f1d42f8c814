-- SPDX-License-Identifier: MIT
-- The PostgreSQL extension against the table of records that make_cases
-- writes from the reference model (cases_postgres.sql, in the folder
-- pg_regress runs in).  pg_regress runs it (scripts/configs/postgres.sh,
-- and "make installcheck" of sql/postgres/Makefile), and the output must
-- match expected/orvikcrypto.out line for line: a failed check shows up as
-- a row naming the record.
\set ECHO none
-- The script is UTF-8, whatever the database encoding (pg_regress runs it
-- in several).
SET client_encoding = 'UTF8';
\i cases_postgres.sql
\set ECHO all

-- An installed 1.0 updates to 1.1 and then 1.2, and ends up as a new
-- install does.  1.0's COST 1 has the planner move the cipher ahead of a
-- condition of three built-in calls written before it; the measured costs
-- leave it after.
CREATE EXTENSION orvikcrypto VERSION '1.0';
SELECT proname, procost FROM pg_proc WHERE proname LIKE 'orvik%' ORDER BY proname;
EXPLAIN (COSTS OFF)
    SELECT name FROM records WHERE lower(btrim(name)) LIKE 'key%' AND orvik_crypto(plain, key) = expected;
ALTER EXTENSION orvikcrypto UPDATE TO '1.1';
SELECT proname, procost FROM pg_proc WHERE proname LIKE 'orvik%' ORDER BY proname;
ALTER EXTENSION orvikcrypto UPDATE;
EXPLAIN (COSTS OFF)
    SELECT name FROM records WHERE lower(btrim(name)) LIKE 'key%' AND orvik_crypto(plain, key) = expected;
SELECT extversion FROM pg_extension WHERE extname = 'orvikcrypto';
CREATE TEMP TABLE updated AS
    SELECT proname, provolatile, proisstrict, proparallel, procost, proargtypes::regtype[] AS args,
        prorettype::regtype AS returns, obj_description(oid, 'pg_proc') AS comment
    FROM pg_proc WHERE proname LIKE 'orvik%';
DROP EXTENSION orvikcrypto;
CREATE EXTENSION orvikcrypto;
SELECT extversion FROM pg_extension WHERE extname = 'orvikcrypto';

-- Declared immutable (i) or stable (s), strict, parallel safe (s), at the
-- cost measured (docs/sql.md): what a new install has, and an updated one.
SELECT proname, provolatile, proisstrict, proparallel, procost, proargtypes::regtype[] AS args,
    prorettype::regtype AS returns
    FROM pg_proc WHERE proname LIKE 'orvik%' ORDER BY proname;
SELECT count(*) AS functions_as_updated FROM updated u JOIN pg_proc p ON p.proname = u.proname
    WHERE (p.provolatile, p.proisstrict, p.proparallel, p.procost, p.proargtypes::regtype[], p.prorettype::regtype,
        obj_description(p.oid, 'pg_proc')) IS NOT DISTINCT FROM
        (u.provolatile, u.proisstrict, u.proparallel, u.procost, u.args, u.returns, u.comment);

-- Both forms against the model, and the text form back again.  The counts
-- say the checks ran over the whole table.
SELECT count(*) AS records, sum(text_form) AS text_form FROM records;
SELECT 'text form differs: ' || name FROM records
    WHERE text_form = 1 AND orvik_crypto(plain, key) IS DISTINCT FROM expected;
SELECT 'counted form differs: ' || name FROM records
    WHERE orvik_crypto_bytes(plain, key) IS DISTINCT FROM expected;
SELECT 'text form does not undo itself: ' || name FROM records
    WHERE text_form = 1 AND orvik_crypto(expected, key) IS DISTINCT FROM plain;

-- A text column kept in the hosts' code page: read it, and write it back,
-- in whatever encoding the database has (a text every one of them holds).
SELECT orvik_decrypt_text(expected, key, 'WIN1252') AS plain
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SELECT orvik_encrypt_text('Grüße', key, 'WIN1252') = expected AS written
    FROM records WHERE name = 'Windows-1252 text without the euro sign';

-- One call site keeps its key from row to row (fn_extra): rows in an order
-- that keeps a key over records growing past the keystream drawn and past
-- its bound, then shrinking, changes it, and comes back to it.  Every row
-- gets its own call's bytes, in every function.
SELECT count(*) AS calls,
    string_agg(name, ', ') FILTER (WHERE orvik_crypto_bytes(plain, key) IS DISTINCT FROM expected) AS bytes_differ,
    string_agg(name, ', ') FILTER (WHERE text_form = 1 AND orvik_crypto(plain, key) IS DISTINCT FROM expected)
        AS text_differs
    FROM (SELECT name, key, plain, expected, text_form FROM records, generate_series(1, 2) AS pass
        ORDER BY pass, key, CASE pass WHEN 1 THEN length(plain) ELSE -length(plain) END OFFSET 0) AS ordered;

-- The kept key and its keystream are wiped when the memory they live in
-- goes: at the end of a query; for a PL/pgSQL function's simple
-- expression, at the end of the transaction, which may hold several
-- statements; for a DO block, at its end (its first call, of constants
-- alone, is folded when the block plans it, in memory of its own).  The
-- callback that wipes says so at DEBUG1.
CREATE FUNCTION decrypted_in_plpgsql(secret bytea, key bytea) RETURNS bytea LANGUAGE plpgsql
    AS $$ BEGIN RETURN orvik_crypto_bytes(secret, key); END $$;
SET client_min_messages = debug1;
SELECT count(orvik_crypto_bytes(expected, key)) AS plain_query FROM records;
SELECT count(decrypted_in_plpgsql(expected, key)) AS in_plpgsql FROM records;
BEGIN;
SELECT count(decrypted_in_plpgsql(expected, key)) AS in_a_transaction FROM records;
SELECT 'the transaction goes on' AS still;
COMMIT;
DO $$
DECLARE
    result bytea;
BEGIN
    result := orvik_crypto_bytes('\x616263', '\x6b6579');
    result := orvik_crypto_bytes(result, '\x6b6579');
    RAISE NOTICE 'the DO block ends: %', result = '\x616263';
END
$$;
RESET client_min_messages;

-- NULL in either argument gives NULL (STRICT); an empty value an empty one.
SELECT orvik_crypto(NULL, '\x01') IS NULL AS text_null, orvik_crypto('\x01', NULL) IS NULL AS key_null,
    orvik_crypto_bytes(NULL, '\x01') IS NULL AS bytes_null, orvik_crypto_bytes('\x01', NULL) IS NULL AS bytes_key_null;
SELECT orvik_crypto('', 'k'::bytea) = '' AS text_empty, orvik_crypto_bytes('', 'k'::bytea) = '' AS bytes_empty;

-- Errors: a zero byte in the text form's value (never cut short), an empty
-- key.  The counted form takes the same value.
SELECT orvik_crypto('\x61620063', '\x01');
SELECT orvik_crypto('\x00', '\x01');
SELECT length(orvik_crypto_bytes('\x61620063', '\x01')) AS counted_length;
SELECT orvik_crypto('abc'::bytea, '');
SELECT orvik_crypto_bytes('abc'::bytea, '');
-- A key stored compressed comes back through a copy, which the function
-- wipes and frees; the result is that of the key's first 256 bytes.
CREATE TABLE long_keys (key bytea);
ALTER TABLE long_keys ALTER COLUMN key SET STORAGE MAIN;
INSERT INTO long_keys SELECT key || decode(repeat('00', 4000), 'hex') FROM records WHERE name = 'key of 256 bytes';
SELECT pg_column_size(l.key) < octet_length(l.key) AS compressed, orvik_crypto(r.plain, l.key) = r.expected AS agrees
    FROM long_keys l, records r WHERE r.name = 'key of 256 bytes';

-- A parallel plan: with leader participation off, every call runs in one of
-- four workers, and the digest of the results is the serial one.  The
-- records are 24 bytes of hex digits, so that both forms take them.
CREATE TABLE many AS
    SELECT n, convert_to(left(md5(n::text), 24), 'UTF8') AS plain FROM generate_series(1, 100000) AS n;
ANALYZE many;
SET max_parallel_workers_per_gather = 0;
EXPLAIN (COSTS OFF)
    SELECT sum(('x' || left(md5(orvik_crypto(plain, '\x6b6579')), 15))::bit(60)::bigint) FROM many;
SELECT sum(('x' || left(md5(orvik_crypto(plain, '\x6b6579')), 15))::bit(60)::bigint) AS digest
    FROM many \gset serial_
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 4;
SET parallel_leader_participation = off;
EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF)
    SELECT sum(('x' || left(md5(orvik_crypto(plain, '\x6b6579')), 15))::bit(60)::bigint) FROM many;
SELECT sum(('x' || left(md5(orvik_crypto(plain, '\x6b6579')), 15))::bit(60)::bigint) = :serial_digest AS same_digest
    FROM many;
-- Each worker's results undo themselves, in both forms.
EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF)
    SELECT count(*) FROM many
    WHERE orvik_crypto(orvik_crypto(plain, '\x6b6579'), '\x6b6579') = plain
        AND orvik_crypto_bytes(orvik_crypto_bytes(plain, '\x6b6579'), '\x6b6579') = plain;
SELECT count(*) AS round_trips FROM many
    WHERE orvik_crypto(orvik_crypto(plain, '\x6b6579'), '\x6b6579') = plain
        AND orvik_crypto_bytes(orvik_crypto_bytes(plain, '\x6b6579'), '\x6b6579') = plain;
-- An error raised in a worker reaches the client as any other.
SELECT count(orvik_crypto(plain || CASE WHEN n = 77777 THEN '\x00'::bytea ELSE '' END, '\x6b6579')) FROM many;
