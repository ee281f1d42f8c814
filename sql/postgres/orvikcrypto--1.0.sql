-- SPDX-License-Identifier: MIT
-- orvikcrypto 1.0: the two functions.
\echo Use "CREATE EXTENSION orvikcrypto" to load this file. \quit

-- IMMUTABLE: the result depends on the arguments alone, so the functions may
-- stand in indexes and be folded at plan time.  PARALLEL SAFE: they touch no
-- state, so parallel workers run them.
CREATE FUNCTION orvik_crypto(data bytea, key bytea) RETURNS bytea
    AS 'MODULE_PATHNAME', 'orvik_crypto'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION orvik_crypto_bytes(data bytea, key bytea) RETURNS bytea
    AS 'MODULE_PATHNAME', 'orvik_crypto_bytes'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvik_crypto(bytea, bytea) IS
    'encrypts or decrypts a text''s bytes (no zero byte) with key; only the first 256 key bytes take part';
COMMENT ON FUNCTION orvik_crypto_bytes(bytea, bytea) IS
    'encrypts or decrypts any bytes with key; only the first 256 key bytes take part';
