-- SPDX-License-Identifier: MIT
-- orvikcrypto 1.0 to 1.1: the text functions, which convert between the
-- database's text and the hosts' code page, and costs from a measurement.
-- A fresh CREATE EXTENSION runs 1.0 and then this script, so an updated
-- database and a new one end up with the same functions.
\echo Use "ALTER EXTENSION orvikcrypto UPDATE TO '1.1'" to load this file. \quit

-- STABLE, not IMMUTABLE: in a SQL_ASCII database the text is read and
-- written in the client encoding, which a session may change.  PARALLEL
-- SAFE: they read their arguments, the encodings and the catalog's
-- conversions, all of which parallel workers see as the leader does.
CREATE FUNCTION orvik_encrypt_text(plain text, key bytea, code_page text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'orvik_encrypt_text'
    LANGUAGE C STABLE STRICT PARALLEL SAFE COST 45;

CREATE FUNCTION orvik_decrypt_text(secret bytea, key bytea, code_page text) RETURNS text
    AS 'MODULE_PATHNAME', 'orvik_decrypt_text'
    LANGUAGE C STABLE STRICT PARALLEL SAFE COST 45;

-- The planner counts a function's cost in calls of a cheap built-in; at
-- the default of 1 it ran the cipher before cheap conditions that would
-- have spared it.  Measured (bench/sql_postgres.sh, docs/sql.md): a call
-- costs what 23 calls of substr(bytea, int) cost, and a text function's
-- call, with its conversions, 43.
ALTER FUNCTION orvik_crypto(bytea, bytea) COST 25;
ALTER FUNCTION orvik_crypto_bytes(bytea, bytea) COST 25;

COMMENT ON FUNCTION orvik_crypto(bytea, bytea) IS
    'encrypts or decrypts the bytes of a text a host encrypted with crypto() (no zero byte); only the first 256 key bytes take part';
COMMENT ON FUNCTION orvik_crypto_bytes(bytea, bytea) IS
    'encrypts or decrypts any bytes as cryptoOrvik() does; a zero byte does not survive a round trip; only the first 256 key bytes take part';
COMMENT ON FUNCTION orvik_encrypt_text(text, bytea, text) IS
    'encrypts a text as hosts keep it: converted to code_page (such as WIN1252), then the text form of the transform';
COMMENT ON FUNCTION orvik_decrypt_text(bytea, bytea, text) IS
    'decrypts a text hosts keep in code_page (such as WIN1252) and converts it to the database''s text';
