-- SPDX-License-Identifier: MIT
-- orvik_encrypt_text and orvik_decrypt_text in a database of one server
-- encoding, against the texts in the table of records that make_cases
-- writes from the reference model.  pg_regress runs it in databases made
-- with UTF8, SQL_ASCII, LATIN1 and WIN1252 (scripts/configs/postgres.sh);
-- the client sends UTF-8.  Its first query names the encoding, so each
-- database's output can match one expected file only:
--   expected/text_encodings.out     UTF8
--   expected/text_encodings_1.out   SQL_ASCII: texts read in the client encoding
--   expected/text_encodings_2.out   LATIN1: no €, no Cyrillic
--   expected/text_encodings_3.out   WIN1252: no Cyrillic
\set ECHO none
SET client_encoding = 'UTF8';
SET client_min_messages = warning;
DROP TABLE IF EXISTS records;
DROP EXTENSION IF EXISTS orvikcrypto CASCADE;
RESET client_min_messages;
\i cases_postgres.sql
\set ECHO all
CREATE EXTENSION orvikcrypto;
SELECT getdatabaseencoding() AS server_encoding;

-- A text in the hosts' code page: written, and read back.
SELECT name, orvik_encrypt_text('Grüße, 5 €', key, 'WIN1252') = expected AS written
    FROM records WHERE name = 'Windows-1252 text';
SELECT name, orvik_decrypt_text(expected, key, 'WIN1252') AS read
    FROM records WHERE name = 'Windows-1252 text';
SELECT name, orvik_encrypt_text('Grüße', key, 'WIN1252') = expected AS written,
    orvik_encrypt_text('Grüße', key, 'LATIN1') = expected AS written_latin1,
    orvik_decrypt_text(expected, key, 'windows-1252') AS read
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SELECT name, orvik_encrypt_text('Пароль', key, 'WIN1251') = expected AS written
    FROM records WHERE name = 'Windows-1251 text';
SELECT name, orvik_decrypt_text(expected, key, 'WIN1251') AS read
    FROM records WHERE name = 'Windows-1251 text';
SELECT name, orvik_encrypt_text('Grüße, 5 €', key, 'UTF8') = expected AS written,
    orvik_decrypt_text(expected, key, 'UTF8') AS read
    FROM records WHERE name = 'UTF-8 text';

-- A character the code page cannot hold, bytes that are none of its
-- characters, a text the wrong code page reads, a zero byte.
SELECT orvik_encrypt_text('5 €', 'k3y', 'LATIN1');
SELECT orvik_decrypt_text(expected, key, 'WIN1252') FROM records WHERE name = 'byte 0x81, no character of Windows-1252';
SELECT orvik_decrypt_text(expected, key, 'UTF8') FROM records WHERE name = 'Windows-1252 text';
SELECT orvik_decrypt_text('\x610062', 'k3y', 'WIN1252');
-- Code pages that are none, and NULL.
SELECT orvik_encrypt_text('a', 'k3y', 'CP-nonesuch');
-- A long one (a key, a text in the wrong place) is echoed cut short.
SELECT orvik_decrypt_text('\x61', 'k3y', 'the secret key that was meant to go second');
SELECT orvik_decrypt_text('\x61', 'k3y', 'SQL_ASCII');
SELECT orvik_encrypt_text(NULL, 'k3y', 'WIN1252') IS NULL AS no_text,
    orvik_decrypt_text('\x61', NULL, 'WIN1252') IS NULL AS no_key,
    orvik_decrypt_text('\x61', 'k3y', NULL) IS NULL AS no_code_page;
SELECT orvik_encrypt_text('a', '', 'WIN1252');

-- The text's bytes as the database keeps them: in the server encoding, or,
-- in SQL_ASCII, which keeps none, in the client's, since the server keeps
-- what the client sent as it came.
SELECT encode(convert_to(orvik_decrypt_text(expected, key, 'WIN1252'), getdatabaseencoding()), 'hex') AS kept
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
-- Only in SQL_ASCII: under another client encoding, the same text is kept
-- in other bytes, and a client that says nothing of its encoding is refused.
SELECT getdatabaseencoding() = 'SQL_ASCII' AS sql_ascii \gset
\if :sql_ascii
SET client_encoding = 'LATIN1';
SELECT encode(convert_to(orvik_decrypt_text(expected, key, 'WIN1252'), getdatabaseencoding()), 'hex') AS kept
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SELECT orvik_encrypt_text(convert_from('\x4772fcdf65', 'LATIN1'), key, 'WIN1252') = expected AS written
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SET client_encoding = 'UTF8';
SELECT orvik_encrypt_text(convert_from('\x4772fcdf65', 'LATIN1'), key, 'WIN1252') = expected AS written
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SET client_encoding = 'SQL_ASCII';
SELECT orvik_decrypt_text(expected, key, 'WIN1252') IS NOT NULL AS read
    FROM records WHERE name = 'Windows-1252 text without the euro sign';
SET client_encoding = 'UTF8';
\endif

-- A long text goes through the conversions in chunks of 64 KiB: after the
-- leading "a", the chunks' ends cut a two-byte UTF-8 "ü" in half, which
-- must go whole into the next chunk.  Its Windows-1252 bytes are 61 and
-- then FC a character.
SELECT length(t) AS characters,
    orvik_encrypt_text(t, 'k3y', 'WIN1252') = orvik_crypto(b, 'k3y') AS written,
    orvik_decrypt_text(orvik_crypto(b, 'k3y'), 'k3y', 'WIN1252') = t AS read
    FROM (SELECT 'a' || repeat('ü', 100000) AS t, '\x61'::bytea || decode(repeat('fc', 100000), 'hex') AS b) AS long_text;

-- In parallel workers, which talk to the leader in the database encoding:
-- with leader participation off, every call runs in one of four, and every
-- text comes back.
CREATE TABLE texts AS
    SELECT n, orvik_encrypt_text('Grüße ' || n, 'k3y', 'WIN1252') AS secret FROM generate_series(1, 20000) AS n;
ANALYZE texts;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 4;
SET parallel_leader_participation = off;
EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF)
    SELECT count(*) FROM texts WHERE orvik_decrypt_text(secret, 'k3y', 'WIN1252') = 'Grüße ' || n;
SELECT count(*) AS read_in_workers FROM texts WHERE orvik_decrypt_text(secret, 'k3y', 'WIN1252') = 'Grüße ' || n;
